// Drives the real main window, offscreen, and measures how long its event loop is held.
//
//   windowbench crawl START_URL   crawls as a user would (Start, then wait for the beep)
//   windowbench report START_URL  the same with the Fetch Report tab shown, sorted by URL
//                                 and Broken only ticked; then times sorting the whole report
//   windowbench export COUNT      exports a full list of COUNT URLs through the window
//   windowbench idle SECONDS      does nothing: the stalls the machine causes on its own
//
// A 5 ms timer records how late each of its ticks arrives: the longest lateness is the
// longest time the window could not answer the user.

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/crawlrun.h"
#include "crawl/exportfile.h"
#include "crawl/pagefetcher.h"
#include "crawl/urllist.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace
{

// Keeps the most processor time the window spent handling one event: the share of a stall
// that is the window's own work rather than the machine's scheduling.
class MeasuringApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // The receiver may be gone once the event is handled (a deferred delete).
        const int type = event->type();
        const char *className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const qint64 before = threadTimeNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 spent = threadTimeNs() - before;
        if (spent > 20'000'000 && qEnvironmentVariableIsSet("WINDOWBENCH_TRACE"))
            std::fprintf(stderr,
                         "event %d to %s \"%s\" took %.1f ms\n",
                         type,
                         className,
                         qPrintable(name),
                         double(spent) / 1e6);
        s_longestEvent = std::max(s_longestEvent, spent);
        return result;
    }

    static double longestEventMs() { return double(s_longestEvent) / 1e6; }
    static void reset() { s_longestEvent = 0; }

private:
    static qint64 threadTimeNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    static inline qint64 s_longestEvent = 0;
};

// Ticks every 5 ms and keeps the longest delay between two ticks beyond those 5 ms.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 late = now - m_last - 5'000'000;
            if (late > 20'000'000 && qEnvironmentVariableIsSet("WINDOWBENCH_TRACE"))
                std::fprintf(stderr, "stall of %.1f ms at %.3f s\n", double(late) / 1e6, double(now) / 1e9);
            m_longest = std::max(m_longest, late);
            m_last = now;
            ++m_ticks;
        });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    double longestMs() const { return double(m_longest) / 1e6; }
    qint64 ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_ticks = 0;
};

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// The time the window takes to sort its whole report by COLUMN (-1: visiting order).
double sortMs(app::MainWindow &form, int column, Qt::SortOrder order)
{
    QElapsedTimer clock;
    clock.start();
    form.controls().reportView->sortByColumn(column, order);
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

int crawlSite(app::MainWindow &form, const QString &start, bool showReport)
{
    StallMeter stalls;
    MeasuringApplication::reset();
    form.updateNotifications()->startTimer()->stop();
    if (showReport) {
        form.controls().listTabs->setCurrentWidget(form.controls().reportTab);
        form.controls().reportView->sortByColumn(app::FetchReportModel::UrlColumn, Qt::DescendingOrder);
        form.controls().brokenOnlyCheck->setChecked(true);
    }
    form.controls().startUrlEdit->setText(start);
    QElapsedTimer wall;
    shell::setBeepHook([] { QCoreApplication::quit(); }); // the end of the run
    stalls.start();
    wall.start();
    form.controls().startStopButton->click();
    QApplication::exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const qsizetype urls = form.crawlController()->run()->fullList().size();
    std::printf("%s %8lld URLs %8.2f s wall %8.1f URLs/s   longest stall %6.1f ms (longest event "
                "%5.1f ms)"
                "   peak RSS %6.1f MB\n",
                showReport ? "report crawl  " : "window crawl  ",
                qint64(urls),
                seconds,
                double(urls) / seconds,
                stalls.longestMs(),
                MeasuringApplication::longestEventMs(),
                peakRssMb());
    if (showReport) {
        const qsizetype rows = form.crawlController()->run()->report().size();
        form.controls().brokenOnlyCheck->setChecked(false);
        const double byUrl = sortMs(form, app::FetchReportModel::UrlColumn, Qt::AscendingOrder);
        const double byBytes = sortMs(form, app::FetchReportModel::BytesColumn, Qt::DescendingOrder);
        const double byStatus = sortMs(form, app::FetchReportModel::StatusColumn, Qt::AscendingOrder);
        const double visiting = sortMs(form, -1, Qt::AscendingOrder);
        std::printf("report sort    %8lld rows   by URL %7.1f ms   by Bytes %7.1f ms   by Status %7.1f ms   "
                    "visiting order %7.1f ms\n",
                    qint64(rows),
                    byUrl,
                    byBytes,
                    byStatus,
                    visiting);
    }
    return 0;
}

// The window idle for SECONDS: the stalls the machine itself causes, to set beside a crawl's.
int idle(double seconds)
{
    StallMeter stalls;
    stalls.start();
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QApplication::exec();
    std::printf("idle window    %8.2f s   longest stall %6.1f ms\n", seconds, stalls.longestMs());
    return 0;
}

int exportList(app::MainWindow &form, qsizetype count)
{
    auto list = std::make_shared<crawl::UrlList>();
    for (qsizetype i = 0; i < count; ++i)
        list->append(u"http://www.example.test/catalogue/section-%1/item-%2.html"_s.arg(i % 97).arg(i));
    form.fullListModel()->setList(list);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"full.txt"_s);
    shell::setDialogHook([&path](QDialog *dialog) {
        qobject_cast<QFileDialog *>(dialog)->selectFile(path);
        return int(QDialog::Accepted);
    });

    QElapsedTimer clock;
    clock.start();
    crawl::writeExportFile(path, *list);
    const double writeMs = double(clock.nsecsElapsed()) / 1e6;

    StallMeter stalls;
    stalls.start();
    QTimer::singleShot(20, &form, [&form] { form.controls().exportButton->click(); });
    QTimer::singleShot(40, [] { QCoreApplication::quit(); });
    clock.restart();
    QApplication::exec();
    shell::setDialogHook({});
    std::printf("export         %8lld URLs   write alone %7.1f ms   longest stall of the window %7.1f ms   "
                "%lld bytes\n",
                qint64(count),
                writeMs,
                stalls.longestMs(),
                qint64(QFileInfo(path).size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    crawl::initializeNetwork();
    MeasuringApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList modes{u"crawl"_s, u"report"_s, u"export"_s, u"idle"_s};
    if (arguments.size() != 3 || !modes.contains(arguments[1])) {
        std::fputs("usage: windowbench crawl START_URL | report START_URL | export COUNT | idle SECONDS\n",
                   stderr);
        return 2;
    }
    QTemporaryDir program; // the window's settings stay out of the way
    app::MainWindow form(app::identifyProgram(QCoreApplication::applicationFilePath()),
                         app::WindowSetup{.programFolder = program.path()});
    form.show();
    if (arguments[1] == u"idle")
        return idle(arguments[2].toDouble());
    if (arguments[1] == u"export")
        return exportList(form, arguments[2].toLongLong());
    return crawlSite(form, arguments[2], arguments[1] == u"report");
}
