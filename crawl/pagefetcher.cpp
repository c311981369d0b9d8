#include "crawl/pagefetcher.h"

#include <curl/curl.h>

#include "base/curl.h"
#include "crawl/crawloptions.h"
#include "crawl/pagedecoder.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

using Clock = std::chrono::steady_clock;

// How long one wait inside a transfer may last before the loop looks at the stop flag
// and the response timeout again.
constexpr std::chrono::milliseconds PollInterval{50};

// A whole fetch, its redirects included, lasts at most this many response timeouts.
constexpr int ResponseTimeoutsPerFetch = 10;

using EasyHandle = base::CurlEasyHandle;

bool isRequestLineSafe(unsigned char byte)
{
    if (byte <= 0x20 || byte >= 0x7F)
        return false;
    switch (byte) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

bool isFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one fetch's callbacks share with its loop.
struct FetchState
{
    CURL *easy = nullptr;
    const std::atomic<bool> *stop = nullptr;
    QByteArray body;
    qsizetype maxBodyBytes = 0;
    bool tooLarge = false;
    bool connected = false;
    Clock::time_point lastActivity;

    // What the headers of the response being read say about its body.
    qint64 announcedLength = -1; // Content-Length; -1 when none
    bool encoded = false;        // a Content-Encoding other than identity
    bool chunked = false;        // Transfer-Encoding chunked: the Content-Length does not count
};

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

long responseStatus(CURL *easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<FetchState *>(userData);
    const size_t bytes = size * count;
    state->lastActivity = Clock::now();
    if (!isSuccess(responseStatus(state->easy)))
        return bytes; // only a 2xx body can become the page
    if (qsizetype(bytes) > state->maxBodyBytes - state->body.size()) {
        state->tooLarge = true;
        state->body = QByteArray(); // nothing of it is kept, so its room goes at once
        return 0;                   // ends the transfer
    }
    state->body.append(data, qsizetype(bytes));
    return bytes;
}

// Called with every header line, the status line and the empty line that ends the
// headers included.
size_t readHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<FetchState *>(userData);
    const size_t bytes = size * count;
    state->lastActivity = Clock::now();
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) { // a new response, after an interim one or a redirect
        state->announcedLength = -1;
        state->encoded = false;
        state->chunked = false;
        return bytes;
    }
    if (line.isEmpty()) {
        // The headers are complete: a plain body of a known length is judged before any of
        // it is read, and gets its room in one piece.
        if (isSuccess(responseStatus(state->easy)) && !state->encoded && !state->chunked
            && state->announcedLength >= 0) {
            if (state->announcedLength > state->maxBodyBytes) {
                state->tooLarge = true;
                return 0; // ends the transfer
            }
            state->body.reserve(qsizetype(state->announcedLength));
        }
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return bytes;
    const QByteArray name = line.first(colon).trimmed().toLower();
    const QByteArray value = line.sliced(colon + 1).trimmed().toLower();
    if (name == "content-length") {
        bool isNumber = false;
        const qint64 length = value.toLongLong(&isNumber);
        state->announcedLength = isNumber && length >= 0 ? length : -1;
    } else if (name == "content-encoding") {
        state->encoded = !value.isEmpty() && value != "identity";
    } else if (name == "transfer-encoding") {
        state->chunked = value.contains("chunked");
    }
    return bytes;
}

// Called once the connection for a request is ready (new or reused): from here on the
// response timeout measures the waits for the server.
int connectionReady(void *userData, char *, char *, int, int)
{
    auto *state = static_cast<FetchState *>(userData);
    state->connected = true;
    state->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int reportProgress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<FetchState *>(userData)->stop->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

void initializeNetwork()
{
    base::initializeCurl();
}

QByteArray requestUrl(QStringView listedUrl)
{
    const qsizetype separator = listedUrl.indexOf(u"://");
    if (separator < 0)
        return {};
    const QStringView scheme = listedUrl.first(separator);
    if (scheme.compare(u"http", Qt::CaseInsensitive) != 0
        && scheme.compare(u"https", Qt::CaseInsensitive) != 0)
        return {};
    QStringView url = listedUrl;
    if (const qsizetype fragment = url.indexOf(u'#'); fragment >= 0)
        url.truncate(fragment);

    const QByteArray utf8 = url.toUtf8();
    const qsizetype authorityBegin = utf8.indexOf("://") + 3;
    qsizetype authorityEnd = authorityBegin;
    while (authorityEnd < utf8.size() && utf8[authorityEnd] != '/' && utf8[authorityEnd] != '?')
        ++authorityEnd;

    QByteArray request = utf8.first(authorityEnd);
    request.reserve(utf8.size() + 16);
    if (authorityEnd < utf8.size() && utf8[authorityEnd] == '?')
        request += '/';
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (qsizetype i = authorityEnd; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (isRequestLineSafe(byte)) {
            request += char(byte);
        } else {
            request += '%';
            request += Hex[byte >> 4];
            request += Hex[byte & 0xF];
        }
    }
    return request;
}

class PageFetcher::Private
{
public:
    Private(Settings fetchSettings, const std::atomic<bool> &stopFlag)
        : settings(std::move(fetchSettings))
        , userAgent(settings.userAgent.toUtf8())
        , stop(stopFlag)
        , multi(curl_multi_init())
    {
    }
    ~Private() { curl_multi_cleanup(multi); }

    EasyHandle newClient(FetchState &state) const;
    Ending transfer(CURL *easy, FetchState &state, Clock::time_point deadline);

    Settings settings;
    QByteArray userAgent;
    const std::atomic<bool> &stop;
    CURLM *multi;
};

EasyHandle PageFetcher::Private::newClient(FetchState &state) const
{
    EasyHandle client(curl_easy_init());
    CURL *easy = client.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stop during a name lookup leaves the lookup thread to finish on its own instead of
    // waiting for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Redirects are followed by fetch(), hop by hop, so that each new connection gets the
    // connection timeout and not the response timeout of the hop before.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies within this fetch only
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(
        easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0) | long(CURL_SSLVERSION_MAX_DEFAULT));
    // OpenSSL 3 refuses TLS 1.0 and 1.1 peers at its default security level.
    curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    // Without a connection timeout of the user's, the whole fetch's limit bounds the
    // connection set-up, a TLS handshake that stalls included.
    if (settings.connectionTimeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectionTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, connectionReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &state);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return client;
}

// One request and its response, on the run's multi handle, ended at the latest at DEADLINE.
PageFetcher::Ending PageFetcher::Private::transfer(CURL *easy, FetchState &state, Clock::time_point deadline)
{
    state.connected = false;
    curl_multi_add_handle(multi, easy);
    const auto responseTimeout = settings.responseTimeout;
    std::optional<Ending> ending;
    while (!ending) {
        if (stop.load(std::memory_order_relaxed)) {
            ending = Ending::Stopped;
            break;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy)
                continue;
            const CURLcode result = message->data.result;
            if (result == CURLE_OK)
                ending = Ending::Complete;
            else if (state.tooLarge)
                ending = Ending::TooLarge;
            else if (result == CURLE_ABORTED_BY_CALLBACK)
                ending = Ending::Stopped;
            else
                ending = Ending::TransferError;
        }
        if (ending)
            break;

        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ending = Ending::TimedOut;
            break;
        }
        auto wait = std::min<std::chrono::milliseconds>(
            PollInterval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (state.connected && responseTimeout.count() > 0) {
            const auto left =
                responseTimeout
                - std::chrono::duration_cast<std::chrono::milliseconds>(now - state.lastActivity);
            if (left.count() <= 0) {
                ending = Ending::TimedOut;
                break;
            }
            wait = std::min(wait, left);
        }
        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }
    curl_multi_remove_handle(multi, easy); // also cuts a transfer that is still running
    return *ending;
}

PageFetcher::PageFetcher(Settings settings, const std::atomic<bool> &stop)
    : d(std::make_unique<Private>(std::move(settings), stop))
{
}

PageFetcher::~PageFetcher() = default;

void PageFetcher::wakeUp()
{
    curl_multi_wakeup(d->multi);
}

PageFetcher::Result PageFetcher::fetch(const QString &url)
{
    Result result;
    QByteArray target = requestUrl(url);
    if (target.isEmpty())
        return result;

    const std::chrono::milliseconds responseTimeout = d->settings.responseTimeout.count() > 0
                                                          ? d->settings.responseTimeout
                                                          : std::chrono::milliseconds(defaults::TimeoutMs);
    const Clock::time_point deadline = Clock::now() + ResponseTimeoutsPerFetch * responseTimeout;

    FetchState state;
    state.stop = &d->stop;
    state.maxBodyBytes = d->settings.maxBodyBytes;
    EasyHandle client = d->newClient(state);
    state.easy = client.get();
    for (;;) {
        state.body.clear();
        state.tooLarge = false;
        state.encoded = false;
        curl_easy_setopt(state.easy, CURLOPT_URL, target.constData());
        result.ending = d->transfer(state.easy, state, deadline);
        curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &result.status);
        char *location = nullptr;
        curl_easy_getinfo(state.easy, CURLINFO_REDIRECT_URL, &location);
        if (result.ending != Ending::Complete || !isFollowedRedirect(result.status) || !location)
            break;
        QByteArray next = requestUrl(QString::fromUtf8(location));
        if (next.isEmpty())
            break; // a redirect to another protocol is not followed
        if (result.redirects == d->settings.maxRedirects) {
            result.ending = Ending::TooManyRedirects;
            break;
        }
        ++result.redirects;
        target = std::move(next);
    }

    char *effectiveUrl = nullptr;
    curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    result.finalUrl = QString::fromUtf8(effectiveUrl);
    char *contentType = nullptr;
    curl_easy_getinfo(state.easy, CURLINFO_CONTENT_TYPE, &contentType);
    result.contentType = QByteArray(contentType);
    // A stop or a timeout says so whatever the status of the response it cut short: the
    // run must learn that a stop ended the transfer.
    if ((result.ending == Ending::Complete || result.ending == Ending::TransferError) && result.status != 0
        && !isSuccess(result.status))
        result.ending = Ending::HttpError;
    switch (result.ending) {
    case Ending::Complete:
        result.body = std::move(state.body);
        break;
    case Ending::TransferError:
    case Ending::TimedOut:
    case Ending::Stopped:
        // What had arrived of a plain body; part of a compressed one is no page.
        if (!state.encoded)
            result.body = std::move(state.body);
        break;
    case Ending::HttpError:
    case Ending::TooManyRedirects:
    case Ending::TooLarge:
    case Ending::NotFetched:
        break;
    }
    return result;
}

} // namespace crawl
