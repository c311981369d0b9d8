#include "app/crawlcontroller.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/fetchreportmodel.h"
#include "app/urllistmodel.h"
#include "crawl/crawloptions.h"
#include "crawl/crawlrun.h"
#include "crawl/crawlworker.h"
#include "shell/desktop.h"

namespace app
{
namespace
{

// How often the lists and the status bar catch up with a running crawl.
constexpr std::chrono::milliseconds RefreshInterval{50};

} // namespace

CrawlController::CrawlController(std::shared_ptr<crawl::LiveOptions> liveOptions,
                                 UrlListModel *fullList,
                                 UrlListModel *filteredList,
                                 FetchReportModel *report,
                                 QWidget *window)
    : QObject(window)
    , m_liveOptions(std::move(liveOptions))
    , m_fullList(fullList)
    , m_filteredList(filteredList)
    , m_report(report)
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
    setBusyPointer(true);
    setState(RunState::Running);

    // Each run has its own lists and stop flag: a worker of an earlier run that is still
    // ending never touches this one's.
    if (m_worker)
        m_endingWorkers.append(m_worker); // stopped, and still finishing its last page
    m_run = std::make_shared<crawl::CrawlRun>(plan.options, m_liveOptions);
    m_fullList->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->fullList()));
    m_filteredList->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->filteredList()));
    m_report->setReport(std::shared_ptr<const crawl::FetchReport>(m_run, &m_run->report()), plan.startUrl);
    m_worker = new crawl::CrawlWorker(m_run, this);
    crawl::CrawlWorker *worker = m_worker;
    connect(worker, &crawl::CrawlWorker::transferAborted, this, [this, worker] {
        if (worker == m_worker)
            finishRun(false);
    });
    // The end arrives queued: shutDown() may have deleted the worker before it is delivered.
    connect(worker, &QThread::finished, this, [this, worker = QPointer(worker)] {
        if (worker)
            workerEnded(worker);
    });
    m_refreshTimer->start();
    worker->start();
}

void CrawlController::stop()
{
    if (m_state != RunState::Running)
        return;
    if (m_run)
        m_run->requestStop();
    setState(RunState::Stopping);
}

void CrawlController::refresh()
{
    m_fullList->refresh();
    m_filteredList->refresh();
    m_report->refresh();
    if (!m_run)
        return;
    const crawl::CrawlRun::Progress progress = m_run->progress();
    RunStatus status;
    status.total = progress.total;
    status.broken = m_run->report().brokenCount();
    // After the early return to idle the loading panel stays empty.
    if (m_worker && m_state != RunState::Idle) {
        status.loading = progress.loading;
        status.transfersInFlight = progress.transfersInFlight;
        status.waitSeconds = progress.waitSeconds;
        status.waitForRobots = progress.waitForRobots;
        status.scopeNote = progress.scopeNote;
    }
    emit statusChanged(status);
}

void CrawlController::workerEnded(crawl::CrawlWorker *worker)
{
    worker->deleteLater();
    if (worker != m_worker) {
        m_endingWorkers.removeOne(worker);
        return;
    }
    m_worker = nullptr;
    m_refreshTimer->stop();
    refresh();
    if (const std::optional<QString> error = worker->errorMessage()) {
        shell::showMessage(m_window, *error, tr("ERROR"), shell::MessageIcon::Error);
        // The run's closing step did not happen; the window still returns to idle, quietly.
        finishRun(false, tr("Failed: %1").arg(*error));
        return;
    }
    finishRun(true);
}

QString CrawlController::howTheRunEnded() const
{
    if (!m_run || m_run->stopRequested())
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
    // uses goes away; none reports back afterwards.
    QList<crawl::CrawlWorker *> workers = m_endingWorkers;
    if (m_worker)
        workers.append(m_worker);
    for (crawl::CrawlWorker *worker : std::as_const(workers))
        worker->crawlRun()->requestStop();
    for (crawl::CrawlWorker *worker : std::as_const(workers)) {
        worker->wait();
        worker->disconnect(this);
        delete worker;
    }
    m_endingWorkers.clear();
    m_worker = nullptr;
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
