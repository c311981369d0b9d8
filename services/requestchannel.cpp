#include "services/requestchannel.h"

#include <limits>

#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>

#include <curl/curl.h>

#include "base/curl.h"
#include "buildconfig.h"

using namespace Qt::StringLiterals;

namespace services
{
namespace
{

QMutex extraAuthoritiesMutex;
QByteArray extraAuthorities;

QByteArray encodeFormPart(const QString &text)
{
    QByteArray encoded = text.toUtf8().toPercentEncoding(" ");
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray encodeForm(const QStringList &fields)
{
    QByteArray body;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString &field = fields.at(i);
        const qsizetype equals = field.indexOf(u'=');
        if (i > 0)
            body += '&';
        body += encodeFormPart(equals < 0 ? field : field.left(equals));
        body += '=';
        body += encodeFormPart(equals < 0 ? QString() : field.mid(equals + 1));
    }
    return body;
}

// One request's reply and the watch over its timeouts and its cancellation.
struct Transfer
{
    CURL *handle = nullptr;
    std::chrono::milliseconds timeout{};
    const std::atomic<bool> *cancel = nullptr;
    QByteArray body;

    bool connected = false;
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    std::chrono::steady_clock::time_point lastActivity;
    bool timedOut = false;
    bool cancelled = false;
    bool tooLong = false;
};

size_t receive(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t received = size * count;
    // A reply that announces no length is counted as it comes; one byte over the limit
    // ends the transfer.
    if (received > size_t(ReplyLimit - transfer->body.size())) {
        transfer->tooLong = true;
        return 0;
    }
    transfer->body.append(data, qsizetype(received));
    return received;
}

// libcurl's own connection timeout covers the connection and the TLS handshake. From then on
// every wait for data may last the timeout again: the clock restarts whenever bytes move
// either way, which a total timeout or libcurl's speed limit cannot express.
int watchTransfer(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto *transfer = static_cast<Transfer *>(user);
    if (transfer->cancel && transfer->cancel->load(std::memory_order_relaxed)) {
        transfer->cancelled = true;
        return 1;
    }
    curl_off_t connectedAt = 0; // the end of the TLS handshake
    curl_easy_getinfo(transfer->handle, CURLINFO_APPCONNECT_TIME_T, &connectedAt);
    if (connectedAt == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (!transfer->connected || downloaded != transfer->downloaded || uploaded != transfer->uploaded) {
        transfer->connected = true;
        transfer->downloaded = downloaded;
        transfer->uploaded = uploaded;
        transfer->lastActivity = now;
        return 0;
    }
    if (now - transfer->lastActivity >= transfer->timeout) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

[[noreturn]] void fail(const QString &message)
{
    throw PostFormError(message.toStdString());
}

} // namespace

QString decodeReply(const QByteArray &body, QByteArrayView contentType)
{
    static const QRegularExpression charsetPattern(u"charset\\s*=\\s*\"?([^\";\\s]+)"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

QString defaultServiceHost()
{
    return QString::fromUtf8(TRAWLIX_SERVICE_HOST);
}

QString checkServiceLocation(const QString &serviceHost)
{
    return serviceHost + u"/php/check2.php"_s;
}

QString feedbackServiceLocation(const QString &serviceHost)
{
    return serviceHost + u"/php/feedback.php"_s;
}

QString postForm(const QString &url,
                 const QStringList &fields,
                 std::chrono::milliseconds timeout,
                 const std::atomic<bool> *cancel)
{
    if (!url.startsWith(u"https://"_s, Qt::CaseInsensitive))
        fail(u"not sent: the maker's service is reached over https only"_s);
    // No time at all is a timeout before any connection, not the absence of a limit.
    if (timeout.count() <= 0)
        fail(u"no reply within %1 ms"_s.arg(timeout.count()));
    base::initializeCurl();
    const base::CurlEasyHandle client(curl_easy_init());
    if (!client)
        fail(u"cannot create an HTTP client"_s);
    CURL *handle = client.get();

    Transfer transfer;
    transfer.handle = handle;
    transfer.timeout = timeout;
    transfer.cancel = cancel;

    curl_slist *headerList = nullptr;
    headerList =
        curl_slist_append(headerList, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    headerList = curl_slist_append(headerList, "Connection: close");
    // libcurl would otherwise announce a longer body with "Expect: 100-continue" and wait.
    headerList = curl_slist_append(headerList, "Expect:");
    const base::CurlList headers(headerList);

    const QByteArray address = url.toUtf8();
    const QByteArray body = encodeForm(fields);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // The connection and the reply each have the timeout, so the whole request has both
    // together: the watch over silences restarts its clock with every byte and alone would
    // let a server that sends one byte a second hold the request for ever.
    const long timeoutMs = long(std::min<qint64>(timeout.count(), std::numeric_limits<long>::max() / 2));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 2 * timeoutMs);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(ReplyLimit));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray authorities;
    {
        const QMutexLocker locker(&extraAuthoritiesMutex);
        authorities = extraAuthorities;
    }
    if (!authorities.isEmpty()) {
        // The system's folder of authorities (CAPATH) stays in use beside this bundle.
        curl_blob blob{authorities.data(), size_t(authorities.size()), CURL_BLOB_COPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        if (transfer.timedOut)
            fail(u"no reply within %1 ms"_s.arg(timeout.count()));
        if (transfer.cancelled)
            fail(u"the request was cancelled"_s);
        if (transfer.tooLong || result == CURLE_FILESIZE_EXCEEDED)
            fail(u"the reply is longer than %1 bytes"_s.arg(ReplyLimit));
        fail(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)));
    }
    const char *contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    return decodeReply(transfer.body, QByteArrayView(contentType));
}

ServiceReply callService(const QString &location,
                         const QStringList &fields,
                         std::chrono::milliseconds timeout,
                         const std::atomic<bool> *cancel)
{
    ServiceReply reply;
    try {
        reply.text = postForm(u"https://"_s + location, fields, timeout, cancel);
    } catch (const std::exception &error) {
        reply.failure = QString::fromUtf8(error.what());
    }
    return reply;
}

void setExtraCertificateAuthorities(const QByteArray &pem)
{
    const QMutexLocker locker(&extraAuthoritiesMutex);
    extraAuthorities = pem;
}

} // namespace services
