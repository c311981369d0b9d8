#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QList>
#include <QString>

#include "tests/support/testserver.h"

namespace testsupport
{

// The update check's reply in its line format: the version, the download address, a line the
// check does not read, the result mark, another unread line and, when given, the service's
// IMPORTANT text. Lines end with CR LF.
QByteArray versionReply(const QByteArray &version,
                        const QByteArray &url = "http://127.0.0.1/download/",
                        const QByteArray &result = "1",
                        const QByteArray &important = {});

// A stand-in for the maker's web service: one port on 127.0.0.1 that speaks HTTPS and HTTP
// alike, as "https://" + host and "http://" + host of the same host do, telling the two apart
// by the first byte a client sends. Each scheme has its own route table and records every
// request it received, so a test can see which attempts reached the service. What a
// connection meets can be set per scheme (an answer, silence, a reset), and the whole port can
// be made to refuse connections. Everything runs on threads of its own until destroyed.
class StandInService
{
public:
    using Scheme = TestServer::Scheme;

    enum class Behaviour
    {
        Answer,  // the routes answer
        Silence, // the connection is accepted and never answered
        Reset,   // the connection is reset at once
    };

    static constexpr const char *CheckPath = "/php/check2.php";
    static constexpr const char *FeedbackPath = "/php/feedback.php";

    // PORT 0 lets the system choose one. The HTTPS side presents CERTIFICATE, by default one
    // made afresh for 127.0.0.1 that only a client told to trust it accepts.
    explicit StandInService(quint16 port = 0);
    explicit StandInService(const Certificate &certificate, quint16 port = 0);
    ~StandInService();
    StandInService(const StandInService &) = delete;
    StandInService &operator=(const StandInService &) = delete;

    quint16 port() const { return m_port; }
    // "127.0.0.1:PORT": the service host as the program takes it, without scheme.
    QString host() const;
    const Certificate &certificate() const { return m_https.certificate(); }

    // What PATH answers over both schemes, or over SCHEME only.
    void answer(const QByteArray &path, const Route &route);
    void answer(Scheme scheme, const QByteArray &path, const Route &route);
    void setBehaviour(Scheme scheme, Behaviour behaviour);
    // Closes the port for good: from now on connections to it are refused.
    void refuseConnections();

    QList<RecordedRequest> requests(Scheme scheme) const;
    // The connections that have sent their first bytes and met Silence.
    int silencedConnections() const { return m_silenced.load(); }
    void clearRequests();

private:
    struct Connection
    {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void acceptConnections();
    void serve(int client);
    Behaviour behaviour(Scheme scheme) const;

    TestServer m_https;
    TestServer m_http;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_listenerClosed{false};
    std::atomic<int> m_silenced{0};
    std::atomic<Behaviour> m_httpsBehaviour{Behaviour::Answer};
    std::atomic<Behaviour> m_httpBehaviour{Behaviour::Answer};
    std::mutex m_connectionsMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::thread m_acceptor;
};

} // namespace testsupport
