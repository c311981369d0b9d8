#include "app/recordingworker.h"

#include "app/automaticcrawls.h"
#include "app/crawlfilelock.h"
#include "crawlfile/crawlfile.h"

namespace app
{

RecordingWorker::RecordingWorker(std::shared_ptr<crawl::CrawlRun> run,
                                 Recording recording,
                                 std::unique_ptr<CrawlFileLock> lock,
                                 QObject *parent)
    : crawl::CrawlWorker(std::move(run), parent)
    , m_recording(std::move(recording))
    , m_lock(std::move(lock))
{
}

RecordingWorker::~RecordingWorker()
{
    // The thread uses this object's members up to its end, the recording's end included.
    if (isRunning()) {
        crawlRun()->requestStop();
        wait();
    }
}

void RecordingWorker::releaseLock()
{
    m_lock.reset();
}

void RecordingWorker::run()
{
    const std::shared_ptr<crawl::CrawlRun> run = crawlRun();
    std::optional<crawlfile::CrawlRecorder> recorder;
    try {
        if (m_recording.start == crawlfile::CrawlRecorder::Start::Resume)
            crawlfile::restoreCrawl(m_recording.path, *run);
        recorder.emplace(m_recording.path, run, m_recording.options, m_recording.live, m_recording.start);
    } catch (const crawlfile::CrawlFileError &error) {
        m_fileError = QString::fromUtf8(error.what());
        return;
    }
    // A file that takes no more stops the run, as Stop does; the lists stay in memory.
    recorder->onError = [run](const QString &) { run->requestStop(); };
    m_begun = true;
    emit recordingStarted();
    if (!m_recording.pruneFolder.isEmpty())
        pruneAutomaticCrawls(m_recording.pruneFolder);

    crawl::CrawlWorker::run();
    m_endState = crawlfile::stateAtEnd(*run, errorMessage().has_value());
    if (std::optional<QString> error = recorder->finish(m_endState, errorMessage().value_or(QString()))) {
        m_fileError = std::move(error);
        m_endState = crawlfile::RunState::Running; // the file was left as the failure found it
    }
}

} // namespace app
