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

Q_DECLARE_METATYPE(Scheme)
Q_DECLARE_METATYPE(StandInService::Behaviour)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace
{

constexpr auto Timeout = 3000ms;

QString urlOf(Scheme scheme, const StandInService &service, const QString &path = u"/php/check2.php"_s)
{
    return (scheme == Scheme::Https ? u"https://"_s : u"http://"_s) + service.host() + path;
}

} // namespace

class tst_RequestChannel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { services::setExtraCertificateAuthorities({}); }

    void fieldsArriveInOrderAndUnchanged_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<Fields>("received");

        const QStringList awkward{
            u"cmd=check"_s,
            u"q=fish & chips"_s,
            u"sum=1+1 = 2"_s,
            u"name=Zoë Çağlar Ørsted 東京"_s,
            u"pad=  spaced  "_s,
            u"guid="_s,
        };
        const Fields awkwardReceived{
            {u"cmd"_s, u"check"_s},
            {u"q"_s, u"fish & chips"_s},
            {u"sum"_s, u"1+1 = 2"_s},
            {u"name"_s, u"Zoë Çağlar Ørsted 東京"_s},
            {u"pad"_s, u"  spaced  "_s},
            {u"guid"_s, QString()},
        };
        for (const Scheme scheme : {Scheme::Https, Scheme::Http}) {
            const char *prefix = scheme == Scheme::Https ? "https: " : "http: ";
            QTest::addRow("%sawkward values arrive unchanged", prefix)
                << scheme << awkward << awkwardReceived;
            QTest::addRow("%sa name ends at the first equals sign", prefix)
                << scheme << QStringList{u"a=b=c"_s, u"x y=="_s}
                << Fields{{u"a"_s, u"b=c"_s}, {u"x y"_s, u"="_s}};
        }
    }

    void fieldsArriveInOrderAndUnchanged()
    {
        QFETCH(Scheme, scheme);
        QFETCH(QStringList, fields);
        QFETCH(Fields, received);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));

        QCOMPARE(services::postForm(urlOf(scheme, service), fields, Timeout), u"fine"_s);
        const auto requests = service.requests(scheme);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, "POST");
        QCOMPARE(requests[0].path, "/php/check2.php");
        QCOMPARE(requests[0].formFields(), received);
        QVERIFY(!requests[0].body.contains(' '));
    }

    void formEncodingOnTheWire()
    {
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));
        const QStringList fields{u"q=fish & chips"_s, u"sum=1+1 = 2"_s, u"name=Zoë"_s, u"safe=a-b_c.d~e"_s};
        for (const Scheme scheme : {Scheme::Https, Scheme::Http}) {
            services::postForm(urlOf(scheme, service), fields, Timeout);
            QCOMPARE(service.requests(scheme).value(0).body,
                     "q=fish+%26+chips&sum=1%2B1+%3D+2&name=Zo%C3%AB&safe=a-b_c.d~e"_ba);
        }
    }

    void headersOfEachPath_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("connection");
        QTest::newRow("secure path") << Scheme::Https << "application/x-www-form-urlencoded; charset=utf-8"_ba
                                     << "close"_ba;
        QTest::newRow("plain path") << Scheme::Http << "application/x-www-form-urlencoded"_ba << QByteArray();
    }

    void headersOfEachPath()
    {
        QFETCH(Scheme, scheme);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, connection);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));

        services::postForm(urlOf(scheme, service), {}, Timeout);
        const auto request = service.requests(scheme).value(0);
        QCOMPARE(request.header("Content-Type"), contentType);
        QCOMPARE(request.header("Connection"), connection);
        QCOMPARE(request.header("User-Agent"), QByteArray());
        QCOMPARE(request.header("Content-Length"), "0");
        QCOMPARE(request.body, QByteArray());
    }

    void schemeDecidesThePath_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<Scheme>("reached");
        QTest::newRow("https in capitals is secure") << u"HTTPS://"_s << Scheme::Https;
        QTest::newRow("https in mixed case is secure") << u"hTTpS://"_s << Scheme::Https;
        QTest::newRow("http in capitals is plain") << u"HTTP://"_s << Scheme::Http;
        QTest::newRow("no scheme is plain") << QString() << Scheme::Http;
    }

    void schemeDecidesThePath()
    {
        QFETCH(QString, prefix);
        QFETCH(Scheme, reached);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page("fine"));

        QCOMPARE(
            services::postForm(prefix + service.host() + u"/php/check2.php"_s, {u"cmd=check"_s}, Timeout),
            u"fine"_s);
        QCOMPARE(service.requests(reached).size(), 1);
        QCOMPARE(service.requests(reached == Scheme::Https ? Scheme::Http : Scheme::Https).size(), 0);
    }

    void errorStatus_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("returned");
        QTest::newRow("secure path returns a 500 page") << Scheme::Https << 500 << true;
        QTest::newRow("secure path returns a 404 page") << Scheme::Https << 404 << true;
        QTest::newRow("plain path fails on 500") << Scheme::Http << 500 << false;
        QTest::newRow("plain path fails on 404") << Scheme::Http << 404 << false;
        QTest::newRow("plain path fails on 302") << Scheme::Http << 302 << false;
    }

    void errorStatus()
    {
        QFETCH(Scheme, scheme);
        QFETCH(int, status);
        QFETCH(bool, returned);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        const QByteArray page = "<html><body><h1>Internal Server Error</h1></body></html>";
        service.answer(StandInService::CheckPath, Route::error(status, page));

        try {
            const QString reply = services::postForm(urlOf(scheme, service), {u"cmd=check"_s}, Timeout);
            QVERIFY2(returned, "the plain path returned an error page");
            QCOMPARE(reply, QString::fromLatin1(page));
        } catch (const services::PostFormError &error) {
            QVERIFY2(!returned, error.what());
            QVERIFY(QByteArray(error.what()).contains(QByteArray::number(status)));
        }
    }

    void replyDecodedByItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("no charset is UTF-8") << "text/plain"_ba
                                             << "caf\xc3\xa9"_ba << u"café"_s;
        QTest::newRow("declared UTF-8") << "text/html; charset=UTF-8"_ba
                                        << "\xe2\x82\xac"_ba << u"€"_s;
        QTest::newRow("declared Latin-1") << "text/plain; charset=iso-8859-1"_ba
                                          << "\xe9t\xe9"_ba << u"été"_s;
        QTest::newRow("declared Windows-1252, quoted") << "text/plain; charset=\"windows-1252\""_ba
                                                       << "\x80 5"_ba << u"€ 5"_s;
        QTest::newRow("unknown charset falls back to UTF-8") << "text/plain; charset=x-nonsense"_ba
                                                             << "\xc3\xa9"_ba << u"é"_s;
    }

    void replyDecodedByItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, Route::page(body, contentType));
        for (const Scheme scheme : {Scheme::Https, Scheme::Http})
            QCOMPARE(services::postForm(urlOf(scheme, service), {}, Timeout), text);
    }

    void silenceEndsInATimeout_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::newRow("secure path: no TLS handshake") << Scheme::Https;
        QTest::newRow("plain path: no reply") << Scheme::Http;
    }

    void silenceEndsInATimeout()
    {
        QFETCH(Scheme, scheme);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.setBehaviour(scheme, StandInService::Behaviour::Silence);
        QVERIFY_THROWS_EXCEPTION(services::PostFormError,
                                 services::postForm(urlOf(scheme, service), {u"cmd=check"_s}, 300ms));
    }

    void cancelledPostEnds()
    {
        StandInService service;
        service.setBehaviour(Scheme::Http, StandInService::Behaviour::Silence);
        const std::atomic<bool> cancelled{true};
        QVERIFY_THROWS_EXCEPTION(services::PostFormError,
                                 services::postForm(urlOf(Scheme::Http, service), {}, 10s, &cancelled));
    }

    void selfSignedServerRejectedByDefault()
    {
        StandInService service;
        service.answer(StandInService::CheckPath, Route::page("fine"));
        try {
            services::postForm(urlOf(Scheme::Https, service), {u"cmd=check"_s}, Timeout);
            QFAIL("a server with an untrusted certificate was believed");
        } catch (const services::PostFormError &error) {
            QVERIFY2(QByteArray(error.what()).contains("certificate"), error.what());
        }
        QCOMPARE(service.requests(Scheme::Https).size(), 0);
    }

    void callServiceTriesSecureThenPlain_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<StandInService::Behaviour>("secureBehaviour");
        QTest::addColumn<Route>("secureRoute");
        QTest::addColumn<Route>("plainRoute");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("secureFailed");
        QTest::addColumn<bool>("plainTried");
        QTest::addColumn<bool>("plainFailed");

        const auto answer = StandInService::Behaviour::Answer;
        const auto silence = StandInService::Behaviour::Silence;
        const auto reset = StandInService::Behaviour::Reset;
        const Route secure = Route::page("over https");
        const Route plain = Route::page("over http");
        QTest::newRow("secure answer is final")
            << true << answer << secure << plain << u"over https"_s << false << false << false;
        QTest::newRow("secure 500 page is the reply") << true << answer << Route::error(500, "broken")
                                                      << plain << u"broken"_s << false << false << false;
        QTest::newRow("no secure handshake, plain answers")
            << true << silence << secure << plain << u"over http"_s << true << true << false;
        QTest::newRow("no secure handshake, plain 500")
            << true << silence << secure << Route::error(500, "over http") << QString() << true << true
            << true;
        QTest::newRow("untrusted certificate: nothing sent in the clear")
            << false << answer << secure << plain << QString() << true << false << true;
        QTest::newRow("handshake reset: nothing sent in the clear")
            << true << reset << secure << plain << QString() << true << false << true;
    }

    void callServiceTriesSecureThenPlain()
    {
        QFETCH(bool, trusted);
        QFETCH(StandInService::Behaviour, secureBehaviour);
        QFETCH(Route, secureRoute);
        QFETCH(Route, plainRoute);
        QFETCH(QString, reply);
        QFETCH(bool, secureFailed);
        QFETCH(bool, plainTried);
        QFETCH(bool, plainFailed);
        StandInService service;
        if (trusted)
            services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.setBehaviour(Scheme::Https, secureBehaviour);
        service.answer(Scheme::Https, StandInService::FeedbackPath, secureRoute);
        service.answer(Scheme::Http, StandInService::FeedbackPath, plainRoute);

        // A secure handshake that never comes takes the whole timeout before the plain attempt.
        const QStringList fields{u"cmd=feedback"_s, u"feedback=Fine & dandy"_s};
        const services::ServiceReply result =
            services::callService(services::feedbackServiceLocation(service.host()), fields, 1000ms);
        QCOMPARE(result.text, reply);
        QCOMPARE(result.secureFailure.has_value(), secureFailed);
        QCOMPARE(result.plainFailure.has_value(), plainFailed);
        QCOMPARE(result.succeeded(), !plainFailed);
        const auto plainRequests = service.requests(Scheme::Http);
        QCOMPARE(plainRequests.size(), plainTried ? 1 : 0);
        if (plainTried)
            QCOMPARE(plainRequests[0].formFields().value(1).second, u"Fine & dandy"_s);
    }

    void callServiceWithNoServiceReportsBothFailures()
    {
        StandInService service;
        service.refuseConnections();
        const services::ServiceReply result =
            services::callService(services::checkServiceLocation(service.host()), {u"cmd=check"_s}, Timeout);
        QCOMPARE(result.text, QString());
        QVERIFY(result.secureFailure && !result.secureFailure->isEmpty());
        QVERIFY(result.plainFailure && !result.plainFailure->isEmpty());
        QVERIFY(!result.succeeded());
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("connectionFailure");
        QTest::newRow("connection refused") << u"refused"_s << true;
        QTest::newRow("name not resolved") << u"unresolved"_s << true;
        QTest::newRow("TLS handshake unanswered") << u"silent handshake"_s << true;
        QTest::newRow("certificate rejected") << u"untrusted"_s << false;
        QTest::newRow("handshake reset") << u"reset"_s << false;
        QTest::newRow("secure reply too slow") << u"slow reply"_s << false;
        QTest::newRow("plain error status") << u"plain 500"_s << false;
    }

    // Only a failure to make any connection lets callService try the plain scheme.
    void connectionFailures()
    {
        QFETCH(QString, kind);
        QFETCH(bool, connectionFailure);
        StandInService service;
        if (kind != u"untrusted")
            services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        Route route = Route::page("fine");
        QString url = urlOf(Scheme::Https, service);
        if (kind == u"refused") {
            url = u"https://127.0.0.1:%1/php/check2.php"_s.arg(testsupport::refusingPort());
        } else if (kind == u"unresolved") {
            url = u"https://no-such-host.invalid/php/check2.php"_s;
        } else if (kind == u"silent handshake") {
            service.setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        } else if (kind == u"reset") {
            service.setBehaviour(Scheme::Https, StandInService::Behaviour::Reset);
        } else if (kind == u"slow reply") {
            route = Route::page("fine, after a while");
            route.behaviour = Route::Behaviour::SlowBody;
            route.chunkSize = 4;
            route.chunkDelay = 2s;
        } else if (kind == u"plain 500") {
            route = Route::error(500);
            url = urlOf(Scheme::Http, service);
        }
        service.answer(StandInService::CheckPath, route);
        try {
            services::postForm(url, {u"cmd=check"_s}, 500ms);
            QFAIL("the post succeeded");
        } catch (const services::PostFormError &error) {
            QVERIFY2(error.isConnectionFailure() == connectionFailure, error.what());
        }
    }

    // The connection and the reply each have the timeout; a server that keeps sending a byte
    // now and then cannot make the request last longer than both together.
    void tricklingReplyEndsAfterBothTimeouts_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::newRow("secure path") << Scheme::Https;
        QTest::newRow("plain path") << Scheme::Http;
    }

    void tricklingReplyEndsAfterBothTimeouts()
    {
        QFETCH(Scheme, scheme);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        Route trickle = Route::page(QByteArray(100, 'x'));
        trickle.behaviour = Route::Behaviour::SlowBody;
        trickle.chunkSize = 1;
        trickle.chunkDelay = 100ms; // well within the timeout, 10 s for the whole body
        service.answer(StandInService::CheckPath, trickle);
        try {
            services::postForm(urlOf(scheme, service), {u"cmd=check"_s}, 500ms);
            QFAIL("the whole trickling reply was waited for");
        } catch (const services::PostFormError &) {
        }
        QCOMPARE(service.requests(scheme).size(), 1);
    }

    void zeroOrNegativeTimeoutIsABound_data()
    {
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
        const std::unique_ptr<QThread> poster(QThread::create([&] {
            try {
                services::postForm(urlOf(Scheme::Https, service), {u"cmd=check"_s}, timeout, &cancel);
            } catch (const services::PostFormError &error) {
                failure = error;
            }
        }));
        poster->start();
        // The guard only ends a post that would otherwise wait for the silent server for ever.
        const bool ended = poster->wait(QDeadlineTimer(20s));
        cancel = true;
        poster->wait();
        QVERIFY2(ended, "a timeout of no time at all set no limit");
        QVERIFY(failure);
        QVERIFY2(failure->isConnectionFailure(), failure->what());
    }

    void replyLimit_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("taken");
        Route endless;
        endless.behaviour = Route::Behaviour::EndlessBody;
        endless.chunkSize = 64 << 10;
        endless.chunkDelay = 0ms;
        endless.announceLength = false;
        for (const Scheme scheme : {Scheme::Https, Scheme::Http}) {
            const char *prefix = scheme == Scheme::Https ? "https: " : "http: ";
            QTest::addRow("%sa reply of exactly 1 MiB is taken", prefix)
                << scheme << Route::page(QByteArray(services::ReplyLimit, 'a'), "text/plain") << true;
            QTest::addRow("%sone byte more is refused", prefix)
                << scheme << Route::page(QByteArray(services::ReplyLimit + 1, 'a'), "text/plain") << false;
            QTest::addRow("%sendless reply of no announced length is cut off", prefix)
                << scheme << endless << false;
        }
    }

    void replyLimit()
    {
        QFETCH(Scheme, scheme);
        QFETCH(Route, route);
        QFETCH(bool, taken);
        StandInService service;
        services::setExtraCertificateAuthorities(service.certificate().certificatePem);
        service.answer(StandInService::CheckPath, route);
        try {
            const QString reply = services::postForm(urlOf(scheme, service), {u"cmd=check"_s}, 10s);
            QVERIFY2(taken, "a reply over the limit was taken");
            QCOMPARE(reply.size(), services::ReplyLimit);
        } catch (const services::PostFormError &error) {
            QVERIFY2(!taken, error.what());
            // Refused for its length, not ended by a timeout.
            QVERIFY2(QByteArray(error.what()).contains("longer than"), error.what());
        }
    }
};

QTEST_GUILESS_MAIN(tst_RequestChannel)
#include "tst_requestchannel.moc"
