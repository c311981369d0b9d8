#pragma once

#include <memory>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace crawl
{
class CrawlRun;
class CrawlWorker;
class LiveOptions;
struct StartPlan;
} // namespace crawl

namespace app
{

class FetchReportModel;
class UrlListModel;

// Where the window's crawl stands, as its Start button shows it.
enum class RunState
{
    Idle,     // Start starts a run
    Running,  // STOP asks the run to stop
    Stopping, // the run was asked to stop and has not returned the window to idle yet
};

// What the status bar shows of the run, as the refresh finds it.
struct RunStatus
{
    qsizetype total = -1;       // the full list's count; -1 before the first page leaves the panel as it is
    QString loading;            // the page being fetched; empty leaves the panel as it is
    int transfersInFlight = 0;  // pages being fetched at this moment, with the one above
    int waitSeconds = 0;        // how long the page's server asked the run to wait, or 0
    bool waitForRobots = false; // the wait is the site's robots.txt's Crawl-delay
    QString scopeNote;          // "Scope: HOST (the start URL redirects)", or empty
    qsizetype broken = 0;       // the fetch report's broken rows
};

// Owns the window's crawl runs from Start to their end: each run and its worker, the workers
// of earlier runs that are still ending, the refresh of the two lists and the fetch report,
// the busy pointer and
// the run's state. A stop that cuts a transfer short returns the window to idle at once; the
// run's end, later, beeps or shows the error that ended it. Window thread; the main window
// owns it, shows what stateChanged() and statusChanged() tell, and calls shutDown() before
// it closes.
// Tested by: tst_crawlwindow
class CrawlController : public QObject
{
    Q_OBJECT

public:
    // LIVEOPTIONS is what the window's controls tell a running crawl; the runs' lists are
    // shown in FULLLIST and FILTEREDLIST, their fetch reports in REPORT. WINDOW is the parent
    // of the message boxes.
    CrawlController(std::shared_ptr<crawl::LiveOptions> liveOptions,
                    UrlListModel *fullList,
                    UrlListModel *filteredList,
                    FetchReportModel *report,
                    QWidget *window);
    ~CrawlController() override;

    RunState state() const { return m_state; }

    // Starts a run as PLAN captured it, from Idle: the lists and the report begin empty. A
    // refused PLAN starts nothing; the window says why before it calls this.
    void start(const crawl::StartPlan &plan);
    // Asks the running crawl to stop.
    void stop();
    // Stops every worker, cuts its transfer short and waits for it; none reports back.
    void shutDown();

    // The run the window shows, or none before the first start.
    const std::shared_ptr<crawl::CrawlRun> &run() const { return m_run; }
    // Whether a worker (the current one or one still ending) is running.
    bool hasWorkers() const { return m_worker || !m_endingWorkers.isEmpty(); }

signals:
    void stateChanged(app::RunState state);
    void statusChanged(const app::RunStatus &status);
    // The window has returned to idle; HOW says in a few words how the run ended: "Done",
    // "Stopped", "Start page: " and the start page's failure as the report shows it, ...
    void runEnded(const QString &how);

private:
    void setState(RunState state);
    // Brings the lists, the report and the status up to date with the run.
    void refresh();
    // The end of a worker's run: reports the error that ended the current one.
    void workerEnded(crawl::CrawlWorker *worker);
    // Returns the window to idle and restores the pointer, tells how the run ended (ENDING,
    // or as the run shows it when that is empty); beeps when asked.
    void finishRun(bool beep, const QString &ending = {});
    QString howTheRunEnded() const;
    void setBusyPointer(bool busy);

    std::shared_ptr<crawl::LiveOptions> m_liveOptions;
    UrlListModel *m_fullList;
    UrlListModel *m_filteredList;
    FetchReportModel *m_report;
    QPointer<QWidget> m_window;
    QTimer *m_refreshTimer;

    RunState m_state = RunState::Idle;
    std::shared_ptr<crawl::CrawlRun> m_run;
    crawl::CrawlWorker *m_worker = nullptr;      // the current run's worker, while it runs
    QList<crawl::CrawlWorker *> m_endingWorkers; // stopped workers of earlier runs, still ending
    bool m_busyPointer = false;
};

} // namespace app

Q_DECLARE_METATYPE(app::RunStatus)
