// PageFetcher: its calls, and the engine's thread that runs the transfers behind them. The
// transfers are in fetchtransfers.cpp, what the end of one leads to in fetchendings.cpp.

#include "crawl/pagefetcher.h"

#include <optional>
#include <utility>

#include "crawl/httptext.h"
#include "crawl/pagefetcherprivate.h"

namespace crawl
{

void initializeNetwork()
{
    base::initializeCurl();
}

// The engine: runs the transfers while the fetcher lives, so that they go on while the
// owner works on what it took, and sleeps while none needs it.
void PageFetcher::Private::runEngine()
{
    for (;;) {
        const std::optional<Ticket> awaited = takeMail();
        if (!awaited)
            return;
        try {
            turn(*awaited);
        } catch (...) {
            const std::lock_guard lock(mailbox.mutex);
            mailbox.failure = std::current_exception();
            mailbox.changed.notify_one();
        }
        if (sleepsNext(*awaited))
            curl_multi_poll(multi, nullptr, 0, int(nextWait(Clock::now()).count()), nullptr);
    }
}

// Moves the fetches queued since the last turn over to the engine; returns the ticket of
// the one awaited (0: none), or none once the fetcher goes.
std::optional<PageFetcher::Ticket> PageFetcher::Private::takeMail()
{
    const std::lock_guard lock(mailbox.mutex);
    mailbox.engineSleeps = false;
    if (mailbox.quit)
        return std::nullopt;
    for (std::unique_ptr<Fetch> &fetch : mailbox.queued) {
        const Ticket ticket = fetch->ticket;
        fetches.emplace(ticket, std::move(fetch));
    }
    mailbox.queued.clear();
    return mailbox.awaited;
}

// One round of the engine: starts what may start, drives the transfers, ends those that
// are done or out of time and hands the fetches that ended over.
void PageFetcher::Private::turn(Ticket awaitedTicket)
{
    Fetch *awaited = nullptr;
    if (const auto found = fetches.find(awaitedTicket); found != fetches.end()) {
        awaited = found->second.get();
        awaited->state.awaited = true; // it starts, and its body comes, whatever else waits
    }
    ownerWaits = awaited != nullptr;
    if (stop.load(std::memory_order_relaxed)) {
        stopAll();
        settleRobots();
    } else {
        resumePaused(awaited, Clock::now());
        startQueued(Clock::now());
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        collectEnded();
        checkTimeouts(Clock::now());
        settleRobots();
        // The requests of the transfers that just ended go out before the engine sleeps.
        if (startQueued(Clock::now()))
            curl_multi_perform(multi, &stillRunning);
    }
    handOverEnded(awaited && noteActivity(*awaited));
}

// Hands the fetches that have ended over to take(), and with ACTIVITY_CHANGED what the
// awaited one waits on.
void PageFetcher::Private::handOverEnded(bool activityChanged)
{
    std::vector<std::unique_ptr<Fetch>> ended;
    for (auto it = fetches.begin(); it != fetches.end();) {
        if (it->second->phase == Fetch::Phase::Done && !it->second->isRobots) {
            ended.push_back(std::move(it->second));
            it = fetches.erase(it);
        } else {
            ++it;
        }
    }
    if (ended.empty() && !activityChanged)
        return;
    const std::lock_guard lock(mailbox.mutex);
    // take() waits for one fetch alone: the others' ends need not wake it.
    bool wakesOwner = activityChanged;
    for (std::unique_ptr<Fetch> &fetch : ended) {
        const Ticket ticket = fetch->ticket;
        wakesOwner = wakesOwner || ticket == mailbox.awaited;
        mailbox.ended.emplace(ticket, std::move(fetch));
    }
    if (activityChanged) {
        mailbox.activity = activity;
        ++mailbox.activityChanges;
    }
    if (wakesOwner)
        mailbox.changed.notify_one();
}

// Whether the engine is to sleep until a transfer, a limit or the owner needs it: not when
// the owner has queued fetches, or awaits another one than AWAITED, since the turn began.
bool PageFetcher::Private::sleepsNext(Ticket awaited)
{
    const std::lock_guard lock(mailbox.mutex);
    if (!mailbox.queued.empty() || mailbox.quit || mailbox.awaited != awaited)
        return false;
    mailbox.engineSleeps = true;
    return true;
}

PageFetcher::Ticket PageFetcher::Private::queueFetch(std::unique_ptr<Fetch> fetch)
{
    const Ticket ticket = fetch->ticket;
    pending.insert(ticket);
    std::unique_lock lock(mailbox.mutex);
    if (fetch->phase == Fetch::Phase::Done) {
        mailbox.ended.emplace(ticket, std::move(fetch));
        return ticket;
    }
    mailbox.queued.push_back(std::move(fetch));
    wakeEngine(lock);
    return ticket;
}

// Unlocks the mailbox, and wakes the engine if it sleeps, for what the owner has just put
// there; an engine that is awake takes it before it sleeps again.
void PageFetcher::Private::wakeEngine(std::unique_lock<std::mutex> &mailboxLock)
{
    const bool sleeps = std::exchange(mailbox.engineSleeps, false);
    mailboxLock.unlock();
    if (sleeps)
        curl_multi_wakeup(multi);
}

PageFetcher::PageFetcher(Settings settings, const std::atomic<bool> &stop)
    : d(std::make_unique<Private>(std::move(settings), stop))
{
    d->engine = std::thread([engine = d.get()] { engine->runEngine(); });
}

PageFetcher::~PageFetcher()
{
    {
        const std::lock_guard lock(d->mailbox.mutex);
        d->mailbox.quit = true;
    }
    curl_multi_wakeup(d->multi);
    d->engine.join();
}

void PageFetcher::wakeUp()
{
    curl_multi_wakeup(d->multi);
}

std::unique_ptr<PageFetcher::Private::Fetch> PageFetcher::Private::newFetch(const QString &url,
                                                                            Redirects redirects)
{
    auto fetch = std::make_unique<Fetch>();
    fetch->ticket = nextTicket++;
    fetch->followsAnyRedirect = redirects == Redirects::All;
    fetch->listedTarget = requestUrl(url);
    fetch->target = fetch->listedTarget;
    fetch->state.stop = &stop;
    fetch->state.budget = &budget;
    fetch->state.maxBodyBytes = settings.maxBodyBytes;
    if (fetch->target.isEmpty())
        fetch->phase = Fetch::Phase::Done; // NotFetched
    return fetch;
}

PageFetcher::Ticket PageFetcher::queue(const QString &url, Redirects redirects)
{
    return d->queueFetch(d->newFetch(url, redirects));
}

PageFetcher::Ticket PageFetcher::queueCheck(const QString &url)
{
    std::unique_ptr<Private::Fetch> fetch = d->newFetch(url, Redirects::All);
    fetch->isCheck = true;
    fetch->headOnly = true;
    fetch->state.maxBodyBytes = MaxCheckBytes;
    fetch->state.keepsTruncatedBody = true; // read up to the limit, and whole for that
    return d->queueFetch(std::move(fetch));
}

bool PageFetcher::hasEnded(Ticket ticket) const
{
    if (!d->pending.contains(ticket))
        return true;
    const std::lock_guard lock(d->mailbox.mutex);
    return d->mailbox.ended.contains(ticket);
}

PageFetcher::Result PageFetcher::take(Ticket ticket)
{
    if (!d->pending.remove(ticket))
        return {};
    Private::Mailbox &mailbox = d->mailbox;
    std::unique_ptr<Private::Fetch> awaited;
    {
        std::unique_lock lock(mailbox.mutex);
        quint64 activityTold = mailbox.activityChanges;
        for (;;) {
            if (mailbox.activityChanges != activityTold) {
                // Told before the end, so that what the end changed is told too.
                activityTold = mailbox.activityChanges;
                const Activity activity = mailbox.activity;
                lock.unlock();
                if (onActivity)
                    onActivity(activity);
                lock.lock();
                continue;
            }
            if (const auto found = mailbox.ended.find(ticket); found != mailbox.ended.end()) {
                awaited = std::move(found->second);
                mailbox.ended.erase(found);
                break;
            }
            if (mailbox.failure) {
                d->pending.insert(ticket); // still to be taken
                std::rethrow_exception(std::exchange(mailbox.failure, nullptr));
            }
            if (mailbox.awaited != ticket) {
                mailbox.awaited = ticket;
                d->wakeEngine(lock);
                lock.lock();
                continue;
            }
            mailbox.changed.wait(lock);
        }
        mailbox.awaited = 0;
    }
    Result result = std::move(awaited->result);
    // Its share of the budget goes back; transfers that waited for it go on.
    const bool budgetWasSpent = d->budget.held >= d->budget.limit;
    awaited->state.dropBody();
    if (budgetWasSpent)
        curl_multi_wakeup(d->multi);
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
