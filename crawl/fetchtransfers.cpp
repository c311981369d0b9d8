// PageFetcher: the transfers, on the engine's thread: the clients, starting, driving and
// collecting the requests, their time limits, pauses and the activity the owner is told
// of. What the end of a transfer leads to is in fetchendings.cpp, the engine's thread and
// the fetcher's calls in pagefetcher.cpp.

#include <algorithm>

#include "crawl/crawloptions.h"
#include "crawl/httptext.h"
#include "crawl/pagefetcherprivate.h"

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

} // namespace

bool PageFetcher::Private::isHttps(const QByteArray &requestUrl)
{
    return requestUrl.size() > 6
           && QByteArrayView(requestUrl).first(6).compare("https:", Qt::CaseInsensitive) == 0;
}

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

// Gives FETCH a client for its requests: one that an ended fetch left, without the cookies
// it had, or a new one. Its information from the last fetch stays until the first
// curl_multi_perform() after its start, which follows every start.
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
    // The pages first, then the checks on the transfers they leave free, while the owner
    // waits: a fetch it is about to queue goes before them.
    for (const bool checks : {false, true}) {
        if (checks && !ownerWaits)
            break;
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

// Lets paused transfers go on: the awaited one always, the others while the budget has
// room; each takes up its limits where it left them.
void PageFetcher::Private::resumePaused(const Fetch *awaited, Clock::time_point now)
{
    for (auto &[ticket, fetch] : fetches) {
        FetchState &state = fetch->state;
        if (fetch->phase != Fetch::Phase::Running || !state.paused)
            continue;
        if (fetch.get() != awaited && budget.held >= budget.limit)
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
            // A check that waits for its server's check in flight wakes with it, one that
            // waits for the owner with the owner's call.
            if (fetch->isCheck && (!ownerWaits || checksInFlight.contains(serverOf(fetch->target))))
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

// Notes what the fetch being taken waits on; returns whether the owner is to be told.
bool PageFetcher::Private::noteActivity(const Fetch &awaited)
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
        return false;
    activity = now;
    return true;
}

} // namespace crawl
