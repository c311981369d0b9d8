#pragma once

// The inside of PageFetcher, for its three sources: pagefetcher.cpp, the fetcher's calls and
// the engine's thread with its mailbox; fetchtransfers.cpp, the transfers that the engine
// starts, drives and collects; and fetchendings.cpp, what the end of a transfer leads to (a
// redirect followed, a pause, a robots.txt applied to its site, the fetch's result).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <curl/curl.h>

#include "base/curl.h"
#include "crawl/certificate.h"
#include "crawl/fetchsites.h"
#include "crawl/pagefetcher.h"
#include "crawl/transfer.h"

namespace crawl
{

// The fetches from queue() to take(), the libcurl multi handle that runs their transfers,
// the clients they reuse and what the fetcher learns of each server. The engine's thread
// (runEngine()) alone touches the multi handle, the clients and the fetches it runs; the
// owner's thread, that of queue() and take(), reaches it through the mailbox.
class PageFetcher::Private
{
public:
    using Clock = transfer::Clock;
    using EasyHandle = base::CurlEasyHandle;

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
        transfer::FetchState state;
        Phase phase = Phase::Queued;
        Clock::time_point notBefore; // a pause that the server asked for
        Clock::time_point started;   // the first request; not set before it
        PageFetcher::Result result;
    };

    // What the owner's thread and the engine's thread hand each other, under its mutex.
    struct Mailbox
    {
        std::mutex mutex;
        // A fetch has ended, the activity has changed or the engine failed.
        std::condition_variable changed;
        std::vector<std::unique_ptr<Fetch>> queued;               // by queue(), for the engine
        std::unordered_map<Ticket, std::unique_ptr<Fetch>> ended; // by the engine, for take()
        Ticket awaited = 0;                                       // the fetch take() waits for
        Activity activity;                                        // of the fetch awaited
        quint64 activityChanges = 0;
        std::exception_ptr failure; // thrown by the engine's last turn, for the next take()
        bool engineSleeps = false;  // in curl_multi_poll(), until curl_multi_wakeup()
        bool quit = false;
    };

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

    static bool isHttps(const QByteArray &requestUrl);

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
    void resumePaused(const Fetch *awaited, Clock::time_point now);
    void stopAll();
    Clock::time_point pauseEnd(const Fetch &fetch) const;
    std::chrono::milliseconds nextWait(Clock::time_point now) const;
    bool noteActivity(const Fetch &awaited);

    // The engine's thread.
    void runEngine();
    std::optional<Ticket> takeMail();
    void turn(Ticket awaited);
    void handOverEnded(bool activityChanged);
    bool sleepsNext(Ticket awaited);

    // The owner's thread.
    std::unique_ptr<Fetch> newFetch(const QString &url, Redirects redirects);
    Ticket queueFetch(std::unique_ptr<Fetch> fetch);
    void wakeEngine(std::unique_lock<std::mutex> &mailboxLock);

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
    std::atomic<Ticket> nextTicket{1};
    int running = 0;
    Activity activity; // as last noted
    // The owner waits in take() for a fetch that has not ended: checks may start.
    bool ownerWaits = false;

    Mailbox mailbox;
    QSet<Ticket> pending; // the owner's: queued and not taken yet
    std::thread engine;
};

} // namespace crawl
