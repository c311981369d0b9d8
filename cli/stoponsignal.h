#pragma once

#include <memory>

namespace crawl
{
class CrawlRun;
} // namespace crawl

// Asks a run to stop when trawlix-crawl is interrupted (Ctrl-C, a request to terminate, or
// the hang-up of its terminal), as the window's Stop button does, for as long as it lives. The platform's
// part lives in a file of its own that the build chooses (stoponsignal_posix.cpp).
class StopOnSignal
{
public:
    // Call first in main(), before any thread starts: the stop signals then reach the
    // watcher alone, and a standard output that its reader closed makes writes fail instead
    // of ending the program.
    static void prepare();

    explicit StopOnSignal(crawl::CrawlRun &run);
    ~StopOnSignal();

    // The first stop signal taken (SIGINT, SIGTERM or SIGHUP), or 0 when none came.
    int signalTaken() const;
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};
