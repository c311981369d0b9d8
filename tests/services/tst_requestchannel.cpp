#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include "services/requestchannel.h"
#include "tests/support/standinservice.h"
#include "tests/support/testserver.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::Route;
using testsupport::StandInService;
using Scheme = StandInService::Scheme;
using Fields = QList<QPair<QString, QString>>;

Q_DECLARE_METATYPE(StandInService::Behaviour)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace
{

// Ample for a loopback round trip; tests about timeouts pass their own shorter bound instead of
// this one.
constexpr auto Timeout = 3000ms;

// The default path is the one the routes below are registered on, so the recorded request path
// compared later is this same text.
QString urlOf(const StandInService &service, const QString &path = u"/php/check2.php"_s)
{
    return u"https://"_s + service.host() + path;
}

} // namespace

class tst_RequestChannel : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after every test function, so trust set by one test cannot make
    // selfSignedServerRejectedByDefault or the untrusted rows succeed.
    void cleanup() { services::setExtraCertificateAuthorities({}); }

    void fieldsArriveInOrderAndUnchanged_data()
    {
        // Each entry is one name=value text as postForm takes it.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<Fields>("received");

        // Each value holds something form encoding has to protect: an ampersand, a plus, an equals
        // sign, spaces, non-ASCII letters or blanks at both ends. The last field has nothing after
        // its equals sign and arrives with an empty value.
        QTest::newRow("awkward values arrive unchanged") << QStringList{u"cmd=check"_s,
                                                                        u"q=fish & chips"_s,
                                                                        u"sum=1+1 = 2"_s,
                                                                        u"name=Zoë Çağlar Ørsted 東京"_s,
                                                                        u"pad=  spaced  "_s,
                                                                        u"guid="_s}
                                                         << Fields{{u"cmd"_s, u"check"_s},
                                                                   {u"q"_s, u"fish & chips"_s},
                                                                   {u"sum"_s, u"1+1 = 2"_s},
                                                                   {u"name"_s, u"Zoë Çağlar Ørsted 東京"_s},
                                                                   {u"pad"_s, u"  spaced  "_s},
                                                                   {u"guid"_s, QString()}};
        // Only the first equals sign splits name from value: a=b=c gives name a and value b=c, and
        // x y== gives name x y and value =.
        QTest::newRow("a name ends at the first equals sign")
            << QStringList{u"a=b=c"_s, u"x y=="_s} << Fields{{u"a"_s, u"b=c"_s}, {u"x y"_s, u"="_s}};
    }

    void fieldsArriveInOrderAndUnchanged()
    {
        QFETCH(QStringList, fields);
        QFETCH(Fields, received);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));

        // postForm returns the reply body as text; the route answers the same page whatever is
        // posted.
        QCOMPARE(services::postForm(urlOf(service), fields, Timeout), u"fine"_s);
        const auto requests = service.requests(Scheme::Https);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, "POST");
        QCOMPARE(requests[0].path, "/php/check2.php");
        QCOMPARE(requests[0].formFields(), received);
        // Spaces must travel encoded, never as raw bytes, or the server could split values
        // wrongly.
        QVERIFY(!requests[0].body.contains(' '));
    }

    void postOnTheWire()
    {
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));
        const QStringList fields{u"q=fish & chips"_s, u"sum=1+1 = 2"_s, u"name=Zoë"_s, u"safe=a-b_c.d~e"_s};
        services::postForm(urlOf(service), fields, Timeout);
        // A post with no fields at all, used below to check the headers alone and an empty body.
        services::postForm(urlOf(service), {}, Timeout);
        const auto requests = service.requests(Scheme::Https);
        QCOMPARE(requests.size(), 2);
        // Spaces become +, while &, + and = are percent-encoded so they cannot be taken for
        // separators. Non-ASCII text goes as percent-encoded UTF-8, and letters and - _ . ~ pass
        // through unchanged.
        QCOMPARE(requests[0].body, "q=fish+%26+chips&sum=1%2B1+%3D+2&name=Zo%C3%AB&safe=a-b_c.d~e"_ba);
        const auto &request = requests[1];
        // The header of a missing name reads as an empty QByteArray, which is how the absent
        // User-Agent is checked below.
        QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8"_ba);
        QCOMPARE(request.header("Connection"), "close"_ba);
        QCOMPARE(request.header("User-Agent"), QByteArray());
        // The empty post still sends a length, as 0, not no length at all.
        QCOMPARE(request.header("Content-Length"), "0");
        QCOMPARE(request.body, QByteArray());
    }

    void onlyHttpsIsSent_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("sent");
        QTest::newRow("https in capitals") << u"HTTPS://"_s << true;
        QTest::newRow("https in mixed case") << u"hTTpS://"_s << true;
        QTest::newRow("http is refused unsent") << u"http://"_s << false;
        QTest::newRow("no scheme is refused unsent") << QString() << false;
    }

    void onlyHttpsIsSent()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, sent);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));
        const QString url = prefix + service.host() + u"/php/check2.php"_s;
        try {
            // An accepted URL must give the route's page, and then sent must be true.
            QCOMPARE(services::postForm(url, {u"cmd=check"_s}, Timeout), u"fine"_s);
            QVERIFY(sent);
        } catch (const services::PostFormError &error) {
            QVERIFY2(!sent, error.what());
            // A refused URL throws PostFormError whose message names the https-only rule.
            QVERIFY2(QByteArray(error.what()).contains("https only"), error.what());
        }
        QCOMPARE(service.requests(Scheme::Https).size(), sent ? 1 : 0);
        QCOMPARE(service.requests(Scheme::Http).size(), 0);
    }

    void errorPageIsTheReply_data()
    {
        // Each status comes with an HTML error page as its body.
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("404") << 404;
        QTest::newRow("302, not followed") << 302;
    }

    void errorPageIsTheReply()
    {
        QFETCH(int, status);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        const QByteArray page = "<html><body><h1>Internal Server Error</h1></body></html>";
        service.answer(StandInService::CheckPath, Route::error(status, page));
        // Any status gives its body as the reply instead of an error; the 302 is not followed, so
        // its own body comes back.
        QCOMPARE(services::postForm(urlOf(service), {u"cmd=check"_s}, Timeout), QString::fromLatin1(page));
    }

    void replyDecodedByItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // With no charset parameter, or no Content-Type at all, the body is read as UTF-8.
        QTest::newRow("no charset is UTF-8") << "text/plain"_ba
                                             << "caf\xc3\xa9"_ba << u"café"_s;
        QTest::newRow("no content type is UTF-8") << QByteArray() << "caf\xc3\xa9"_ba << u"café"_s;
        QTest::newRow("declared UTF-8") << "text/html; charset=UTF-8"_ba
                                        << "\xe2\x82\xac"_ba << u"€"_s;
        QTest::newRow("declared Latin-1") << "text/plain; charset=iso-8859-1"_ba
                                          << "\xe9t\xe9"_ba << u"été"_s;
        // The parameter name is matched in any letter case, with blanks allowed around the equals
        // sign and quotes around the value.
        QTest::newRow("declared Windows-1252, quoted") << "text/plain; CHARSET = \"windows-1252\""_ba
                                                       << "\x80 5"_ba << u"€ 5"_s;
        // An unrecognised charset name falls back to UTF-8 instead of failing.
        QTest::newRow("unknown charset falls back to UTF-8") << "text/plain; charset=x-nonsense"_ba
                                                             << "\xc3\xa9"_ba << u"é"_s;
    }

    void replyDecodedByItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // decodeReply is called directly, with no network traffic.
        QCOMPARE(services::decodeReply(body, contentType), text);
    }

    void replyOverTheWireIsDecoded()
    {
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        // The route's Content-Type header reaches the decoding, so a Latin-1 body comes back as
        // the matching text.
        service.answer(StandInService::CheckPath, Route::page("\xe9t\xe9", "text/plain; charset=iso-8859-1"));
        QCOMPARE(services::postForm(urlOf(service), {}, Timeout), u"été"_s);
    }

    void silenceEndsInATimeout()
    {
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        QVERIFY_THROWS_EXCEPTION(services::PostFormError,
                                 services::postForm(urlOf(service), {u"cmd=check"_s}, 300ms));
    }

    void cancelledPostEnds()
    {
        StandInService service;
        service.setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        // The flag is already set when postForm starts, so the 10 s timeout must not be what ends
        // it.
        const std::atomic<bool> cancelled{true};
        QVERIFY_THROWS_EXCEPTION(services::PostFormError,
                                 services::postForm(urlOf(service), {}, 10s, &cancelled));
    }

    void selfSignedServerRejectedByDefault()
    {
        StandInService service;
        service.answer(StandInService::CheckPath, Route::page("fine"));
        try {
            services::postForm(urlOf(service), {u"cmd=check"_s}, Timeout);
            QFAIL("a server with an untrusted certificate was believed");
        } catch (const services::PostFormError &error) {
            // The message names the certificate as the cause.
            QVERIFY2(QByteArray(error.what()).contains("certificate"), error.what());
        }
        QCOMPARE(service.requests(Scheme::Https).size(), 0);
    }

    void callServiceSendsNothingInTheClear_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("secure"); // what the secure side does
        // The https answer on the feedback path.
        QTest::addColumn<Route>("route");
        // The expected text; empty where the call must fail.
        QTest::addColumn<QString>("reply");

        const Route answer = Route::page("over https");
        QTest::newRow("secure answer") << true << u"answer"_s << answer << u"over https"_s;
        QTest::newRow("secure 500 page is the reply")
            << true << u"answer"_s << Route::error(500, "broken") << u"broken"_s;
        QTest::newRow("connection refused") << true << u"refused"_s << answer << QString();
        QTest::newRow("handshake never answered") << true << u"silence"_s << answer << QString();
        QTest::newRow("handshake reset") << true << u"reset"_s << answer << QString();
        QTest::newRow("untrusted certificate") << false << u"answer"_s << answer << QString();
    }

    void callServiceSendsNothingInTheClear()
    {
        // Whoever can refuse, drop or answer the secure connection in the service's place
        // gets the fields in the clear from no second attempt.
        QFETCH(bool, trusted);
        QFETCH(QString, secure);
        QFETCH(Route, route);
        QFETCH(QString, reply);
        StandInService service;
        if (trusted)
            services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        if (secure == u"refused")
            service.refuseConnections();
        else if (secure == u"silence")
            service.setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        else if (secure == u"reset")
            service.setBehaviour(Scheme::Https, StandInService::Behaviour::Reset);
        service.answer(Scheme::Https, StandInService::FeedbackPath, route);
        // The http route answers with distinct text, so any plain-http attempt would show in the
        // reply as well as in the http request count.
        service.answer(Scheme::Http, StandInService::FeedbackPath, Route::page("over http"));

        const QStringList fields{u"cmd=feedback"_s, u"feedback=Fine & dandy"_s};
        // callService reports failure in the returned ServiceReply instead of throwing.
        const services::ServiceReply result =
            services::callService(services::feedbackServiceLocation(service.host()), fields, 1000ms);
        QCOMPARE(result.text, reply);
        // A 500 page counts as a success here, as it does for postForm.
        QCOMPARE(result.succeeded(), !reply.isEmpty());
        QCOMPARE(result.failure.has_value(), reply.isEmpty());
        // Every failure carries a non-empty message.
        if (result.failure)
            QVERIFY(!result.failure->isEmpty());
        QCOMPARE(service.requests(Scheme::Http).size(), 0);
    }

    // The connection and the reply each have the timeout; a server that keeps sending a byte
    // now and then cannot make the request last longer than both together.
    void tricklingReplyEndsAfterBothTimeouts()
    {
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        // 100 bytes, one per chunk, 100 ms apart, take about 10 s. Each gap is far below the 500
        // ms timeout, so only a bound on the whole exchange can end the post.
        Route trickle = Route::page(QByteArray(100, 'x'));
        trickle.behaviour = Route::Behaviour::SlowBody;
        trickle.chunkSize = 1;
        trickle.chunkDelay = 100ms; // well within the timeout, 10 s for the whole body
        service.answer(StandInService::CheckPath, trickle);
        // 500 ms for the connection plus 500 ms for the reply caps the post at about 1 s.
        QVERIFY_THROWS_EXCEPTION(services::PostFormError,
                                 services::postForm(urlOf(service), {u"cmd=check"_s}, 500ms));
        // The request itself was sent; only the reply was cut off.
        QCOMPARE(service.requests(Scheme::Https).size(), 1);
    }

    void zeroOrNegativeTimeoutIsABound_data()
    {
        // Zero and negative values must still bound the post, not mean waiting for ever.
        QTest::addColumn<std::chrono::milliseconds>("timeout");
        QTest::newRow("zero") << 0ms;
        QTest::newRow("negative") << -1ms;
    }

    void zeroOrNegativeTimeoutIsABound()
    {
        QFETCH(std::chrono::milliseconds, timeout);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        std::atomic<bool> cancel{false};
        std::optional<services::PostFormError> failure;
        // The post runs on its own thread so the test can stop waiting; the lambda captures locals
        // by reference.
        const std::unique_ptr<QThread> poster(QThread::create([&] {
            try {
                services::postForm(urlOf(service), {u"cmd=check"_s}, timeout, &cancel);
            } catch (const services::PostFormError &error) {
                failure = error;
            }
        }));
        poster->start();
        // The guard only ends a post that would otherwise wait for the silent server for ever.
        const bool ended = poster->wait(QDeadlineTimer(20s));
        // Set in every case so the thread is released before the join below.
        cancel = true;
        // Joined before the checks because failure is written on that thread.
        poster->wait();
        // ended is false only if the post outlived the 20 s guard.
        QVERIFY2(ended, "a timeout of no time at all set no limit");
        QVERIFY(failure);
        QCOMPARE(service.requests(Scheme::Https).size(), 0);
    }

    void replyLimit_data()
    {
        // Taken is true only where the whole reply must come back.
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("taken");
        Route endless;
        endless.behaviour = Route::Behaviour::EndlessBody;
        // 64 << 10 is 65536 bytes per chunk, sent with no delay and no announced length, so only a
        // running count of bytes can stop it.
        endless.chunkSize = 64 << 10;
        endless.chunkDelay = 0ms;
        endless.announceLength = false;
        QTest::newRow("a reply of exactly 1 MiB is taken")
            << Route::page(QByteArray(services::ReplyLimit, 'a'), "text/plain") << true;
        QTest::newRow("one byte more is refused")
            << Route::page(QByteArray(services::ReplyLimit + 1, 'a'), "text/plain") << false;
        QTest::newRow("endless reply of no announced length is cut off") << endless << false;
    }

    void replyLimit()
    {
        QFETCH(Route, route);
        QFETCH(bool, taken);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, route);
        try {
            // 10 s is far more than the transfer needs on loopback, so a failure here comes from
            // the length.
            const QString reply = services::postForm(urlOf(service), {u"cmd=check"_s}, 10s);
            QVERIFY2(taken, "a reply over the limit was taken");
            // The body is ASCII, so its text length equals its byte count.
            QCOMPARE(reply.size(), services::ReplyLimit);
        } catch (const services::PostFormError &error) {
            QVERIFY2(!taken, error.what());
            // Refused for its length, not ended by a timeout.
            QVERIFY2(QByteArray(error.what()).contains("longer than"), error.what());
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include supplies the
// meta-object code for the slots.
QTEST_GUILESS_MAIN(tst_RequestChannel)
#include "tst_requestchannel.moc"
