#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "crawl/crawlworker.h"
#include "crawlfile/crawlrecorder.h"

namespace app
{

class CrawlFileLock;

// The worker thread of one run of the window, recorded into a crawl file as it goes: it takes
// the recorded run up first when it resumes one, begins the recording, collects, and ends the
// recording with how the run ended. Whatever touches the disk runs here, never on the
// window's thread. recordingStarted() comes once the run's file is ready and the run begins;
// when the file cannot be read or made, the run never begins and finished() follows with
// fileError() set. A recording that fails later (a full disk) stops the run, which keeps its
// lists. Made by the crawl controller for each run, on the window thread; holds the file's
// lock while it lives.
// Tested by: tst_crawlfilewindow
class RecordingWorker : public crawl::CrawlWorker
{
    Q_OBJECT

public:
    struct Recording
    {
        QString path;
        crawlfile::CrawlRecorder::Start start = crawlfile::CrawlRecorder::Start::New;
        crawl::CrawlOptions options;
        crawl::LiveOptions::Values live;
        QString pruneFolder; // the folder of automatic files to prune once recording; empty: none
    };

    RecordingWorker(std::shared_ptr<crawl::CrawlRun> run,
                    Recording recording,
                    std::unique_ptr<CrawlFileLock> lock,
                    QObject *parent = nullptr);
    // Stops the run and waits for the thread, as the crawl worker does.
    ~RecordingWorker() override;

    const Recording &recording() const { return m_recording; }
    // Valid after finished(): whether the run began, why the crawl file could not be read,
    // made or written (the run never began, or was stopped), and how the file says it ended.
    bool hasBegun() const { return m_begun; }
    std::optional<QString> fileError() const { return m_fileError; }
    crawlfile::RunState endState() const { return m_endState; }
    // After finished(): the file is free for the next recording at once.
    void releaseLock();

signals:
    void recordingStarted();

protected:
    void run() override;

private:
    const Recording m_recording;
    std::unique_ptr<CrawlFileLock> m_lock;
    bool m_begun = false;
    std::optional<QString> m_fileError;
    crawlfile::RunState m_endState = crawlfile::RunState::Running;
};

} // namespace app
