/*
 * Provides loopback test servers and helpers around them. TestServer wraps an httplib server,
 * plain or TLS, that sends every GET and POST to answer(). answer() records the request under
 * m_mutex, then serves a handler, a route or a 404, and a route can trickle, cut off or endlessly
 * repeat its body. SilentServer, ResettingServer and FullBacklogListener use raw sockets that
 * accept and stay silent, reset each connection, or never accept. The remaining helpers make gzip
 * and zlib data and OpenSSL certificates, either self-signed or signed by a given authority.
 */
#include "tests/support/testserver.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace testsupport
{
namespace
{

// Both conversions pass the size explicitly, so bytes after a zero byte survive the round trip.
std::string toStd(const QByteArray &bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QByteArray fromStd(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A listening TCP socket on 127.0.0.1 and a free port.
int listenOnLoopback(quint16 &port)
{
    // sin_port stays 0, so bind picks a free port, which getsockname then reads back.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return listener;
}

// Waits for a connection on LISTENER, giving up now and then to look at STOPPING.
int acceptUnlessStopping(int listener, const std::atomic<bool> &stopping)
{
    // Returns accept4's result, which is negative on failure, or -1 once stopping is set; the
    // callers' loops end on any negative value.
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0)
            return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

// deflateBound sizes the output for the whole input, so one deflate call with Z_FINISH completes
// and total_out trims the buffer. A windowBits of 15 gives zlib framing and 31 gives gzip framing,
// which are the two callers below.
QByteArray compress(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// PATH without its "." and ".." segments; ".." never climbs above the root.
QByteArray withoutDotSegments(const QByteArray &path)
{
    QByteArrayList kept;
    const QByteArrayList segments = path.split('/');
    // Segment 0 is the empty text before the leading slash. Example: "/a/b/../c/./" keeps a, drops
    // b, and keeps c and the final empty segment, giving "/a/c/". "/a/b/.." ends in a folder and
    // becomes "/a/".
    for (qsizetype i = 1; i < segments.size(); ++i) {
        if (segments[i] == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (segments[i] != ".") {
            kept.append(segments[i]);
        }
    }
    const bool endsInFolder = path.endsWith("/.") || path.endsWith("/..");
    // With nothing kept the result is just "/", so "/.." stays at the root.
    return '/' + kept.join('/') + (endsInFolder && !kept.isEmpty() ? "/" : "");
}

// The bytes belong to the BIO, so this copy must be taken before BIO_free.
QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, length);
}

// An HTTPS server presenting CERTIFICATE with the protocol versions of TLS.
std::unique_ptr<httplib::Server> makeHttpsServer(const Certificate &certificate, const TlsSettings &tls)
{
    // The lambda captures copies of the certificate and the settings. A version bound of 0 leaves
    // that bound at OpenSSL's default. The parsed objects are freed afterwards because
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey keep references of their own.
    return std::make_unique<httplib::SSLServer>([certificate, tls](SSL_CTX &context) {
        BIO *certificateBio =
            BIO_new_mem_buf(certificate.certificatePem.constData(), int(certificate.certificatePem.size()));
        BIO *keyBio =
            BIO_new_mem_buf(certificate.privateKeyPem.constData(), int(certificate.privateKeyPem.size()));
        X509 *x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        if (!x509 || !key)
            qFatal("test server: cannot read the certificate or its private key");
        // Old protocol versions need the lowest security level in OpenSSL 3.
        SSL_CTX_set_security_level(&context, 0);
        const bool ok =
            SSL_CTX_use_certificate(&context, x509) == 1 && SSL_CTX_use_PrivateKey(&context, key) == 1
            && (tls.minimumVersion == 0 || SSL_CTX_set_min_proto_version(&context, tls.minimumVersion) == 1)
            && (tls.maximumVersion == 0 || SSL_CTX_set_max_proto_version(&context, tls.maximumVersion) == 1);
        X509_free(x509);
        EVP_PKEY_free(key);
        BIO_free(certificateBio);
        BIO_free(keyBio);
        return ok;
    });
}

} // namespace

Route Route::page(const QByteArray &body, const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    return route;
}

// The location may contain {{port}}; answer() fills it into header values as well as bodies.
Route Route::redirect(const QByteArray &location, int status)
{
    Route route;
    route.status = status;
    route.headers = {{"Location", location}};
    return route;
}

Route Route::error(int status, const QByteArray &body)
{
    Route route;
    route.status = status;
    route.body = body;
    return route;
}

// Splits the body on & and =, turning + into a space before percent-decoding, so an encoded %2B
// stays a plus. Example: "a=1+2&b&c=%41" gives (a, "1 2"), (b, "") and (c, "A"). An empty body
// gives no fields rather than one empty field.
QList<QPair<QString, QString>> RecordedRequest::formFields() const
{
    const auto decode = [](QByteArray text) {
        text.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
    };
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        fields.append(equals < 0 ? qMakePair(decode(pair), QString())
                                 : qMakePair(decode(pair.left(equals)), decode(pair.mid(equals + 1))));
    }
    return fields;
}

// A fresh self-signed certificate is used when TLS names none. start() runs only after
// m_certificate and m_server are set.
TestServer::TestServer(const TlsSettings &tls)
    : m_scheme(Scheme::Https)
    , m_certificate(tls.certificate ? *tls.certificate : makeSelfSignedCertificate())
{
    m_server = makeHttpsServer(m_certificate, tls);
    start();
}

TestServer::TestServer(const Certificate &certificate)
    : TestServer(TlsSettings{std::make_shared<const Certificate>(certificate)})
{
}

TestServer::TestServer(Scheme scheme)
    : m_scheme(scheme)
{
    if (scheme == Scheme::Https) {
        m_certificate = makeSelfSignedCertificate();
        m_server = makeHttpsServer(m_certificate, {});
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    start();
}

// Both patterns match every path, so the route table alone decides the answer. Handlers are
// registered and the port bound before the listening thread starts. Waiting for is_running means a
// request sent right after construction finds the server listening.
void TestServer::start()
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        answer(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // A thread for each connection a crawl may hold open at once, and some to spare: a
    // kept-alive connection holds its thread between requests.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(40); };
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        qFatal("test server cannot bind");
    m_port = quint16(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes listen_after_bind return on m_thread, which is joined before the routes and records
// are destroyed.
TestServer::~TestServer()
{
    m_server->stop();
    m_thread.join();
}

QString TestServer::baseUrl() const
{
    return (m_scheme == Scheme::Https ? u"https://127.0.0.1:%1"_s : u"http://127.0.0.1:%1"_s).arg(m_port);
}

// Routes, handlers and records are shared with the server's pool threads, hence the lock in every
// accessor.
void TestServer::setRoute(const QByteArray &path, const Route &route)
{
    QMutexLocker locker(&m_mutex);
    m_routes.insert(path, route);
}

void TestServer::setHandler(const QByteArray &path, Handler handler)
{
    QMutexLocker locker(&m_mutex);
    m_handlers.insert(path, std::move(handler));
}

void TestServer::setResolvesDotSegments(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_resolvesDotSegments = on;
}

QList<RecordedRequest> TestServer::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

// Requests for /robots.txt are left out, so tests count only the pages.
QList<RecordedRequest> TestServer::pageRequests() const
{
    QList<RecordedRequest> pages = requests();
    pages.removeIf([](const RecordedRequest &request) { return request.path == "/robots.txt"; });
    return pages;
}

void TestServer::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

// Every request is recorded before lookup, so 404s and handler-served requests also appear in
// requests().
void TestServer::answer(const httplib::Request &request, httplib::Response &response)
{
    RecordedRequest recorded;
    recorded.method = fromStd(request.method);
    recorded.path = fromStd(request.path);
    recorded.target = fromStd(request.target);
    if (const qsizetype question = recorded.target.indexOf('?'); question >= 0)
        recorded.query = recorded.target.mid(question + 1);
    for (const auto &[name, value] : request.headers)
        recorded.headers.insert(fromStd(name).toLower(), fromStd(value));
    recorded.body = fromStd(request.body);

    Handler handler;
    std::optional<Route> route;
    {
        QMutexLocker locker(&m_mutex);
        m_requests.append(recorded);
        // Lookup uses the path without the query. The recorded path keeps its dot segments, but
        // when resolving is on, "/x/../a" is served by the route for "/a".
        const QByteArray path = m_resolvesDotSegments ? withoutDotSegments(recorded.path) : recorded.path;
        handler = m_handlers.value(path);
        if (m_routes.contains(path))
            route = m_routes.value(path);
    }
    // The handler and route were copied out under the lock and run outside it, so a slow body does
    // not block other requests. A handler wins over a route for the same path.
    if (handler) {
        handler(request, response);
        return;
    }
    if (!route) {
        response.status = 404;
        response.set_content("<html><body>Not found</body></html>", "text/html");
        return;
    }

    const QByteArray port = QByteArray::number(m_port);
    const auto fill = [&](QByteArray text) { return text.replace("{{port}}", port); };
    response.status = route->status;
    for (const auto &[name, value] : route->headers)
        response.set_header(toStd(name), toStd(fill(value)));
    QByteArray body = fill(route->body);
    if (route->behaviour == Route::Behaviour::Normal) {
        response.set_content(toStd(body), toStd(route->contentType));
        return;
    }
    const bool endless = route->behaviour == Route::Behaviour::EndlessBody;
    const bool cutOff = route->behaviour == Route::Behaviour::CutOffBody;
    // Chunks of at least one byte make every provider call advance the offset.
    const qsizetype chunkSize = std::max<qsizetype>(1, route->chunkSize);
    // An endless route with no body repeats spaces; this also keeps the modulo below from dividing
    // by zero.
    if (endless && body.isEmpty())
        body = QByteArray(chunkSize, ' ');
    const auto delay = route->chunkDelay;
    // A body of known length goes out as the provider writes it; a chunked one would be
    // gzip-compressed by the server for a client that accepts gzip, and held back in the
    // compressor. An endless body announces a length no client waits for.
    constexpr size_t EndlessLength = size_t(1) << 50;
    // offset counts the bytes already written, and the delay is slept before every chunk except
    // the first. A finite body ends with sink.done() once offset reaches its length.
    if (!route->announceLength) {
        response.set_chunked_content_provider(
            toStd(route->contentType),
            [body, endless, chunkSize, delay](size_t offset, httplib::DataSink &sink) {
                if (!endless && offset >= size_t(body.size())) {
                    sink.done();
                    return true;
                }
                if (offset > 0 && delay.count() > 0)
                    std::this_thread::sleep_for(delay);
                const qsizetype at = endless ? qsizetype(offset % size_t(body.size())) : qsizetype(offset);
                const QByteArray chunk = body.mid(at, chunkSize);
                return sink.write(chunk.constData(), size_t(chunk.size()));
            });
        return;
    }
    // A cut-off route announces twice its length and fails once the body is out, so a 10-byte body
    // announces 20 and stops after 10. An endless route announces EndlessLength and wraps offsets
    // around the body.
    response.set_content_provider(
        endless ? EndlessLength : size_t(body.size()) * (cutOff ? 2 : 1),
        toStd(route->contentType),
        [body, endless, cutOff, chunkSize, delay](size_t offset, size_t, httplib::DataSink &sink) {
            if (cutOff && offset >= size_t(body.size()))
                return false; // the server gives up: the connection is closed
            if (offset > 0 && delay.count() > 0)
                std::this_thread::sleep_for(delay);
            const qsizetype at = endless ? qsizetype(offset % size_t(body.size())) : qsizetype(offset);
            const QByteArray chunk = body.mid(at, chunkSize);
            return sink.write(chunk.constData(), size_t(chunk.size()));
        });
}

// Accepts connections and keeps them open without reading or writing. The destructor closes the
// sockets only after joining the thread, so m_connections is used by one thread at a time.
SilentServer::SilentServer()
{
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] {
        for (int connection; (connection = acceptUnlessStopping(m_listener, m_stopping)) >= 0;) {
            m_connections.append(connection);
            ++m_accepted;
        }
    });
}

SilentServer::~SilentServer()
{
    m_stopping = true;
    m_thread.join();
    for (int connection : m_connections)
        ::close(connection);
    ::close(m_listener);
}

QString SilentServer::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

int SilentServer::acceptedConnections() const
{
    return m_accepted;
}

// Accepts each connection and resets it at once, before reading anything the client sent.
ResettingServer::ResettingServer()
{
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] {
        for (int connection; (connection = acceptUnlessStopping(m_listener, m_stopping)) >= 0;) {
            const linger abort{1, 0}; // closing with a zero linger time sends a reset
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(connection);
        }
    });
}

ResettingServer::~ResettingServer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

QString ResettingServer::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

// Never accepts: nothing reads the listener, so the three non-blocking connections made here stay
// queued, and a later client finds the queue taken.
FullBacklogListener::FullBacklogListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A backlog of 0 leaves room for one connection, which the first filler takes.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
        m_fillers.append(filler);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the first one in
}

FullBacklogListener::~FullBacklogListener()
{
    for (int filler : m_fillers)
        ::close(filler);
    ::close(m_listener);
}

QString FullBacklogListener::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

// Binds a free port and closes it at once, so a connection to that port is refused unless
// something else binds it meanwhile.
quint16 refusingPort()
{
    quint16 port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

QByteArray gzipCompress(const QByteArray &data)
{
    return compress(data, 15 + 16);
}

QByteArray deflateCompress(const QByteArray &data)
{
    return compress(data, 15);
}

// Only the validity window is set; every other request field keeps its default.
Certificate makeSelfSignedCertificate(std::chrono::seconds validFrom, std::chrono::seconds validFor)
{
    CertificateRequest request;
    request.validFrom = validFrom;
    request.validFor = validFor;
    return makeCertificate(request);
}

Certificate makeCertificate(const CertificateRequest &request)
{
    // The key is a fresh P-256 one. X509_set_version's value 2 means X.509 v3, which extensions
    // need. The serial is random between 1 and 2^30 - 1.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate),
                     long(QRandomGenerator::global()->bounded(1, 1 << 30)));
    // Both times are offsets from now: a validFrom of -60 s and a validFor of 365 days give a
    // window from a minute ago to a minute short of a year ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), long(request.validFrom.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate), long((request.validFrom + request.validFor).count()));
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Trawlix tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name,
                               "CN",
                               MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(request.commonName.constData()),
                               -1,
                               -1,
                               0);

    // Signed by the issuer when one is given, else by its own key.
    X509 *issuer = certificate;
    EVP_PKEY *signingKey = key;
    // A given issuer is parsed from its PEM, its subject name becomes this certificate's issuer
    // name, and its key does the signing.
    if (request.issuer) {
        BIO *certificateBio = BIO_new_mem_buf(request.issuer->certificatePem.constData(),
                                              int(request.issuer->certificatePem.size()));
        BIO *keyBio = BIO_new_mem_buf(request.issuer->privateKeyPem.constData(),
                                      int(request.issuer->privateKeyPem.size()));
        issuer = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        signingKey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(certificateBio);
        BIO_free(keyBio);
    }
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const auto addExtension = [&](int nid, const QByteArray &value) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    };
    // An authority gets CA:TRUE and may sign certificates and revocation lists. Any other
    // certificate gets the request's alternative names, written in OpenSSL's configuration syntax.
    if (request.isAuthority) {
        addExtension(NID_basic_constraints, "critical,CA:TRUE");
        addExtension(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(NID_subject_alt_name, request.alternativeNames);
    }
    X509_sign(certificate, signingKey, EVP_sha256());

    BIO *certificateBio = BIO_new(BIO_s_mem());
    BIO *keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    Certificate result{bioContents(certificateBio), bioContents(keyBio)};
    BIO_free(certificateBio);
    BIO_free(keyBio);
    // The issuer objects were parsed here only when an issuer was given. Otherwise they are the
    // certificate and key, which are freed just below.
    if (issuer != certificate) {
        X509_free(issuer);
        EVP_PKEY_free(signingKey);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

} // namespace testsupport
