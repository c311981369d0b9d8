#include "services/check.h"

#include <limits>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>
#include <QWidget>

#include <curl/curl.h>

#include "base/curl.h"
#include "base/text.h"
#include "buildconfig.h"
#include "services/importantbox.h"

using namespace Qt::StringLiterals;

namespace services
{
namespace
{

constexpr std::chrono::milliseconds CheckTimeout{10000};
constexpr int DailyCheckLimit = 5;
// How long a window that goes away waits for its abandoned check to end.
constexpr std::chrono::milliseconds AbandonWait{2000};
// How often a check that waits for its IMPORTANT box looks whether it was abandoned.
constexpr std::chrono::milliseconds AbandonPoll{50};

// Mixed with the machine id so that the identifier the service receives belongs to this
// program alone and tells nothing about the machine id or what other programs send.
const QUuid MachineIdApplicationKey(u"5f0d2c9a-7b3e-4c61-a8d4-2e9b71c0f346"_s);

const QString LastUpdateCheckKey = u"Settings/LastUpdateCheck"_s;
const QString LastUpdateCheckCountKey = u"Settings/LastUpdateCheckCount"_s;
const QString ShowUpdateKey = u"Settings/ShowUpdate"_s;

QMutex extraAuthoritiesMutex;
QByteArray extraAuthorities;

QMutex checkDateMutex;
QDate checkDate;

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
    bool secure = false;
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
    curl_off_t connectedAt = 0;
    curl_easy_getinfo(transfer->handle,
                      transfer->secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                      &connectedAt);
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

QString decodeReply(const QByteArray &body, const char *contentType)
{
    if (contentType) {
        static const QRegularExpression charsetPattern(u"charset\\s*=\\s*\"?([^\";\\s]+)"_s,
                                                       QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
        if (match.hasMatch()) {
            QStringDecoder decoder(match.captured(1).toLatin1().constData());
            if (decoder.isValid())
                return decoder.decode(body);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

[[noreturn]] void fail(const QString &message, bool connectionFailure = false)
{
    throw PostFormError(message.toStdString(), connectionFailure);
}

// Whether a transfer that ended with RESULT never stood as a connection: the host was not
// found or not reached, or connecting, a TLS handshake included, took longer than allowed.
// A handshake or certificate that was rejected, or a reset in the middle of the handshake,
// means a server, or something posing as one, answered.
bool madeNoConnection(CURL *handle, CURLcode result, bool secure)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return true;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connectedAt = 0;
        curl_easy_getinfo(
            handle, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connectedAt);
        return connectedAt == 0;
    }
    default:
        return false;
    }
}

int readInteger(const QSettings &store, const QString &key, int fallback)
{
    bool ok = false;
    const int value = store.value(key).toString().toInt(&ok);
    return ok ? value : fallback;
}

bool readsAsWholeNumber(const QString &text)
{
    static const QRegularExpression number(u"\\A[+-]?[0-9]+\\z"_s);
    bool ok = false;
    text.toInt(&ok, 10);
    return ok && number.match(text).hasMatch();
}

} // namespace

QString defaultServiceHost()
{
    return QString::fromUtf8(TRAWLIX_SERVICE_HOST);
}

QString CheckServiceLocation(const QString &serviceHost)
{
    return serviceHost + u"/php/check2.php"_s;
}

QString feedbackServiceLocation(const QString &serviceHost)
{
    return serviceHost + u"/php/feedback.php"_s;
}

QString PostForm(const QString &url,
                 const QStringList &fields,
                 std::chrono::milliseconds timeout,
                 const std::atomic<bool> *cancel)
{
    // No time at all is a timeout before any connection, not the absence of a limit.
    if (timeout.count() <= 0)
        fail(u"no reply within %1 ms"_s.arg(timeout.count()), true);
    base::initializeCurl();
    const base::CurlEasyHandle client(curl_easy_init());
    if (!client)
        fail(u"cannot create an HTTP client"_s);
    CURL *handle = client.get();

    Transfer transfer;
    transfer.handle = handle;
    transfer.secure = url.toLower().startsWith(u"https://"_s);
    transfer.timeout = timeout;
    transfer.cancel = cancel;

    curl_slist *headerList = nullptr;
    if (transfer.secure) {
        headerList =
            curl_slist_append(headerList, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
        headerList = curl_slist_append(headerList, "Connection: close");
    } else {
        headerList = curl_slist_append(headerList, "Content-Type: application/x-www-form-urlencoded");
    }
    // libcurl would otherwise announce a longer body with "Expect: 100-continue" and wait.
    headerList = curl_slist_append(headerList, "Expect:");
    const base::CurlList headers(headerList);

    const QByteArray address = url.toUtf8();
    const QByteArray body = encodeForm(fields);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, transfer.secure ? "https" : "http");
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
    QByteArray authorities;
    if (transfer.secure) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        {
            const QMutexLocker locker(&extraAuthoritiesMutex);
            authorities = extraAuthorities;
        }
        if (!authorities.isEmpty()) {
            // The system's folder of authorities (CAPATH) stays in use beside this bundle.
            curl_blob blob{authorities.data(), size_t(authorities.size()), CURL_BLOB_COPY};
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        }
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        if (transfer.timedOut)
            fail(u"no reply within %1 ms"_s.arg(timeout.count()));
        if (transfer.cancelled)
            fail(u"the request was cancelled"_s);
        if (transfer.tooLong || result == CURLE_FILESIZE_EXCEEDED)
            fail(u"the reply is longer than %1 bytes"_s.arg(ReplyLimit));
        fail(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)),
             madeNoConnection(handle, result, transfer.secure));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (!transfer.secure && (status < 200 || status > 299))
        fail(u"HTTP status %1"_s.arg(status));
    const char *contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    return decodeReply(transfer.body, contentType);
}

ServiceReply CallService(const QString &location,
                         const QStringList &fields,
                         std::chrono::milliseconds timeout,
                         const std::atomic<bool> *cancel)
{
    ServiceReply reply;
    bool secureUnreachable = false;
    try {
        reply.text = PostForm(u"https://"_s + location, fields, timeout, cancel);
        return reply;
    } catch (const PostFormError &error) {
        reply.secureFailure = QString::fromUtf8(error.what());
        secureUnreachable = error.isConnectionFailure();
    } catch (const std::exception &error) {
        reply.secureFailure = QString::fromUtf8(error.what());
    }
    if (cancel && cancel->load()) {
        reply.plainFailure = u"the request was cancelled"_s;
        return reply;
    }
    // Whoever answered in place of the service, with a certificate or a handshake that was
    // rejected, must not receive the same fields in the clear.
    if (!secureUnreachable) {
        reply.plainFailure = u"not sent over http: the secure attempt reached a server and failed"_s;
        return reply;
    }
    try {
        reply.text = PostForm(u"http://"_s + location, fields, timeout, cancel);
    } catch (const std::exception &error) {
        reply.plainFailure = QString::fromUtf8(error.what());
    }
    return reply;
}

void setExtraCertificateAuthorities(const QByteArray &pem)
{
    const QMutexLocker locker(&extraAuthoritiesMutex);
    extraAuthorities = pem;
}

QString ReadMachineGuid(const QString &machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw MachineIdError(file.errorString().toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MachineIdError(file.errorString().toStdString());

    static const QRegularExpression machineIdPattern(u"\\A[0-9a-fA-F]{32}\\z"_s);
    const QByteArray text = content.trimmed();
    if (!machineIdPattern.match(QString::fromLatin1(text)).hasMatch())
        return {};
    // The application-specific identifier of systemd's sd_id128_get_machine_app_specific():
    // HMAC-SHA256 keyed with the machine id over the application's key, made a version 4 UUID.
    QByteArray hash = QMessageAuthenticationCode::hash(MachineIdApplicationKey.toRfc4122(),
                                                       QByteArray::fromHex(text),
                                                       QCryptographicHash::Sha256)
                          .left(16);
    hash[6] = char((hash[6] & 0x0F) | 0x40);
    hash[8] = char((hash[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(hash).toString(QUuid::WithoutBraces);
}

QString UserLocaleName(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage
        || locale.territory() == QLocale::AnyTerritory)
        return u"xx"_s;
    const QString language = QLocale::languageToCode(locale.language());
    const QString territory = QLocale::territoryToCode(locale.territory());
    if (language.isEmpty() || territory.isEmpty())
        return u"xx"_s;
    return language + u'-' + territory;
}

QString OsDescription()
{
    static const QRegularExpression versionNumbers(u"\\A(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"_s);
    const QRegularExpressionMatch version = versionNumbers.match(QSysInfo::kernelVersion());
    const auto number = [&version](int index) {
        const QString text = version.captured(index);
        return text.isEmpty() ? u"0"_s : text;
    };
    // The architecture the system runs on, not the one this program was built for.
    const QString architecture = QSysInfo::currentCpuArchitecture();
    const bool is64Bit =
        architecture.contains(u"64"_s) || architecture == u"s390x" || architecture == u"sparcv9";
    return u"%1 (Version %2.%3, Build %4, %5)"_s.arg(QSysInfo::prettyProductName(),
                                                     number(1),
                                                     number(2),
                                                     number(3),
                                                     is64Bit ? u"64-bit Edition"_s : u"32-bit Edition"_s);
}

QString replyElement(const QStringList &lines, int lineNumber, const QString &name)
{
    if (lineNumber < 1 || lineNumber > lines.size())
        return {};
    const QString &line = lines.at(lineNumber - 1);
    const QString open = u'<' + name + u'>';
    const QString close = u"</"_s + name + u'>';
    if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close))
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QString todayText()
{
    QDate date;
    {
        const QMutexLocker locker(&checkDateMutex);
        date = checkDate;
    }
    if (!date.isValid())
        date = QDate::currentDate();
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

void setCheckDate(const QDate &date)
{
    const QMutexLocker locker(&checkDateMutex);
    checkDate = date;
}

std::unique_ptr<QSettings> openUpdateStore()
{
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, u"ZELMORA"_s, u"Trawlix"_s);
}

void storeShowUpdate(int value)
{
    if (!UpdateStore)
        UpdateStore = openUpdateStore();
    UpdateStore->setValue(ShowUpdateKey, QString::number(value));
    UpdateStore->sync();
    if (UpdateStore->status() != QSettings::NoError)
        throw std::runtime_error(
            QCoreApplication::translate("TChecker", "The update notification setting could not be stored.")
                .toStdString());
}

} // namespace services

// Ties a running check to the window that started it. When the window goes away first, the
// check is abandoned and waited for, within bounds, so that it never writes into a program
// that is ending. An IMPORTANT box still queued for the window thread is dropped, which
// releases the check waiting for it.
class TChecker::Link : public QObject
{
public:
    Link(TChecker *checker, QObject *window)
        : QObject(window)
        , m_checker(checker)
    {
        connect(checker, &QThread::finished, this, &QObject::deleteLater);
    }

    ~Link() override
    {
        if (!m_checker)
            return;
        m_checker->m_abandoned = true;
        const QDeadlineTimer deadline(services::AbandonWait);
        do {
            QCoreApplication::removePostedEvents(m_checker, QEvent::MetaCall);
        } while (!m_checker->wait(QDeadlineTimer(std::chrono::milliseconds(50))) && !deadline.hasExpired());
    }

    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

private:
    QPointer<TChecker> m_checker;
};

TChecker::TChecker(const shell::Identity &identity, const QString &serviceHost, QWidget *window)
    : m_identity(identity)
    , m_location(services::CheckServiceLocation(serviceHost))
    , m_window(window)
{
    setObjectName(u"TChecker"_s);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (window)
        new Link(this, window);
    start();
}

void TChecker::run()
{
    Execute();
}

void TChecker::Execute()
{
    using namespace services;
    CheckerDone.store(false, std::memory_order_relaxed);
    bool checkFailed = false;
    QSettings *store = nullptr;
    // The window thread takes the store over once the check is done.
    const auto done = [&store] {
        if (store && QCoreApplication::instance())
            store->moveToThread(QCoreApplication::instance()->thread());
        CheckerDone.store(true, std::memory_order_release);
    };

    try {
        QString guid;
        try {
            guid = ReadMachineGuid();
        } catch (const std::exception &) {
            checkFailed = true;
        }

        UpdateStore = openUpdateStore();
        store = UpdateStore.get();
        if (store->status() != QSettings::NoError)
            checkFailed = true;

        const QString lastDate = store->value(LastUpdateCheckKey).toString();
        const int count = readInteger(*store, LastUpdateCheckCountKey, 0);
        ShowUpdateSetting = readInteger(*store, ShowUpdateKey, 1);
        if (ShowUpdateSetting == 0)
            return done();

        const QString today = todayText();
        if (lastDate == today && count >= DailyCheckLimit)
            return done();

        const QStringList fields{
            u"cmd=check"_s,
            u"appname="_s + m_identity.title(),
            u"version="_s + m_identity.version,
            u"os="_s + OsDescription(),
            u"local="_s + UserLocaleName(),
            u"guid="_s + guid,
        };
        const ServiceReply reply = CallService(m_location, fields, CheckTimeout, &m_abandoned);
        if (m_abandoned)
            return;
        if (reply.secureFailure)
            checkFailed = true;
        if (reply.secureFailure && !reply.plainFailure)
            checkFailed = false;
        if (reply.plainFailure)
            checkFailed = true;

        const QStringList lines = base::splitLines(reply.text);
        if (reply.text.startsWith(u"ERROR"_s))
            checkFailed = true;
        if (!checkFailed) {
            const QString result = replyElement(lines, 4, u"result"_s);
            if (result != u"0" && result != u"1")
                checkFailed = true;
        }
        if (checkFailed)
            return done();

        // A failed write is not a failed check: the next start merely asks once more.
        const int newCount = lastDate == today ? count + 1 : 1;
        store->setValue(LastUpdateCheckKey, today);
        store->setValue(LastUpdateCheckCountKey, QString::number(newCount));
        store->sync();

        ReportedVersion = replyElement(lines, 1, u"version"_s);
        DownloadURL = replyElement(lines, 2, u"url"_s);
        const QString important = replyElement(lines, 6, u"important"_s);
        if (!base::trimBlanks(important).isEmpty())
            showImportant(important);
        if (m_abandoned)
            return;

        UpdateAvailable = ReportedVersion != m_identity.version
                          && readsAsWholeNumber(QString(ReportedVersion).remove(u'.'))
                          && ShowUpdateSetting == 1 && (lastDate != today || newCount < DailyCheckLimit);
    } catch (const std::exception &) {
        // Whatever failed, the window must learn that the check is over.
    }
    if (!m_abandoned)
        done();
}

void TChecker::showImportant(const QString &text)
{
    // The box leaves the window working; this thread waits for it instead, until the box is
    // gone (closed, or taken away with its window) or the check is abandoned.
    const auto closed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this,
        [this, text, closed] {
            auto *box = new services::ImportantBox(text, m_window);
            connect(box, &QObject::destroyed, [closed] { closed->release(); });
            box->show();
            box->activateWindow();
        },
        Qt::QueuedConnection);
    while (!closed->tryAcquire(1, int(services::AbandonPoll.count())) && !m_abandoned) {
    }
}
