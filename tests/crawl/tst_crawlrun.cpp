/*
 * Drives CrawlRun end to end against local TestServer instances and checks its full list, filtered
 * list, report rows, progress and the requests each server recorded. Most tests register routes,
 * take CrawlOptions from plainOptions, build a CrawlRun with a LiveOptions that holds the scope,
 * call collect() to run the crawl to its end and compare the results. Tests that must stop a run
 * or watch it mid-flight hold the run in a shared_ptr and run it on a CrawlWorker thread. Many
 * tests repeat a crawl with several connection counts, so that fetching ahead must give the same
 * lists as one fetch at a time. The static explainLink is checked against the crawl by offering
 * the same links through offerLink.
 */
#include <httplib.h>
#include <mutex>
#include <thread>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "crawl/crawlrun.h"
#include "crawl/crawlworker.h"
#include "crawl/pagefetcher.h"
#include "tests/support/testserver.h"

using namespace Qt::StringLiterals;
using crawl::CrawlOptions;
using crawl::CrawlRun;
using crawl::FetchReport;
using crawl::LiveOptions;
using testsupport::Route;
using testsupport::TestServer;

// Registering the types lets QTest data tables hold Scope and Route columns and lets QFETCH read
// them back.
Q_DECLARE_METATYPE(crawl::Scope)
Q_DECLARE_METATYPE(testsupport::Route)

namespace
{

// Options shared by every test. The 2000 ms connect and response timeouts make a stuck server fail
// a test instead of holding it. Only .pdf links are ignored by extension, which the walk and
// explanation tests rely on.
CrawlOptions plainOptions()
{
    CrawlOptions options;
    options.ignoreExtensions = u"pdf"_s;
    options.userAgent = u"trawlix-test"_s;
    options.connectionTimeoutMs = 2000;
    options.responseTimeoutMs = 2000;
    options.obeyRobots = false; // the robots test reads them
    return options;
}

// Takes the options by value, so a call such as startingAt(plainOptions(), url) yields a fresh
// copy with only the start URL changed.
CrawlOptions startingAt(CrawlOptions options, const QString &startUrl)
{
    options.startUrl = startUrl;
    return options;
}

// The default scope, AllDomainNames, lets links to other hosts into the list; tests that need a
// narrower scope pass it explicitly.
std::shared_ptr<LiveOptions> liveFor(crawl::Scope scope = crawl::Scope::AllDomainNames)
{
    LiveOptions::Values values;
    values.scope = scope;
    return std::make_shared<LiveOptions>(values);
}

// Request paths in the order the server recorded them, so a test can check both the fetch order
// and that no page was asked for twice.
QStringList paths(const TestServer &server)
{
    QStringList result;
    for (const testsupport::RecordedRequest &request : server.requests())
        result.append(QString::fromUtf8(request.path));
    return result;
}

// Turns paths into absolute URLs on this server, the form the full list holds, so expected lists
// can be written as paths.
QStringList withBase(const TestServer &server, const QStringList &paths)
{
    QStringList urls;
    for (const QString &path : paths)
        urls.append(server.url(path));
    return urls;
}

} // namespace

// Each slot whose name ends in _data fills the table that QTest uses to run the slot of the same
// name once per row.
class tst_CrawlRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walksTheListInOrder();
    void dotSegmentLinksEndWithTheSitesPages();
    void linksAsPagesWriteThem();
    void redirects_data();
    void redirects();
    void limits_data();
    void limits();
    void robots_data();
    void robots();
    void checksReportEveryLink();
    void checksWaitForThePages();
    void requestsToASiteAreSpaced_data();
    void requestsToASiteAreSpaced();
    void filters_data();
    void filters();
    void illFormedFilterEndsTheRun_data();
    void illFormedFilterEndsTheRun();
    void rejectedStartFetchesNothing();
    void fullListAtItsCapacityEndsTheRun_data();
    void fullListAtItsCapacityEndsTheRun();
    void sameListsForEveryConnectionCount_data();
    void sameListsForEveryConnectionCount();
    void stopEndsEveryTransfer_data();
    void stopEndsEveryTransfer();
    void serverAskingToSlowDownIsWaitedFor();
    void stopCutsTheTransferShort_data();
    void stopCutsTheTransferShort();
    void pagesOverTheCapYieldNothing();
    void hostilePagesLeaveTheCrawlGoing();
    void explanationFollowsTheRules_data();
    void explanationFollowsTheRules();
    void explanationOfAListedLink();
};

void tst_CrawlRun::initTestCase()
{
    // Runs once before the first test, so every CrawlRun below starts with the network layer set
    // up.
    crawl::initializeNetwork();
}

void tst_CrawlRun::walksTheListInOrder()
{
    TestServer server;
    // From these links, the second /a.html is a duplicate, c.pdf falls to the ignored extension,
    // the javascript: link is no web link, /skip/x.html falls to the ignored URL, d.html#frag
    // loses its anchor and becomes /d.html, and /A.html stays apart from /a.html because paths are
    // compared with case. /A.html has no route, so it is listed but yields no links.
    server.setRoute(
        "/",
        Route::page("<a href=\"/a.html\"> <a href=\"b.html\"> <a href=\"/a.html\"> <a href=\"c.pdf\">"
                    " <a href=\"javascript:go()\"> <a href=\"/skip/x.html\"> <a href=\"d.html#frag\">"
                    " <a href='/A.html'>"));
    server.setRoute("/a.html", Route::page("<a href=\"/e.html\"><a href=\"/\">"));
    server.setRoute("/b.html", Route::page("<a href=\"/e.html\"><a href=\"f.html\">"));
    server.setRoute("/d.html", Route::page(""));
    server.setRoute("/e.html", Route::page("<a href=\"g.html\">"));
    server.setRoute("/f.html", Route::page("no links"));
    // A <loc> inside an HTML page is not expected among the listed URLs, and both quote styles of
    // "/" are duplicates of the start URL.
    server.setRoute("/g.html", Route::page("<loc>/never/found</loc><a href=\"/\"><a href='/'>"));

    CrawlOptions options = plainOptions();
    // Ignore URLs matches by prefix, so everything under /skip/ is dropped before it is listed.
    options.ignoreUrlsText = server.url(u"/skip/"_s);
    options.connections = 1; // so that the requests, too, come in list order
    CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor());
    QStringList appended;
    // The callback runs once per URL added to the full list; the comparison below shows it fires
    // in list order and for no URL that is not listed.
    run.onAppended = [&appended](const QString &url) { appended.append(url); };
    QList<qsizetype> totals;
    // The first progress report already counts the start URL, so totals.first() must be 1.
    run.onProgress = [&run, &totals] { totals.append(run.progress().total); };
    run.collect();

    // Breadth first: the five links of the start page come first, then /e.html and /f.html found
    // on the second level, then /g.html found on /e.html.
    const QStringList order{u"/"_s,
                            u"/a.html"_s,
                            u"/b.html"_s,
                            u"/d.html"_s,
                            u"/A.html"_s,
                            u"/e.html"_s,
                            u"/f.html"_s,
                            u"/g.html"_s};
    QCOMPARE(run.fullList().toList(), withBase(server, order));
    QCOMPARE(appended, run.fullList().toList());
    QCOMPARE(paths(server), order); // breadth first, each page once
    QVERIFY(run.filteredList().toList().isEmpty());
    QCOMPARE(run.progress().total, order.size());
    // After the run, loading still names the last page fetched, which is /g.html as the end of the
    // list.
    QCOMPARE(run.progress().loading, server.url(u"/g.html"_s));
    QCOMPARE(totals.first(), 1);
}

void tst_CrawlRun::dotSegmentLinksEndWithTheSitesPages()
{
    // A generated static site: every page links to the others only by "./" and "./../"
    // forms, and the server answers dotted paths as their resolved ones. Were the dot
    // segments kept, every hop would list the same pages again under longer URLs.
    TestServer server;
    // The server answers "/docs/./intro.html" as "/docs/intro.html", so a crawler that kept dot
    // segments would still get pages and would loop under ever longer URLs.
    server.setResolvesDotSegments(true);
    server.setRoute("/index.html",
                    Route::page("<a href=\"./docs/intro.html\"> <a href=\"./about.html\"> <a href=\"./\">"));
    server.setRoute("/about.html", Route::page("<a href=\"./index.html\"> <a href=\"./docs/./intro.html\">"));
    server.setRoute(
        "/docs/intro.html",
        Route::page("<a href=\"./next.html\"> <a href=\"./../about.html\"> <a href='./../index.html'>"));
    server.setRoute(
        "/docs/next.html",
        Route::page("<a href=\"./intro.html\"> <a href=\"./../docs/./next.html\"> <a href=\"./.\">"));
    server.setRoute("/docs/", Route::page("<a href=\"./../\">"));
    server.setRoute("/", Route::page("<a href=\"./index.html\">"));

    CrawlRun run(startingAt(plainOptions(), server.url(u"/index.html"_s)), liveFor());
    // Fifty URLs is far more than the six this site has, so the guard fires only when dot segments
    // are being kept.
    run.onAppended = [&run](const QString &) {
        if (run.fullList().size() > 50)
            run.requestStop(); // an endless crawl fails the test instead of holding it
    };
    run.collect();
    // Traced: /index.html lists /docs/intro.html, /about.html and / (from "./"); /docs/intro.html
    // adds /docs/next.html; and /docs/next.html adds /docs/ through "./."; every other link
    // resolves to one of these.
    const QStringList pages{
        u"/index.html"_s, u"/docs/intro.html"_s, u"/about.html"_s, u"/"_s, u"/docs/next.html"_s, u"/docs/"_s};
    QCOMPARE(run.fullList().toList(), withBase(server, pages));
    // Connections stay at their default here, so requests may arrive in any order; sorting
    // compares only which pages were fetched.
    QStringList fetched = paths(server);
    fetched.sort();
    QStringList sortedPages = pages;
    sortedPages.sort();
    QCOMPARE(fetched, sortedPages); // each page fetched once
}

void tst_CrawlRun::linksAsPagesWriteThem()
{
    // The everyday forms of links, each page in an encoding of its own: the list holds the
    // URLs a browser reaches from these pages, and every one of them answers.
    TestServer server;
    // The start page mixes unquoted hrefs, blanks and a newline around "=", an &amp; reference,
    // mailto:, an anchor-only link that becomes the start URL again, a relative query, an
    // upper-case JavaScript: scheme, a padded URL, links inside a script and a comment, a
    // protocol-relative link, an upper-case HTTP scheme and a sitemap. The expected list shows
    // that the script and comment links are not taken and that "#top" adds nothing.
    server.setRoute(
        "/",
        Route::page(
            "<a href=a.html> <a\n\thref = \"b.html\"> <a href=\"c.html?x=1&amp;y=2\">"
            " <a href=\"mailto:me@h.example\"> <a href=\"#top\"> <a href=\"?page=2\">"
            " <a href=\"JavaScript:go()\"> <a href=\" /padded.html \">"
            " <script>var s = '<a href=\"/script.html\">' + base + \"\";</script>"
            " <!-- <a href=\"/comment.html\"> --> <a href=\"/base/\">"
            " <a href=\"//127.0.0.1:{{port}}/utf8.html\"> <a href=\"HTTP://127.0.0.1:{{port}}/latin2\">"
            " <a href=\"sitemap.xml\">"));
    // A <base href> is a link of the page too.
    for (const char *page :
         {"/a.html", "/b.html", "/c.html", "/padded.html", "/elsewhere/", "/elsewhere/d.html"})
        server.setRoute(page, Route::page("no links"));
    // The base points relative links of this page to /elsewhere/, so d.html is listed as
    // /elsewhere/d.html rather than /base/d.html.
    server.setRoute("/base/", Route::page("<head><base href=\"/elsewhere/\"></head><a href=\"d.html\">"));
    // A UTF-8 page whose link has a non-ASCII file name; the route below is registered under the
    // same UTF-8 bytes, so the link answers only if it is requested as UTF-8.
    server.setRoute("/utf8.html", Route::page("<a href=\"caf\xC3\xA9.html\">"));
    server.setRoute("/caf\xC3\xA9.html", Route::page("caf\xC3\xA9"));
    // This page declares iso-8859-2 in a meta tag, so its link bytes must be decoded in that
    // charset; the route at the next line is registered under the UTF-8 form the crawler should
    // request.
    server.setRoute("/latin2",
                    Route::page("<meta charset=\"iso-8859-2\"><a href=\"\xB3\xF3"
                                "d\xBC.html\">"));
    // The target page itself is served with the charset in its Content-Type header instead of a
    // meta tag.
    server.setRoute("/\xC5\x82\xC3\xB3"
                    "d\xC5\xBA.html",
                    Route::page("\xB3\xF3"
                                "d\xBC",
                                "text/html; charset=iso-8859-2"));
    // Served as XML, the sitemap's <loc> text is taken with its blanks trimmed and &amp; decoded,
    // giving /c.html?x=1&y=3, which comes last because the sitemap is fetched after the pages
    // listed before it.
    server.setRoute(
        "/sitemap.xml",
        Route::page("<urlset><url><loc> http://127.0.0.1:{{port}}/c.html?x=1&amp;y=3 </loc></url></urlset>",
                    "application/xml"));

    CrawlOptions options = startingAt(plainOptions(), server.url(u"/"_s));
    CrawlRun run(options, liveFor(crawl::Scope::SubdomainNameOnly));
    run.collect();
    QCOMPARE(run.fullList().toList(),
             withBase(server,
                      {u"/"_s,
                       u"/a.html"_s,
                       u"/b.html"_s,
                       u"/c.html?x=1&y=2"_s,
                       u"/?page=2"_s,
                       u"/padded.html"_s,
                       u"/base/"_s,
                       u"/utf8.html"_s,
                       u"/latin2"_s,
                       u"/sitemap.xml"_s,
                       u"/elsewhere/"_s,
                       u"/elsewhere/d.html"_s,
                       u"/caf\u00E9.html"_s,
                       u"/\u0142\u00F3d\u017A.html"_s,
                       u"/c.html?x=1&y=3"_s}));
    // No broken row means every decoded, trimmed and resolved URL reached an existing route.
    for (qsizetype row = 0; row < run.report().size(); ++row)
        QVERIFY2(!run.report().row(row).isBroken(), qPrintable(run.report().url(row)));
}

void tst_CrawlRun::redirects_data()
{
    QTest::addColumn<crawl::Scope>("scope");
    QTest::addColumn<QString>("start");       // a path on the site
    QTest::addColumn<QStringList>("listed");  // {{B}} the site, {{L}} the same as localhost
    QTest::addColumn<bool>("otherHostAsked"); // whether the other server saw a request
    QTest::addColumn<QString>("outStatus");   // the report's status for /out, when listed
    QTest::addColumn<QString>("scopeReference");

    const auto domain = crawl::Scope::DomainNameOnly;
    const auto subdomain = crawl::Scope::SubdomainNameOnly;
    const auto all = crawl::Scope::AllDomainNames;
    // /docs answers with a 301 to /docs/, and a.html on that page resolves against /docs/, giving
    // /docs/a.html rather than /a.html.
    const QStringList site{u"{{B}}/"_s, u"{{B}}/docs"_s, u"{{B}}/out"_s, u"{{B}}/docs/a.html"_s};
    // Expected for the first three rows: /out redirects to the other server through localhost, a
    // different host, so only AllDomainNames follows it and reports 200.
    QTest::newRow("a folder's page resolves its links there")
        << subdomain << u"/"_s << site << false << u"redirected out of scope (302)"_s << u"{{B}}/"_s;
    QTest::newRow("no hop out of the domain")
        << domain << u"/"_s << site << false << u"redirected out of scope (302)"_s << u"{{B}}/"_s;
    QTest::newRow("every hop with all domain names")
        << all << u"/"_s << site << true << u"200"_s << u"{{B}}/"_s;
    QTest::newRow("the start URL leads the scope elsewhere")
        << subdomain << u"/moved"_s << QStringList{u"{{B}}/moved"_s, u"{{L}}/here.html"_s, u"{{L}}/moved"_s}
        << false << QString() << u"{{L}}/home/"_s;
}

void tst_CrawlRun::redirects()
{
    QFETCH(crawl::Scope, scope);
    QFETCH(QString, start);
    QFETCH(QStringList, listed);
    QFETCH(bool, otherHostAsked);
    QFETCH(QString, outStatus);
    QFETCH(QString, scopeReference);

    TestServer other;
    other.setRoute("/x", Route::page("<a href=\"/from-other.html\">"));
    TestServer server;
    // The same server reached under the name localhost, which the crawler treats as a host apart
    // from 127.0.0.1.
    const QString localhost = u"http://localhost:%1"_s.arg(server.port());
    // Expands the {{B}} and {{L}} placeholders of the data rows into this server's two base URLs.
    const auto fill = [&](QString text) {
        return text.replace(u"{{B}}"_s, server.baseUrl()).replace(u"{{L}}"_s, localhost);
    };
    server.setRoute("/", Route::page("<a href=\"docs\"> <a href=\"out\">"));
    server.setRoute("/docs", Route::redirect("/docs/", 301));
    server.setRoute("/docs/", Route::page("<a href=\"a.html\">"));
    server.setRoute("/docs/a.html", Route::page("end"));
    // A 302, by the default of Route::redirect, as the expected "(302)" status of the data rows
    // shows.
    server.setRoute("/out", Route::redirect("http://localhost:" + QByteArray::number(other.port()) + "/x"));
    // Through localhost, the same server is another host.
    server.setRoute("/moved", Route::redirect(localhost.toUtf8() + "/home/", 301));
    server.setRoute(
        "/home/", Route::page("<a href=\"../here.html\"> <a href=\"http://127.0.0.1:{{port}}/there.html\">"));
    server.setRoute("/here.html", Route::page("<a href=\"/moved\">"));

    // Each scope must give the same list with one connection and with four.
    for (int connections : {1, 4}) {
        // Only the other server's requests are cleared, since only they are checked, for whether
        // the redirect out was followed.
        other.clearRequests();
        CrawlOptions options = startingAt(plainOptions(), server.url(start));
        options.connections = connections;
        CrawlRun run(options, liveFor(scope));
        run.collect();
        QStringList expected = listed;
        // With every domain name in scope, the page reached through /out is fetched and its link
        // to /from-other.html is listed last.
        if (scope == crawl::Scope::AllDomainNames)
            expected.append(u"http://localhost:%1/from-other.html"_s.arg(other.port()));
        for (QString &url : expected)
            url = fill(url);
        QCOMPARE(run.fullList().toList(), expected);
        QCOMPARE(!other.requests().isEmpty(), otherHostAsked);
        // /out is listed only when the start page was crawled, so its status is checked only then.
        if (const qsizetype out = run.fullList().indexOf(server.url(u"/out"_s)); out >= 0)
            QCOMPARE(run.report().row(out).statusText(), outStatus);
        // A run records one scope reference: the start URL, or the target of its redirect when the
        // start URL moves.
        QCOMPARE(run.scopeReferences(), QStringList{fill(scopeReference)});
        // The scope note is set only when the redirect of the start URL moved the scope, as in the
        // /moved row.
        QCOMPARE(run.progress().scopeNote,
                 start == u"/moved" ? u"Scope: localhost (the start URL redirects)"_s : QString());
    }
}

void tst_CrawlRun::limits_data()
{
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<int>("maxUrls");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("fetched"); // at least
    // Depths in the tree below: / is 0, /a and /b are 1, /c and /e are 2, /d is 3. With maxDepth
    // 1, /c and /e are listed at depth 2 but never fetched, so /d never appears.
    QTest::newRow("depth 1") << 1 << 0 << QStringList{u"/"_s, u"/a"_s, u"/b"_s, u"/c"_s, u"/e"_s}
                             << QStringList{u"/"_s, u"/a"_s, u"/b"_s};
    QTest::newRow("depth 2") << 2 << 0 << QStringList{u"/"_s, u"/a"_s, u"/b"_s, u"/c"_s, u"/e"_s, u"/d"_s}
                             << QStringList{u"/"_s, u"/a"_s, u"/b"_s, u"/c"_s, u"/e"_s};
    // With maxUrls 3 the list fills with /, /a and /b from the start page; only / has to be
    // fetched.
    QTest::newRow("three URLs") << 0 << 3 << QStringList{u"/"_s, u"/a"_s, u"/b"_s} << QStringList{u"/"_s};
    // One URL: the list is full at the start URL, and no fetch is required, though the start page
    // may still have been fetched.
    QTest::newRow("one URL") << 0 << 1 << QStringList{u"/"_s} << QStringList();
    // /c comes from /a, so /a must have been fetched; /b may have been fetched ahead, as both rows
    // of the second check allow.
    QTest::newRow("depth 1 and four URLs")
        << 1 << 4 << QStringList{u"/"_s, u"/a"_s, u"/b"_s, u"/c"_s} << QStringList{u"/"_s, u"/a"_s};
}

void tst_CrawlRun::limits()
{
    QFETCH(int, maxDepth);
    QFETCH(int, maxUrls);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, fetched);
    TestServer server;
    server.setRoute("/", Route::page("<a href=\"a\"> <a href=\"b\">"));
    server.setRoute("/a", Route::page("<a href=\"c\">"));
    server.setRoute("/b", Route::page("<a href=\"e\">"));
    server.setRoute("/c", Route::page("<a href=\"d\">"));
    server.setRoute("/d", Route::page("the end"));
    server.setRoute("/e", Route::page("the end"));
    for (const int connections : {1, 4}) {
        server.clearRequests();
        CrawlOptions options = startingAt(plainOptions(), server.url(u"/"_s));
        options.connections = connections;
        options.maxDepth = maxDepth;
        options.maxUrls = maxUrls;
        CrawlRun run(options, liveFor());
        run.collect();
        // The same list is expected with one connection and with four.
        QCOMPARE(run.fullList().toList(), withBase(server, listed));
        // Pages listed before the run ended may have been fetched ahead; nothing else was.
        const QStringList requested = paths(server);
        for (const QString &path : fetched)
            QVERIFY(requested.contains(path));
        for (const QString &path : requested)
            QVERIFY2(listed.contains(path), qPrintable(path));
        // The flag is expected only when a URL limit is set and the list reached exactly that many
        // URLs.
        QCOMPARE(run.urlLimitReached(), maxUrls > 0 && listed.size() == maxUrls);
        for (qsizetype row = 0; row < run.report().size(); ++row) {
            // A row deeper than the limit is listed but was not requested, and its status reads
            // "depth limit" instead of a fetch result.
            const bool tooDeep = maxDepth > 0 && run.report().row(row).depth > maxDepth;
            if (tooDeep)
                QVERIFY(!requested.contains(listed[row]));
            QCOMPARE(run.report().row(row).statusText(), tooDeep ? u"depth limit"_s : u"200"_s);
            // A depth limit is not a broken link.
            QVERIFY(!run.report().row(row).isBroken());
        }
    }
}

void tst_CrawlRun::filters_data()
{
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("contentFilter");
    QTest::addColumn<QStringList>("filtered");
    QTest::newRow("no filter") << QString() << QString() << QStringList();
    // /match-404.html has no route, so it answers 404; the URL filter still takes it, since that
    // filter looks only at the URL.
    QTest::newRow("URL filter alone")
        << u"match"_s << QString() << QStringList{u"/match-1.html"_s, u"/match-404.html"_s};
    // The capitals show that the URL filter matches without regard to case.
    QTest::newRow("URL filter in capitals") << u"MATCH-1"_s << QString() << QStringList{u"/match-1.html"_s};
    // The content filter takes only pages whose text holds the word: the start page and
    // /match-1.html.
    QTest::newRow("content filter alone")
        << QString() << u"needle"_s << QStringList{u"/"_s, u"/match-1.html"_s};
    QTest::newRow("both filters") << u"match"_s << u"needle"_s << QStringList{u"/match-1.html"_s};
    // "**" matches even an empty or missing body, so the 404 page is taken too.
    QTest::newRow("stars match every page, failed fetches too")
        << QString() << u"**"_s
        << QStringList{u"/"_s, u"/match-1.html"_s, u"/other.html"_s, u"/match-404.html"_s};
}

void tst_CrawlRun::filters()
{
    QFETCH(QString, urlFilter);
    QFETCH(QString, contentFilter);
    QFETCH(QStringList, filtered);
    TestServer server;
    server.setRoute(
        "/",
        Route::page("needle <a href=\"/match-1.html\"><a href=\"/other.html\"><a href=\"/match-404.html\">"));
    server.setRoute("/match-1.html", Route::page("a needle here"));
    server.setRoute("/other.html", Route::page("hay"));
    CrawlOptions options = plainOptions();
    options.urlFilter = urlFilter;
    options.contentFilter = contentFilter;
    CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor());
    run.collect();
    // Filters never change the full list: all four URLs are listed in every row.
    QCOMPARE(run.fullList().size(), 4);
    QCOMPARE(run.filteredList().toList(), withBase(server, filtered));
}

void tst_CrawlRun::illFormedFilterEndsTheRun_data()
{
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("contentFilter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("fetches");
    // The message shows the filter wrapped in stars as a mask. A lone URL filter is first tested
    // when the start URL is appended, so nothing is fetched; with a content filter present, the
    // failure comes after the first page's fetch.
    QTest::newRow("URL filter alone: at the start URL's append")
        << u"[abc"_s << QString() << u"'*[abc*' is an invalid mask at (7)"_s << 0;
    QTest::newRow("content filter: at the first page")
        << QString() << u"x[]"_s << u"'*x[]*' is an invalid mask at (4)"_s << 1;
    QTest::newRow("URL filter beside a content filter: at the first page")
        << u"[!"_s << u"x"_s << u"'*[!*' is an invalid mask at (5)"_s << 1;
}

void tst_CrawlRun::illFormedFilterEndsTheRun()
{
    QFETCH(QString, urlFilter);
    QFETCH(QString, contentFilter);
    QFETCH(QString, message);
    QFETCH(int, fetches);
    TestServer server;
    server.setRoute("/", Route::page("<a href=\"/next.html\">"));
    CrawlOptions options = plainOptions();
    options.urlFilter = urlFilter;
    options.contentFilter = contentFilter;
    // CrawlWorker takes the run as a shared_ptr and runs collect on its own thread, reporting the
    // error through errorMessage instead of a thrown exception.
    auto run = std::make_shared<CrawlRun>(startingAt(options, server.url(u"/"_s)), liveFor());
    crawl::CrawlWorker collector(run);
    collector.start();
    QVERIFY(collector.wait(10000)); // the run may well end before anyone could wait for a signal
    QCOMPARE(collector.errorMessage(), std::optional<QString>(message));
    // The start URL was listed before the filter failed, and stays so.
    QCOMPARE(run->fullList().toList(), QStringList{server.url(u"/"_s)});
    // The first data row expects no request at all, and the others expect just the start page.
    QCOMPARE(server.requests().size(), fetches);
}

void tst_CrawlRun::rejectedStartFetchesNothing()
{
    TestServer server;
    CrawlOptions options = plainOptions();
    options.ignoreUrlsText =
        u"http://www.h.example/\n\nhttps://www.h.example/"_s; // the empty line rejects all
    CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor());
    run.collect();
    // The start URL is rejected too, so nothing is listed, the total stays at -1 and the server
    // sees no request.
    QCOMPARE(run.fullList().size(), 0);
    QCOMPARE(run.progress().total, -1);
    QVERIFY(server.requests().isEmpty());
}

void tst_CrawlRun::fullListAtItsCapacityEndsTheRun_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one fetch at a time") << 1;
    QTest::newRow("fetching ahead") << 4;
}

void tst_CrawlRun::fullListAtItsCapacityEndsTheRun()
{
    QFETCH(int, connections);
    TestServer server;
    server.setRoute("/", Route::page("<a href=\"/a.html\"> <a href=\"/a.html\"> <a href=\"/b.html\">"));
    server.setRoute("/a.html", Route::page("<a href=\"/\"> <a href=\"/c.html\"> <a href=\"/d.html\">"));
    CrawlOptions options = plainOptions();
    options.urlFilter = u"html"_s;
    options.connections = connections;
    // The third argument caps the full list at three URLs.
    CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor(), 3);
    QStringList appended;
    run.onAppended = [&appended](const QString &url) { appended.append(url); };
    // The run ends by throwing UrlListFullError out of collect, so reaching the line after collect
    // fails the test.
    try {
        run.collect();
        QFAIL("a link that the full list cannot take must end the run");
    } catch (const crawl::UrlListFullError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 u"The Full URL List is full: it cannot take more than 3 URLs."_s);
    }
    // Duplicates still fall away at a full list; the first new link ends the run, and is
    // neither listed, nor announced, nor filtered.
    const QStringList listed = withBase(server, {u"/"_s, u"/a.html"_s, u"/b.html"_s});
    QCOMPARE(run.fullList().toList(), listed);
    QCOMPARE(appended, listed);
    // The URL filter "html" matches the two .html pages and not the start URL, whose path is only
    // "/".
    QCOMPARE(run.filteredList().toList(), withBase(server, {u"/a.html"_s, u"/b.html"_s}));
    // A run that ends through an error drops the page it fetched ahead (which one fetch at
    // a time may not have begun).
    QStringList fetched = paths(server);
    fetched.sort();
    // With one connection the run may end before /b.html is requested; any other outcome must
    // include all three pages.
    if (connections == 1 && fetched.size() == 2)
        QCOMPARE(fetched, (QStringList{u"/"_s, u"/a.html"_s}));
    else
        QCOMPARE(fetched, (QStringList{u"/"_s, u"/a.html"_s, u"/b.html"_s}));
}

void tst_CrawlRun::stopCutsTheTransferShort_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("partFiltered");
    QTest::newRow("page") << 200 << true;
    QTest::newRow("body of a 404") << 404 << false;
    QTest::newRow("body of a redirect") << 302 << false;
}

void tst_CrawlRun::stopCutsTheTransferShort()
{
    QFETCH(int, status);
    QFETCH(bool, partFiltered);
    // An endless body that counts what it has sent, so that the stop comes when the first
    // part has long been there.
    std::atomic<int> chunksSent{0}; // outlives the server's threads
    TestServer server;
    // Every status sends the same endless body; the 302 also carries a Location, so the body of a
    // redirect is covered too.
    server.setHandler("/", [&chunksSent, status](const httplib::Request &, httplib::Response &response) {
        response.status = status;
        if (status == 302)
            response.set_header("Location", "/next.html");
        response.set_chunked_content_provider(
            "application/octet-stream", [&chunksSent](size_t, httplib::DataSink &sink) {
                if (chunksSent > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++chunksSent;
                // 24 is the length of the chunk text, including its trailing blank.
                return sink.write("x <a href=\"/next.html\"> ", 24);
            });
    });
    CrawlOptions options = plainOptions();
    options.contentFilter = u"x"_s;
    auto run = std::make_shared<CrawlRun>(startingAt(options, server.url(u"/"_s)), liveFor());
    crawl::CrawlWorker collector(run);
    QSignalSpy aborted(&collector, &crawl::CrawlWorker::transferAborted);
    collector.start();
    // Ten chunks sent means the first part of the page has surely arrived before the stop is
    // requested.
    QTRY_VERIFY_WITH_TIMEOUT(chunksSent >= 10, 10000);
    run->requestStop();
    QVERIFY(collector.wait(10000));
    QCOMPARE(aborted.size(), 1); // the window goes back to idle at once, whatever the status
    QVERIFY(!collector.errorMessage());
    QVERIFY(run->stopRequested());
    // The part of a page that had arrived went through the content filter; no link was
    // taken from it.
    QCOMPARE(run->filteredList().toList(), partFiltered ? QStringList{server.url(u"/"_s)} : QStringList());
    // The start URL stays the only listed URL: the /next.html link in the part that had arrived
    // was not taken, and neither was the 302's Location.
    QCOMPARE(run->fullList().toList(), QStringList{server.url(u"/"_s)});
    QVERIFY(!run->onTransferAborted); // the worker leaves the run as it found it
}

void tst_CrawlRun::pagesOverTheCapYieldNothing()
{
    // Pages one byte over 64 MiB: nothing of them is scanned or seen by the content
    // filter, whether the length is announced, counted as the body arrives, or counted
    // after decompression. The page just under the limit is read whole.
    const qsizetype cap = crawl::PageFetcher::DefaultMaxBodyBytes;
    const QByteArray link = "<a href=\"/from-over\"> needle ";
    // Repeats the text until it covers size bytes, then cuts it to exactly size; for instance, a
    // 30-byte text and a size of 100 repeat four times to 120 bytes and are cut back to 100.
    const auto filled = [](const QByteArray &text, qsizetype size) {
        QByteArray page = text.repeated(size / text.size() + 1);
        page.truncate(size);
        return page;
    };
    TestServer server;
    server.setRoute("/",
                    Route::page("<a href=\"/announced\"> <a href=\"/endless\"> <a href=\"/zipped\">"
                                " <a href=\"/under\">"));
    // The Content-Length header already tells that the page is one byte over the cap.
    server.setRoute("/announced", Route::page(filled(link, cap + 1)));
    Route endless = Route::page(link);
    endless.behaviour = Route::Behaviour::EndlessBody; // announces more than any limit
    // One-MiB chunks with no delay pass the cap quickly while the body is counted.
    endless.chunkSize = 1 << 20;
    endless.chunkDelay = {};
    server.setRoute("/endless", endless);
    // The compressed body is small; only after decompression does it run one byte over the cap.
    Route zipped = Route::page(testsupport::gzipCompress(filled(link, cap + 1)));
    zipped.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/zipped", zipped);
    const QByteArray lastLink = " <a href=\"/from-under\">";
    // The page is exactly cap bytes long and ends with its link, so /from-under is listed only if
    // the last byte was read.
    const QByteArray under = filled("needle ", cap - lastLink.size()) + lastLink;
    server.setRoute("/under", Route::page(under));

    CrawlOptions options = plainOptions();
    options.contentFilter = u"needle"_s;
    // Serving and reading 64 MiB takes a while in a sanitizer build: the timeouts here only
    // guard against a hang.
    options.responseTimeoutMs = 20000;
    CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor());
    run.collect();
    // The over-cap pages are listed as links of the start page, but /from-over never is.
    QCOMPARE(run.fullList().toList(),
             withBase(server,
                      {u"/"_s, u"/announced"_s, u"/endless"_s, u"/zipped"_s, u"/under"_s, u"/from-under"_s}));
    // Only /under is taken by the content filter; none of the pages over the cap had its text
    // seen.
    QCOMPARE(run.filteredList().toList(), withBase(server, {u"/under"_s}));
}

void tst_CrawlRun::sameListsForEveryConnectionCount_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<crawl::Scope>("scope");
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("contentFilter");
    const auto all = crawl::Scope::AllDomainNames;
    // The start-page-only row turns recursion off, so only the start page's links are listed; the
    // one-host row drops the localhost link as another host.
    QTest::newRow("recursive") << true << all << QString() << QString();
    QTest::newRow("start page only") << false << all << QString() << QString();
    QTest::newRow("one host") << true << crawl::Scope::SubdomainNameOnly << QString() << QString();
    QTest::newRow("URL filter") << true << all << u"1.html"_s << QString();
    QTest::newRow("content filter") << true << all << QString() << u"needle"_s;
    QTest::newRow("both filters") << true << all << u"html"_s << u"needle"_s;
}

void tst_CrawlRun::sameListsForEveryConnectionCount()
{
    // The pages finish in an order of their own (a slow page early in the list, fast ones
    // after it, redirects, errors, a page over the cap, a second host), and links to the
    // same pages turn up in several of them: only visiting in list order gives the lists
    // of one fetch at a time.
    QFETCH(bool, recursive);
    QFETCH(crawl::Scope, scope);
    QFETCH(QString, urlFilter);
    QFETCH(QString, contentFilter);
    TestServer server;
    // The localhost link is another host for the scope, while it reaches the same server. The
    // '/a.html#x' link is /a.html again after anchor removal.
    server.setRoute("/",
                    Route::page("<a href=\"/slow.html\"> <a href=\"/a.html\"> <a href=\"/to-b\">"
                                " <a href=\"/missing.html\"> <a href=\"/over-the-cap\">"
                                " <a href=\"http://localhost:{{port}}/other.html\"> <a href='/a.html#x'>"
                                " <a href=\"/c.html\">"));
    // Sixteen bytes every 60 ms make this page finish long after pages listed behind it, so
    // visiting in finishing order would change the lists.
    Route slow = Route::page("<a href=\"/s1.html\"> <a href=\"/c.html\"> <a href=\"/needle.html\"> needle");
    slow.behaviour = Route::Behaviour::SlowBody;
    slow.chunkSize = 16;
    slow.chunkDelay = std::chrono::milliseconds(60);
    server.setRoute("/slow.html", slow);
    server.setRoute("/a.html",
                    Route::page("<a href=\"/a1.html\"> <a href=\"/slow.html\"> <a href=\"b.html\">"));
    server.setRoute("/to-b", Route::redirect("/b.html"));
    // Relative links of a redirected page resolve against the listed URL: /b1.html.
    server.setRoute("/b.html", Route::page("<a href=\"b1.html\"> <a href=\"/chain/0\"> needle"));
    // Two hops, 301 then 307, end at /c.html, which is also listed directly from the start page.
    server.setRoute("/chain/0", Route::redirect("/chain/1", 301));
    server.setRoute("/chain/1", Route::redirect("/c.html", 307));
    server.setRoute("/c.html", Route::page("needle <a href=\"/needle.html\"> <a href=\"/error.html\">"));
    // A 500 body holds a link and the word; /never-listed.html is expected never to be listed.
    server.setRoute("/error.html", Route::error(500, "<a href=\"/never-listed.html\"> needle"));
    server.setRoute("/needle.html", Route::page("needle <a href=\"/a.html\"> <a href='/deep1.html'>"));
    server.setRoute("/s1.html", Route::page("<a href=\"/deep1.html\"> <a href=\"/deep2.html\">"));
    server.setRoute("/a1.html", Route::page("<a href=\"/deep2.html\"> <a href=\"/deep3.html\"> needle"));
    server.setRoute("/b1.html", Route::page("<a href=\"/deep3.html\"> <a href=\"/\">"));
    server.setRoute("/deep1.html", Route::page("needle"));
    server.setRoute("/deep2.html", Route::page("<a href=\"/deep1.html\">"));
    server.setRoute("/other.html", Route::page("<a href=\"/x1.html\"> needle"));
    // A body that announces more than the cap, so its link is never taken either.
    Route overTheCap = Route::page("<a href=\"/never-listed.html\">");
    overTheCap.behaviour = Route::Behaviour::EndlessBody; // announces more than the cap
    server.setRoute("/over-the-cap", overTheCap);

    CrawlOptions options = plainOptions();
    options.recursive = recursive;
    options.urlFilter = urlFilter;
    options.contentFilter = contentFilter;
    QStringList firstFull;
    QStringList firstFiltered;
    QStringList firstFetched;
    // The first pass, with one connection, sets the expected lists; four and sixteen connections
    // must give the same lists and fetch the same pages.
    for (const int connections : {1, 4, 16}) {
        server.clearRequests();
        options.connections = connections;
        CrawlRun run(startingAt(options, server.url(u"/"_s)), liveFor(scope));
        run.collect();
        QStringList fetched = paths(server);
        fetched.sort(); // the order in which requests arrive is the servers' affair
        if (connections == 1) {
            firstFull = run.fullList().toList();
            firstFiltered = run.filteredList().toList();
            firstFetched = fetched;
            // At least the eight distinct URLs of the start page are listed, and at least fifteen
            // when the crawl is recursive.
            QVERIFY(firstFull.size() >= (recursive ? 15 : 8));
            QVERIFY(!firstFull.contains(server.url(u"/never-listed.html"_s)));
            continue;
        }
        QCOMPARE(run.fullList().toList(), firstFull);
        QCOMPARE(run.filteredList().toList(), firstFiltered);
        QCOMPARE(fetched, firstFetched); // each page once, none that one at a time leaves out
    }
}

void tst_CrawlRun::stopEndsEveryTransfer_data()
{
    QTest::addColumn<bool>("workerDestroyed");
    QTest::newRow("stop") << false;
    QTest::newRow("worker destroyed mid-run, as by closing the window") << true;
}

void tst_CrawlRun::stopEndsEveryTransfer()
{
    // Sixteen pages that never end, all being fetched at once: a stop ends every transfer.
    QFETCH(bool, workerDestroyed);
    std::atomic<int> streamsOpen{0}; // outlives the server's threads
    std::atomic<int> streamsClosed{0};
    TestServer server;
    QByteArray links;
    for (int page = 0; page < 16; ++page) {
        const QByteArray path = "/endless-" + QByteArray::number(page);
        links += "<a href=\"" + path + "\"> ";
        // Each handler counts itself on entry and feeds chunks until the client goes away; the
        // release callback counts the stream as closed.
        server.setHandler(path, [&](const httplib::Request &, httplib::Response &response) {
            ++streamsOpen;
            // In a type the server does not compress, so that every write reaches the socket.
            response.set_chunked_content_provider(
                "application/octet-stream",
                [](size_t, httplib::DataSink &sink) {
                    // A 20 ms pause per chunk keeps each body going without flooding the socket.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return sink.write("<a href=\"/next.html\"> ", 22);
                },
                [&](bool) { ++streamsClosed; });
        });
    }
    server.setRoute("/", Route::page(links));
    CrawlOptions options = plainOptions();
    options.connections = 16;
    auto run = std::make_shared<CrawlRun>(startingAt(options, server.url(u"/"_s)), liveFor());
    auto collector = std::make_unique<crawl::CrawlWorker>(run);
    QSignalSpy aborted(collector.get(), &crawl::CrawlWorker::transferAborted);
    collector->start();
    // Sixteen connections let every endless page be open at once, first at the server and then in
    // the run's own count.
    QTRY_COMPARE_WITH_TIMEOUT(streamsOpen.load(), 16, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(run->progress().transfersInFlight, 16, 10000);
    if (workerDestroyed) {
        collector.reset(); // stops the run and waits for it
    } else {
        run->requestStop();
        QVERIFY(collector->wait(10000));
        // The worker signals transferAborted once for the whole stop, not once per transfer.
        QCOMPARE(aborted.size(), 1);
        QVERIFY(!collector->errorMessage());
    }
    // Whether stopped or destroyed, the run must close all sixteen client connections, which the
    // server sees as sixteen ended streams.
    QTRY_COMPARE_WITH_TIMEOUT(streamsClosed.load(), 16, 10000); // the server saw every client go
    // The start URL plus the sixteen endless pages; the /next.html in their partial bodies is not
    // taken.
    QCOMPARE(run->fullList().size(), 17);
    QCOMPARE(run->progress().transfersInFlight, 0);
}

void tst_CrawlRun::robots_data()
{
    QTest::addColumn<bool>("obey");
    QTest::addColumn<Route>("robots");
    QTest::addColumn<QStringList>("fetched"); // the pages, in any order
    const QStringList everyPage{u"/"_s, u"/a"_s, u"/private/b"_s, u"/search"_s, u"/search?q=1"_s};
    // The otherbot group does not apply to the crawler's agent; the star group disallows every
    // path under /private, and /search only as an exact path because of the "$", so /search?q=1 is
    // still fetched.
    const Route rules = Route::page("# for every robot\r\n"
                                    "User-agent: otherbot\nDisallow: /\n\n"
                                    "User-agent: *\nDisallow: /private\nDisallow: /search$\n",
                                    "text/plain");
    QTest::newRow("rules of the star group")
        << true << rules << QStringList{u"/"_s, u"/a"_s, u"/search?q=1"_s};
    // The agent's own group wins over the star group; its name is matched without regard to case
    // within the full user agent set at the test. It disallows only /a, so /search?q=1, linked
    // from /a, is never reached.
    QTest::newRow("the group that names the agent")
        << true << Route::page("User-agent: *\nDisallow: /\n\nUser-agent: Trawlix-Test\nDisallow: /a\n")
        << QStringList{u"/"_s, u"/private/b"_s, u"/search"_s};
    // For "/", "Disallow: /" and "Allow: /$" tie and allow wins; for /private/b, "Allow:
    // /private/" is longer than "Disallow: /private" and wins; everything else falls to "Disallow:
    // /".
    QTest::newRow("allow wins a tie, the longest rule wins")
        << true
        << Route::page("User-agent: *\nDisallow: /\nAllow: /$\nAllow: /private/\nDisallow: /private\n")
        << QStringList{u"/"_s, u"/private/b"_s};
    QTest::newRow("none: everything allowed") << true << Route::error(404) << everyPage;
    QTest::newRow("forbidden: everything allowed") << true << Route::error(403) << everyPage;
    // A 503 for robots.txt blocks the whole site, even the start page.
    QTest::newRow("server error: nothing allowed") << true << Route::error(503) << QStringList();
    // robots.txt redirects to /rules.txt, which holds the star group's rules, so two rule requests
    // are expected.
    QTest::newRow("redirected to the rules")
        << true << Route::redirect("/rules.txt") << QStringList{u"/"_s, u"/a"_s, u"/search?q=1"_s};
    // What comes after the first 500 KiB is not read, and neither is the line the limit cuts
    // (here "Disallow: /", the start of "Disallow: /zzz").
    const QByteArray head = "User-agent: *\nDisallow: /private\n#";
    const QByteArray cut = "Disallow: /";
    // The head, the filler and the newline add up to 500 KiB minus the length of cut, so the
    // 512000-byte limit ends just after "Disallow: /". That cut line and the "Disallow: /a" after
    // it are not read, leaving only /private disallowed.
    QByteArray oversized = head + QByteArray((500 << 10) - head.size() - 1 - cut.size(), '#') + "\n";
    oversized += cut + "zzz\nDisallow: /a\n";
    QTest::newRow("oversized") << true << Route::page(oversized, "text/plain")
                               << QStringList{u"/"_s, u"/a"_s, u"/search"_s, u"/search?q=1"_s};
    // The same rules as the first row, but obeyRobots is off, so no rule is asked for and every
    // page is fetched.
    QTest::newRow("ignored") << false << rules << everyPage;
}

// robots.txt is read once, before the first page; what it disallows is listed, never
// requested, and reported as "robots".
void tst_CrawlRun::robots()
{
    QFETCH(bool, obey);
    QFETCH(Route, robots);
    QFETCH(QStringList, fetched);
    fetched.sort();
    TestServer server;
    server.setRoute("/robots.txt", robots);
    server.setRoute("/rules.txt",
                    Route::page("User-agent: *\nDisallow: /private\nDisallow: /search$\n", "text/plain"));
    server.setRoute("/", Route::page("<a href=\"a\"> <a href=\"private/b\"> <a href=\"search\">"));
    server.setRoute("/a", Route::page("<a href=\"search?q=1\">"));
    server.setRoute("/private/b", Route::page("the end"));
    server.setRoute("/search", Route::page("the end"));
    for (const int connections : {1, 4}) {
        server.clearRequests();
        CrawlOptions options = startingAt(plainOptions(), server.url(u"/"_s));
        // A full browser-style user agent; group matching must find the crawler's name inside it.
        options.userAgent = u"Mozilla/5.0 (compatible; trawlix-test/1.0)"_s;
        options.obeyRobots = obey;
        options.connections = connections;
        CrawlRun run(options, liveFor());
        run.collect();

        QStringList requested;
        int robotsRequests = 0;
        for (const testsupport::RecordedRequest &request : server.requests()) {
            // Requests for the rules file are counted apart; the others are kept with their query,
            // which is why target is used instead of path.
            if (request.path == "/robots.txt" || request.path == "/rules.txt")
                ++robotsRequests;
            else
                requested.append(QString::fromUtf8(request.target));
        }
        // No request when robots are ignored, two when the rules file redirects (a 3xx status),
        // and one otherwise.
        QCOMPARE(robotsRequests, !obey ? 0 : robots.status / 100 == 3 ? 2 : 1);
        if (obey)
            QCOMPARE(server.requests().first().path, QByteArray("/robots.txt"));
        requested.sort();
        QCOMPARE(requested, fetched);
        // Every link is listed all the same; robots.txt is neither listed nor a row.
        const QStringList listed = run.fullList().toList();
        QVERIFY(!listed.contains(server.url(u"/robots.txt"_s)));
        // The start URL is always listed; a fetched start page adds its three links and a fetched
        // /a adds /search?q=1. The 503 row, for instance, fetches nothing and lists only the start
        // URL.
        QCOMPARE(listed.size(), 1 + (fetched.contains(u"/"_s) ? 3 : 0) + (fetched.contains(u"/a"_s) ? 1 : 0));
        QCOMPARE(run.report().size(), listed.size());
        for (qsizetype row = 0; row < run.report().size(); ++row) {
            const QString path = listed[row].mid(server.baseUrl().size());
            const FetchReport::Row shown = run.report().row(row);
            // A page held back by the rules is reported as "robots" and not counted as broken.
            QCOMPARE(shown.statusText(), fetched.contains(path) ? u"200"_s : u"robots"_s);
            QVERIFY(!shown.isBroken());
        }
    }
}

// With outside links and page resources checked, the report has a row for every link,
// each with every page it stands on and the redirects its fetch followed, while the lists
// hold what they hold without the checks.
void tst_CrawlRun::checksReportEveryLink()
{
    TestServer site;
    TestServer outside;
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(outside.port());
    // The start page links three pages that each link /broken, a two-hop redirect, two outside
    // URLs, and resources through img src, srcset and script src; ok.png appears both in the
    // srcset and in the script.
    site.setRoute("/",
                  Route::page("<a href=a></a><a href=b></a><a href=c></a><a href=hop1></a>"
                              "<a href="
                              + elsewhere + "/missing#part></a><a href=" + elsewhere
                              + "/nohead></a>"
                                "<img src=missing.png><img srcset='ok.png 1x, gone.png 2x'>"
                                "<script src=\"ok.png\"></script>"));
    site.setRoute("/a", Route::page("<a href=broken>"));
    site.setRoute("/b", Route::page("<a href=broken><img src=ok.png>"));
    site.setRoute("/c", Route::page("<a href=broken><a href=" + elsewhere + "/missing>"));
    site.setRoute("/hop1", Route::redirect("/hop2", 301));
    site.setRoute("/hop2", Route::redirect("/end", 302));
    site.setRoute("/end", Route::page("the end"));
    site.setRoute("/ok.png", Route::page("png", "image/png"));
    outside.setRoute("/missing", Route::error(404));
    // A server that takes no HEAD: the check asks again with a GET.
    outside.setHandler("/nohead", [](const httplib::Request &request, httplib::Response &response) {
        response.status = request.method == "HEAD" ? 405 : 200;
        response.set_content("here", "text/plain");
    });

    // One expected report row: page rows come first in list order, check rows after them in the
    // order their links were found.
    struct Expected
    {
        QString url;
        crawl::RowKind kind;
        QString status;
        quint32 referrers;
        int redirects;
    };
    const QString other = QString::fromLatin1(elsewhere);
    const QList<Expected> expected{
        {site.url(u"/"_s), crawl::RowKind::Page, u"200"_s, 0, 0},
        {site.url(u"/a"_s), crawl::RowKind::Page, u"200"_s, 1, 0},
        {site.url(u"/b"_s), crawl::RowKind::Page, u"200"_s, 1, 0},
        {site.url(u"/c"_s), crawl::RowKind::Page, u"200"_s, 1, 0},
        {site.url(u"/hop1"_s), crawl::RowKind::Page, u"200"_s, 1, 2},
        {site.url(u"/broken"_s), crawl::RowKind::Page, u"404"_s, 3, 0},
        {other + u"/missing"_s, crawl::RowKind::Outside, u"404"_s, 2, 0},
        {other + u"/nohead"_s, crawl::RowKind::Outside, u"200"_s, 1, 0},
        {site.url(u"/missing.png"_s), crawl::RowKind::Resource, u"404"_s, 1, 0},
        {site.url(u"/ok.png"_s), crawl::RowKind::Resource, u"200"_s, 2, 0},
        {site.url(u"/gone.png"_s), crawl::RowKind::Resource, u"404"_s, 1, 0},
    };
    for (const int connections : {1, 4}) {
        site.clearRequests();
        outside.clearRequests();
        CrawlOptions options = startingAt(plainOptions(), site.url(u"/"_s));
        options.connections = connections;
        options.checkOutside = true;
        options.checkResources = true;
        // DomainNameOnly keeps the localhost server outside the crawl, so its URLs become outside
        // checks instead of pages.
        CrawlRun run(options, liveFor(crawl::Scope::DomainNameOnly));
        run.collect();

        const FetchReport &report = run.report();
        QCOMPARE(run.fullList().toList(),
                 withBase(site, {u"/"_s, u"/a"_s, u"/b"_s, u"/c"_s, u"/hop1"_s, u"/broken"_s}));
        // Page rows and check rows together make up the eleven expected rows.
        QCOMPARE(report.size() + report.checkCount(), expected.size());
        for (qsizetype at = 0; at < expected.size(); ++at) {
            // Check rows are addressed through checkRow with their index among the checks, not by
            // continuing the page row numbers.
            const qsizetype id = at < report.size() ? at : FetchReport::checkRow(at - report.size());
            const FetchReport::Row row = report.row(id);
            const Expected &wanted = expected[at];
            QCOMPARE(report.url(id), wanted.url);
            QCOMPARE(row.kind, wanted.kind);
            QCOMPARE(row.statusText(), wanted.status);
            QCOMPARE(report.referrerCount(id), wanted.referrers);
            QCOMPARE(qsizetype(report.referrers(id).size()), qsizetype(wanted.referrers));
            QCOMPARE(row.redirects, wanted.redirects);
            QCOMPARE(row.isBroken(), wanted.status == u"404");
        }
        // Row 5, /broken, lists as referrers the rows of /a, /b and /c.
        QCOMPARE(report.referrers(5), (std::vector<qsizetype>{1, 2, 3}));
        // The first check, the outside /missing, is credited to the start page's row and sits one
        // level below it.
        QCOMPARE(report.row(FetchReport::checkRow(0)).referrer, 0);
        QCOMPARE(report.row(FetchReport::checkRow(0)).depth, 1);
        // Row 4, /hop1, keeps each hop with its status, and finalUrl names where the hops ended.
        QCOMPARE(
            report.redirects(4),
            (std::vector<crawl::PageFetcher::Hop>{{site.url(u"/hop1"_s), 301}, {site.url(u"/hop2"_s), 302}}));
        QCOMPARE(report.finalUrl(4), site.url(u"/end"_s));
        // Four broken rows: /broken, the outside /missing, missing.png and gone.png.
        QCOMPARE(report.brokenCount(), 4);

        // Each check goes once, as a HEAD, and as a GET only where the HEAD was refused.
        QStringList checks;
        for (const testsupport::RecordedRequest &request : outside.requests())
            checks.append(QString::fromLatin1(request.method + ' ' + request.path));
        for (const testsupport::RecordedRequest &request : site.requests()) {
            if (request.path.endsWith(".png"))
                checks.append(QString::fromLatin1(request.method + ' ' + request.path));
        }
        checks.sort();
        // Six checks: five HEAD requests and one GET for /nohead after its HEAD was refused with
        // 405.
        QCOMPARE(checks,
                 (QStringList{u"GET /nohead"_s,
                              u"HEAD /gone.png"_s,
                              u"HEAD /missing"_s,
                              u"HEAD /missing.png"_s,
                              u"HEAD /nohead"_s,
                              u"HEAD /ok.png"_s}));
    }
}

// The checks take only the transfers that no page fetch can take: with one connection,
// every page is fetched before the first check goes out.
void tst_CrawlRun::checksWaitForThePages()
{
    TestServer site;
    QByteArray links;
    // Twenty page links, none with a route, each followed by an image link.
    for (int page = 0; page < 20; ++page)
        links += "<a href=p" + QByteArray::number(page) + "><img src=i" + QByteArray::number(page) + ".png>";
    site.setRoute("/", Route::page(links));
    CrawlOptions options = startingAt(plainOptions(), site.url(u"/"_s));
    options.connections = 1;
    options.checkResources = true;
    CrawlRun run(options, liveFor());
    run.collect();
    QCOMPARE(run.report().checkCount(), 20);
    const QList<testsupport::RecordedRequest> requests = site.requests();
    // One request for the start page, twenty GETs for the pages and twenty HEADs for the images;
    // the first twenty-one requests are GETs.
    QCOMPARE(requests.size(), 41);
    for (qsizetype at = 0; at < requests.size(); ++at)
        QCOMPARE(requests[at].method, at <= 20 ? QByteArray("GET") : QByteArray("HEAD"));
}

void tst_CrawlRun::requestsToASiteAreSpaced_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<int>("spacingMs");
    // The spacing expected is the longer of the user's delay and the Crawl-delay in seconds: 400
    // ms, then 1000 ms, then 1500 ms.
    QTest::newRow("the user's delay") << 400 << QByteArray() << 400;
    QTest::newRow("robots.txt's Crawl-delay") << 0 << QByteArray("User-agent: *\nCrawl-delay: 1\n") << 1000;
    QTest::newRow("the longer of the two") << 1500 << QByteArray("User-agent: *\nCrawl-delay: 1\n") << 1500;
}

// With a delay, a site gets one request at a time, whatever the connections, each at least
// the delay after the end of the one before; a wait robots.txt asks for is told as such.
void tst_CrawlRun::requestsToASiteAreSpaced()
{
    QFETCH(int, delayMs);
    QFETCH(QByteArray, robots);
    QFETCH(int, spacingMs);
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    // Guarded by the mutex, since the server's handlers run on its own threads.
    QList<std::pair<Clock::time_point, Clock::time_point>> served; // begin and end of each page
    TestServer server;
    server.setRoute("/robots.txt", robots.isEmpty() ? Route::error(404) : Route::page(robots, "text/plain"));
    const auto page = [&](const QByteArray &body) {
        // Each page takes 50 ms to answer and records when it began and ended.
        return [&, body](const httplib::Request &, httplib::Response &response) {
            const Clock::time_point begin = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            response.set_content(body.toStdString(), "text/html");
            std::lock_guard lock(mutex);
            served.append({begin, Clock::now()});
        };
    };
    server.setHandler("/", page("<a href=\"a\"> <a href=\"b\"> <a href=\"c\">"));
    for (const QByteArray path : {"/a", "/b", "/c"})
        server.setHandler(path, page("the end"));
    CrawlOptions options = startingAt(plainOptions(), server.url(u"/"_s));
    options.obeyRobots = true;
    options.delayMs = delayMs;
    // Four connections would allow parallel requests; the delay must still keep them to one at a
    // time.
    options.connections = 4;
    CrawlRun run(options, liveFor());
    bool toldOfRobots = false;
    // The progress must say it is waiting for robots.txt only when Crawl-delay sets the longer
    // wait, which is true in the second row alone.
    run.onProgress = [&] { toldOfRobots = toldOfRobots || run.progress().waitForRobots; };
    run.collect();
    QCOMPARE(run.fullList().size(), 4);
    QCOMPARE(toldOfRobots, delayMs < spacingMs);
    std::lock_guard lock(mutex);
    // Four pages served; robots.txt goes through its route, not this handler.
    QCOMPARE(served.size(), 4);
    // Pairs sort by their begin times, so the pages are checked in the order they were served.
    std::sort(served.begin(), served.end());
    for (qsizetype index = 1; index < served.size(); ++index) {
        const auto gap = served[index].first - served[index - 1].second;
        // The client counts from the end of the response it read, a little after the server's.
        QVERIFY2(
            gap >= std::chrono::milliseconds(spacingMs - 50),
            qPrintable(QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count())));
    }
}

void tst_CrawlRun::serverAskingToSlowDownIsWaitedFor()
{
    // The page is refused once with "Retry-After: 1", then served: the run waits, says so in
    // its progress, and lists the page's links.
    std::mutex mutex;
    QList<std::chrono::steady_clock::time_point> asked;
    TestServer server;
    // The first request is refused with 429 and a one-second Retry-After; every later request gets
    // the real page.
    server.setHandler("/busy.html", [&](const httplib::Request &, httplib::Response &response) {
        std::lock_guard lock(mutex);
        asked.append(std::chrono::steady_clock::now());
        if (asked.size() == 1) {
            response.status = 429;
            response.set_header("Retry-After", "1");
            // This refused body holds a link that is expected never to be listed.
            response.set_content("<a href=\"/not-from-a-refusal.html\">", "text/html");
        } else {
            response.set_content("<a href=\"/after.html\">", "text/html");
        }
    });
    server.setRoute("/", Route::page("<a href=\"/busy.html\"> <a href=\"/other.html\">"));
    CrawlRun run(startingAt(plainOptions(), server.url(u"/"_s)), liveFor());
    int longestWait = 0;
    run.onProgress = [&] {
        const CrawlRun::Progress progress = run.progress();
        // While the run waits, loading must name the page it waits for.
        if (progress.waitSeconds > 0)
            QCOMPARE(progress.loading, server.url(u"/busy.html"_s));
        longestWait = std::max(longestWait, progress.waitSeconds);
    };
    run.collect();
    QCOMPARE(run.fullList().toList(),
             withBase(server, {u"/"_s, u"/busy.html"_s, u"/other.html"_s, u"/after.html"_s}));
    // The longest wait reported is the one second the server asked for.
    QCOMPARE(longestWait, 1);
    std::lock_guard lock(mutex);
    QCOMPARE(asked.size(), 2);
    // The second request came no sooner than one second after the first.
    QVERIFY(asked[1] - asked[0] >= std::chrono::seconds(1));
}

void tst_CrawlRun::hostilePagesLeaveTheCrawlGoing()
{
    // Every page below is one a real site can send; the crawl reads what it can of each,
    // lists what it links to and goes on to the next.
    TestServer server;
    // A server that resets connections, linked from the start page; it yields no page, yet its
    // base URL is still listed.
    testsupport::ResettingServer resetting;
    server.setRoute("/",
                    Route::page("<a href=\"/big\"> <a href=\"/binary\"> <a href=\"/invalid\">"
                                " <a href=\"/bomb\"> <a href=\""
                                + resetting.baseUrl().toUtf8() + "/\">"));
    // 50 MB is under the body cap, so it is read whole and yields no link, only a listed row.
    server.setRoute("/big", Route::page(QByteArray(50 << 20, 'x'))); // 50 MB without a single "<"
    QByteArray binary(1 << 16, '\0');
    // The bytes are computed from the index, so index 0 yields 0 and the page starts with a NUL,
    // ahead of the link appended after the fill.
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 2654435761u) >> 13);
    server.setRoute("/binary", Route::page(binary + " href=\"/after-binary\"", "application/octet-stream"));
    // The link follows byte sequences that are invalid as UTF-8, and is still expected among the
    // listed URLs.
    server.setRoute(
        "/invalid",
        Route::page("\xEF\xBB\xBF\xC3\x28\xE2\x82\xFF\xF0\x28\x8C\xBC <a href=\"/after-invalid\">"));
    // 200 MiB of '<' compress to a small body that expands far past the body cap, so nothing of it
    // is scanned.
    Route bomb =
        Route::page(testsupport::gzipCompress(QByteArray(200 << 20, '<')), "application/octet-stream");
    bomb.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/bomb", bomb);

    CrawlRun run(startingAt(plainOptions(), server.url(u"/"_s)), liveFor());
    run.collect();
    // The binary page's text ends at its first NUL, before its link; the invalid UTF-8 page
    // still gives its link; the bomb and the resetting server give nothing.
    QCOMPARE(run.fullList().toList(),
             (QStringList{server.url(u"/"_s),
                          server.url(u"/big"_s),
                          server.url(u"/binary"_s),
                          server.url(u"/invalid"_s),
                          server.url(u"/bomb"_s),
                          resetting.baseUrl() + u'/',
                          server.url(u"/after-invalid"_s)}));
}

void tst_CrawlRun::explanationFollowsTheRules_data()
{
    QTest::addColumn<crawl::Scope>("scope");
    QTest::addColumn<QString>("ignoreUrls");
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("link");
    // "START" stands for the start URL itself, while an empty page explains the start URL as the
    // link.
    QTest::addColumn<QString>("page");    // "START" for the start URL
    QTest::addColumn<int>("ruleLines");   // lines after the first, up to the verdict
    QTest::addColumn<QString>("verdict"); // the last line

    const QString start = u"http://127.0.0.1:8000/"_s;
    const QString ignored = u"http://127.0.0.1:8000/private/"_s;
    const auto all = crawl::Scope::AllDomainNames;
    // The verdict comes on the third rule line, after the character references and blanks lines,
    // before the scheme is looked at.
    QTest::newRow("ignored extension") << all << ignored << QString() << u"/files/a.pdf"_s << u"START"_s << 3
                                       << u"Ignore Extensions: ends with '.pdf' → rejected"_s;
    QTest::newRow("script link") << all << ignored << QString() << u"javascript:go()"_s << u"START"_s << 4
                                 << u"scheme: 'javascript:' is no web link → rejected"_s;
    QTest::newRow("mail link") << all << ignored << QString() << u"MAILTO:me@h.example"_s << u"START"_s << 4
                               << u"scheme: 'MAILTO:' is no web link → rejected"_s;
    QTest::newRow("too long") << all << ignored << QString() << (u"/"_s + QString(9000, u'a')) << u"START"_s
                              << 7 << u"length: 9022 bytes of UTF-8, over 8192 → rejected"_s;
    // "/" on the start page resolves to the start URL, which the list already holds.
    QTest::newRow("the start URL is listed first")
        << all << ignored << QString() << u"/"_s << u"START"_s << 8
        << u"duplicates: 'http://127.0.0.1:8000/' is listed already → rejected"_s;
    QTest::newRow("the start URL as the start link")
        << all << ignored << QString() << start << QString() << 6
        << u"duplicates: 'http://127.0.0.1:8000/' is listed already → rejected"_s;
    QTest::newRow("the page is listed")
        << all << ignored << QString() << u"b.html#top"_s << u"http://127.0.0.1:8000/a/b.html"_s << 8
        << u"duplicates: 'http://127.0.0.1:8000/a/b.html' is listed already → rejected"_s;
    QTest::newRow("ignored URL") << all << ignored << QString() << u"/private/x.html"_s << u"START"_s << 9
                                 << u"Ignore URLs: begins with 'http://127.0.0.1:8000/private/' → rejected"_s;
    // An empty line among the ignored URLs matches every URL, as rejectedStartFetchesNothing shows
    // in a crawl.
    QTest::newRow("empty line among the ignored URLs")
        << all << u"http://a/\n\nhttp://b/"_s << QString() << u"/x.html"_s << u"START"_s << 9
        << u"Ignore URLs: an empty line matches every URL → rejected"_s;
    QTest::newRow("domain name only") << crawl::Scope::DomainNameOnly << ignored << QString()
                                      << u"http://www.other.test/x"_s << u"START"_s << 10
                                      << u"scope Domain Name Only: '127.0.0.1' has no domain, so the hosts "
                                         u"are compared: 'www.other.test' is "
                                         "not '127.0.0.1' → out of scope"_s;
    // Subdomain Name Only compares the link's host with the start URL's host and port.
    QTest::newRow("subdomain name only")
        << crawl::Scope::SubdomainNameOnly << ignored << QString() << u"http://other.example/x"_s
        << u"START"_s << 10
        << u"scope Subdomain Name Only: 'other.example' is not '127.0.0.1:8000' → out of scope"_s;
    QTest::newRow("listed") << all << ignored << QString() << u"http://other.example/x"_s << u"START"_s << 11
                            << u"listed as http://other.example/x"_s;
    QTest::newRow("in scope on the same host")
        << crawl::Scope::SubdomainNameOnly << ignored << QString() << u"x.html"_s << u"START"_s << 11
        << u"listed as http://127.0.0.1:8000/x.html"_s;
    QTest::newRow("URL filter matches")
        << all << ignored << u"X.HTML"_s << u"x.html"_s << u"START"_s << 12
        << u"Filter Text in URLs 'X.HTML': matches → on the Filtered URL List"_s;
    QTest::newRow("URL filter does not match")
        << all << ignored << u"y.html"_s << u"x.html"_s << u"START"_s << 12
        << u"Filter Text in URLs 'y.html': does not match → not filtered"_s;
    // The explanation shows the filter wrapped in stars and says the crawl would end with that
    // error.
    QTest::newRow("ill-formed URL filter")
        << all << ignored << u"[ab"_s << u"x.html"_s << u"START"_s << 12
        << u"Filter Text in URLs: '*[ab*' is an invalid mask at (6) → the crawl ends with this error"_s;
}

void tst_CrawlRun::explanationFollowsTheRules()
{
    QFETCH(crawl::Scope, scope);
    QFETCH(QString, ignoreUrls);
    QFETCH(QString, urlFilter);
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(int, ruleLines);
    QFETCH(QString, verdict);

    CrawlOptions options = plainOptions();
    options.startUrl = u"http://127.0.0.1:8000/"_s;
    options.ignoreUrlsText = ignoreUrls;
    options.urlFilter = urlFilter;
    LiveOptions::Values live;
    live.scope = scope;
    // Links marked START stand on the start URL's own page.
    if (page == u"START")
        page = options.startUrl;
    const QStringList lines = CrawlRun::explainLink(options, live, link, page);
    // Notes may precede the "Link" line, so rule lines are counted from that line instead of from
    // the first one.
    const qsizetype linkLine = lines.indexOf(QRegularExpression(u"Link '.*"_s));
    QVERIFY(linkLine >= 0);
    QCOMPARE(lines.size() - linkLine - 1, ruleLines);
    QCOMPARE(lines.last(), verdict);

    // The crawl itself lists the link when, and as, the explanation says.
    if (page != options.startUrl)
        return;
    CrawlRun run(options, std::make_shared<LiveOptions>(live));
    // The start URL is offered first with no page, as the run starts, and then the link with its
    // page.
    for (const QString &offered : {options.startUrl, link}) {
        try {
            run.offerLink(offered, offered == link ? page : QString());
        } catch (const crawl::InvalidMaskError &) {
            // The crawl would end here; the explanation goes on to tell the link's lot.
        }
    }
    const QStringList listed = lines.filter(QRegularExpression(u"^listed as "_s));
    // A start URL that the rules drop is told in a note on the first line.
    const bool startListed = !lines.first().contains(u"is not listed itself"_s);
    // The run lists the start URL, if the note allows it, plus the link only where the explanation
    // has a "listed as" line.
    QCOMPARE(run.fullList().size(), qsizetype(startListed) + listed.size());
    if (!listed.isEmpty())
        QCOMPARE(u"listed as "_s + run.fullList().at(run.fullList().size() - 1), listed.first());
}

void tst_CrawlRun::explanationOfAListedLink()
{
    CrawlOptions options = plainOptions();
    options.startUrl = u"http://127.0.0.1:8000/"_s;
    options.ignoreUrlsText = u"http://127.0.0.1:8000/private/\nhttp://127.0.0.1:8000/tmp/"_s;
    options.contentFilter = u"needle"_s;
    LiveOptions::Values live;
    live.scope = crawl::Scope::DomainNameOnly;
    // Worked case: the blank and &amp; are cleaned first, "../c.html" resolves against /a/b/p.html
    // to /a/c.html, and the anchor is cut. The result, the 21-character origin plus
    // "/a/c.html?a&b", is 34 bytes. A content filter can only be applied later, once the page is
    // fetched.
    QCOMPARE(
        CrawlRun::explainLink(
            options, live, u" ../c.html?a&amp;b#part"_s, u"http://127.0.0.1:8000/a/b/p.html"_s),
        (QStringList{
            u"Link ' ../c.html?a&amp;b#part' on the page 'http://127.0.0.1:8000/a/b/p.html'"_s,
            u"character references: decoded → ' ../c.html?a&b#part'"_s,
            u"blanks: dropped → '../c.html?a&b#part'"_s,
            u"Ignore Extensions: does not end with '.pdf' → passes"_s,
            u"scheme: none, a link relative to the page → passes"_s,
            u"resolved against 'http://127.0.0.1:8000/a/b/p.html': 'http://127.0.0.1:8000/a/c.html?a&b#part'"_s,
            u"Remove # Anchors: on, cuts '#part' → 'http://127.0.0.1:8000/a/c.html?a&b'"_s,
            u"length: 34 bytes of UTF-8, at most 8192 → passes"_s,
            u"duplicates: not listed yet → passes"_s,
            u"Ignore URLs: begins with none of the 2 entries → passes"_s,
            u"scope Domain Name Only: '127.0.0.1' has no domain, so the hosts are compared: '127.0.0.1' is "
            "'127.0.0.1' → in scope"_s,
            u"listed as http://127.0.0.1:8000/a/c.html?a&b"_s,
            u"Filter Text in Contents: set, so the Filtered URL List takes the URL once its page is "
            "fetched, if the page's text matches"_s,
        }));

    // A start URL that the rules drop is told first.
    options.ignoreUrlsText = u"http://127.0.0.1:8000/"_s;
    // With anchor removal off, the explanation still names the rule, as "Remove # Anchors: off".
    live.removeAnchors = false;
    QStringList lines = CrawlRun::explainLink(options, live, u"x.html"_s, options.startUrl);
    QCOMPARE(lines.first(),
             u"Note: START 'http://127.0.0.1:8000/' is not listed itself (Ignore URLs): a crawl from it "
             "fetches nothing"_s);
    QVERIFY(lines.contains(u"Remove # Anchors: off"_s));
    // The start URL is ignored by prefix, and "x.html" resolves under it, so the link falls to the
    // same entry.
    QCOMPARE(lines.last(), u"Ignore URLs: begins with 'http://127.0.0.1:8000/' → rejected"_s);

    // Against a list of a crawl's own, the link is tested as that list stands.
    options.ignoreUrlsText.clear();
    options.contentFilter.clear();
    // A list of the caller's own replaces the one built from the start URL: x.html is a duplicate
    // in it, while "/" is not, since this list never held the start URL.
    crawl::UrlList crawled;
    crawled.append(u"http://127.0.0.1:8000/x.html"_s);
    lines = CrawlRun::explainLink(options, live, u"x.html"_s, options.startUrl, &crawled);
    QCOMPARE(lines.first(), u"Link 'x.html' on the page 'http://127.0.0.1:8000/'"_s);
    QCOMPARE(lines.last(), u"duplicates: 'http://127.0.0.1:8000/x.html' is listed already → rejected"_s);
    lines = CrawlRun::explainLink(options, live, u"/"_s, options.startUrl, &crawled);
    QCOMPARE(lines.last(), u"listed as http://127.0.0.1:8000/"_s);
}

// Runs the tests under a core application with no GUI, which the signal spies and the worker
// thread need.
QTEST_GUILESS_MAIN(tst_CrawlRun)
#include "tst_crawlrun.moc"
