// PageFetcher: what the end of a transfer leads to, a redirect followed, a pause, a
// robots.txt applied to its site or the fetch's result. The transfers are in
// fetchtransfers.cpp, the engine's thread and the fetcher's calls in pagefetcher.cpp.

#include <algorithm>
#include <ctime>
#include <optional>

#include "crawl/httptext.h"
#include "crawl/pagefetcherprivate.h"
#include "crawl/robotstxt.h"

namespace crawl
{
namespace
{

using Clock = transfer::Clock;
using transfer::FetchState;
using transfer::isSuccess;
using transfer::responseStatus;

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

bool isRefusal(long status)
{
    return status == 429 || status == 503;
}

} // namespace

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

} // namespace crawl
