#include "crawl/pagefetcher.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <QHash>

#include <curl/curl.h>

#include "base/curl.h"
#include "crawl/crawloptions.h"
#include "crawl/fetchsites.h"
#include "crawl/httptext.h"
#include "crawl/robotstxt.h"
#include "crawl/transfer.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

using Clock = transfer::Clock;
using transfer::FetchState;
using transfer::isSuccess;
using transfer::responseStatus;

// How long one wait inside a transfer may last before the loop looks at the stop flag
// and the response timeout again.
constexpr std::chrono::milliseconds PollInterval{50};

// A whole fetch, its redirects included, lasts at most this many response timeouts.
constexpr int ResponseTimeoutsPerFetch = 10;

using EasyHandle = base::CurlEasyHandle;

bool isFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct UrlCleanup
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

// Where the redirect of the response STATE read leads: libcurl's answer when it read the
// response to its end, else the response's Location resolved against the URL asked for as
// libcurl resolves it (a body left unread leaves libcurl without an answer). Empty when the
// response names none.
QString redirectTarget(const transfer::FetchState &state)
{
    char *resolved = nullptr;
    curl_easy_getinfo(state.easy, CURLINFO_REDIRECT_URL, &resolved);
    if (resolved)
        return QString::fromUtf8(resolved);
    curl_header *location = nullptr;
    if (curl_easy_header(state.easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK)
        return {};
    char *base = nullptr;
    curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &base);
    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    char *target = nullptr;
    if (!url || !base || curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, location->value, CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS)
               != CURLUE_OK
        || curl_url_get(url.get(), CURLUPART_URL, &target, 0) != CURLUE_OK)
        return {};
    const QString text = QString::fromUtf8(target);
    curl_free(target);
    return text;
}

// How a hop's transfer ended, from libcurl's CODE and what the callbacks saw. A response
// that is not 2xx is whole once its headers have come: its body cannot become the page, so
// whatever ended the reading of it (the limit of such bodies, a timeout, a connection
// broken off) leaves its status standing, unless it was the stop.
PageFetcher::Ending hopEnding(const transfer::FetchState &state, CURLcode code)
{
    using Ending = PageFetcher::Ending;
    if (code == CURLE_OK || state.truncated)
        return Ending::Complete;
    if (state.stopped)
        return Ending::Stopped;
    if (state.headersComplete && !transfer::isSuccess(state.status))
        return Ending::Complete;
    if (state.timedOut)
        return Ending::TimedOut;
    if (state.tooLarge)
        return Ending::TooLarge;
    return Ending::TransferError;
}

} // namespace

void initializeNetwork()
{
    base::initializeCurl();
}

namespace
{

// The server a request goes to: the host and port of REQUEST_URL (a requestUrl()), without
// user information, in lower case.
QByteArray serverOf(const QByteArray &requestUrl)
{
    const qsizetype begin = requestUrl.indexOf("://") + 3;
    qsizetype end = begin;
    while (end < requestUrl.size() && requestUrl[end] != '/' && requestUrl[end] != '?')
        ++end;
    QByteArray authority = requestUrl.sliced(begin, end - begin);
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority.remove(0, at + 1);
    return authority.toLower();
}

// Whether CODE says that a server could not be reached at all: no name, no connection, no
// TLS session.
bool isUnreachable(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return true;
    default:
        return false;
    }
}

bool isHttps(const QByteArray &requestUrl)
{
    return requestUrl.size() > 6
           && QByteArrayView(requestUrl).first(6).compare("https:", Qt::CaseInsensitive) == 0;
}

bool isRefusal(long status)
{
    return status == 429 || status == 503;
}

// One fetch from queue() to take(): its client lives from its first request to its end,
// so that cookies go with its redirects and no further.
struct Fetch
{
    enum class Phase
    {
        Queued,  // waiting for a free transfer, or for the time a server asked for
        Running, // on the multi handle
        Done,    // result is final
    };

    PageFetcher::Ticket ticket = 0;
    bool followsAnyRedirect = false;
    bool isRobots = false;   // a site's robots.txt, read for the fetches of the site
    bool isCheck = false;    // a link checked, not a page (PageFetcher::queueCheck())
    bool headOnly = false;   // the next request is a HEAD
    QByteArray hopTarget;    // the target of the request in flight, for the site's spacing
    QByteArray listedTarget; // the request URL of the listed URL, for a start once more
    QByteArray target;       // the request URL of the next or the running hop
    EasyHandle easy;
    FetchState state;
    Phase phase = Phase::Queued;
    Clock::time_point notBefore; // a pause that the server asked for
    Clock::time_point started;   // the first request; not set before it
    PageFetcher::Result result;
};

} // namespace

class PageFetcher::Private
{
public:
    Private(Settings fetchSettings, const std::atomic<bool> &stopFlag)
        : settings(std::move(fetchSettings))
        , userAgent(settings.userAgent.toUtf8())
        , connections(std::max(1, settings.connections))
        , stop(stopFlag)
        , multi(curl_multi_init())
        , sites(settings.obeyRobots, settings.delay, settings.maxCrawlDelay)
        , authorities(settings.certificateAuthorities)
    {
        budget.limit = settings.prefetchBudgetBytes;
        // Room for an idle connection to each server the transfers use.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(std::max(8, 4 * connections)));
        // The transfers to a server that speaks HTTP/2 go as streams of one connection.
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    }
    ~Private()
    {
        for (auto &[ticket, fetch] : fetches) {
            if (fetch->phase == Fetch::Phase::Running)
                curl_multi_remove_handle(multi, fetch->easy.get());
        }
        fetches.clear();
        idleClients.clear();
        curl_multi_cleanup(multi);
    }

    EasyHandle newClient() const;
    void attachClient(Fetch &fetch);
    static CURLcode prepareTls(CURL *easy, void *sslContext, void *fetcher);
    void releaseClient(Fetch &fetch);
    bool startQueued(Clock::time_point now);
    void startRequest(Fetch &fetch, Clock::time_point now);
    void removeFromMulti(Fetch &fetch);
    void queueRobots(const QByteArray &site);
    void settleRobots();
    void collectEnded();
    void endHop(Fetch &fetch, CURLcode code);
    void checkTimeouts(Clock::time_point now);
    void finish(Fetch &fetch, Ending ending);
    void resumePaused(const Fetch &awaited, Clock::time_point now);
    void stopAll();
    Clock::time_point pauseEnd(const Fetch &fetch) const;
    std::chrono::milliseconds nextWait(Clock::time_point now) const;
    void reportActivity(const Fetch &awaited);

    const Settings settings;
    const QByteArray userAgent;
    const int connections;
    const std::atomic<bool> &stop;
    CURLM *multi;
    std::vector<EasyHandle> idleClients;                // clients that ended fetches left, for later ones
    std::map<Ticket, std::unique_ptr<Fetch>> fetches;   // from queue() until taken, in order
    QHash<QByteArray, Clock::time_point> pausedUntil;   // by server
    FetchSites sites;                                   // robots.txt and spacing, by site
    QHash<QByteArray, CertificateVerdict> certificates; // by HTTPS server
    QHash<QByteArray, int> checksInFlight;              // by server
    const CertificateAuthorities authorities;
    transfer::BodyBudget budget; // the bodies of the fetches not yet taken
    Ticket nextTicket = 1;
    int running = 0;
    Activity activity;
    std::function<void(const Activity &)> *onActivity = nullptr;
};

// A client with the options every fetch shares; attachClient() points its callbacks at a
// fetch.
EasyHandle PageFetcher::Private::newClient() const
{
    EasyHandle client(curl_easy_init());
    CURL *easy = client.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stop during a name lookup leaves the lookup thread to finish on its own instead of
    // waiting for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // HTTP/2 where a server offers it over TLS; plain HTTP stays HTTP/1.1.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Redirects are followed hop by hop here, so that each new connection gets the
    // connection timeout and not the response timeout of the hop before.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies within this fetch only
    // Without verification the handshake still verifies the chain, and the report tells
    // what it found (transfer::FetchState::certificate).
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings.verifyCertificates ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings.verifyCertificates ? 2L : 0L);
    if (!settings.certificateAuthorities.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.certificateAuthorities.constData());
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Private::prepareTls);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<Private *>(this));
    curl_easy_setopt(
        easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0) | long(CURL_SSLVERSION_MAX_DEFAULT));
    // OpenSSL 3 refuses TLS 1.0 and 1.1 peers at its default security level.
    curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    // Without a connection timeout of the user's, the whole fetch's limit bounds the
    // connection set-up, a TLS handshake that stalls included.
    if (settings.connectionTimeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectionTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, transfer::writeBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, transfer::readHeader);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, transfer::connectionReady);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, transfer::reportProgress);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return client;
}

// Gives FETCH a client for its requests: one that an ended fetch left, without the cookies
// it had, or a new one. Its information from the last fetch stays until the first
// curl_multi_perform() after its start, which follows every start.
// libcurl's call for each new TLS connection: judges its certificate against the
// authorities, for the fetch that set it up.
CURLcode PageFetcher::Private::prepareTls(CURL *easy, void *sslContext, void *fetcher)
{
    const auto *self = static_cast<const Private *>(fetcher);
    Fetch *fetch = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &fetch);
    if (fetch) {
        fetch->state.certificateFault = std::make_shared<long>();
        self->authorities.prepare(
            sslContext, self->settings.verifyCertificates, fetch->state.certificateFault);
    }
    return CURLE_OK;
}

void PageFetcher::Private::attachClient(Fetch &fetch)
{
    if (idleClients.empty()) {
        fetch.easy = newClient();
    } else {
        fetch.easy = std::move(idleClients.back());
        idleClients.pop_back();
        curl_easy_setopt(fetch.easy.get(), CURLOPT_COOKIELIST, "ALL");
    }
    CURL *easy = fetch.easy.get();
    FetchState *state = &fetch.state;
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, state);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &fetch);
    state->easy = easy;
}

// Takes FETCH's client back once it is off the multi handle, for a later fetch.
void PageFetcher::Private::releaseClient(Fetch &fetch)
{
    if (!fetch.easy)
        return;
    // A client that libcurl still holds paused bytes for goes: they belong to this fetch.
    if (qsizetype(idleClients.size()) < connections && !fetch.state.paused)
        idleClients.push_back(std::move(fetch.easy));
    fetch.easy.reset();
    fetch.state.easy = nullptr;
}

// When the pause that holds FETCH's next request ends; a time past when none holds it.
Clock::time_point PageFetcher::Private::pauseEnd(const Fetch &fetch) const
{
    if (pausedUntil.isEmpty())
        return fetch.notBefore;
    return std::max(fetch.notBefore, pausedUntil.value(serverOf(fetch.target)));
}

// Starts queued fetches, in the order of queueing, while transfers are free; a fetch
// whose server asked for a pause waits and lets the later ones by. The fetch being taken
// starts even when none is free: the later ones may all wait for the budget, which only
// its end can give back. Returns whether any started.
bool PageFetcher::Private::startQueued(Clock::time_point now)
{
    if (!pausedUntil.isEmpty())
        pausedUntil.removeIf([now](const auto &pause) { return pause.value() <= now; });
    bool started = false;
    // The pages first, then the checks on the transfers they leave free.
    for (const bool checks : {false, true}) {
        // A robots.txt fetch queued here comes behind the others, and this loop reaches it.
        for (auto &[ticket, fetch] : fetches) {
            if (fetch->isCheck != checks || fetch->phase != Fetch::Phase::Queued)
                continue;
            if (running >= connections && !fetch->state.awaited)
                continue;
            if (checks && checksInFlight.value(serverOf(fetch->target)) > 0)
                continue;
            if (pauseEnd(*fetch) > now) {
                fetch->state.deadline = Clock::time_point(); // the limits start when the pause ends
                continue;
            }
            if (!fetch->isRobots) {
                switch (sites.gate(fetch->target, now).gate) {
                case FetchSites::Gate::Open:
                    break;
                case FetchSites::Gate::ReadRobots:
                    sites.readingRobots(FetchSites::siteOf(fetch->target));
                    queueRobots(FetchSites::siteOf(fetch->target));
                    continue;
                case FetchSites::Gate::Waiting:
                    fetch->state.deadline = Clock::time_point();
                    continue;
                case FetchSites::Gate::Disallowed:
                    finish(*fetch, Ending::Disallowed);
                    continue;
                }
            }
            startRequest(*fetch, now);
            started = true;
        }
    }
    return started;
}

// Lines up the reading of SITE's robots.txt: it never waits for a free transfer or for the
// budget, and the fetches of the site wait for it.
void PageFetcher::Private::queueRobots(const QByteArray &site)
{
    auto fetch = std::make_unique<Fetch>();
    fetch->ticket = nextTicket++;
    fetch->isRobots = true;
    fetch->followsAnyRedirect = true;
    fetch->listedTarget = FetchSites::robotsUrlOf(site);
    fetch->target = fetch->listedTarget;
    fetch->state.stop = &stop;
    fetch->state.budget = &budget;
    fetch->state.maxBodyBytes = settings.maxRobotsBytes;
    fetch->state.keepsTruncatedBody = true;
    fetch->state.awaited = true;
    const Ticket ticket = fetch->ticket;
    fetches.emplace(ticket, std::move(fetch));
}

// Applies the robots.txt fetches that have ended to their sites, and lets them go.
void PageFetcher::Private::settleRobots()
{
    for (auto it = fetches.begin(); it != fetches.end();) {
        Fetch &fetch = *it->second;
        if (!fetch.isRobots || fetch.phase != Fetch::Phase::Done) {
            ++it;
            continue;
        }
        const Result &read = fetch.result;
        RobotsTxt robots;
        switch (read.ending) {
        case Ending::Complete: {
            // Of a file read up to the limit, the line the limit cut is left out: a rule cut
            // short would disallow more than it says.
            QByteArrayView rules = read.body;
            if (rules.size() >= settings.maxRobotsBytes)
                rules = rules.first(rules.lastIndexOf('\n') + 1);
            robots = RobotsTxt::parse(rules, settings.userAgent);
            break;
        }
        case Ending::HttpError:
        case Ending::TooManyRedirects:
            // No robots.txt (4xx) allows everything; one the server cannot give (5xx) is as
            // good as one that disallows everything.
            if (read.status >= 500)
                robots = RobotsTxt::disallowingAll();
            break;
        case Ending::Stopped:
            break; // nothing more is fetched anyway
        case Ending::TransferError:
        case Ending::TimedOut:
            // A site that cannot be reached at all (no such host, refused, no TLS session, no
            // connection within the time) is left to its pages' fetches, which fail with
            // the reason; any other failure of a site that answers, as one that breaks off
            // or stalls, is as good as disallowing everything.
            if (fetch.state.connected
                || (read.ending == Ending::TransferError && !isUnreachable(CURLcode(read.transferCode))
                    && read.transferCode != CURLE_OPERATION_TIMEDOUT))
                robots = RobotsTxt::disallowingAll();
            break;
        default:
            robots = RobotsTxt::disallowingAll(); // a body too large
            break;
        }
        sites.setRobots(FetchSites::siteOf(fetch.listedTarget), robots);
        fetch.state.dropBody();
        it = fetches.erase(it);
    }
}

void PageFetcher::Private::startRequest(Fetch &fetch, Clock::time_point now)
{
    FetchState &state = fetch.state;
    if (!fetch.easy)
        attachClient(fetch);
    if (fetch.started == Clock::time_point())
        fetch.started = now;
    if (state.deadline == Clock::time_point()) {
        const std::chrono::milliseconds responseTimeout =
            settings.responseTimeout.count() > 0 ? settings.responseTimeout
                                                 : std::chrono::milliseconds(defaults::TimeoutMs);
        state.deadline = now + ResponseTimeoutsPerFetch * responseTimeout;
    }
    state.dropBody();
    state.certificateFault.reset(); // until this request sets up a connection of its own
    state.bodyBytes = 0;
    state.tooLarge = false;
    state.encoded = false;
    state.connected = false;
    state.paused = false;
    state.stopped = false;
    state.timedOut = false;
    state.bodyUnneeded = false;
    state.headersComplete = false;
    state.status = 0;
    state.retryAfter.clear();
    state.truncated = false;
    // An HTTPS server's certificate is judged with the first response read from it.
    const QByteArray server = serverOf(fetch.target);
    state.checksCertificate = fetch.target.startsWith("https:") && !certificates.contains(server);
    state.host = server.first(server.lastIndexOf(':') > server.lastIndexOf(']') ? server.lastIndexOf(':')
                                                                                : server.size());
    state.certificate = CertificateVerdict::None;
    curl_easy_setopt(state.easy, CURLOPT_URL, fetch.target.constData());
    if (fetch.headOnly)
        curl_easy_setopt(state.easy, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(state.easy, CURLOPT_HTTPGET, 1L); // after a client's HEAD, a GET again
    // Over TLS a request waits for a connection to its server that is still being set up
    // rather than open one more: that one may carry it beside the others (HTTP/2).
    curl_easy_setopt(state.easy, CURLOPT_PIPEWAIT, long(isHttps(fetch.target)));
    curl_multi_add_handle(multi, state.easy);
    fetch.phase = Fetch::Phase::Running;
    fetch.hopTarget = fetch.target;
    sites.requestStarted(fetch.target);
    if (fetch.isCheck)
        ++checksInFlight[serverOf(fetch.target)];
    ++running;
}

// Takes FETCH's request off the multi handle, which ends its transfer, and tells its site.
void PageFetcher::Private::removeFromMulti(Fetch &fetch)
{
    curl_multi_remove_handle(multi, fetch.state.easy);
    --running;
    sites.requestEnded(fetch.hopTarget, Clock::now());
    if (fetch.isCheck) {
        const auto server = checksInFlight.find(serverOf(fetch.hopTarget));
        if (server != checksInFlight.end() && --*server <= 0)
            checksInFlight.erase(server);
    }
    const FetchState &state = fetch.state;
    if (state.checksCertificate && state.certificate != CertificateVerdict::None)
        certificates.insert(serverOf(fetch.hopTarget), state.certificate);
}

void PageFetcher::Private::collectEnded()
{
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Fetch *fetch = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &fetch);
        const CURLcode code = message->data.result;
        removeFromMulti(*fetch); // message is gone from here on
        endHop(*fetch, code);
    }
}

// A hop's response has ended: follow its redirect, start the fetch again after the pause
// its server asked for, or finish it.
void PageFetcher::Private::endHop(Fetch &fetch, CURLcode code)
{
    const FetchState &state = fetch.state;
    const Ending ending = hopEnding(state, code);
    fetch.result.status = responseStatus(state.easy);
    if (ending != Ending::Complete) {
        if (settings.verifyCertificates && isHttps(fetch.target)) {
            const CertificateVerdict refused = verdictOfRefusedHandshake(code, state.certificateFault);
            if (refused != CertificateVerdict::None)
                certificates.insert(serverOf(fetch.target), refused);
        }
        fetch.result.transferCode = int(code);
        finish(fetch, ending);
        return;
    }
    const long status = fetch.result.status;
    const QString location = isFollowedRedirect(status) ? redirectTarget(state) : QString();
    if (!location.isEmpty()) {
        QByteArray next = requestUrl(location);
        if (!next.isEmpty()) { // a redirect to another protocol is not followed
            if (fetch.result.redirects == settings.maxRedirects) {
                finish(fetch, Ending::TooManyRedirects);
                return;
            }
            if (!fetch.followsAnyRedirect && settings.followsRedirect
                && !settings.followsRedirect(location)) {
                finish(fetch, Ending::RedirectRefused);
                fetch.result.finalUrl = location;
                return;
            }
            ++fetch.result.redirects;
            fetch.result.hops.push_back({QString::fromUtf8(fetch.target), status});
            fetch.target = std::move(next);
            fetch.phase = Fetch::Phase::Queued; // ahead of every later fetch
            return;
        }
    }
    if (fetch.headOnly && (status == 405 || status == 501)) {
        // A server that takes no HEAD for the URL: the same URL again, with a GET.
        fetch.headOnly = false;
        fetch.phase = Fetch::Phase::Queued;
        return;
    }
    if (isRefusal(status) && !state.retryAfter.isEmpty()) {
        const std::optional<std::chrono::seconds> delay =
            retryAfterDelay(state.retryAfter, std::time(nullptr));
        if (delay && *delay <= settings.maxRetryAfter) {
            const Clock::time_point end = Clock::now() + *delay;
            Clock::time_point &paused = pausedUntil[serverOf(fetch.target)];
            paused = std::max(paused, end);
            if (!fetch.result.retried) {
                // Once more from the start, with a new client and limits afresh.
                fetch.result.retried = true;
                fetch.result.redirects = 0;
                fetch.result.hops.clear();
                fetch.headOnly = fetch.isCheck;
                releaseClient(fetch);
                fetch.target = fetch.listedTarget;
                fetch.notBefore = end;
                fetch.state.deadline = Clock::time_point();
                fetch.phase = Fetch::Phase::Queued;
                return;
            }
        }
    }
    finish(fetch, ending);
}

void PageFetcher::Private::checkTimeouts(Clock::time_point now)
{
    const auto responseTimeout = settings.responseTimeout;
    for (auto &[ticket, fetch] : fetches) {
        FetchState &state = fetch->state;
        if (fetch->phase != Fetch::Phase::Running || state.paused) // a paused fetch's limits wait
            continue;
        if (now >= state.deadline
            || (state.connected && responseTimeout.count() > 0
                && now - state.lastActivity >= responseTimeout)) {
            removeFromMulti(*fetch); // cuts the transfer
            state.timedOut = true;
            endHop(*fetch, CURLE_OPERATION_TIMEDOUT);
        }
    }
}

void PageFetcher::Private::finish(Fetch &fetch, Ending ending)
{
    Result &result = fetch.result;
    FetchState &state = fetch.state;
    result.ending = ending;
    if (state.easy) {
        char *effectiveUrl = nullptr;
        curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        result.finalUrl = QString::fromUtf8(effectiveUrl);
        char *contentType = nullptr;
        curl_easy_getinfo(state.easy, CURLINFO_CONTENT_TYPE, &contentType);
        result.contentType = QByteArray(contentType);
    }
    result.bodyBytes = state.bodyBytes;
    if (fetch.target.startsWith("https:"))
        result.certificate = certificates.value(serverOf(fetch.target), CertificateVerdict::None);
    if (fetch.started != Clock::time_point())
        result.fetchTime =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fetch.started);
    // A failure says so whatever the status of the response it cut short, which the result
    // keeps: the run must learn that a stop ended the transfer.
    if (result.ending == Ending::Complete && result.status != 0 && !isSuccess(result.status))
        result.ending = Ending::HttpError;
    bool keepsBody = false;
    switch (result.ending) {
    case Ending::Complete:
        keepsBody = !fetch.isCheck;
        break;
    case Ending::TransferError:
    case Ending::TimedOut:
    case Ending::Stopped:
        // What had arrived of a plain body; part of a compressed one is no page.
        keepsBody = !state.encoded && !fetch.isCheck;
        break;
    case Ending::HttpError:
    case Ending::TooManyRedirects:
    case Ending::TooLarge:
    case Ending::NotFetched:
    case Ending::RedirectRefused:
    case Ending::Disallowed:
        break;
    }
    if (keepsBody)
        result.body = std::move(state.body); // its share of the budget goes when it is taken
    else
        state.dropBody();
    releaseClient(fetch);
    fetch.phase = Fetch::Phase::Done;
}

// Lets paused transfers go on: the awaited one always, the others while the budget has
// room; each takes up its limits where it left them.
void PageFetcher::Private::resumePaused(const Fetch &awaited, Clock::time_point now)
{
    for (auto &[ticket, fetch] : fetches) {
        FetchState &state = fetch->state;
        if (fetch->phase != Fetch::Phase::Running || !state.paused)
            continue;
        if (fetch.get() != &awaited && budget.held >= budget.limit)
            continue;
        state.paused = false;
        state.deadline += now - state.pausedSince;
        state.lastActivity = now;
        // Hands over the bytes libcurl kept, which may pause the transfer again at once, or
        // end it (the cap, the stop): libcurl then tells it here alone.
        const CURLcode code = curl_easy_pause(state.easy, CURLPAUSE_CONT);
        if (code != CURLE_OK) {
            removeFromMulti(*fetch);
            endHop(*fetch, code);
        }
    }
}

void PageFetcher::Private::stopAll()
{
    for (auto &[ticket, fetch] : fetches) {
        if (fetch->phase == Fetch::Phase::Done)
            continue;
        if (fetch->phase == Fetch::Phase::Running) {
            removeFromMulti(*fetch);
            fetch->result.status = responseStatus(fetch->easy.get());
        }
        finish(*fetch, Ending::Stopped);
    }
}

// How long the engine may sleep before a limit or a pause needs it, at most PollInterval.
std::chrono::milliseconds PageFetcher::Private::nextWait(Clock::time_point now) const
{
    Clock::time_point wake = now + PollInterval;
    const auto responseTimeout = settings.responseTimeout;
    for (const auto &[ticket, fetch] : fetches) {
        if (fetch->phase == Fetch::Phase::Running && !fetch->state.paused) {
            wake = std::min(wake, fetch->state.deadline);
            if (fetch->state.connected && responseTimeout.count() > 0)
                wake = std::min(wake, fetch->state.lastActivity + responseTimeout);
        } else if (fetch->phase == Fetch::Phase::Queued && (running < connections || fetch->state.awaited)) {
            // A check that waits for its server's check in flight wakes with it.
            if (fetch->isCheck && checksInFlight.contains(serverOf(fetch->target)))
                continue;
            const FetchSites::Decision site = sites.gate(fetch->target, now);
            if (site.gate != FetchSites::Gate::Waiting)
                wake = std::min(wake, pauseEnd(*fetch));
            else if (site.until != Clock::time_point())
                wake = std::min(wake, std::max(site.until, pauseEnd(*fetch)));
            // A fetch that waits for its site's robots.txt or request in flight wakes with it.
        }
    }
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(wake - now));
}

void PageFetcher::Private::reportActivity(const Fetch &awaited)
{
    Activity now;
    now.transfersInFlight = running;
    if (awaited.phase == Fetch::Phase::Queued) {
        const Clock::time_point at = Clock::now();
        Clock::time_point end = pauseEnd(awaited);
        const FetchSites::Decision site = sites.gate(awaited.target, at);
        if (site.gate == FetchSites::Gate::Waiting && site.robotsDelay && site.until > end) {
            end = site.until;
            now.robotsDelay = true;
        }
        const auto left = end - at;
        if (left.count() > 0)
            now.pauseSecondsLeft = int(std::chrono::ceil<std::chrono::seconds>(left).count());
        else
            now.robotsDelay = false;
    }
    // A wait is told again at every turn, so that a display that skipped a change for
    // being too soon shows it within a moment.
    if (now == activity && now.pauseSecondsLeft == 0)
        return;
    activity = now;
    if (onActivity && *onActivity)
        (*onActivity)(activity);
}

PageFetcher::PageFetcher(Settings settings, const std::atomic<bool> &stop)
    : d(std::make_unique<Private>(std::move(settings), stop))
{
    d->onActivity = &onActivity;
}

PageFetcher::~PageFetcher() = default;

void PageFetcher::wakeUp()
{
    curl_multi_wakeup(d->multi);
}

PageFetcher::Ticket PageFetcher::queue(const QString &url, Redirects redirects)
{
    auto fetch = std::make_unique<Fetch>();
    fetch->ticket = d->nextTicket++;
    fetch->followsAnyRedirect = redirects == Redirects::All;
    fetch->listedTarget = requestUrl(url);
    fetch->target = fetch->listedTarget;
    fetch->state.stop = &d->stop;
    fetch->state.budget = &d->budget;
    fetch->state.maxBodyBytes = d->settings.maxBodyBytes;
    if (fetch->target.isEmpty())
        fetch->phase = Fetch::Phase::Done; // NotFetched
    const Ticket ticket = fetch->ticket;
    d->fetches.emplace(ticket, std::move(fetch));
    return ticket;
}

PageFetcher::Ticket PageFetcher::queueCheck(const QString &url)
{
    const Ticket ticket = queue(url, Redirects::All);
    Fetch &fetch = *d->fetches.at(ticket);
    fetch.isCheck = true;
    fetch.headOnly = true;
    fetch.state.maxBodyBytes = MaxCheckBytes;
    fetch.state.keepsTruncatedBody = true; // read up to the limit, and whole for that
    return ticket;
}

bool PageFetcher::hasEnded(Ticket ticket) const
{
    const auto found = d->fetches.find(ticket);
    return found == d->fetches.end() || found->second->phase == Fetch::Phase::Done;
}

PageFetcher::Result PageFetcher::take(Ticket ticket)
{
    const auto found = d->fetches.find(ticket);
    if (found == d->fetches.end())
        return {};
    Fetch &awaited = *found->second;
    awaited.state.awaited = true;
    for (;;) {
        if (d->stop.load(std::memory_order_relaxed)) {
            d->stopAll();
            d->settleRobots();
        } else {
            d->resumePaused(awaited, Clock::now());
            d->startQueued(Clock::now());
            int stillRunning = 0;
            curl_multi_perform(d->multi, &stillRunning);
            d->collectEnded();
            d->checkTimeouts(Clock::now());
            d->settleRobots();
            if (awaited.phase == Fetch::Phase::Done && d->startQueued(Clock::now())) {
                // The requests of the freed transfers go out while the caller works on
                // this result.
                curl_multi_perform(d->multi, &stillRunning);
            }
        }
        d->reportActivity(awaited);
        if (awaited.phase == Fetch::Phase::Done)
            break;
        curl_multi_poll(d->multi, nullptr, 0, int(d->nextWait(Clock::now()).count()), nullptr);
    }
    Result result = std::move(awaited.result);
    awaited.state.dropBody();
    d->fetches.erase(found);
    return result;
}

qint64 PageFetcher::heldBodyBytes() const
{
    return d->budget.held;
}

PageFetcher::Result PageFetcher::fetch(const QString &url)
{
    return take(queue(url));
}

} // namespace crawl
