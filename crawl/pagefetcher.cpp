#include "crawl/pagefetcher.h"

#include <mutex>

#include <curl/curl.h>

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

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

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
    bool truncated = false;
    bool connected = false;
    Clock::time_point lastActivity;
};

size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<FetchState *>(userData);
    const size_t bytes = size * count;
    state->lastActivity = Clock::now();
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return bytes; // only a 2xx body can become the page
    const qsizetype room = state->maxBodyBytes - state->body.size();
    if (qsizetype(bytes) > room) {
        state->body.append(data, room);
        state->truncated = true;
        return 0; // ends the transfer with what fits
    }
    state->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t readHeader(char *, size_t size, size_t count, void *userData)
{
    static_cast<FetchState *>(userData)->lastActivity = Clock::now();
    return size * count;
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    Ending transfer(CURL *easy, FetchState &state);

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

// One request and its response, on the run's multi handle.
PageFetcher::Ending PageFetcher::Private::transfer(CURL *easy, FetchState &state)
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
            else if (state.truncated)
                ending = Ending::Truncated;
            else if (result == CURLE_ABORTED_BY_CALLBACK)
                ending = Ending::Stopped;
            else
                ending = Ending::TransferError;
        }
        if (ending)
            break;

        auto wait = PollInterval;
        if (state.connected && responseTimeout.count() > 0) {
            const auto left =
                responseTimeout
                - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.lastActivity);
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

    FetchState state;
    state.stop = &d->stop;
    state.maxBodyBytes = d->settings.maxBodyBytes;
    EasyHandle client = d->newClient(state);
    state.easy = client.get();
    for (;;) {
        state.body.clear();
        state.truncated = false;
        curl_easy_setopt(state.easy, CURLOPT_URL, target.constData());
        result.ending = d->transfer(state.easy, state);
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
    if (result.ending != Ending::TooManyRedirects && result.status != 0
        && (result.status < 200 || result.status > 299))
        result.ending = Ending::HttpError;
    if (result.ending != Ending::HttpError && result.ending != Ending::TooManyRedirects)
        result.body = std::move(state.body);
    return result;
}

QString PageFetcher::FetchPage(const QString &url)
{
    return decodePage(fetch(url).body);
}

} // namespace crawl
