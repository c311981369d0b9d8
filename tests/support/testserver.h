#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace testsupport
{

// What a route answers. "{{port}}" in the body and in header values is replaced by the
// server's port, so a page can link to its own server.
struct Route
{
    enum class Behaviour
    {
        Normal,      // the status, headers and body, at once
        SlowBody,    // the body in chunks of chunkSize, one every chunkDelay
        EndlessBody, // chunks of the body, repeated until the client goes away
        CutOffBody,  // the body announced as twice as long, then the connection is closed
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray contentType = "text/html";
    Behaviour behaviour = Behaviour::Normal;
    qsizetype chunkSize = 1024;
    std::chrono::milliseconds chunkDelay{50};
    // False: a slow or endless body goes out in chunked encoding, without a Content-Length,
    // so that a client learns its size only by counting.
    bool announceLength = true;

    static Route page(const QByteArray &body, const QByteArray &contentType = "text/html");
    static Route redirect(const QByteArray &location, int status = 302);
    static Route error(int status, const QByteArray &body = {});
};

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;   // without the query
    QByteArray query;  // without the "?"
    QByteArray target; // path and query as they stood in the request line, decoded by the server
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The body read as an application/x-www-form-urlencoded form, fields in their order.
    QList<QPair<QString, QString>> formFields() const;
};

// A self-signed certificate for 127.0.0.1 and localhost and its private key, in PEM.
struct Certificate
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};
Certificate makeSelfSignedCertificate(std::chrono::seconds validFrom = std::chrono::seconds(-60),
                                      std::chrono::seconds validFor = std::chrono::hours(24));

// A certificate as a test orders it: a server's (for the alternative names) or an
// authority's that signs others, signed by ISSUER or by its own key.
struct CertificateRequest
{
    std::shared_ptr<const Certificate> issuer; // none: self-signed
    bool isAuthority = false;
    QByteArray commonName = "127.0.0.1";
    QByteArray alternativeNames = "IP:127.0.0.1,DNS:localhost";
    std::chrono::seconds validFrom = std::chrono::seconds(-60);
    std::chrono::seconds validFor = std::chrono::hours(24);
};
Certificate makeCertificate(const CertificateRequest &request);

// The certificate and protocol versions of an HTTPS test server.
struct TlsSettings
{
    std::shared_ptr<const Certificate> certificate; // none: a fresh self-signed one
    int minimumVersion = 0; // OpenSSL's TLS1_VERSION ... TLS1_3_VERSION; 0 leaves OpenSSL's default
    int maximumVersion = 0;
};

// An HTTP or HTTPS server on 127.0.0.1 and a port of the system's choosing, running on a
// thread of its own until destroyed. Answers each path from its route table (404 for a
// path without a route) and records every request, in order. HTTPS uses a self-signed
// certificate made afresh for the server.
class TestServer
{
public:
    enum class Scheme
    {
        Http,
        Https,
    };

    explicit TestServer(Scheme scheme = Scheme::Http);
    explicit TestServer(const TlsSettings &tls); // HTTPS
    // An HTTPS server that presents CERTIFICATE.
    explicit TestServer(const Certificate &certificate);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    quint16 port() const { return m_port; }
    // The certificate an HTTPS server presents, for clients that are to trust it.
    const Certificate &certificate() const { return m_certificate; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT"
    QString baseUrl() const;
    QString url(const QString &path) const { return baseUrl() + path; }

    // Routes match the request's path exactly (the query is not part of it).
    void setRoute(const QByteArray &path, const Route &route);
    // A route answered by code of the test's own, on the server's thread.
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    void setHandler(const QByteArray &path, Handler handler);

    // Resolves the "." and ".." segments of each request's path before its route is looked
    // up, as most web servers do, so that "/a/./b" answers as "/a/b". Off by default. The
    // recorded request keeps the path as it was sent.
    void setResolvesDotSegments(bool on);

    QList<RecordedRequest> requests() const;
    // The requests but those for /robots.txt, which a crawl reads before a site's pages.
    QList<RecordedRequest> pageRequests() const;
    void clearRequests();

private:
    void start();
    void answer(const httplib::Request &request, httplib::Response &response);

    Scheme m_scheme;
    Certificate m_certificate;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QMap<QByteArray, Route> m_routes;
    QMap<QByteArray, Handler> m_handlers;
    QList<RecordedRequest> m_requests;
    bool m_resolvesDotSegments = false;
};

// A server that accepts connections and then never answers; each connection stays open
// until the server is destroyed.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;
    int acceptedConnections() const;

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    QList<int> m_connections;
};

// A server that accepts each connection and resets it at once, before any answer.
class ResettingServer
{
public:
    ResettingServer();
    ~ResettingServer();
    ResettingServer(const ResettingServer &) = delete;
    ResettingServer &operator=(const ResettingServer &) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

// A listener on 127.0.0.1 whose queue of connections waiting to be accepted is full: the
// system drops further connection attempts, so a client stays in its connection phase
// until its own timeout.
class FullBacklogListener
{
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener &) = delete;
    FullBacklogListener &operator=(const FullBacklogListener &) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    int m_listener = -1;
    quint16 m_port = 0;
    QList<int> m_fillers;
};

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
quint16 refusingPort();

// Bodies encoded as an HTTP server sends them with Content-Encoding gzip or deflate.
QByteArray gzipCompress(const QByteArray &data);
QByteArray deflateCompress(const QByteArray &data);

} // namespace testsupport
