// Drives the real main window, offscreen, and measures how long its event loop is held.
//
//   windowbench crawl START_URL   crawls as a user would (Start, then wait for the beep)
//   windowbench report START_URL  the same with the Fetch Report tab shown, sorted by URL
//                                 and Broken only ticked; then sorts the whole report by
//                                 several columns: how long each held the window at most, and
//                                 how long until the table showed the order
//   windowbench export COUNT      exports a full list of COUNT URLs through the window
//   windowbench idle SECONDS      does nothing: the stalls the machine causes on its own
//   windowbench typing MEGABYTES  types into the Ignore Extensions box, a key every 50 ms,
//                                 with a settings.ini of MEGABYTES: the longest stall while
//                                 the settings are written, and how often the file was
//   windowbench millions START_URL COUNT
//                                 crawls until the full list holds COUNT URLs, then scrolls to
//                                 the last row and back and exports the list, all through the
//                                 window: bytes per listed URL, URLs listed per second, the
//                                 longest stall of each phase
//
// A 5 ms timer records how late each of its ticks arrives: the longest lateness is the
// longest time the window could not answer the user.

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/fetchreportproxy.h"
#include "app/listactions.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "app/urltableview.h"
#include "base/allocator.h"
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

// The peak of the process's resident memory so far, in bytes, as the kernel keeps it.
qint64 peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Crawls through the window until the full list holds COUNT URLs and stops the run there;
// the peak memory is taken once a hundredth of them is listed and again at COUNT, so the
// difference over the URLs listed in between is what one more URL costs the whole window:
// the store, its index, the filtered list and the view's rows. Then it scrolls the list to
// its last row and back, copies the last row's URL and exports the list through the window.
int crawlMillions(app::MainWindow &form, const QString &start, qsizetype count)
{
    form.updateNotifications()->startTimer()->stop();
    form.controls().startUrlEdit->setText(start);
    // Each phase runs in a loop of its own: quitting the application would close the window.
    QEventLoop loop;
    // A run that ends before COUNT URLs are listed ends the measure too.
    bool ended = false;
    shell::setBeepHook([&] {
        ended = true;
        loop.quit();
    });
    shell::setMessageHook([&](const shell::Message &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message.text));
        ended = true;
        loop.quit();
    });
    const qsizetype beforeAt = std::max<qsizetype>(1, count / 100);
    qsizetype beforeUrls = -1, beforeBytes = 0, afterUrls = -1, afterBytes = 0;
    double listedSeconds = 0;
    StallMeter crawlStalls;
    MeasuringApplication::reset();
    QElapsedTimer wall;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
        const std::shared_ptr<crawl::CrawlRun> &run = form.crawlController()->run();
        const qsizetype listed = run ? run->fullList().size() : 0;
        if (beforeUrls < 0 && listed >= beforeAt) {
            beforeUrls = listed;
            beforeBytes = peakResidentBytes();
        }
        if (listed >= count) {
            listedSeconds = double(wall.nsecsElapsed()) / 1e9;
            afterUrls = listed;
            afterBytes = peakResidentBytes();
            sampler.stop();
            loop.quit();
        }
    });
    QTimer::singleShot(0, &form, [&] {
        crawlStalls.start();
        wall.start();
        sampler.start();
        form.controls().startStopButton->click();
    });
    loop.exec();
    if (ended || afterUrls < 0) {
        std::fprintf(stderr, "the run ended before it had listed %lld URLs\n", qint64(count));
        return 1;
    }
    const double crawlStallMs = crawlStalls.longestMs();
    const double crawlEventMs = MeasuringApplication::longestEventMs();
    form.crawlController()->stop();
    while (form.crawlController()->hasWorkers())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    shell::setBeepHook({});
    shell::setMessageHook({});
    form.fullListModel()->refresh();

    // Scrolling: each move is timed up to the moment the rows it shows are painted.
    app::UrlListView *view = form.controls().fullListView;
    const int rows = form.fullListModel()->rowCount();
    QElapsedTimer clock;
    clock.start();
    view->scrollToBottom();
    view->viewport()->repaint();
    const double toLastMs = double(clock.nsecsElapsed()) / 1e6;
    const QModelIndex lastRow = form.fullListModel()->index(rows - 1, 0);
    const bool lastRowShown = view->indexAt(view->visualRect(lastRow).center()) == lastRow
                              && view->viewport()->rect().contains(view->visualRect(lastRow));
    view->setCurrentIndex(lastRow);
    form.controls().copyFullUrlAction->trigger();
    const bool lastRowCopied =
        QGuiApplication::clipboard()->text() == form.fullListModel()->list()->at(rows - 1);
    clock.restart();
    view->scrollToTop();
    view->viewport()->repaint();
    const double toFirstMs = double(clock.nsecsElapsed()) / 1e6;

    QTemporaryDir folder;
    const QString path = folder.filePath(u"full.txt"_s);
    shell::setDialogHook([&path](QDialog *dialog) {
        qobject_cast<QFileDialog *>(dialog)->selectFile(path);
        return int(QDialog::Accepted);
    });
    bool written = false;
    QObject::connect(form.listActions(), &app::ListActions::exportFinished, &form, [&](bool ok) {
        written = ok;
        loop.quit();
    });
    StallMeter exportStalls;
    MeasuringApplication::reset();
    QTimer::singleShot(0, &form, [&] {
        exportStalls.start();
        clock.restart();
        form.controls().exportButton->click();
    });
    loop.exec();
    const double exportSeconds = double(clock.nsecsElapsed()) / 1e9;
    shell::setDialogHook({});

    std::printf(
        "window millions %8lld URLs listed %7.2f s %9.0f URLs/s %6.1f bytes/URL   longest stall %5.1f ms "
        "(event %5.1f ms)\n",
        qint64(afterUrls),
        listedSeconds,
        double(afterUrls) / listedSeconds,
        double(afterBytes - beforeBytes) / double(afterUrls - beforeUrls),
        crawlStallMs,
        crawlEventMs);
    std::printf(
        "window millions %8d rows   scroll to the last row %6.1f ms%s, back %6.1f ms   last row copied: %s\n",
        rows,
        toLastMs,
        lastRowShown ? "" : " (last row NOT shown)",
        toFirstMs,
        lastRowCopied ? "yes" : "NO");
    std::printf(
        "window millions %8d rows   export %6.2f s (%s, %lld bytes)   longest stall %5.1f ms (event %5.1f "
        "ms)   peak RSS %6.1f MB\n",
        rows,
        exportSeconds,
        written ? "written" : "FAILED",
        qint64(QFileInfo(path).size()),
        exportStalls.longestMs(),
        MeasuringApplication::longestEventMs(),
        peakRssMb());
    return 0;
}

// Sorts the window's whole report by COLUMN (-1: visiting order), as a click on its header
// would: the longest the window was held meanwhile, and the time until the table showed the
// order, both in milliseconds.
std::pair<double, double> sortReport(app::MainWindow &form, int column, Qt::SortOrder order)
{
    auto *table = qobject_cast<app::FetchReportProxy *>(form.controls().reportView->model());
    StallMeter stalls;
    MeasuringApplication::reset();
    QEventLoop loop;
    QElapsedTimer clock;
    double doneMs = -1;
    const auto done = [&] {
        if (doneMs >= 0)
            return;
        doneMs = double(clock.nsecsElapsed()) / 1e6;
        QTimer::singleShot(50, &loop, &QEventLoop::quit); // the stalls that follow count too
    };
    const QMetaObject::Connection finished =
        QObject::connect(table, &app::FetchReportProxy::sortFinished, &loop, done);
    QTimer::singleShot(50, &loop, [&] {
        clock.start();
        form.controls().reportView->sortByColumn(column, order);
        if (!table->isSorting())
            done();
    });
    stalls.start();
    loop.exec();
    QObject::disconnect(finished);
    return {std::max(stalls.longestMs(), MeasuringApplication::longestEventMs()), doneMs};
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
        const std::pair<const char *, int> columns[] = {
            {"URL", app::FetchReportModel::UrlColumn},
            {"Referrer", app::FetchReportModel::ReferrerColumn},
            {"Bytes", app::FetchReportModel::BytesColumn},
            {"Status", app::FetchReportModel::StatusColumn},
            {"visiting order", -1},
        };
        for (const auto &[name, column] : columns) {
            const auto [heldMs, doneMs] = sortReport(form, column, Qt::AscendingOrder);
            std::printf("report sort    %8lld rows   by %-14s held the window %6.1f ms (want < 100)   "
                        "sorted in %7.1f ms\n",
                        qint64(rows),
                        name,
                        heldMs,
                        doneMs);
        }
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

// Types 60 keys into the Ignore Extensions box, one every 50 ms as a quick typist would, while
// the window's settings.ini at SETTINGSPATH holds MEGABYTES of lines of its own.
int typeIntoSettings(app::MainWindow &form, const QString &settingsPath, qsizetype megabytes)
{
    constexpr int Keys = 60;
    QLineEdit *box = form.controls().ignoreExtensionsEdit;
    box->setFocus();
    StallMeter stalls;
    MeasuringApplication::reset();
    int typed = 0;
    int writes = 0;
    QDateTime lastModified = QFileInfo(settingsPath).lastModified();
    QTimer typist;
    typist.setInterval(50);
    QObject::connect(&typist, &QTimer::timeout, &form, [&] {
        if (const QDateTime modified = QFileInfo(settingsPath).lastModified(); modified != lastModified) {
            lastModified = modified;
            ++writes;
        }
        if (typed == Keys) {
            typist.stop();
            QTimer::singleShot(1500, [] { QCoreApplication::quit(); }); // the last write too
            return;
        }
        const QString text(QChar(u'a' + typed % 26));
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + typed % 26, {}, text));
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A + typed % 26, {}, text));
        ++typed;
    });
    stalls.start();
    typist.start();
    QApplication::exec();
    const bool whole = box->text().endsWith(u"hijklmnopqrstuvwxyzabcdefgh"_s);
    std::printf(
        "typing         %8d keys   settings.ini of %lld MB   written %d times   longest stall %6.1f ms "
        "(longest event %5.1f ms)   keys kept: %s\n",
        Keys,
        qint64(megabytes),
        writes,
        stalls.longestMs(),
        MeasuringApplication::longestEventMs(),
        whole ? "all" : "NOT ALL");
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

    // The export runs off the window's thread: the window is measured until it has ended.
    StallMeter stalls;
    stalls.start();
    QObject::connect(
        form.listActions(), &app::ListActions::exportFinished, &form, [] { QCoreApplication::quit(); });
    QTimer::singleShot(20, &form, [&form, &clock] {
        clock.restart();
        form.controls().exportButton->click();
    });
    QApplication::exec();
    const double exportMs = double(clock.nsecsElapsed()) / 1e6;
    shell::setDialogHook({});
    std::printf(
        "export         %8lld URLs   write alone %7.1f ms   through the window %7.1f ms   longest stall of "
        "the window %7.1f ms   %lld bytes\n",
        qint64(count),
        writeMs,
        exportMs,
        stalls.longestMs(),
        qint64(QFileInfo(path).size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    base::tuneAllocator(); // as the window program does
    crawl::initializeNetwork();
    MeasuringApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool millions = arguments.size() == 4 && arguments[1] == u"millions";
    const QStringList modes{u"crawl"_s, u"report"_s, u"export"_s, u"idle"_s, u"typing"_s};
    if (!millions && (arguments.size() != 3 || !modes.contains(arguments[1]))) {
        std::fputs("usage: windowbench crawl START_URL | report START_URL | export COUNT | idle SECONDS | "
                   "typing MEGABYTES | millions START_URL COUNT\n",
                   stderr);
        return 2;
    }
    QTemporaryDir program; // the window's settings stay out of the way
    const QString settingsPath = program.filePath(u"settings.ini"_s);
    if (arguments[1] == u"typing") {
        QFile settings(settingsPath);
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write("[Settings]\nAgent=benchmark\n[Notes]\n");
        const QByteArray line = "Note=" + QByteArray(95, 'x') + '\n';
        for (qsizetype written = 0; written < arguments[2].toLongLong() << 20; written += line.size())
            settings.write(line);
    }
    app::MainWindow form(app::identifyProgram(QCoreApplication::applicationFilePath()),
                         app::WindowSetup{.programFolder = program.path()});
    form.show();
    if (arguments[1] == u"idle")
        return idle(arguments[2].toDouble());
    if (millions)
        return crawlMillions(form, arguments[2], arguments[3].toLongLong());
    if (arguments[1] == u"export")
        return exportList(form, arguments[2].toLongLong());
    if (arguments[1] == u"typing")
        return typeIntoSettings(form, settingsPath, arguments[2].toLongLong());
    return crawlSite(form, arguments[2], arguments[1] == u"report");
}
