#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/automaticcrawls.h"
#include "app/crawlcontroller.h"
#include "app/crawlfilelock.h"
#include "app/fetchreportmodel.h"
#include "app/listactions.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/statuspanel.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "crawl/crawlrun.h"
#include "crawl/pagefetcher.h"
#include "crawlfile/crawlfile.h"
#include "crawlfile/crawlrecorder.h"
#include "tests/support/crawlfiles.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::TestServer;

namespace
{

constexpr int RunTimeoutMs = 30000;
constexpr int Pages = 30;

// A site of thirty pages: page N links to N + 1 to N + 3, to a page that is missing and to
// one that redirects; every fifth page holds a needle.
void serveSite(TestServer &server)
{
    for (int page = 0; page < Pages; ++page) {
        QByteArray body;
        for (int next = page + 1; next <= page + 3 && next < Pages; ++next)
            body += "<a href=\"/p" + QByteArray::number(next) + ".html\"> ";
        body += "<a href=\"/gone" + QByteArray::number(page % 4) + "\"> <a href=\"/moved"
                + QByteArray::number(page % 3) + "\">";
        if (page % 5 == 0)
            body += " needle";
        server.setRoute("/p" + QByteArray::number(page) + ".html", Route::page(body));
    }
    for (int moved = 0; moved < 3; ++moved)
        server.setRoute("/moved" + QByteArray::number(moved),
                        Route::redirect("/p" + QByteArray::number(moved * 9) + ".html"));
}

// A page that arrives slowly, far longer than any test waits.
Route slowPage()
{
    Route route = Route::page(QByteArray(1 << 20, 'x'));
    route.behaviour = Route::Behaviour::SlowBody;
    return route;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes PATH read-only for this process, the superuser too (by the file system's immutable
// flag, which needs the right to set it); false when neither can be done.
bool makeReadOnly(const QString &path, bool readOnly = true)
{
    if (geteuid() != 0)
        return QFile::setPermissions(path,
                                     readOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (file < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(file);
    return done;
}

} // namespace

class tst_CrawlFileWindow : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    QTemporaryDir m_program;
    std::unique_ptr<QTemporaryDir> m_crawls; // the automatic files
    QTemporaryDir m_saved;                   // files the user chooses
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());
    std::unique_ptr<app::MainWindow> m_window;
    std::unique_ptr<TestServer> m_server;

    const app::WindowControls &controls() const { return m_window->controls(); }
    std::unique_ptr<app::MainWindow> makeWindow() const
    {
        auto window = std::make_unique<app::MainWindow>(
            m_identity, app::WindowSetup{.programFolder = m_program.path(), .crawlFolder = m_crawls->path()});
        window->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        window->controls().connectionTimeoutEdit->setText(u"3000"_s);
        window->controls().responseTimeoutEdit->setText(u"3000"_s);
        window->controls().urlFilterEdit->setText(u"p1"_s);
        return window;
    }
    QString buttonText() const { return controls().startStopButton->text().remove(u'&'); }
    bool isIdle() const
    {
        return m_window->crawlController()->state() == app::RunState::Idle
               && !m_window->crawlController()->hasWorkers() && !m_window->listActions()->isExporting();
    }
    void crawl(const QString &path)
    {
        controls().startUrlEdit->setText(m_server->url(path));
        controls().startStopButton->click();
    }
    // The window's lists and report as they stand, the report's times aside.
    QString shown() const
    {
        QStringList lines = m_window->fullListModel()->list()->toList();
        lines += u"--"_s;
        lines += m_window->filteredListModel()->list()->toList();
        lines += u"--"_s;
        const crawl::FetchReport &report = *m_window->reportModel()->report();
        for (qsizetype row = 0; row < report.size(); ++row) {
            const crawl::FetchReport::Row shownRow = report.row(row);
            lines.append(u"%1 %2 %3 %4 %5"_s.arg(report.url(row), shownRow.statusText(), report.finalUrl(row))
                             .arg(shownRow.depth)
                             .arg(shownRow.referrer));
        }
        return lines.join(u'\n');
    }
    // Answers the next file dialog with PATH.
    void answerFileDialog(const QString &path)
    {
        shell::setDialogHook([path](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    void openCrawl(const QString &path)
    {
        answerFileDialog(path);
        controls().openCrawlAction->trigger();
        shell::setDialogHook({});
    }
    // A crawl file of the site that has visited PAGES pages and says STATE; made as
    // trawlix-crawl makes one.
    void recordCrawl(const QString &path, qsizetype pages, crawlfile::RunState state)
    {
        crawl::CrawlOptions options;
        options.startUrl = m_server->url(u"/p0.html"_s);
        options.userAgent = crawl::defaults::userAgent();
        options.ignoreExtensions = crawl::defaults::ignoreExtensions();
        options.ignoreUrlsText = crawl::defaults::ignoreUrls();
        options.urlFilter = u"p1"_s;
        options.connectionTimeoutMs = 3000;
        options.responseTimeoutMs = 3000;
        const crawl::LiveOptions::Values live{crawl::Scope::DomainNameOnly, true};
        auto run =
            std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>(live));
        crawlfile::CrawlRecorder recorder(path, run, options, live, crawlfile::CrawlRecorder::Start::New);
        run->onProgress = [&] {
            if (run->visitedPages() >= pages)
                run->requestStop();
        };
        run->collect();
        QCOMPARE(recorder.finish(state), std::nullopt);
    }
    // What the window shows after an uninterrupted run of the site, in LISTS.
    void runUninterrupted(QString &lists)
    {
        crawl(u"/p0.html"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        lists = shown();
        QVERIFY(lists.count(u'\n') > 60);
    }

private slots:
    void initTestCase() { crawl::initializeNetwork(); }

    void init()
    {
        QFile::remove(m_program.filePath(u"settings.ini"_s));
        m_crawls = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
        m_server = std::make_unique<TestServer>();
        serveSite(*m_server);
        m_window = makeWindow();
    }

    void cleanup()
    {
        shell::setDialogHook({});
        m_window.reset();
        m_server.reset();
        m_desktop.reset();
        m_crawls.reset();
    }

    void runsAreRecordedWithTheirOptions()
    {
        // Every option of the window reaches the run, and its file.
        controls().obeyRobotsCheck->setChecked(false);
        controls().delaySpin->setValue(20);
        controls().maxDepthSpin->setValue(1);
        controls().maxUrlsSpin->setValue(500);
        controls().verifyCertificatesCheck->setChecked(true);
        controls().connectionsSpin->setValue(2);
        QVERIFY(!controls().saveCrawlAction->isEnabled()); // no crawl yet
        crawl(u"/p0.html"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QVERIFY(m_desktop->messages.isEmpty());
        const QString file = m_window->crawlController()->crawlFile();
        QCOMPARE(QFileInfo(file).path(), m_crawls->path());
        QVERIFY2(QFileInfo(file).fileName().contains(u"-127.0.0.1.trawlix"_s), qPrintable(file));
        QVERIFY(controls().saveCrawlAction->isEnabled());
        const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(file);
        QCOMPARE(saved.summary.state, crawlfile::RunState::Ended);
        QCOMPARE(saved.options.obeyRobots, false);
        QCOMPARE(saved.options.delayMs, 20);
        QCOMPARE(saved.options.maxDepth, 1);
        QCOMPARE(saved.options.maxUrls, qsizetype(500));
        QCOMPARE(saved.options.verifyCertificates, true);
        QCOMPARE(saved.options.connections, 2);
        QCOMPARE(saved.options.urlFilter, u"p1"_s);
        QCOMPARE(saved.live.scope, crawl::Scope::DomainNameOnly); // a first start's
        // The pages deeper than Max Depth are listed, and their rows say why they were not fetched.
        const crawl::FetchReport &report = *m_window->reportModel()->report();
        QCOMPARE(report.row(report.size() - 1).statusText(), u"depth limit"_s);
        QCOMPARE(saved.summary.listed, m_window->fullListModel()->list()->size());
        QCOMPARE(buttonText(), u"Start"_s);
    }

    void urlLimitEndsTheRun()
    {
        controls().maxUrlsSpin->setValue(7);
        crawl(u"/p0.html"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(controls().loadingPanel->text(), u"Done: URL limit reached"_s);
        QCOMPARE(m_window->fullListModel()->list()->size(), 7);
        QCOMPARE(m_desktop->beeps, 1);
        // The run ended by itself: its file has nothing to resume.
        const QString file = m_window->crawlController()->crawlFile();
        QCOMPARE(crawlfile::readCrawlFile(file).summary.state, crawlfile::RunState::Ended);
        // Opened again, it shows what the run showed, the last page's links included.
        const QString lists = shown();
        openCrawl(file);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(shown(), lists);
        QCOMPARE(controls().loadingPanel->text(), QFileInfo(file).fileName() + u": done"_s);
        QCOMPARE(buttonText(), u"Start"_s);
    }

    void savedAndStoppedCrawlsResumeAsUninterruptedRuns_data()
    {
        QTest::addColumn<int>("connections");
        QTest::newRow("one connection") << 1;
        QTest::newRow("four connections") << 4;
    }

    void savedAndStoppedCrawlsResumeAsUninterruptedRuns()
    {
        QFETCH(int, connections);
        controls().connectionsSpin->setValue(connections);
        QString expected;
        runUninterrupted(expected);
        if (QTest::currentTestFailed())
            return;

        // The run waits on a slow page; a copy is saved meanwhile, then the run is stopped.
        m_server->setRoute("/p11.html", slowPage());
        crawl(u"/p0.html"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            controls().loadingPanel->text(), u"Loading: "_s + m_server->url(u"/p11.html"_s), RunTimeoutMs);
        // The copy takes what the recorder has written, at most half a second behind the run.
        const QString recording = m_window->crawlController()->crawlFile();
        QTRY_VERIFY_WITH_TIMEOUT(crawlfile::readCrawlFile(recording).summary.listed > 10, RunTimeoutMs);
        const QString copy = m_saved.filePath(u"copy %1.trawlix"_s.arg(connections));
        answerFileDialog(copy.chopped(8)); // the suffix is added
        controls().saveCrawlAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->listActions()->isExporting(), RunTimeoutMs);
        QCOMPARE(m_window->crawlController()->state(), app::RunState::Running);
        controls().startStopButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(buttonText(), u"Start"_s); // a new run's Stop offers no Resume
        const QString stopped = m_window->crawlController()->crawlFile();
        QVERIFY(m_desktop->messages.isEmpty());
        QCOMPARE(crawlfile::readCrawlFile(copy).summary.state, crawlfile::RunState::Running);
        QVERIFY(!QFile::exists(copy + u"-wal"_s));
        serveSite(*m_server); // the slow page answers again

        // Each file, opened in a window of its own, resumes to the uninterrupted run's end.
        for (const QString &file : {copy, stopped}) {
            m_window = makeWindow();
            controls().startUrlEdit->setText(u"http://elsewhere.test/"_s);
            controls().connectionsSpin->setValue(5 - connections);
            openCrawl(file);
            QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
            QVERIFY2(m_desktop->messages.isEmpty(), qPrintable(m_desktop->messages.value(0).text));
            QCOMPARE(buttonText(), u"Resume"_s);
            QCOMPARE(controls().startUrlEdit->text(), m_server->url(u"/p0.html"_s));
            QVERIFY(m_window->fullListModel()->rowCount() > 10);
            QVERIFY2(controls().loadingPanel->text().contains(u"; Resume goes on"_s),
                     qPrintable(controls().loadingPanel->text()));
            controls().startStopButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
            QCOMPARE(shown(), expected);
            QCOMPARE(controls().loadingPanel->text(), u"Done"_s);
            QCOMPARE(buttonText(), u"Start"_s);
            QCOMPARE(m_window->crawlController()->crawlFile(), file); // recorded into the same file
            QCOMPARE(crawlfile::readCrawlFile(file).summary.state, crawlfile::RunState::Ended);
        }
        QCOMPARE(QDir(m_crawls->path()).entryList({u"*.trawlix"_s}).size(), 2);
    }

    void resumeIsOfferedOnlyForTheCrawlOpened()
    {
        const QString file = m_saved.filePath(u"stopped.trawlix"_s);
        recordCrawl(file, 4, crawlfile::RunState::Stopped);
        openCrawl(file);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(buttonText(), u"Resume"_s);
        // A start URL typed over the crawl's starts a new crawl instead.
        QTest::keyClicks(controls().startUrlEdit, u"x"_s);
        QCOMPARE(buttonText(), u"Start"_s);

        // A file that another run of Trawlix records into is not taken up.
        openCrawl(file);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        const QString before = shown();
        {
            const app::CrawlFileLock elsewhere(file);
            QVERIFY(elsewhere.isHeld());
            controls().startStopButton->click();
            QCOMPARE(m_desktop->messages.size(), 1);
            QVERIFY2(m_desktop->messages[0].text.contains(u"is being recorded by another crawl of Trawlix"_s),
                     qPrintable(m_desktop->messages[0].text));
            QVERIFY(isIdle());
            QCOMPARE(shown(), before);
            // Nor is a copy saved over it.
            answerFileDialog(file);
            controls().saveCrawlAction->trigger();
            QCOMPARE(m_desktop->messages.size(), 2);
            QVERIFY(!m_window->listActions()->isExporting());
        }
        QCOMPARE(crawlfile::readCrawlFile(file).summary.state, crawlfile::RunState::Stopped);
        m_desktop->messages.clear();
    }

    void brokenOffCrawlIsOfferedAfterACrash()
    {
        QString expected;
        runUninterrupted(expected);
        if (QTest::currentTestFailed())
            return;
        // A crash left a file that says it is running, beside files that are not to be offered.
        const QString crashed = m_crawls->filePath(u"20240101-000000-127.0.0.1.trawlix"_s);
        recordCrawl(crashed, 6, crawlfile::RunState::Stopped);
        testsupport::execOn(crashed, "UPDATE run SET state = 'running'");
        const crawlfile::CrawlSummary summary = crawlfile::readCrawlFile(crashed).summary;
        QVERIFY(summary.visited >= 6 && summary.listed > summary.visited);
        QFile foreign(m_crawls->filePath(u"notes.trawlix"_s));
        QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write("not a crawl") > 0);
        foreign.close();

        QString question;
        const auto answer = [&](QMessageBox::StandardButton button) {
            question.clear();
            shell::setDialogHook([&question, button](QDialog *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                if (!box)
                    return int(QMessageBox::Cancel);
                question = box->text();
                return int(button);
            });
        };
        // While a running Trawlix records into it, it is no crash.
        {
            const app::CrawlFileLock running(crashed);
            answer(QMessageBox::Yes);
            m_window->offerToResumeBrokenOffCrawl();
            QCOMPARE(question, QString());
        }
        m_window = makeWindow();
        answer(QMessageBox::Yes);
        m_window->offerToResumeBrokenOffCrawl();
        QCOMPARE(question,
                 u"Resume the crawl of 127.0.0.1 (%1 URLs, stopped at %2)?"_s.arg(summary.listed)
                     .arg(summary.visited));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle() && buttonText() == u"Start", RunTimeoutMs);
        QVERIFY(m_desktop->messages.isEmpty());
        QCOMPARE(shown(), expected);
        QCOMPARE(m_window->crawlController()->crawlFile(), crashed);
        QCOMPARE(crawlfile::readCrawlFile(crashed).summary.state, crawlfile::RunState::Ended);

        // No: the crawl is marked stopped, and offered no more; Open Crawl can still resume it.
        testsupport::execOn(crashed, "UPDATE run SET state = 'running', listed = 12345, visited = 4321");
        answer(QMessageBox::No);
        m_window->offerToResumeBrokenOffCrawl();
        QCOMPARE(question, u"Resume the crawl of 127.0.0.1 (12,345 URLs, stopped at 4,321)?"_s);
        QCOMPARE(crawlfile::readCrawlFile(crashed).summary.state, crawlfile::RunState::Stopped);
        answer(QMessageBox::Yes);
        m_window->offerToResumeBrokenOffCrawl();
        QCOMPARE(question, QString());
        QVERIFY(isIdle());
    }

    void badFilesAreToldAndKept_data()
    {
        QTest::addColumn<QByteArray>("setUp");
        QTest::addColumn<QString>("message"); // {{F}} the file's path
        QTest::newRow("a text file") << QByteArray("text") << u"'{{F}}' is not a Trawlix crawl file."_s;
        QTest::newRow("another program's database")
            << QByteArray("foreign") << u"'{{F}}' is not a Trawlix crawl file."_s;
        QTest::newRow("a newer version's file")
            << QByteArray("newer")
            << u"'{{F}}' was written by a newer version of Trawlix, which this one cannot read."_s;
        QTest::newRow("cut short") << QByteArray("truncated") << u"'{{F}}' is damaged"_s;
        QTest::newRow("missing") << QByteArray("missing") << u"Cannot open '{{F}}': there is no such file."_s;
    }

    void badFilesAreToldAndKept()
    {
        QFETCH(QByteArray, setUp);
        QFETCH(QString, message);
        controls().recursiveCheck->setChecked(false);
        crawl(u"/p0.html"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        const QString before = shown();
        const QString crawlFile = m_window->crawlController()->crawlFile();

        const QString path = m_saved.filePath(QString::fromLatin1(setUp) + u".trawlix"_s);
        if (setUp == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("URL\r\nhttp://example.org/\r\n") > 0);
        } else if (setUp == "foreign") {
            testsupport::execOn(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
        } else if (setUp != "missing") {
            recordCrawl(path, 20, crawlfile::RunState::Stopped);
            if (setUp == "newer")
                testsupport::execOn(path, "PRAGMA user_version = 99");
            QFile file(path);
            if (setUp == "truncated")
                QVERIFY(file.resize(file.size() / 2));
        }
        const QByteArray original = readBytes(path);
        openCrawl(path);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(m_desktop->messages.size(), 1);
        QVERIFY2(m_desktop->messages[0].text.startsWith(message.replace(u"{{F}}"_s, path)),
                 qPrintable(m_desktop->messages[0].text));
        QCOMPARE(m_desktop->messages[0].icon, shell::MessageIcon::Error);
        // The window shows what it showed, and nothing is lost of what was there.
        QCOMPARE(shown(), before);
        QCOMPARE(m_window->crawlController()->crawlFile(), crawlFile);
        QCOMPARE(buttonText(), u"Start"_s);
        QCOMPARE(readBytes(path), original);
        m_desktop->messages.clear();
    }

    void readOnlyFileIsNotResumed()
    {
        const QString file = m_saved.filePath(u"read-only.trawlix"_s);
        recordCrawl(file, 5, crawlfile::RunState::Stopped);
        const QByteArray original = readBytes(file);
        if (!makeReadOnly(file))
            QSKIP("this file system cannot make a file read-only for the superuser");
        const auto writable = qScopeGuard([&] { makeReadOnly(file, false); });
        openCrawl(file); // reading it is fine
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(buttonText(), u"Resume"_s);
        const QString before = shown();
        controls().startStopButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(m_desktop->messages.size(), 1);
        QCOMPARE(m_desktop->messages[0].text, u"Cannot write to '%1': it is read-only."_s.arg(file));
        QCOMPARE(controls().loadingPanel->text(), u"Not started: "_s + m_desktop->messages[0].text);
        QCOMPARE(shown(), before);
        QCOMPARE(buttonText(), u"Resume"_s); // once it can be written, it can be resumed
        QCOMPARE(readBytes(file), original);
        m_desktop->messages.clear();
    }

    void fileThatTakesNoMoreStopsTheRun()
    {
        // A site of long addresses whose pages take a while, and a limit on the size of every
        // file this process writes: the crawl file reaches it during the run, as a full disk
        // would.
        constexpr int Links = 60;
        for (int page = 0; page < Pages; ++page) {
            QByteArray body;
            for (int link = 0; link < Links; ++link)
                body += "<a href=\"/p" + QByteArray::number(page + 1) + "/" + QByteArray(150, 'x')
                        + QByteArray::number(link) + "\"> ";
            Route route = Route::page(body);
            route.behaviour = Route::Behaviour::SlowBody;
            route.chunkSize = 2048;
            route.chunkDelay = std::chrono::milliseconds(60);
            m_server->setRoute("/p" + QByteArray::number(page) + ".html", route);
        }
        const QString start = m_server->url(u"/p0.html"_s);
        std::string links;
        for (int page = 1; page < Pages; ++page)
            links += "<a href=\"/p" + std::to_string(page) + ".html\"> ";
        m_server->setRoute("/p0.html", Route::page(QByteArray::fromStdString(links)));
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit unlimited = limit;
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            std::signal(SIGXFSZ, previous);
        });
        limit.rlim_cur = 128 << 10;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);

        crawl(u"/p0.html"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(m_desktop->messages.size(), 1);
        const QString file = m_window->crawlController()->crawlFile();
        QVERIFY2(m_desktop->messages[0].text.startsWith(u"Cannot write to '%1': "_s.arg(file)),
                 qPrintable(m_desktop->messages[0].text));
        QCOMPARE(controls().loadingPanel->text(), u"Stopped: "_s + m_desktop->messages[0].text);
        // The run stopped before its end, with its lists kept in the window.
        const qsizetype listed = m_window->fullListModel()->list()->size();
        QVERIFY2(listed > 100 && listed < Pages + (Pages - 1) * Links, qPrintable(QString::number(listed)));
        QCOMPARE(m_window->fullListModel()->list()->at(0), start);
        setrlimit(RLIMIT_FSIZE, &unlimited);
        // The file holds what it could take, and can be taken up once there is room.
        QCOMPARE(crawlfile::readCrawlFile(file).summary.state, crawlfile::RunState::Running);
        m_desktop->messages.clear();
    }

    void automaticFilesKeepTheLastFive()
    {
        controls().recursiveCheck->setChecked(false);
        QStringList files;
        // A file that a running Trawlix records into is never removed, however old.
        std::unique_ptr<app::CrawlFileLock> held;
        for (int run = 0; run < 10; ++run) {
            crawl(u"/p%1.html"_s.arg(run));
            QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
            files.append(m_window->crawlController()->crawlFile());
            if (run == 1)
                held = std::make_unique<app::CrawlFileLock>(files[1]);
        }
        // Names are taken afresh once their files are gone: the files of the last five runs
        // are the five newest.
        QSet<QString> kept;
        for (const QFileInfo &file : QDir(m_crawls->path()).entryInfoList(QDir::Files))
            kept.insert(file.filePath());
        const QStringList lastFive = files.mid(5);
        QCOMPARE(kept, QSet<QString>(lastFive.cbegin(), lastFive.cend()) + QSet<QString>{files[1]});
        QCOMPARE(kept.size(), 6);
        QVERIFY(m_desktop->messages.isEmpty());
    }
};

QTEST_MAIN(tst_CrawlFileWindow)
#include "tst_crawlfilewindow.moc"
