#include "app/crawlcontroller.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "app/automaticcrawls.h"
#include "app/crawlfilelock.h"
#include "app/fetchreportmodel.h"
#include "app/recordingworker.h"
#include "app/urllistmodel.h"
#include "crawl/crawlrun.h"
#include "crawl/liveoptions.h"
#include "crawl/startrules.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// How often the lists and the status bar catch up with a running crawl.
constexpr std::chrono::milliseconds RefreshInterval{50};

} // namespace

// A crawl file being read on a thread of its own, to be shown.
struct CrawlController::Opening
{
    QString path;
    crawlfile::SavedCrawl saved;
    std::shared_ptr<crawl::CrawlRun> run; // none when the file could not be read
    QString error;
};

CrawlController::CrawlController(std::shared_ptr<crawl::LiveOptions> liveOptions,
                                 UrlListModel *fullList,
                                 UrlListModel *filteredList,
                                 FetchReportModel *report,
                                 const QString &automaticFolder,
                                 QWidget *window)
    : QObject(window)
    , m_liveOptions(std::move(liveOptions))
    , m_fullList(fullList)
    , m_filteredList(filteredList)
    , m_report(report)
    , m_automaticFolder(automaticFolder)
    , m_window(window)
    , m_refreshTimer(new QTimer(this))
{
    m_refreshTimer->setInterval(RefreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, &CrawlController::refresh);
}

CrawlController::~CrawlController()
{
    shutDown();
}

void CrawlController::start(const crawl::StartPlan &plan)
{
    if (m_state != RunState::Idle || plan.refusal != crawl::StartRefusal::None)
        return;
    const QString path = newAutomaticCrawl(m_automaticFolder, plan.startUrl);
    crawlfile::SavedCrawl saved;
    saved.options = plan.options;
    saved.live = m_liveOptions->values();
    // The run reads the window's scope buttons and Remove # Anchors as they change.
    startRun(std::make_shared<crawl::CrawlRun>(plan.options, m_liveOptions),
             saved,
             path,
             false,
             std::make_unique<CrawlFileLock>(path));
}

void CrawlController::resume()
{
    if (m_state != RunState::Idle || !m_resumable)
        return;
    auto lock = std::make_unique<CrawlFileLock>(m_crawlFile);
    if (!lock->isHeld()) {
        shell::showErrorBox(
            m_window,
            tr("'%1' is being recorded by another crawl of Trawlix: it can be resumed once that one ends.")
                .arg(m_crawlFile));
        return;
    }
    // The run goes on with the options and the scope it began with, whatever the window's
    // controls say now.
    const crawlfile::SavedCrawl saved = *m_resumable;
    startRun(std::make_shared<crawl::CrawlRun>(saved.options,
                                               std::make_shared<const crawl::LiveOptions>(saved.live)),
             saved,
             m_crawlFile,
             true,
             std::move(lock));
}

void CrawlController::startRun(std::shared_ptr<crawl::CrawlRun> run,
                               const crawlfile::SavedCrawl &saved,
                               const QString &path,
                               bool resumes,
                               std::unique_ptr<CrawlFileLock> lock)
{
    setBusyPointer(true);
    setState(RunState::Running);

    // Each run has its own lists and stop flag: a worker of an earlier run that is still
    // ending never touches this one's.
    if (m_worker)
        m_endingWorkers.append(m_worker); // stopped, and still finishing its last page
    RecordingWorker::Recording recording;
    recording.path = path;
    recording.start =
        resumes ? crawlfile::CrawlRecorder::Start::Resume : crawlfile::CrawlRecorder::Start::New;
    recording.options = saved.options;
    recording.live = saved.live;
    if (!resumes)
        recording.pruneFolder = m_automaticFolder;
    m_worker = new RecordingWorker(std::move(run), std::move(recording), std::move(lock), this);
    RecordingWorker *worker = m_worker;
    // The window shows what it showed until the run's file is ready: a file that cannot be
    // made loses nothing of it.
    connect(worker, &RecordingWorker::recordingStarted, this, [this, worker] {
        if (worker != m_worker)
            return;
        m_resumable.reset();
        m_crawlFile = worker->recording().path;
        m_runOpened = false;
        show(worker->crawlRun(), worker->recording().options.startUrl);
        emit crawlFileChanged({});
    });
    connect(worker, &crawl::CrawlWorker::transferAborted, this, [this, worker] {
        if (worker == m_worker)
            finishRun(false);
    });
    // The end arrives queued: shutDown() may have deleted the worker before it is delivered.
    connect(worker, &QThread::finished, this, [this, worker = QPointer<crawl::CrawlWorker>(worker)] {
        if (worker)
            workerEnded(worker);
    });
    m_refreshTimer->start();
    worker->start();
}

void CrawlController::show(const std::shared_ptr<crawl::CrawlRun> &run, const QString &startUrl)
{
    m_run = run;
    m_fullList->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->fullList()));
    m_filteredList->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->filteredList()));
    m_report->setReport(std::shared_ptr<const crawl::FetchReport>(m_run, &m_run->report()), startUrl);
}

void CrawlController::open(const QString &path, bool resume)
{
    if (m_state != RunState::Idle)
        return;
    setBusyPointer(true);
    setState(RunState::Opening);
    auto opening = std::make_shared<Opening>();
    opening->path = path;
    // A file of millions of URLs takes a while: it is read off the window's thread, into a
    // run of its own, and shown once whole.
    m_openingThread = QThread::create([opening] {
        try {
            opening->saved = crawlfile::readCrawlFile(opening->path);
            opening->run = std::make_shared<crawl::CrawlRun>(
                opening->saved.options, std::make_shared<const crawl::LiveOptions>(opening->saved.live));
            crawlfile::loadCrawl(opening->path, *opening->run);
        } catch (const std::exception &error) {
            opening->run.reset();
            opening->error = QString::fromUtf8(error.what());
        }
    });
    m_openingThread->setObjectName(u"CrawlFileOpening"_s);
    connect(
        m_openingThread, &QThread::finished, this, [this, opening, resume] { endOpening(opening, resume); });
    m_openingThread->start();
}

void CrawlController::endOpening(const std::shared_ptr<Opening> &opening, bool resume)
{
    m_openingThread->wait();
    delete m_openingThread;
    m_openingThread = nullptr;
    setBusyPointer(false);
    if (!opening->run) {
        setState(RunState::Idle);
        shell::showErrorBox(m_window, opening->error);
        return;
    }
    const crawlfile::CrawlSummary &summary = opening->saved.summary;
    show(opening->run, opening->saved.options.startUrl);
    m_runOpened = true;
    m_crawlFile = opening->path;
    if (summary.canResume())
        m_resumable = opening->saved;
    else
        m_resumable.reset();
    emit crawlFileChanged(opening->saved.options.startUrl);
    setState(RunState::Idle);
    refresh();

    const QString name = QFileInfo(opening->path).fileName();
    const QString listed = QString::number(summary.listed);
    const QString visited = QString::number(summary.visited);
    switch (summary.state) {
    case crawlfile::RunState::Running:
        emit runEnded(tr("%1: broken off after %2 of %3 URLs; Resume goes on").arg(name, visited, listed));
        break;
    case crawlfile::RunState::Stopped:
        emit runEnded(tr("%1: stopped after %2 of %3 URLs; Resume goes on").arg(name, visited, listed));
        break;
    case crawlfile::RunState::Ended:
        emit runEnded(tr("%1: done").arg(name));
        break;
    case crawlfile::RunState::Failed:
        emit runEnded(tr("%1: ended by an error").arg(name));
        break;
    }
    if (resume)
        this->resume();
}

void CrawlController::dropResume()
{
    m_resumable.reset();
}

void CrawlController::stop()
{
    if (m_state != RunState::Running)
        return;
    if (m_worker)
        m_worker->crawlRun()->requestStop();
    setState(RunState::Stopping);
}

void CrawlController::refresh()
{
    m_fullList->refresh();
    m_filteredList->refresh();
    m_report->refresh();
    if (!m_run)
        return;
    const bool collecting = m_worker && m_worker->crawlRun() == m_run;
    const crawl::CrawlRun::Progress progress = m_run->progress();
    RunStatus status;
    // A run opened from its file is never collected: it holds its list whole.
    status.total = m_runOpened ? m_run->fullList().size() : progress.total;
    status.broken = m_run->report().brokenCount();
    // After the early return to idle the loading panel stays empty.
    if (collecting && m_state != RunState::Idle) {
        status.loading = progress.loading;
        status.transfersInFlight = progress.transfersInFlight;
        status.waitSeconds = progress.waitSeconds;
        status.waitForRobots = progress.waitForRobots;
        status.scopeNote = progress.scopeNote;
    }
    emit statusChanged(status);
}

void CrawlController::workerEnded(crawl::CrawlWorker *ended)
{
    ended->deleteLater();
    if (ended != m_worker) {
        m_endingWorkers.removeOne(ended);
        return;
    }
    RecordingWorker *worker = m_worker;
    worker->releaseLock();
    m_worker = nullptr;
    m_refreshTimer->stop();
    refresh();
    const std::optional<QString> fileError = worker->fileError();
    if (!worker->hasBegun()) {
        // The crawl file could not be read or made: nothing ran, and the window shows what it
        // showed.
        shell::showErrorBox(m_window, fileError.value_or(QString()));
        finishRun(false, tr("Not started: %1").arg(fileError.value_or(QString())));
        return;
    }
    // A crawl taken up from its file can be taken up again while its file says so.
    const RecordingWorker::Recording &recording = worker->recording();
    if (recording.start == crawlfile::CrawlRecorder::Start::Resume
        && (worker->endState() == crawlfile::RunState::Stopped
            || worker->endState() == crawlfile::RunState::Running)) {
        m_resumable = crawlfile::SavedCrawl{recording.options, recording.live, {}};
    }
    if (const std::optional<QString> error = worker->errorMessage()) {
        shell::showMessage(m_window, *error, tr("ERROR"), shell::MessageIcon::Error);
        // The run's closing step did not happen; the window still returns to idle, quietly.
        finishRun(false, tr("Failed: %1").arg(*error));
        return;
    }
    if (fileError) {
        // The run was stopped for it, or had ended: its lists are all here, the file holds
        // what it could take.
        shell::showErrorBox(m_window, *fileError);
        finishRun(false, tr("Stopped: %1").arg(*fileError));
        return;
    }
    finishRun(true);
}

QString CrawlController::howTheRunEnded() const
{
    if (!m_run)
        return tr("Stopped");
    if (m_run->urlLimitReached())
        return tr("Done: URL limit reached");
    if (m_run->stopRequested())
        return tr("Stopped");
    const crawl::FetchReport &report = m_run->report();
    if (m_run->fullList().size() == 0)
        return tr("Start URL not listed: File > Test a Link... tells why");
    // A start page that failed has no links: the run ends with it.
    if (report.size() > 0 && report.isBroken(0))
        return tr("Start page: %1").arg(report.row(0).statusText());
    return tr("Done");
}

void CrawlController::finishRun(bool beep, const QString &ending)
{
    setState(RunState::Idle);
    setBusyPointer(false);
    emit runEnded(ending.isEmpty() ? howTheRunEnded() : ending);
    if (beep)
        shell::beep();
}

void CrawlController::shutDown()
{
    // Every worker is stopped, its transfer cut short, and waited for before anything it
    // uses goes away; none reports back afterwards. Each one ends its recording first.
    QList<crawl::CrawlWorker *> workers = m_endingWorkers;
    if (m_worker)
        workers.append(m_worker);
    for (crawl::CrawlWorker *worker : std::as_const(workers))
        worker->crawlRun()->requestStop();
    for (crawl::CrawlWorker *worker : std::as_const(workers))
        worker->wait();
    // A run that began before its start was delivered is shown all the same: the lists
    // hold what it collected.
    if (m_worker && m_worker->hasBegun() && m_run != m_worker->crawlRun())
        show(m_worker->crawlRun(), m_worker->recording().options.startUrl);
    for (crawl::CrawlWorker *worker : std::as_const(workers)) {
        worker->disconnect(this);
        delete worker;
    }
    m_endingWorkers.clear();
    m_worker = nullptr;
    if (m_openingThread) {
        m_openingThread->disconnect(this);
        m_openingThread->wait();
        delete m_openingThread;
        m_openingThread = nullptr;
    }
    m_refreshTimer->stop();
    setBusyPointer(false);
}

void CrawlController::setState(RunState state)
{
    m_state = state;
    emit stateChanged(state);
}

void CrawlController::setBusyPointer(bool busy)
{
    if (busy == m_busyPointer)
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    m_busyPointer = busy;
}

} // namespace app
