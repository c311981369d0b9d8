/*
 * Runs the page fetcher against local HTTP and HTTPS test servers and checks what each fetch
 * reports: its ending, status, body, redirect count, byte count and certificate verdict.
 * initTestCase builds one shared server whose routes many tests use. Tests that need other
 * behaviour add routes or handlers to it, or start their own servers and listeners. Three helpers
 * drive single fetches: one runs to the end, one raises the stop flag after 300 ms, and one raises
 * it only if a guard time passes first. Queued fetches are driven through queue, take and
 * hasEnded, with their transfers running while the caller waits.
 */
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <openssl/ssl.h>
#include <thread>

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include "crawl/fetchreport.h"
#include "crawl/httptext.h"
#include "crawl/pagedecoder.h"
#include "crawl/pagefetcher.h"
#include "tests/support/testserver.h"

using namespace Qt::StringLiterals;
using crawl::CertificateVerdict;
using crawl::PageFetcher;
using Ending = crawl::PageFetcher::Ending;
using testsupport::Route;
using testsupport::TestServer;

// Registers Ending with Qt's metatype system so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(crawl::PageFetcher::Ending)

namespace
{

// Runs one fetch to its end with a stop flag that nobody raises, so only the fetcher's own
// timeouts and caps can end it. The flag is a local that outlives the fetcher built on it.
PageFetcher::Result fetchWith(const QString &url, const PageFetcher::Settings &settings = {})
{
    std::atomic<bool> stop{false};
    PageFetcher fetcher(settings, stop);
    return fetcher.fetch(url);
}

// Fetches URL and asks the fetch to stop once it has been running for a moment.
PageFetcher::Result fetchAndStop(const QString &url, const PageFetcher::Settings &settings = {})
{
    // The flag and the fetcher stay alive until the stopper thread has joined, since that thread
    // reaches both by reference.
    std::atomic<bool> stop{false};
    PageFetcher fetcher(settings, stop);
    // After 300 ms the stopper raises the flag and only then calls wakeUp, so whatever the wake
    // rouses already finds the stop asked for.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
        fetcher.wakeUp();
    });
    PageFetcher::Result result = fetcher.fetch(url);
    // The join waits out the full 300 ms even when the fetch ended sooner; the flag is then raised
    // on a fetcher with nothing left to do.
    stopper.join();
    return result;
}

// Fetches URL, asking the fetch to stop only if it is still running after GUARD: a fetch
// that should have ended by itself fails its test instead of holding it.
PageFetcher::Result fetchWithGuard(const QString &url,
                                   const PageFetcher::Settings &settings,
                                   std::chrono::milliseconds guard = std::chrono::seconds(15))
{
    // The fetcher, mutex, condition variable and done flag are shared with the guardian thread by
    // reference, so they must outlive its join.
    std::atomic<bool> stop{false};
    PageFetcher fetcher(settings, stop);
    std::mutex mutex;
    std::condition_variable fetched;
    bool done = false;
    // wait_for with a predicate returns false only when GUARD has passed while done is still
    // false. Only then does the guardian stop the fetch, so a stuck fetch ends the test instead of
    // hanging it.
    std::thread guardian([&] {
        std::unique_lock lock(mutex);
        if (!fetched.wait_for(lock, guard, [&] { return done; })) {
            stop = true;
            fetcher.wakeUp();
        }
    });
    PageFetcher::Result result = fetcher.fetch(url);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    // Waking the guardian lets it return at once after a quick fetch instead of sleeping out the
    // whole guard time.
    fetched.notify_one();
    // The join comes before returning, so the guardian never touches the fetcher after it is
    // destroyed.
    guardian.join();
    return result;
}

// Takes the route by value and returns it with one more header appended; the caller's route is
// left as it was.
Route withHeader(Route route, const QByteArray &name, const QByteArray &value)
{
    route.headers.append({name, value});
    return route;
}

// Builds a page route whose body the server sends in pieces of chunkSize bytes with DELAY between
// them. BEHAVIOUR picks the serving mode: SlowBody by default, EndlessBody where the tests call
// for it. For example, /slow sends 100 bytes one at a time 100 ms apart, which takes about ten
// seconds to finish.
Route slowBody(const QByteArray &body,
               qsizetype chunkSize,
               std::chrono::milliseconds delay,
               Route::Behaviour behaviour = Route::Behaviour::SlowBody)
{
    Route route = Route::page(body);
    route.behaviour = behaviour;
    route.chunkSize = chunkSize;
    route.chunkDelay = delay;
    return route;
}

} // namespace

// Each private slot is a QTest case; a slot ending in _data supplies the rows that the slot of the
// same name reads with QFETCH.
class tst_PageFetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void response_data();
    void response();
    void decodesTheBody();
    void requestHeaders_data();
    void requestHeaders();
    void cookiesStayWithinOneFetch();
    void requestUrl_data();
    void requestUrl();
    void requestLineOnTheWire();
    void https_data();
    void https();
    void certificates_data();
    void certificates();
    void responseTimeout_data();
    void responseTimeout();
    void wholeFetchIsBounded_data();
    void wholeFetchIsBounded();
    void connectionTimeout_data();
    void connectionTimeout();
    void stalledHandshakeIsBounded();
    void stopDuringTransfer_data();
    void stopDuringTransfer();
    void stopWhileConnecting();
    void bodyIsCapped_data();
    void bodyIsCapped();
    void unneededBodiesAreNotRead_data();
    void unneededBodiesAreNotRead();
    void failureAfterAStatusKeepsIt();
    void prefetchesShareABudget_data();
    void prefetchesShareABudget();
    void transfersGoOnWhileTheCallerWorks();
    void failedConnections_data();
    void failedConnections();
    void resultDescribesTheFetch();
    void retryAfterDelay_data();
    void retryAfterDelay();
    void refusals_data();
    void refusals();
    void pauseHoldsThatServerOnly();
    void stopEndsAPause();

private:
    // Shared server built in initTestCase after the network is initialized; tests add routes and
    // handlers to it, and some clear its request log first.
    std::unique_ptr<TestServer> m_server;
};

void tst_PageFetcher::initTestCase()
{
    // The network layer is initialized once, before any server starts or any fetch runs.
    crawl::initializeNetwork();
    m_server = std::make_unique<TestServer>();
    TestServer &server = *m_server;
    server.setRoute("/page", Route::page("<p>hello</p>"));
    server.setRoute("/404", Route::error(404, "<html>gone</html>"));
    server.setRoute("/500", Route::error(500, "<html>broken</html>"));
    server.setRoute("/204", Route::error(204));
    server.setRoute(
        "/gzip",
        withHeader(Route::page(testsupport::gzipCompress("zipped page")), "Content-Encoding", "gzip"));
    server.setRoute("/deflate",
                    withHeader(Route::page(testsupport::deflateCompress("deflated page")),
                               "Content-Encoding",
                               "deflate"));
    // /chain/N redirects N times before the final page.
    for (int hops = 0; hops <= 15; ++hops) {
        for (int step = 0; step < hops; ++step) {
            const QByteArray next =
                step + 1 == hops ? "/final"
                                 : "/chain" + QByteArray::number(hops) + "/" + QByteArray::number(step + 1);
            server.setRoute("/chain" + QByteArray::number(hops) + "/" + QByteArray::number(step),
                            Route::redirect(next));
        }
    }
    server.setRoute("/final", Route::page("final page"));
    server.setRoute("/moved", Route::redirect("/page", 301));
    server.setRoute("/see-other", Route::redirect("http://127.0.0.1:{{port}}/page", 303));
    server.setRoute("/temporary", Route::redirect("page", 307));
    server.setRoute("/to-404", Route::redirect("/404"));
    server.setRoute("/no-location", Route::error(302, "body of a redirect without a target"));
    server.setRoute("/to-ftp", Route::redirect("ftp://127.0.0.1/file"));
    server.setRoute("/redirect-with-body", [] {
        Route route = Route::redirect("/page");
        route.body = "this body is not the page";
        return route;
    }());
    server.setRoute("/set-cookie",
                    withHeader(Route::redirect("/show-cookie"), "Set-Cookie", "visit=1; Path=/"));
    server.setRoute("/show-cookie", Route::page("cookie page"));
    // The first 11-byte chunk is exactly "first part|". The 2000 ms gap after it outlasts the 400
    // ms response timeout used in responseTimeout, so only that part is kept.
    server.setRoute("/silent-after-headers",
                    slowBody("first part|second part", 11, std::chrono::milliseconds(2000)));
    // Twenty bytes go out in ten 2-byte chunks with nine 60 ms gaps, about 540 ms in all. Each gap
    // stays under a 400 ms timeout while the total goes past it.
    server.setRoute("/short-pauses", slowBody("0123456789abcdefghij", 2, std::chrono::milliseconds(60)));
    server.setRoute("/slow", slowBody(QByteArray(100, 'x'), 1, std::chrono::milliseconds(100)));
    // An endless stream of 1 MiB chunks with no delay, to run into the body cap.
    server.setRoute("/endless",
                    slowBody(QByteArray(1 << 20, 'e'), 1 << 20, {}, Route::Behaviour::EndlessBody));
    // 80 MiB of one byte compresses to a small body on the wire; bodyIsCapped expects inflating it
    // to end as TooLarge under the default cap.
    const QByteArray bomb = testsupport::gzipCompress(QByteArray(80 << 20, 'b'));
    server.setRoute("/bomb", withHeader(Route::page(bomb), "Content-Encoding", "gzip"));
    server.setRoute("/bomb-404", withHeader(Route::error(404, bomb), "Content-Encoding", "gzip"));
    // One endless route of 64 KiB chunks is reshaped step by step into a 404, a 302 pointing to
    // /page, and a 500.
    Route endless = slowBody(QByteArray(1 << 16, 'e'), 1 << 16, {}, Route::Behaviour::EndlessBody);
    endless.status = 404;
    server.setRoute("/endless-404", endless);
    endless.status = 302;
    endless.headers = {{"Location", "/page"}};
    server.setRoute("/endless-redirect", endless);
    endless.status = 500;
    // The headers are cleared so the 500 carries no Location from the redirect variant.
    endless.headers = {};
    // One byte every 20 ms never leaves a 50 ms silence, so only a limit on the whole fetch can
    // end this route.
    endless.chunkSize = 1;
    endless.chunkDelay = std::chrono::milliseconds(20);
    server.setRoute("/trickling-500", endless);
    // A route whose body is broken off; bodyIsCapped notes that /cut-off announces twice its 14
    // bytes.
    Route cutOff = Route::page("the first half");
    cutOff.behaviour = Route::Behaviour::CutOffBody;
    server.setRoute("/cut-off", cutOff);
    cutOff.status = 404;
    server.setRoute("/cut-off-404", cutOff);
    cutOff.status = 200;
    const QByteArray zipped = testsupport::gzipCompress(QByteArray("the first half of a page").repeated(20));
    // The 24-byte phrase repeated 20 times makes 480 bytes before compression. Only the first half
    // of the gzip stream is served, so it can never be fully inflated.
    cutOff.body = zipped.first(zipped.size() / 2);
    server.setRoute("/gzip-cut-off", withHeader(cutOff, "Content-Encoding", "gzip"));
}

// Each row gives a path on the shared server and the body, ending and redirect count the fetch
// must report.
void tst_PageFetcher::response_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("redirects");

    QTest::newRow("page") << u"/page"_s << QByteArray("<p>hello</p>") << Ending::Complete << 0;
    // An error status yields an empty body even though the server sent one.
    QTest::newRow("404 with a body is empty") << u"/404"_s << QByteArray() << Ending::HttpError << 0;
    QTest::newRow("500 with a body is empty") << u"/500"_s << QByteArray() << Ending::HttpError << 0;
    QTest::newRow("404 without a route") << u"/nothing-here"_s << QByteArray() << Ending::HttpError << 0;
    QTest::newRow("204 is an empty page") << u"/204"_s << QByteArray() << Ending::Complete << 0;
    QTest::newRow("gzip is inflated") << u"/gzip"_s << QByteArray("zipped page") << Ending::Complete << 0;
    QTest::newRow("deflate is inflated")
        << u"/deflate"_s << QByteArray("deflated page") << Ending::Complete << 0;
    QTest::newRow("301") << u"/moved"_s << QByteArray("<p>hello</p>") << Ending::Complete << 1;
    QTest::newRow("303 to an absolute URL")
        << u"/see-other"_s << QByteArray("<p>hello</p>") << Ending::Complete << 1;
    QTest::newRow("307 to a relative URL")
        << u"/temporary"_s << QByteArray("<p>hello</p>") << Ending::Complete << 1;
    QTest::newRow("redirect body is not the page")
        << u"/redirect-with-body"_s << QByteArray("<p>hello</p>") << Ending::Complete << 1;
    QTest::newRow("chain of 1") << u"/chain1/0"_s << QByteArray("final page") << Ending::Complete << 1;
    QTest::newRow("chain of 14 is followed")
        << u"/chain14/0"_s << QByteArray("final page") << Ending::Complete << 14;
    // Fifteen hops are one too many. The fetch has counted 14 redirects when it gives up, and
    // keeps no body.
    QTest::newRow("chain of 15 is empty")
        << u"/chain15/0"_s << QByteArray() << Ending::TooManyRedirects << 14;
    QTest::newRow("redirect to a 404") << u"/to-404"_s << QByteArray() << Ending::HttpError << 1;
    // A 302 without a Location is not followed: it ends as HttpError with no redirect counted.
    QTest::newRow("redirect without a target") << u"/no-location"_s << QByteArray() << Ending::HttpError << 0;
    QTest::newRow("redirect to another protocol") << u"/to-ftp"_s << QByteArray() << Ending::HttpError << 0;
    // A broken-off plain body keeps the 14 bytes that arrived. A broken-off gzip body yields
    // nothing, since half a stream does not inflate to a page.
    QTest::newRow("plain body cut off keeps what arrived")
        << u"/cut-off"_s << QByteArray("the first half") << Ending::TransferError << 0;
    QTest::newRow("compressed body cut off yields nothing")
        << u"/gzip-cut-off"_s << QByteArray() << Ending::TransferError << 0;
}

void tst_PageFetcher::response()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(Ending, ending);
    QFETCH(int, redirects);
    const PageFetcher::Result result = fetchWith(m_server->url(path));
    QCOMPARE(result.body, body);
    QCOMPARE(result.ending, ending);
    QCOMPARE(result.redirects, redirects);
}

void tst_PageFetcher::decodesTheBody()
{
    // The _ba literal keeps its NUL byte. The expected text has each lone \n and \r turned into
    // \r\n, ends with \r\n, and has nothing from after the NUL.
    m_server->setRoute("/lines", Route::page("one\ntwo\rthree\0four"_ba));
    std::atomic<bool> stop{false};
    // One fetcher serves both fetches, which shows that a second fetch on it works after the
    // first.
    PageFetcher fetcher({}, stop);
    QCOMPARE(crawl::decodePage(fetcher.fetch(m_server->url(u"/lines"_s)).body), u"one\r\ntwo\r\nthree\r\n"_s);
    // An error page reaches decodePage as an empty body and decodes to a null QString.
    QCOMPARE(crawl::decodePage(fetcher.fetch(m_server->url(u"/404"_s)).body), QString());
}

void tst_PageFetcher::requestHeaders_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("agent as captured")
        << u"Mozilla/5.0 (X11) Trawlix-test ü"_s << QByteArray("Mozilla/5.0 (X11) Trawlix-test \xC3\xBC");
    // A null agent must leave the User-Agent header out altogether, not send it empty.
    QTest::newRow("empty agent sends no header") << QString() << QByteArray();
}

void tst_PageFetcher::requestHeaders()
{
    QFETCH(QString, agent);
    QFETCH(QByteArray, sent);
    m_server->clearRequests();
    PageFetcher::Settings settings;
    settings.userAgent = agent;
    fetchWith(m_server->url(u"/page"_s), settings);
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].header("User-Agent"), sent);
    // The header must be absent, not merely empty, when no agent is set.
    QCOMPARE(requests[0].headers.contains("user-agent"), !sent.isEmpty());
    // The fetcher offers exactly the two encodings that the /gzip and /deflate routes test.
    QCOMPARE(requests[0].header("Accept-Encoding"), QByteArray("gzip, deflate"));
    // A first fetch carries no cookie.
    QVERIFY(!requests[0].headers.contains("cookie"));
}

// /set-cookie sets visit=1 and redirects to /show-cookie, and then /show-cookie is fetched again
// on its own, three requests in all. The cookie must go with the redirect of the same fetch but
// not with the later fetch on the same fetcher.
void tst_PageFetcher::cookiesStayWithinOneFetch()
{
    m_server->clearRequests();
    std::atomic<bool> stop{false};
    PageFetcher fetcher({}, stop);
    QCOMPARE(fetcher.fetch(m_server->url(u"/set-cookie"_s)).body, QByteArray("cookie page"));
    QCOMPARE(fetcher.fetch(m_server->url(u"/show-cookie"_s)).body, QByteArray("cookie page"));
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[1].path, QByteArray("/show-cookie"));
    QCOMPARE(requests[1].header("Cookie"), QByteArray("visit=1")); // the redirect of the same fetch
    QVERIFY(!requests[2].headers.contains("cookie"));              // the next fetch
}

void tst_PageFetcher::requestUrl_data()
{
    // LISTED is the URL as given; REQUEST is what requestUrl must produce, and an empty value
    // means the URL is not fetched.
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("plain") << u"http://h.example/a/b.html?x=1"_s
                           << QByteArray("http://h.example/a/b.html?x=1");
    QTest::newRow("fragment is not sent")
        << u"https://h.example/a#top"_s << QByteArray("https://h.example/a");
    // A query directly after the host gets a "/" for the path in front of it, with or without a
    // port.
    QTest::newRow("query behind the host gets a slash")
        << u"http://h.example?q=1"_s << QByteArray("http://h.example/?q=1");
    QTest::newRow("port then query") << u"http://h.example:81?q"_s << QByteArray("http://h.example:81/?q");
    QTest::newRow("space and non-ASCII")
        << u"http://h.example/a b/ü"_s << QByteArray("http://h.example/a%20b/%C3%BC");
    // Quotes, angle brackets, backslash, caret, backtick, braces, bar and tab are percent-encoded.
    QTest::newRow("characters a request line cannot hold")
        << u"http://h/\"<>\\^`{|}\t"_s << QByteArray("http://h/%22%3C%3E%5C%5E%60%7B%7C%7D%09");
    // Sub-delimiters, brackets, '@', ':' and an existing escape such as %41 pass unchanged;
    // escapes are not decoded.
    QTest::newRow("characters that may stand stay")
        << u"http://h/a;b=c&d[e]~!$'()*+,%41@:"_s << QByteArray("http://h/a;b=c&d[e]~!$'()*+,%41@:");
    QTest::newRow("dot segments stay") << u"http://h/a/./b/../c"_s << QByteArray("http://h/a/./b/../c");
    QTest::newRow("query in the path after a slash stays")
        << u"http://h/?a=b c"_s << QByteArray("http://h/?a=b%20c");
    QTest::newRow("scheme in capitals is fetched") << u"HTTP://h/"_s << QByteArray("HTTP://h/");
    // A URL without a scheme, with a scheme other than http or https, or that only looks like one
    // yields an empty request, whatever case the letters are in.
    QTest::newRow("no scheme") << u"httph.example"_s << QByteArray();
    QTest::newRow("other scheme") << u"ftp://h.example/"_s << QByteArray();
    QTest::newRow("relative text") << u"S://H/a/b/mailto:m"_s << QByteArray();
}

// requestUrl is checked on its own, without a server or a fetch.
void tst_PageFetcher::requestUrl()
{
    QFETCH(QString, listed);
    QFETCH(QByteArray, request);
    QCOMPARE(crawl::requestUrl(listed), request);
}

// The two requests that reach the server are checked as the server records them.
void tst_PageFetcher::requestLineOnTheWire()
{
    m_server->clearRequests();
    // The first URL has only a query and a fragment after the host: the server sees path "/" and
    // query only=query, and no fragment.
    fetchWith(m_server->baseUrl() + u"?only=query#fragment"_s);
    fetchWith(m_server->url(u"/a b/ü/./x|y?q=\"1\"#f"_s));
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, QByteArray("/"));
    QCOMPARE(requests[0].query, QByteArray("only=query"));
    // The recorded path is in decoded form, so the space, the UTF-8 bytes, the dot segment and the
    // bar all arrive intact. The query still shows the encoding of the quotes as %22.
    QCOMPARE(requests[1].path, QByteArray("/a b/\xC3\xBC/./x|y"));
    QCOMPARE(requests[1].query, QByteArray("q=%221%22"));
}

void tst_PageFetcher::https_data()
{
    // Each row sets the server's certificate and its TLS version range.
    QTest::addColumn<bool>("expired");
    QTest::addColumn<int>("minimumVersion");
    QTest::addColumn<int>("maximumVersion");
    QTest::newRow("self-signed") << false << 0 << 0;
    QTest::newRow("expired") << true << 0 << 0;
    QTest::newRow("TLS 1.3 only") << false << TLS1_3_VERSION << TLS1_3_VERSION;
    QTest::newRow("TLS 1.2 only") << false << TLS1_2_VERSION << TLS1_2_VERSION;
    QTest::newRow("TLS 1.0 only") << false << TLS1_VERSION << TLS1_VERSION;
}

// With default Settings every row must end Complete with the page, the expired certificate and TLS
// 1.0 included.
void tst_PageFetcher::https()
{
    QFETCH(bool, expired);
    QFETCH(int, minimumVersion);
    QFETCH(int, maximumVersion);
    testsupport::TlsSettings tls;
    if (expired) {
        // Only the expired row replaces the server's certificate, with one made to be out of date.
        tls.certificate = std::make_shared<testsupport::Certificate>(
            testsupport::makeSelfSignedCertificate(-std::chrono::hours(48), std::chrono::hours(24)));
    }
    tls.minimumVersion = minimumVersion;
    tls.maximumVersion = maximumVersion;
    // A dedicated HTTPS server for this row; the shared plain server is left untouched.
    TestServer server(tls);
    server.setRoute("/secure", Route::page("secure page"));
    const PageFetcher::Result result = fetchWith(server.url(u"/secure"_s));
    QCOMPARE(result.ending, Ending::Complete);
    QCOMPARE(result.body, QByteArray("secure page"));
}

void tst_PageFetcher::certificates_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<CertificateVerdict>("verdict");
    // The six server kinds are listed once without verification and once with it, making twelve
    // rows.
    for (const bool verify : {false, true}) {
        const char *mode = verify ? ", verified" : "";
        QTest::addRow("plain HTTP%s", mode) << u"plain"_s << verify << CertificateVerdict::None;
        QTest::addRow("trusted%s", mode) << u"trusted"_s << verify << CertificateVerdict::Ok;
        QTest::addRow("self-signed%s", mode) << u"self-signed"_s << verify << CertificateVerdict::SelfSigned;
        QTest::addRow("expired%s", mode) << u"expired"_s << verify << CertificateVerdict::Expired;
        QTest::addRow("other host's%s", mode)
            << u"other host"_s << verify << CertificateVerdict::HostMismatch;
        QTest::addRow("unknown authority%s", mode)
            << u"unknown authority"_s << verify << CertificateVerdict::Untrusted;
    }
}

// Every fetch says what its server's certificate is worth; verification refuses all but a
// good one, and still says what was wrong.
void tst_PageFetcher::certificates()
{
    QFETCH(QString, server);
    QFETCH(bool, verify);
    QFETCH(CertificateVerdict, verdict);
    using testsupport::CertificateRequest;
    // Each call makes a fresh authority, so the one used for "unknown authority" is not the one
    // written to the trusted file.
    const auto authority = [] {
        CertificateRequest request;
        request.isAuthority = true;
        request.commonName = "Trawlix test authority";
        return std::make_shared<const testsupport::Certificate>(testsupport::makeCertificate(request));
    };
    const std::shared_ptr<const testsupport::Certificate> trusted = authority();
    CertificateRequest request;
    request.issuer = trusted;
    if (server == u"self-signed")
        request.issuer.reset();
    if (server == u"expired")
        request.validFrom = -std::chrono::hours(48);
    if (server == u"other host")
        request.alternativeNames = "DNS:other.example";
    if (server == u"unknown authority")
        request.issuer = authority();

    // The file holds only the trusted authority's PEM. It is flushed so the bytes are on disk
    // before the fetcher opens the file by name.
    QTemporaryFile authorities;
    QVERIFY(authorities.open());
    authorities.write(trusted->certificatePem);
    authorities.flush();
    PageFetcher::Settings settings;
    settings.verifyCertificates = verify;
    // encodeName turns the temporary path into the local 8-bit form that a file name needs.
    settings.certificateAuthorities = QFile::encodeName(authorities.fileName());

    std::unique_ptr<TestServer> site =
        server == u"plain" ? std::make_unique<TestServer>()
                           : std::make_unique<TestServer>(testsupport::makeCertificate(request));
    site->setRoute("/page", Route::page("page"));
    const PageFetcher::Result result = fetchWith(site->url(u"/page"_s), settings);
    QCOMPARE(result.certificate, verdict);
    // A fetch is refused only when verification is on and an HTTPS certificate is not Ok.
    // "expired, verified" ends as a TransferError with a TLS failure. "expired" without
    // verification still returns "page", and both report Expired.
    const bool refused = verify && verdict != CertificateVerdict::None && verdict != CertificateVerdict::Ok;
    QCOMPARE(result.ending, refused ? Ending::TransferError : Ending::Complete);
    if (refused)
        QCOMPARE(crawl::failureOf(result), crawl::FetchFailure::Tls);
    else
        QCOMPARE(result.body, QByteArray("page"));
}

void tst_PageFetcher::responseTimeout_data()
{
    // Each row's expected ending and body under a 400 ms response timeout.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Ending>("ending");
    QTest::newRow("pause longer than the timeout keeps what arrived")
        << u"/silent-after-headers"_s << QByteArray("first part|") << Ending::TimedOut;
    QTest::newRow("short pauses add up beyond the timeout")
        << u"/short-pauses"_s << QByteArray("0123456789abcdefghij") << Ending::Complete;
}

void tst_PageFetcher::responseTimeout()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(Ending, ending);
    PageFetcher::Settings settings;
    // The timeout bounds each silence, not the whole transfer, as the /short-pauses row shows.
    settings.responseTimeout = std::chrono::milliseconds(400);
    const PageFetcher::Result result = fetchWith(m_server->url(path), settings);
    QCOMPARE(result.ending, ending);
    QCOMPARE(result.body, body);

    // A server that accepts and never answers.
    testsupport::SilentServer silent;
    // A server that never answers must also time out. It should see exactly one connection, so the
    // fetch did not reconnect.
    const PageFetcher::Result unanswered = fetchWith(silent.baseUrl() + u"/"_s, settings);
    QCOMPARE(unanswered.ending, Ending::TimedOut);
    QVERIFY(unanswered.body.isEmpty());
    QCOMPARE(silent.acceptedConnections(), 1);
}

void tst_PageFetcher::wholeFetchIsBounded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("followsRedirects");
    // /trickle would need about five seconds: 100 bytes, one every 50 ms.
    QTest::newRow("a byte every twentieth of a second") << u"/trickle"_s << false;
    // Each hop alone ends well within the limit; together they do not.
    QTest::newRow("redirects count toward the limit") << u"/slow-hops/0"_s << true;
}

void tst_PageFetcher::wholeFetchIsBounded()
{
    // No wait for bytes comes near the response timeout, yet the fetch ends once it has
    // lasted ten of them (2.5 s here), over all its hops.
    QFETCH(QString, path);
    QFETCH(bool, followsRedirects);
    // The routes are set here, so each row finds them in place before its fetch.
    m_server->setRoute("/trickle", slowBody(QByteArray(100, 'x'), 1, std::chrono::milliseconds(50)));
    for (int hop = 0; hop < 4; ++hop) {
        // Each of the four hops sends 20 bytes 50 ms apart, about one second per hop and about
        // four over all the hops.
        Route route = slowBody(QByteArray(20, 'r'), 1, std::chrono::milliseconds(50));
        route.status = 302;
        route.headers = {{"Location", "/slow-hops/" + QByteArray::number(hop + 1)}};
        m_server->setRoute("/slow-hops/" + QByteArray::number(hop), route);
    }
    m_server->setRoute("/slow-hops/4", Route::page("the end of the hops"));
    PageFetcher::Settings settings;
    settings.responseTimeout = std::chrono::milliseconds(250);
    // The guard stops the fetch at 15 s, so a fetch that the whole-fetch limit fails to end fails
    // the test instead of hanging it.
    const PageFetcher::Result result = fetchWithGuard(m_server->url(path), settings);
    QCOMPARE(result.ending, Ending::TimedOut);
    QCOMPARE(result.redirects > 0, followsRedirects);
    QVERIFY(result.body.size() < 100);
    // Redirect bodies of 'r' are never kept, so in the hops row the body is empty and the count
    // check holds as 0 == 0.
    QCOMPARE(result.body.count('x'), result.body.size()); // the part of /trickle that had arrived
}

void tst_PageFetcher::connectionTimeout_data()
{
    QTest::addColumn<bool>("obeyRobots");
    QTest::newRow("page") << false;
    // A site whose robots.txt cannot be reached either is no site that disallows: the page
    // fails with its own reason, not as "robots".
    QTest::newRow("robots.txt first") << true;
}

void tst_PageFetcher::connectionTimeout()
{
    QFETCH(bool, obeyRobots);
    // The listener's connections are never accepted, so connecting is what stalls.
    testsupport::FullBacklogListener listener;
    PageFetcher::Settings settings;
    settings.connectionTimeout = std::chrono::milliseconds(300);
    settings.responseTimeout = std::chrono::milliseconds(0); // only the connection timeout can end it
    settings.obeyRobots = obeyRobots;
    const PageFetcher::Result result = fetchWith(listener.baseUrl() + u"/"_s, settings);
    // Without any response the status stays 0 and the body empty.
    QCOMPARE(result.ending, Ending::TransferError);
    QCOMPARE(result.status, 0L);
    QVERIFY(result.body.isEmpty());
}

void tst_PageFetcher::stalledHandshakeIsBounded()
{
    // The server takes the connection and never answers the TLS greeting. A connection
    // timeout of 0 sets no limit of its own, but the fetch's limit of ten response
    // timeouts still ends the handshake.
    testsupport::SilentServer silent;
    PageFetcher::Settings settings;
    // With a 100 ms response timeout the whole fetch is bounded at ten of them, one second, well
    // inside the 15 s guard.
    settings.connectionTimeout = std::chrono::milliseconds(0);
    settings.responseTimeout = std::chrono::milliseconds(100);
    QString url = silent.baseUrl() + u"/"_s;
    // Switching the scheme makes the fetcher open a TLS handshake that the silent server never
    // answers.
    url.replace(u"http:"_s, u"https:"_s);
    const PageFetcher::Result result = fetchWithGuard(url, settings);
    QCOMPARE(result.ending, Ending::TimedOut);
    QCOMPARE(result.status, 0L);
    QCOMPARE(silent.acceptedConnections(), 1);
}

void tst_PageFetcher::stopDuringTransfer_data()
{
    // STATUS is the status read before the stop, and KEEPSPART says whether the body that arrived
    // is kept.
    QTest::addColumn<QString>("path");
    QTest::addColumn<long>("status");
    QTest::addColumn<bool>("keepsPart");
    QTest::newRow("page") << u"/slow"_s << 200L << true;
    QTest::newRow("body of a 404") << u"/slow-404"_s << 404L << false;
    QTest::newRow("body of a redirect") << u"/slow-redirect"_s << 302L << false;
}

void tst_PageFetcher::stopDuringTransfer()
{
    QFETCH(QString, path);
    QFETCH(long, status);
    QFETCH(bool, keepsPart);
    // Both routes send 100 bytes one every 100 ms, so the 300 ms stop lands early in their bodies.
    Route notFound = slowBody(QByteArray(100, 'n'), 1, std::chrono::milliseconds(100));
    notFound.status = 404;
    m_server->setRoute("/slow-404", notFound);
    Route redirect = slowBody(QByteArray(100, 'r'), 1, std::chrono::milliseconds(100));
    redirect.status = 302;
    redirect.headers = {{"Location", "/page"}};
    m_server->setRoute("/slow-redirect", redirect);

    PageFetcher::Settings settings;
    // A response timeout of 0 sets no limit, so only the stop can end these transfers.
    settings.responseTimeout = std::chrono::milliseconds(0);
    const PageFetcher::Result result = fetchAndStop(m_server->url(path), settings);
    QCOMPARE(result.ending, Ending::Stopped); // whatever the status, so the run learns of it
    QCOMPARE(result.status, status);
    // Only a 200 keeps its partial body; the 404 and 302 bodies are dropped, and the redirect is
    // not followed.
    if (keepsPart) {
        QVERIFY(result.body.size() < 100); // cut short, with what had arrived
        QVERIFY(result.body.startsWith("x"));
    } else {
        QVERIFY(result.body.isEmpty());
    }
}

void tst_PageFetcher::stopWhileConnecting()
{
    testsupport::FullBacklogListener listener;
    PageFetcher::Settings settings;
    // With no connection limit, only the stop at 300 ms ends the attempt to connect.
    settings.connectionTimeout = std::chrono::milliseconds(0); // no limit: only the stop ends it
    const PageFetcher::Result result = fetchAndStop(listener.baseUrl() + u"/"_s, settings);
    QCOMPARE(result.ending, Ending::Stopped);
    QVERIFY(result.body.isEmpty());
}

void tst_PageFetcher::bodyIsCapped_data()
{
    // Each row sets a cap, and expects an ending and how many 'k' bytes are kept.
    QTest::addColumn<QString>("path");
    QTest::addColumn<qsizetype>("maxBodyBytes");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<qsizetype>("kept");

    // Both endless streams and the 80 MiB inflation run past the default cap and keep nothing.
    const qsizetype defaultCap = PageFetcher::DefaultMaxBodyBytes;
    QTest::newRow("endless body") << u"/endless"_s << defaultCap << Ending::TooLarge << qsizetype(0);
    QTest::newRow("decompression bomb") << u"/bomb"_s << defaultCap << Ending::TooLarge << qsizetype(0);
    // /cut-off announces twice its 14 bytes: only the announcement can refuse it.
    QTest::newRow("announced length over the cap is refused before the body")
        << u"/cut-off"_s << qsizetype(27) << Ending::TooLarge << qsizetype(0);
    // /chunked sends 4 × 250 = 1000 bytes. A cap of 999 refuses it and a cap of 1000 accepts it,
    // so a body exactly as long as the cap passes.
    QTest::newRow("body without a length, one byte over the cap")
        << u"/chunked"_s << qsizetype(999) << Ending::TooLarge << qsizetype(0);
    QTest::newRow("body without a length, as long as the cap")
        << u"/chunked"_s << qsizetype(1000) << Ending::Complete << qsizetype(1000);
    QTest::newRow("announced body as long as the cap")
        << u"/1000"_s << qsizetype(1000) << Ending::Complete << qsizetype(1000);
}

void tst_PageFetcher::bodyIsCapped()
{
    QFETCH(QString, path);
    QFETCH(qsizetype, maxBodyBytes);
    QFETCH(Ending, ending);
    QFETCH(qsizetype, kept);
    m_server->setRoute("/1000", Route::page(QByteArray(1000, 'k')));
    // Chunked, in a type the server does not compress: no length is announced.
    m_server->setHandler("/chunked", [](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t offset, httplib::DataSink &sink) {
                                                  if (offset >= 1000)
                                                      sink.done();
                                                  else
                                                      sink.write(QByteArray(250, 'k').constData(), 250);
                                                  return true;
                                              });
    });
    PageFetcher::Settings settings;
    settings.maxBodyBytes = maxBodyBytes;
    const PageFetcher::Result result = fetchWith(m_server->url(path), settings);
    QCOMPARE(result.ending, ending);
    QCOMPARE(result.body.size(), kept);
    QCOMPARE(result.body.count('k'), kept);
}

void tst_PageFetcher::unneededBodiesAreNotRead_data()
{
    // Each row gives the ending, status and body that must stand for a response whose body is not
    // needed.
    QTest::addColumn<QString>("path");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("a 404 bomb keeps its 404") << u"/bomb-404"_s << Ending::HttpError << 404L << QByteArray();
    QTest::newRow("an endless 404 keeps its 404")
        << u"/endless-404"_s << Ending::HttpError << 404L << QByteArray();
    QTest::newRow("a 500 that trickles past the response timeout keeps its 500")
        << u"/trickling-500"_s << Ending::HttpError << 500L << QByteArray();
    QTest::newRow("a 404 body broken off keeps its 404")
        << u"/cut-off-404"_s << Ending::HttpError << 404L << QByteArray();
    // The redirect's endless body is abandoned and the fetch moves on to /page.
    QTest::newRow("the endless body of a redirect is left, the redirect followed")
        << u"/endless-redirect"_s << Ending::Complete << 200L << QByteArray("<p>hello</p>");
}

void tst_PageFetcher::unneededBodiesAreNotRead()
{
    // A body that cannot become the page is counted up to a few hundred KiB and left there;
    // whatever ends it, the response stands as it came.
    QFETCH(QString, path);
    QFETCH(Ending, ending);
    QFETCH(long, status);
    QFETCH(QByteArray, body);
    PageFetcher::Settings settings;
    // Ten response timeouts make 500 ms for the whole fetch. /trickling-500 never pauses for 50 ms
    // yet runs past that limit and must still end as its 500.
    settings.responseTimeout = std::chrono::milliseconds(50); // a trickle's whole fetch lasts 0.5 s
    const PageFetcher::Result result = fetchWithGuard(m_server->url(path), settings);
    QCOMPARE(result.ending, ending);
    QCOMPARE(result.status, status);
    QCOMPARE(result.body, body);
    // For the error rows, the bytes counted must stay within 256 KiB plus one 16 KiB block, 278528
    // bytes.
    if (ending == Ending::HttpError)
        QVERIFY2(result.bodyBytes <= (qint64(256) << 10) + (qint64(16) << 10),
                 qPrintable(QString::number(result.bodyBytes)));
}

void tst_PageFetcher::failureAfterAStatusKeepsIt()
{
    // A Location far longer than any header libcurl takes breaks the response after its
    // status line: the fetch failed, and says which status it had read.
    m_server->setHandler("/long-location", [](const httplib::Request &, httplib::Response &response) {
        // A 5 MiB Location follows the status line.
        response.status = 302;
        response.set_header("Location", "/" + std::string(5 << 20, 'l'));
    });
    const PageFetcher::Result result = fetchWith(m_server->url(u"/long-location"_s));
    // The status already read is reported with the failure, and no redirect is counted because
    // none was followed.
    QCOMPARE(result.ending, Ending::TransferError);
    QCOMPARE(result.status, 302L);
    QCOMPARE(result.redirects, 0);
    // The handler is replaced by an empty one once the checks are done.
    m_server->setHandler("/long-location", {});
}

void tst_PageFetcher::prefetchesShareABudget_data()
{
    // Each row says whether bodies are gzip-compressed and sets the shared prefetch budget; a
    // budget of 0 holds only the per-transfer blocks.
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qint64>("budget");
    QTest::newRow("plain bodies") << false << (qint64(1) << 20);
    QTest::newRow("compressed bodies") << true << (qint64(1) << 20);
    QTest::newRow("no budget at all: each body waits for its turn") << true << qint64(0);
}

void tst_PageFetcher::prefetchesShareABudget()
{
    // Four pages of 4 MiB each, fetched at once; the first one trickles for 2.4 s, the
    // others could come whole while it is awaited. Their bodies hold no more than the budget (and a block
    // of 16 KiB for each transfer) until they are taken, pausing meanwhile well beyond the
    // response timeout, and each arrives whole and in order.
    QFETCH(bool, compressed);
    QFETCH(qint64, budget);
    // Each page is 4 MiB before any compression.
    constexpr qsizetype Size = qsizetype(4) << 20;
    QList<QByteArray> bodies;
    for (int page = 0; page < 4; ++page) {
        QByteArray body(Size, Qt::Uninitialized);
        for (qsizetype i = 0; i < Size; ++i)
            body[i] = char('a' + (i * 7 + page) % 26);
        const QByteArray sent = compressed ? testsupport::gzipCompress(body) : body;
        // Page 0 trickles in chunks of a sixteenth of its size plus one byte, 150 ms apart. The
        // other three are served at once as octet-stream.
        Route route = page == 0 ? slowBody(sent, sent.size() / 16 + 1, std::chrono::milliseconds(150))
                                : Route::page(sent, "application/octet-stream");
        if (compressed)
            route = withHeader(route, "Content-Encoding", "gzip");
        m_server->setRoute("/share/" + QByteArray::number(page), route);
        bodies.append(body);
    }
    PageFetcher::Settings settings;
    // Four connections let all four pages transfer at the same time.
    settings.connections = 4;
    settings.prefetchBudgetBytes = budget;
    // Paused transfers must survive waits well beyond this one-second timeout.
    settings.responseTimeout = std::chrono::milliseconds(1000);
    std::atomic<bool> stop{false};
    PageFetcher fetcher(settings, stop);
    QList<PageFetcher::Ticket> tickets;
    for (int page = 0; page < 4; ++page)
        tickets.append(fetcher.queue(m_server->url(u"/share/%1"_s.arg(page))));
    // Budget plus one 16 KiB block per transfer. That is 1048576 + 65536 = 1114112 bytes with a 1
    // MiB budget, and 65536 with none.
    const qint64 bound = budget + 4 * (qint64(16) << 10);
    for (int page = 0; page < 4; ++page) {
        // Pages are taken in order, so the first take waits out the trickle while the other three
        // are held within the bound.
        const PageFetcher::Result result = fetcher.take(tickets[page]);
        QCOMPARE(result.ending, Ending::Complete);
        QVERIFY(result.body == bodies[page]);
        QVERIFY2(fetcher.heldBodyBytes() <= bound, qPrintable(QString::number(fetcher.heldBodyBytes())));
    }
    // Once every page is taken, nothing is held.
    QCOMPARE(fetcher.heldBodyBytes(), 0);
}

void tst_PageFetcher::transfersGoOnWhileTheCallerWorks()
{
    // Fetches queued are fetched whole while the caller is busy elsewhere; take() then
    // hands them over at once.
    m_server->clearRequests();
    PageFetcher::Settings settings;
    // Two connections allow both queued fetches to run at once.
    settings.connections = 2;
    std::atomic<bool> stop{false};
    PageFetcher fetcher(settings, stop);
    const PageFetcher::Ticket first = fetcher.queue(m_server->url(u"/page"_s));
    const PageFetcher::Ticket second = fetcher.queue(m_server->url(u"/404"_s));
    // QTRY_VERIFY polls, running the event loop, until both fetches have ended, before take is
    // ever called.
    QTRY_VERIFY(fetcher.hasEnded(first) && fetcher.hasEnded(second));
    // Both requests reached the server while the caller did nothing but wait.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(fetcher.take(first).body, QByteArray("<p>hello</p>"));
    QCOMPARE(fetcher.take(second).status, 404L);
}

void tst_PageFetcher::failedConnections_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused") << u"refused"_s;
    QTest::newRow("reset") << u"reset"_s;
    QTest::newRow("not http") << u"not http"_s;
}

void tst_PageFetcher::failedConnections()
{
    QFETCH(QString, kind);
    // The resetting server exists for every row but is used only by "reset".
    testsupport::ResettingServer resetting;
    // "refused" targets a port that refuses connections, "reset" a server that resets them, and
    // "not http" the shared server's port under an ftp scheme.
    const QString url = kind == u"refused"_s ? u"http://127.0.0.1:%1/"_s.arg(testsupport::refusingPort())
                        : kind == u"reset"_s ? resetting.baseUrl() + u"/"_s
                                             : u"ftp://127.0.0.1:%1/"_s.arg(m_server->port());
    m_server->clearRequests();
    const PageFetcher::Result result = fetchWith(url);
    QVERIFY(result.body.isEmpty());
    // A non-HTTP URL is not fetched at all. The other two fail in transfer, and none of the three
    // reaches the shared server.
    QCOMPARE(result.ending, kind == u"not http"_s ? Ending::NotFetched : Ending::TransferError);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_PageFetcher::resultDescribesTheFetch()
{
    // /moved reports what it ended at, not what it asked for: status 200, the /page URL and its
    // content type.
    const PageFetcher::Result moved = fetchWith(m_server->url(u"/moved"_s));
    QCOMPARE(moved.status, 200L);
    QCOMPARE(moved.finalUrl, m_server->url(u"/page"_s));
    QCOMPARE(moved.contentType, QByteArray("text/html"));
    // "<p>hello</p>" is 12 bytes.
    QCOMPARE(moved.bodyBytes, qint64(12));
    QVERIFY(!moved.retried);
    const PageFetcher::Result missing = fetchWith(m_server->url(u"/404"_s));
    QCOMPARE(missing.status, 404L);
    // "<html>gone</html>" is 17 bytes.
    QCOMPARE(missing.bodyBytes, qint64(17)); // counted, not kept
    QVERIFY(missing.body.isEmpty());
    const PageFetcher::Result slow = fetchWith(m_server->url(u"/short-pauses"_s));
    QVERIFY(slow.fetchTime >= std::chrono::milliseconds(500)); // nine pauses of 60 ms
}

void tst_PageFetcher::retryAfterDelay_data()
{
    // VALUE is a Retry-After header value; SECONDS is the delay expected from it.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds"); // -1: no delay asked for
    QTest::newRow("seconds") << QByteArray("7") << 7;
    QTest::newRow("no wait") << QByteArray("0") << 0;
    QTest::newRow("blanks around") << QByteArray("  12 ") << 12;
    // 1 << 30 marks this row only; the delay is checked as more than a year, not exactly.
    QTest::newRow("more than anyone waits") << QByteArray("99999999999999999999999") << (1 << 30);
    // Date forms give the seconds from NOW to the date. A date at or before NOW gives 0.
    QTest::newRow("HTTP date") << QByteArray("Sun, 06 Nov 1994 08:49:47 GMT") << 10;
    QTest::newRow("obsolete date form") << QByteArray("Sunday, 06-Nov-94 08:50:37 GMT") << 60;
    QTest::newRow("asctime date form") << QByteArray("Sun Nov  6 08:49:37 1994") << 0;
    QTest::newRow("date passed") << QByteArray("Sat, 05 Nov 1994 08:49:37 GMT") << 0;
    // Negative numbers, fractions, a time with no date, words and an empty value give no delay at
    // all.
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("time of day alone") << QByteArray("08:49:37") << -1;
    QTest::newRow("words") << QByteArray("soon, please") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
}

void tst_PageFetcher::retryAfterDelay()
{
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    const std::time_t now = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    const std::optional<std::chrono::seconds> delay = crawl::retryAfterDelay(value, now);
    QCOMPARE(delay.has_value(), seconds >= 0);
    if (seconds == (1 << 30))
        QVERIFY(*delay > std::chrono::hours(24 * 365));
    else if (delay)
        QCOMPARE(delay->count(), qint64(seconds));
}

void tst_PageFetcher::refusals_data()
{
    // REFUSALS is how many requests the handler refuses before serving, and REQUESTS is how many
    // must reach it.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
    QTest::addColumn<int>("refusals");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("requests");
    QTest::newRow("429 with Retry-After, then the page")
        << 429 << QByteArray("0") << 1 << Ending::Complete << 2;
    QTest::newRow("503 with a date that has passed, then the page")
        << 503 << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << 1 << Ending::Complete << 2;
    // Only one retry is made: a second refusal ends the fetch.
    QTest::newRow("a second refusal is the empty page")
        << 429 << QByteArray("0") << 2 << Ending::HttpError << 2;
    // A 121 s delay is over 120 s, so the fetch gives up without waiting or asking again.
    QTest::newRow("more than 120 s is the empty page at once")
        << 503 << QByteArray("121") << 1 << Ending::HttpError << 1;
    QTest::newRow("429 without Retry-After") << 429 << QByteArray() << 1 << Ending::HttpError << 1;
    QTest::newRow("Retry-After that asks for no time")
        << 429 << QByteArray("later") << 1 << Ending::HttpError << 1;
    // Retry-After is followed only on 429 and 503.
    QTest::newRow("Retry-After on another status") << 500 << QByteArray("0") << 1 << Ending::HttpError << 1;
}

void tst_PageFetcher::refusals()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, refusals);
    QFETCH(Ending, ending);
    QFETCH(int, requests);
    // The count is atomic because the handler may run on a thread other than the test's.
    std::atomic<int> asked{0};
    m_server->setHandler("/refusing", [&](const httplib::Request &, httplib::Response &response) {
        // The first REFUSALS requests get the refusing status; later ones get "served" with the
        // default status.
        if (++asked > refusals) {
            response.set_content("served", "text/html");
            return;
        }
        response.status = status;
        if (!retryAfter.isEmpty())
            response.set_header("Retry-After", retryAfter.toStdString());
        response.set_content("refused", "text/html");
    });
    const PageFetcher::Result result = fetchWith(m_server->url(u"/refusing"_s));
    QCOMPARE(result.ending, ending);
    QCOMPARE(result.body, ending == Ending::Complete ? QByteArray("served") : QByteArray());
    // retried is set exactly when a second request was made.
    QCOMPARE(result.retried, requests == 2);
    QCOMPARE(asked.load(), requests);
    m_server->setHandler("/refusing", {});
}

void tst_PageFetcher::pauseHoldsThatServerOnly()
{
    // One transfer at a time: the first page is refused with "Retry-After: 1". The next
    // page of that server waits for the second; a page of another server does not.
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    QList<QPair<QByteArray, Clock::time_point>> asked;
    // The list is shared by the handlers of both servers. Each entry's position in it gives its
    // order across servers.
    const auto record = [&](const httplib::Request &request) {
        std::lock_guard lock(mutex);
        asked.append({QByteArray::fromStdString(request.path), Clock::now()});
        return asked.size();
    };
    TestServer busy;
    busy.setHandler("/refused", [&](const httplib::Request &request, httplib::Response &response) {
        // Only the first request recorded across all three handlers is refused, which is why the
        // order check expects /refused first.
        if (record(request) == 1) {
            response.status = 429;
            response.set_header("Retry-After", "1");
        }
        response.set_content("refused first", "text/html");
    });
    busy.setHandler("/next", [&](const httplib::Request &request, httplib::Response &response) {
        record(request);
        response.set_content("next", "text/html");
    });
    TestServer other;
    other.setHandler("/elsewhere", [&](const httplib::Request &request, httplib::Response &response) {
        record(request);
        response.set_content("elsewhere", "text/html");
    });

    std::atomic<bool> stop{false};
    // Default Settings, under which transfers run one at a time, as the comment above states.
    PageFetcher fetcher({}, stop);
    QList<int> pauses;
    // Each activity report's pause seconds are collected, to show the wait was reported.
    fetcher.onActivity = [&](const PageFetcher::Activity &activity) {
        pauses.append(activity.pauseSecondsLeft);
    };
    const PageFetcher::Ticket refused = fetcher.queue(busy.url(u"/refused"_s));
    const PageFetcher::Ticket next = fetcher.queue(busy.url(u"/next"_s));
    const PageFetcher::Ticket elsewhere = fetcher.queue(other.url(u"/elsewhere"_s));
    QCOMPARE(fetcher.take(refused).body, QByteArray("refused first"));
    QVERIFY(pauses.contains(1)); // the wait showed while the refused page was awaited
    QCOMPARE(fetcher.take(next).body, QByteArray("next"));
    QCOMPARE(fetcher.take(elsewhere).body, QByteArray("elsewhere"));

    std::lock_guard lock(mutex);
    QCOMPARE(asked.size(), 4);
    QCOMPARE(asked[0].first, QByteArray("/refused"));
    QCOMPARE(asked[1].first, QByteArray("/elsewhere")); // while the busy server's pause lasts
    QCOMPARE(asked[2].first, QByteArray("/refused"));
    QCOMPARE(asked[3].first, QByteArray("/next"));
    // The retry reached the server at least the one second asked for after the refusal.
    QVERIFY(asked[2].second - asked[0].second >= std::chrono::seconds(1));
}

void tst_PageFetcher::stopEndsAPause()
{
    // The server asks for 100 s; the stop, a moment later, ends the wait.
    m_server->setRoute("/not-now", withHeader(Route::error(503), "Retry-After", "100"));
    m_server->clearRequests();
    const PageFetcher::Result result = fetchAndStop(m_server->url(u"/not-now"_s));
    QCOMPARE(result.ending, Ending::Stopped);
    // The wait counts as a retry even though the second request is never sent.
    QVERIFY(result.retried);
    QCOMPARE(m_server->requests().size(), 1);
}

// Builds main without a GUI application object; the moc file is included because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_PageFetcher)
#include "tst_pagefetcher.moc"
