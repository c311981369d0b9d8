#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "cli/stoponsignal.h"
#include "crawl/crawlrun.h"

namespace
{

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP); // the terminal went away
    return set;
}

} // namespace

// Takes SIGINT, SIGTERM and SIGHUP, which every thread blocks, on a thread of its own.
class StopOnSignal::Watcher
{
public:
    explicit Watcher(crawl::CrawlRun &run)
        : m_signals(stopSignals())
    {
        m_thread = std::thread([this, &run] {
            const timespec wait{0, 100 * 1000 * 1000};
            while (!m_done.load()) {
                const int taken = sigtimedwait(&m_signals, nullptr, &wait);
                if (taken > 0 && !m_done.load()) {
                    int none = 0;
                    m_taken.compare_exchange_strong(none, taken);
                    run.requestStop();
                }
            }
        });
    }

    ~Watcher()
    {
        m_done = true;
        // Ends the thread's wait at once: the program does not linger for its timeout.
        pthread_kill(m_thread.native_handle(), SIGTERM);
        m_thread.join();
    }

    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    int taken() const { return m_taken.load(); }

private:
    std::atomic<int> m_taken{0};
    const sigset_t m_signals;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

void StopOnSignal::prepare()
{
    // Before any thread starts, so that only the watcher's thread ever takes them.
    const sigset_t blocked = stopSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // A reader that closes standard output early (a pager, "head") makes writes fail with
    // EPIPE instead of killing the program: the run then ends as Stop ends it.
    std::signal(SIGPIPE, SIG_IGN);
}

StopOnSignal::StopOnSignal(crawl::CrawlRun &run)
    : m_watcher(std::make_unique<Watcher>(run))
{
}

StopOnSignal::~StopOnSignal() = default;

int StopOnSignal::signalTaken() const
{
    return m_watcher->taken();
}
