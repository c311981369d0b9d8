#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include "crawlfile/crawlfile.h"

class QThread;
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

class CrawlFileLock;
class FetchReportModel;
class RecordingWorker;
class UrlListModel;

// Where the window's crawl stands, as its Start button shows it.
enum class RunState
{
    Idle,     // Start starts a run, or Resume takes up the crawl shown
    Running,  // STOP asks the run to stop
    Stopping, // the run was asked to stop and has not returned the window to idle yet
    Opening,  // a crawl file is being read, to be shown; nothing starts meanwhile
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

// Owns the window's crawls from Start to their end: each run and its worker, the workers of
// earlier runs that are still ending, the refresh of the two lists and the fetch report, the
// busy pointer and the run's state. Every run is recorded into a crawl file as it goes: a new
// one in the folder of automatic files, a resumed one into its own file. A crawl file can
// also be opened, to show its crawl; one that is unfinished or stopped can then be resumed.
// A stop that cuts a transfer short returns the window to idle at once; the run's end,
// later, beeps or shows the error that ended it. Window thread; the main window owns it,
// shows what stateChanged(), statusChanged() and runEnded() tell, and calls shutDown()
// before it closes.
// Tested by: tst_crawlwindow, tst_crawlfilewindow
class CrawlController : public QObject
{
    Q_OBJECT

public:
    // LIVEOPTIONS is what the window's controls tell a running crawl; the runs' lists are
    // shown in FULLLIST and FILTEREDLIST, their fetch reports in REPORT. New runs are
    // recorded in AUTOMATICFOLDER. WINDOW is the parent of the message boxes.
    CrawlController(std::shared_ptr<crawl::LiveOptions> liveOptions,
                    UrlListModel *fullList,
                    UrlListModel *filteredList,
                    FetchReportModel *report,
                    const QString &automaticFolder,
                    QWidget *window);
    ~CrawlController() override;

    RunState state() const { return m_state; }

    // Starts a run as PLAN captured it, from Idle, recorded into a new automatic file: the
    // lists and the report begin empty once the file is made. A refused PLAN starts nothing;
    // the window says why before it calls this.
    void start(const crawl::StartPlan &plan);
    // Shows the crawl recorded in PATH, from Idle, once it is read; a file that cannot be read
    // leaves the window as it was and says why. With RESUME, a crawl that can be resumed is
    // resumed at once.
    void open(const QString &path, bool resume = false);
    // Whether the crawl shown was opened from its file (or resumed from it) and is
    // unfinished or stopped: resume() takes it up.
    bool canResume() const { return m_resumable.has_value(); }
    // Takes the crawl shown up, from Idle, with the options stored in its file, recording
    // into that file.
    void resume();
    // The crawl shown is no longer offered for resuming: Start starts a new run.
    void dropResume();
    // Asks the running crawl to stop.
    void stop();
    // Stops every worker, cuts its transfer short and waits for it, and for a file being
    // opened; none reports back.
    void shutDown();

    // The run the window shows, or none before the first start.
    const std::shared_ptr<crawl::CrawlRun> &run() const { return m_run; }
    // The crawl file that holds the crawl shown; empty before the first one.
    const QString &crawlFile() const { return m_crawlFile; }
    // Whether a worker (the current one or one still ending) is running.
    bool hasWorkers() const { return m_worker || !m_endingWorkers.isEmpty(); }

signals:
    void stateChanged(app::RunState state);
    void statusChanged(const app::RunStatus &status);
    // The window has returned to idle; HOW says in a few words how the run ended: "Done",
    // "Stopped", "Start page: " and the start page's failure as the report shows it, ...,
    // or how the crawl of a file just opened stands.
    void runEnded(const QString &how);
    // The crawl shown is now that of another file: a run's, recording, or one opened. An
    // opened one shows with its start URL, STARTURL.
    void crawlFileChanged(const QString &startUrl);

private:
    struct Opening;

    void setState(RunState state);
    // Starts a worker that collects RUN, a run with the options and live values of SAVED,
    // recording it into PATH (which it takes up first when it RESUMES), and holds LOCK.
    void startRun(std::shared_ptr<crawl::CrawlRun> run,
                  const crawlfile::SavedCrawl &saved,
                  const QString &path,
                  bool resumes,
                  std::unique_ptr<CrawlFileLock> lock);
    // Shows RUN, of a crawl from STARTURL, in the lists and the report.
    void show(const std::shared_ptr<crawl::CrawlRun> &run, const QString &startUrl);
    // Brings the lists, the report and the status up to date with the run.
    void refresh();
    // The end of a worker's run: reports the error that ended the current one.
    void workerEnded(crawl::CrawlWorker *worker);
    void endOpening(const std::shared_ptr<Opening> &opening, bool resume);
    // Returns the window to idle and restores the pointer, tells how the run ended (ENDING,
    // or as the run shows it when that is empty); beeps when asked.
    void finishRun(bool beep, const QString &ending = {});
    QString howTheRunEnded() const;
    void setBusyPointer(bool busy);

    std::shared_ptr<crawl::LiveOptions> m_liveOptions;
    UrlListModel *m_fullList;
    UrlListModel *m_filteredList;
    FetchReportModel *m_report;
    const QString m_automaticFolder;
    QPointer<QWidget> m_window;
    QTimer *m_refreshTimer;

    RunState m_state = RunState::Idle;
    std::shared_ptr<crawl::CrawlRun> m_run;           // the run shown
    bool m_runOpened = false;                         // the run shown was read from its file
    QString m_crawlFile;                              // the file of the run shown
    std::optional<crawlfile::SavedCrawl> m_resumable; // how the crawl shown is resumed
    RecordingWorker *m_worker = nullptr;              // the current run's worker, while it runs
    QList<crawl::CrawlWorker *> m_endingWorkers;      // stopped workers of earlier runs, still ending
    QThread *m_openingThread = nullptr;               // reads a crawl file to be shown
    bool m_busyPointer = false;
};

} // namespace app

Q_DECLARE_METATYPE(app::RunStatus)
