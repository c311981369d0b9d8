/*
 * Serves HTTP and HTTPS on one loopback port by accepting connections itself and handing each to
 * one of two internal TestServers, which hold the routes and record the requests. An acceptor
 * thread polls the listener and starts a thread for each connection. That thread peeks at the
 * first byte to pick the scheme, then resets, silences or relays the connection according to that
 * scheme's atomic behaviour. Every wait polls in PollIntervalMs steps, so setting m_stopping ends
 * all threads within about one interval; the destructor relies on this before joining them.
 */
#include "tests/support/standinservice.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport
{
namespace
{

constexpr int PollIntervalMs = 50;
// The first byte of every TLS connection: a handshake record.
constexpr unsigned char TlsHandshakeRecord = 0x16;

// PORT is both input and output: 0 asks the system for a free port, and getsockname reads back the
// one bound. SO_REUSEADDR lets a fixed port be bound again while earlier connections on it linger.
// Any failure ends the program.
int listenOn(quint16 &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("stand-in service: cannot listen on 127.0.0.1:%u", unsigned(port));
    port = ntohs(address.sin_port);
    return listener;
}

int connectTo(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL makes a send to a closed peer fail
// instead of raising SIGPIPE.
bool sendAll(int socket, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Waits until SOCKET has something to read; false when STOPPING was set first.
bool waitReadable(int socket, const std::atomic<bool> &stopping)
{
    while (!stopping) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, PollIntervalMs) > 0)
            return true;
    }
    return false;
}

// Copies bytes both ways until one side closes or STOPPING is set.
void relay(int client, int upstream, const std::atomic<bool> &stopping)
{
    pollfd sockets[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    while (!stopping) {
        // A timeout or an interrupted poll just loops back to check STOPPING; any other poll error
        // ends the relay.
        const int ready = ::poll(sockets, 2, PollIntervalMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        for (int from = 0; from < 2; ++from) {
            if (!(sockets[from].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Hangup and error states lead to a read too, so a closed side shows up as a recv of 0
            // or less and ends the relay, as does a failed send to the other side.
            const ssize_t received = ::recv(sockets[from].fd, buffer, sizeof buffer, 0);
            if (received <= 0 || !sendAll(sockets[1 - from].fd, buffer, received))
                return;
        }
    }
}

} // namespace

// Example: versionReply("9.0") gives five CR LF lines: version 9.0, the default url, the product,
// result 1 and empty notes, with no important line.
QByteArray versionReply(const QByteArray &version,
                        const QByteArray &url,
                        const QByteArray &result,
                        const QByteArray &important)
{
    QByteArray reply = "<version>" + version + "</version>\r\n" //
                       + "<url>" + url + "</url>\r\n"           //
                       + "<product>Trawlix</product>\r\n"       //
                       + "<result>" + result + "</result>\r\n"  //
                       + "<notes></notes>\r\n";
    if (!important.isEmpty())
        reply += "<important>" + important + "</important>\r\n";
    return reply;
}

StandInService::StandInService(quint16 port)
    : StandInService(makeSelfSignedCertificate(), port)
{
}

// The listener is bound before the acceptor thread starts, so m_port holds the real port when the
// constructor returns.
StandInService::StandInService(const Certificate &certificate, quint16 port)
    : m_https(certificate)
    , m_http(TestServer::Scheme::Http)
    , m_port(port)
{
    m_listener = listenOn(m_port);
    m_acceptor = std::thread([this] { acceptConnections(); });
}

// m_stopping is set first so the acceptor and every connection thread leave their polls. The
// acceptor is joined before m_connections is walked, so no entry can be added during the walk.
StandInService::~StandInService()
{
    m_stopping = true;
    m_acceptor.join();
    for (const auto &connection : m_connections)
        connection->thread.join();
    if (!m_listenerClosed)
        ::close(m_listener);
}

QString StandInService::host() const
{
    return u"127.0.0.1:%1"_s.arg(m_port);
}

void StandInService::answer(const QByteArray &path, const Route &route)
{
    m_https.setRoute(path, route);
    m_http.setRoute(path, route);
}

void StandInService::answer(Scheme scheme, const QByteArray &path, const Route &route)
{
    (scheme == Scheme::Https ? m_https : m_http).setRoute(path, route);
}

void StandInService::setBehaviour(Scheme scheme, Behaviour behaviour)
{
    (scheme == Scheme::Https ? m_httpsBehaviour : m_httpBehaviour) = behaviour;
}

StandInService::Behaviour StandInService::behaviour(Scheme scheme) const
{
    return scheme == Scheme::Https ? m_httpsBehaviour.load() : m_httpBehaviour.load();
}

// The acceptor thread does the closing; this call waits until it has, so a connection attempted
// after it returns is refused.
void StandInService::refuseConnections()
{
    m_refusing = true;
    while (!m_listenerClosed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QList<RecordedRequest> StandInService::requests(Scheme scheme) const
{
    return (scheme == Scheme::Https ? m_https : m_http).requests();
}

void StandInService::clearRequests()
{
    m_https.clearRequests();
    m_http.clearRequests();
}

void StandInService::acceptConnections()
{
    while (!m_stopping) {
        // The listener is closed on the acceptor's own thread, so it is never closed under this
        // thread's poll or accept.
        if (m_refusing && !m_listenerClosed) {
            ::close(m_listener);
            m_listenerClosed = true;
        }
        if (m_listenerClosed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
            continue;
        }
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, PollIntervalMs) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;

        const std::lock_guard<std::mutex> locker(m_connectionsMutex);
        // A long-running service would otherwise keep a thread object per connection it served.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->finished) {
                (*it)->thread.join();
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        // The thread receives a raw pointer to its own entry. Entries are erased only after their
        // thread has been joined, so the pointer stays valid while the thread runs.
        auto connection = std::make_unique<Connection>();
        Connection *started = connection.get();
        connection->thread = std::thread([this, client, started] {
            serve(client);
            ::close(client);
            started->finished = true;
        });
        m_connections.push_back(std::move(connection));
    }
}

void StandInService::serve(int client)
{
    // A client that connects and sends nothing is held here until stopping, and is then closed
    // without an answer.
    if (!waitReadable(client, m_stopping))
        return;
    unsigned char first = 0;
    // MSG_PEEK leaves the byte in the socket, so the upstream server still receives the whole TLS
    // or HTTP stream when it is relayed.
    if (::recv(client, &first, 1, MSG_PEEK) <= 0)
        return;
    const Scheme scheme = first == TlsHandshakeRecord ? Scheme::Https : Scheme::Http;
    switch (behaviour(scheme)) {
    case Behaviour::Reset: {
        const linger abort{1, 0}; // closing with a zero linger time sends a reset
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
    }
    case Behaviour::Silence: {
        // The counter rises only after a first byte has arrived. Data is then read and dropped
        // until the client closes or the service stops, and nothing is ever sent back.
        ++m_silenced;
        char discarded[4096];
        while (waitReadable(client, m_stopping) && ::recv(client, discarded, sizeof discarded, 0) > 0) {
        }
        return;
    }
    case Behaviour::Answer:
        break;
    }
    // The inner server of the chosen scheme ends TLS, records the request and answers from its
    // routes; this side only copies bytes.
    const int upstream = connectTo(scheme == Scheme::Https ? m_https.port() : m_http.port());
    if (upstream < 0)
        return;
    relay(client, upstream, m_stopping);
    ::close(upstream);
}

} // namespace testsupport
