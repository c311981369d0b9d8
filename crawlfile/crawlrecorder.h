#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"
#include "crawlfile/crawlfile.h"

namespace crawl
{
class CrawlRun;
}

namespace crawlfile
{

// Records a run into a crawl file as it goes, off the run's own path: a thread of its own
// wakes twice a second, reads what the run has added to its lists and its report (as the
// window reads them, without a lock) and writes it in one transaction. The file is in WAL
// mode and every transaction is synced, so a crash or a power cut loses at most the last
// half second and never leaves a damaged file. The run never waits for it.
//
// Made on the thread that runs the crawl, before collect(); finish() after it. When a write
// fails (a full disk), the recording stops, error() tells why and onError is called on the
// recorder's thread, where the owner usually stops the run.
// Tested by: tst_crawlfile
class CrawlRecorder
{
public:
    enum class Start
    {
        New,    // PATH is made afresh; the caller has made sure with whatPathHolds() that nothing is lost
        Resume, // PATH is the file RUN was restored from: it is cut back to what RUN holds
    };

    // Begins recording RUN, a run with OPTIONS and LIVE, into PATH. Throws CrawlFileError when
    // the file cannot be made or opened for writing.
    CrawlRecorder(const QString &path,
                  std::shared_ptr<const crawl::CrawlRun> run,
                  const crawl::CrawlOptions &options,
                  const crawl::LiveOptions::Values &live,
                  Start start);
    // Finishes as Failed if finish() was not called.
    ~CrawlRecorder();
    CrawlRecorder(const CrawlRecorder &) = delete;
    CrawlRecorder &operator=(const CrawlRecorder &) = delete;

    // Set before the run begins.
    std::function<void(const QString &message)> onError;

    // Writes what is left and STATE, with MESSAGE for a failed run, then closes the file.
    // Returns the error that stopped the recording, if any.
    std::optional<QString> finish(RunState state, const QString &message = {});

    // Any thread: why the recording stopped, once it has.
    std::optional<QString> error() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace crawlfile
