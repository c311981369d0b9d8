/*
 * Drives the crawl window through its own controls against a local TestServer, and checks what a
 * user would see: the URL lists, the status panels, the Start/Stop button, the cursor, and the
 * beeps and message boxes that the DesktopRecorder counts. Each test gets a new server serving the
 * small site below, a new recorder and a new window. The window is built after settings.ini is
 * removed, then its update timer is stopped and both timeouts are set to 3000 ms. A test types a
 * start URL and clicks the button through start(), then polls isIdle() until the controller, the
 * button and the worker threads all agree that the run is over. cleanup destroys the window before
 * the server and the recorder.
 */
#include <atomic>
#include <httplib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/settingsbinding.h"
#include "app/statuspanel.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/crawlrun.h"
#include "crawl/pagefetcher.h"
#include "crawl/urllist.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::TestServer;

namespace
{

// Upper bound of 20 s for every wait on a run, on waitForLoading and on a closing worker. It is
// long enough for the 3000 ms timeouts set in init to expire several times over.
constexpr int RunTimeoutMs = 20000;

// A small site: the start page links to three pages, one of them twice and one absolute.
void serveSite(TestServer &server)
{
    // Of the five links on the start page, two go to /a.html and one to report.pdf. Without
    // recursion the list therefore gains only a.html, b.html and c.html, with the absolute link to
    // c.html listed like the relative ones, as startPageList expects.
    server.setRoute(
        "/",
        Route::page("<a href=\"/a.html\">a</a> <a href=\"b.html\">b</a>\n"
                    "<a href=\"/a.html\">again</a> <a href=\"http://127.0.0.1:{{port}}/c.html\">c</a>\n"
                    "<a href=\x27report.pdf\x27>pdf</a>"));
    // a.html holds the only link to d.html, so d.html is listed only by a recursive run. It also
    // holds the only text that the content filter SECRET finds in wholeSiteWithFilters.
    server.setRoute("/a.html", Route::page("<a href=\"/d.html\">d</a> secret word"));
    server.setRoute("/b.html", Route::page("no links"));
    server.setRoute("/c.html", Route::page("<a href=\"/\">home</a>"));
    server.setRoute("/d.html", Route::page("the end"));
}

// A page that arrives slowly, a kilobyte every 50 ms, for far longer than any test waits.
Route slowPage()
{
    // At the rate given above, 1 << 20 = 1,048,576 bytes take about 1,024 × 50 ms ≈ 51 s, well
    // past RunTimeoutMs. The page is therefore still loading whenever a test stops the run or
    // closes the window.
    Route route = Route::page(QByteArray(1 << 20, 'x'));
    route.behaviour = Route::Behaviour::SlowBody;
    return route;
}

} // namespace

// Each private slot is one Qt Test function: QTest runs init before each one and cleanup after it,
// and a slot whose name ends in _data supplies the rows for the slot of the same name.
class tst_CrawlWindow : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    // Program folder given to every window as programFolder; the settings.ini written here is what
    // oddStartUrls reads back through a second window.
    QTemporaryDir m_program;
    // Made anew in init, so beeps and messages count from zero in every test.
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    // Computed once from the test executable's path and shared by every window the tests build,
    // including the second one in oddStartUrls.
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());
    std::unique_ptr<app::MainWindow> m_window;
    std::unique_ptr<TestServer> m_server;

    // Reads the models' lists directly, so it holds every URL in list order, whatever the view
    // shows.
    QStringList fullList() const { return m_window->fullListModel()->list()->toList(); }
    QStringList filteredList() const { return m_window->filteredListModel()->list()->toList(); }
    // The full list after a run without recursion from the start page: the start URL, then
    // its new links.
    QStringList startPageList() const
    {
        // Four entries: the duplicate link to a.html is listed once, report.pdf is not listed at
        // all, and d.html is absent because only the start page is fetched.
        return {m_server->url(u"/"_s),
                m_server->url(u"/a.html"_s),
                m_server->url(u"/b.html"_s),
                m_server->url(u"/c.html"_s)};
    }
    // The Start button's caption as it reads, without its mnemonic.
    QString buttonText() const { return m_window->controls().startStopButton->text().remove(u'&'); }
    // All three conditions must hold. After a Stop the button can read Start again while the old
    // worker is still ending, so the state and hasWorkers are checked as well.
    bool isIdle() const
    {
        return m_window->crawlController()->state() == app::RunState::Idle && buttonText() == u"Start"
               && !m_window->crawlController()->hasWorkers();
    }

    // Acts as a user would; the click is handled before it returns, so callers can check a refusal
    // or the Running state straight after.
    void start(const QString &url)
    {
        m_window->controls().startUrlEdit->setText(url);
        m_window->controls().startStopButton->click();
    }

    // Waits until the run's worker has loaded the page at PATH.
    bool waitForLoading(const QString &path)
    {
        // Polls the loading panel until it names the page's full URL. It returns false after
        // RunTimeoutMs, so callers wrap it in QVERIFY.
        return QTest::qWaitFor(
            [&] { return m_window->controls().loadingPanel->text() == u"Loading: "_s + m_server->url(path); },
            RunTimeoutMs);
    }

private slots:
    // Network setup is done once for the whole test case, before any window or worker fetches.
    void initTestCase() { crawl::initializeNetwork(); }

    void init()
    {
        // Removed before the window is built, so no test starts with settings that an earlier test
        // saved.
        QFile::remove(m_program.filePath(u"settings.ini"_s));
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
        m_server = std::make_unique<TestServer>();
        serveSite(*m_server);
        m_window = std::make_unique<app::MainWindow>(m_identity,
                                                     app::WindowSetup{.programFolder = m_program.path()});
        m_window->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        // Short timeouts keep a failing connection, such as the refused port in
        // failedStartPageIsNamed, well within RunTimeoutMs.
        m_window->controls().connectionTimeoutEdit->setText(u"3000"_s);
        m_window->controls().responseTimeoutEdit->setText(u"3000"_s);
    }

    void cleanup()
    {
        // The window goes first, while the server it may still be fetching from and the recorder
        // it reports to both still exist.
        m_window.reset();
        m_server.reset();
        m_desktop.reset();
    }

    void runWithoutRecursion()
    {
        // Turned off, so only the start page is fetched; its links are listed but not visited.
        m_window->controls().recursiveCheck->setChecked(false);
        start(m_server->url(u"/"_s));
        // These checks come straight after the click: the run is Running, the start URL box is
        // read-only, the settings rows are disabled while the start row stays usable, and the busy
        // cursor is set.
        QCOMPARE(buttonText(), u"STOP"_s);
        QCOMPARE(m_window->crawlController()->state(), app::RunState::Running);
        QVERIFY(m_window->controls().startUrlEdit->isReadOnly()); // the box shows what runs
        QVERIFY(!m_window->controls().scopeRow->isEnabled()
                && !m_window->controls().ignoreUrlsRow->isEnabled()
                && !m_window->controls().urlFilterRow->isEnabled());
        QVERIFY(m_window->controls().startRow->isEnabled());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(fullList(), startPageList());
        QCOMPARE(m_window->controls().fullListView->model()->rowCount(), 4);
        // One page request, for the start page alone; its links are listed without being fetched.
        QCOMPARE(m_server->pageRequests().size(), 1);
        // A single beep marks the run's end.
        QCOMPARE(m_desktop->beeps, 1);
        QCOMPARE(m_window->controls().totalPanel->text(), u"Total URLs: 4"_s);
        QCOMPARE(m_window->controls().loadingPanel->text(), u"Done"_s);
        // After the run the settings rows are enabled again, the box is editable again and the
        // override cursor is removed.
        QVERIFY(m_window->controls().scopeRow->isEnabled() && m_window->controls().timeoutsRow->isEnabled()
                && m_window->controls().urlFilterRow->isEnabled());
        QVERIFY(!m_window->controls().startUrlEdit->isReadOnly());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(m_desktop->messages.isEmpty());
    }

    void wholeSiteWithFilters()
    {
        // Both filters apply to the listed URLs. "/" fails the URL filter, and of the .html pages
        // only a.html contains the content word; the match ignores case, since the page says
        // "secret".
        m_window->controls().urlFilterEdit->setText(u".html"_s);
        m_window->controls().contentFilterEdit->setText(u"SECRET"_s);
        start(u"127.0.0.1:%1/"_s.arg(m_server->port())); // typed without a scheme
        QCOMPARE(m_window->controls().startUrlEdit->text(), m_server->url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        // Recursion is left as init found it, and d.html, linked only from a.html, joins the full
        // list.
        QCOMPARE(fullList(),
                 (QStringList{m_server->url(u"/"_s),
                              m_server->url(u"/a.html"_s),
                              m_server->url(u"/b.html"_s),
                              m_server->url(u"/c.html"_s),
                              m_server->url(u"/d.html"_s)}));
        QCOMPARE(filteredList(), QStringList{m_server->url(u"/a.html"_s)});
        QCOMPARE(m_window->controls().filteredListView->model()->rowCount(), 1);
        QCOMPARE(m_desktop->beeps, 1);
    }

    void rejectedStartEndsAtOnce()
    {
        // A marker text that the rejected run must not overwrite.
        m_window->controls().totalPanel->setText(u"before"_s);
        // report.pdf is refused before any request is made. The server sees none, the list stays
        // empty and the total panel keeps its marker, yet the run still ends with one beep and a
        // pointer to File > Test a Link.
        start(m_server->url(u"/report.pdf"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(fullList(), QStringList());
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(m_desktop->beeps, 1);
        QCOMPARE(m_window->controls().totalPanel->text(), u"before"_s);
        QCOMPARE(m_window->controls().loadingPanel->text(),
                 u"Start URL not listed: File > Test a Link... tells why"_s);
    }

    void failedStartPageIsNamed_data()
    {
        // When serverGone is true, the server is destroyed before the run, so its port refuses the
        // connection.
        QTest::addColumn<bool>("serverGone");
        QTest::addColumn<QString>("ending");
        QTest::newRow("404") << false << u"Start page: 404"_s;
        QTest::newRow("connection refused") << true << u"Start page: refused"_s;
    }

    void failedStartPageIsNamed()
    {
        QFETCH(bool, serverGone);
        QFETCH(QString, ending);
        // Answers 404. In the refused case the URL is switched to "/", since no server answers at
        // all.
        m_server->setRoute("/missing.html", Route::error(404, "gone"));
        QString url = m_server->url(u"/missing.html"_s);
        if (serverGone) {
            url = m_server->url(u"/"_s);
            m_server.reset(); // its port refuses from now on
        }
        start(url);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        // A start page that fails is still listed; only the loading panel tells why.
        QCOMPARE(fullList(), QStringList{url});
        QCOMPARE(m_window->controls().loadingPanel->text(), ending);
        QCOMPARE(m_desktop->beeps, 1);
    }

    void blankStartIsRefused()
    {
        // Shown and active, so focus can be checked. Focus goes to the Export button first, so the
        // later check proves that the refusal put it back in the start URL box.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->controls().exportButton->setFocus();
        // Spaces and a tab count as blank.
        start(u"  \t "_s);
        QCOMPARE(m_desktop->messages.size(), 1);
        QCOMPARE(m_desktop->messages[0].text, u"Please enter Start URL!"_s);
        QCOMPARE(m_desktop->messages[0].caption, u"Warning"_s);
        QCOMPARE(m_desktop->messages[0].icon, shell::MessageIcon::Warning);
        QVERIFY(m_window->controls().startUrlEdit->hasFocus());
        // No run begins, and the box keeps the whitespace as typed rather than trimming it.
        QVERIFY(isIdle());
        QCOMPARE(m_window->controls().startUrlEdit->text(), u"  \t "_s);
    }

    void refusedStartKeepsTheResults_data()
    {
        // The test finds the box with findChild, by this object name.
        QTest::addColumn<QString>("box"); // the box at fault, given TEXT
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("blank start URL")
            << u"startUrlEdit"_s << u"  "_s << u"Please enter Start URL!"_s << u"Warning"_s;
        // An empty timeout and 99999999999, which is beyond the largest 32-bit int
        // (2,147,483,647), are both refused as integers under the window's caption.
        QTest::newRow("empty connection timeout") << u"connectionTimeoutEdit"_s << QString()
                                                  << u"'' is not a valid integer value"_s << u"Trawlix"_s;
        QTest::newRow("response timeout beyond 32 bits")
            << u"responseTimeoutEdit"_s << u"99999999999"_s << u"'99999999999' is not a valid integer value"_s
            << u"Trawlix"_s;
        // The filter texts come back wrapped in asterisks, as the masks they are turned into.
        QTest::newRow("set never closed in the URL filter")
            << u"urlFilterEdit"_s << u"[a-"_s << u"'*[a-*' is an invalid mask at (6)"_s << u"ERROR"_s;
        QTest::newRow("empty set in the content filter")
            << u"contentFilterEdit"_s << u"x[]"_s << u"'*x[]*' is an invalid mask at (4)"_s << u"ERROR"_s;
    }

    void refusedStartKeepsTheResults()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // A full recursive run first gives results that could be lost: five URLs, a report and a
        // total.
        start(m_server->url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        const QStringList full = fullList();
        const int reportRows = m_window->reportModel()->rowCount();
        const QString total = m_window->controls().totalPanel->text();
        QCOMPARE(full.size(), 5);
        // Requests and beeps are reset, so the checks below count only the refused start.
        m_server->clearRequests();
        m_desktop->beeps = 0;

        auto *atFault = m_window->findChild<QLineEdit *>(box);
        QVERIFY(atFault);
        atFault->setText(text);
        // Focus is moved away first, so the focus check below shows that the refusal moved it into
        // the box at fault.
        m_window->controls().exportButton->setFocus();
        m_window->controls().startStopButton->click();
        QCOMPARE(m_desktop->messages.size(), 1);
        QCOMPARE(m_desktop->messages[0].text, message);
        QCOMPARE(m_desktop->messages[0].caption, caption);
        QVERIFY(isIdle());
        // Nothing of the last run is lost, and the box at fault is shown with the focus in it.
        QCOMPARE(fullList(), full);
        QCOMPARE(m_window->controls().fullListView->model()->rowCount(), full.size());
        QCOMPARE(m_window->reportModel()->rowCount(), reportRows);
        QCOMPARE(m_window->controls().totalPanel->text(), total);
        QCOMPARE(QApplication::focusWidget(), atFault);
        QVERIFY(atFault->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(m_desktop->beeps, 0);
    }

    void stopDuringASlowTransfer()
    {
        // The run's only page never finishes, so the stop comes in the middle of a transfer.
        m_server->setRoute("/slow", slowPage());
        start(m_server->url(u"/slow"_s));
        QVERIFY(waitForLoading(u"/slow"_s));
        // The second click asks the run to stop. While it ends, the controller is Stopping and the
        // disabled button reads "Stopping...".
        m_window->controls().startStopButton->click();
        QCOMPARE(buttonText(), u"Stopping..."_s);
        QCOMPARE(m_window->crawlController()->state(), app::RunState::Stopping);
        QVERIFY(!m_window->controls().startStopButton->isEnabled());
        // Enter on "Stopping..." does nothing.
        QTest::keyClick(m_window->controls().startUrlEdit, Qt::Key_Return);
        QCOMPARE(buttonText(), u"Stopping..."_s);

        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(m_desktop->beeps, 1); // the early return to idle is silent; the run's end beeps
        // The slow start URL stays listed even though its transfer was cut short, and the panel
        // reads Stopped.
        QCOMPARE(fullList(), QStringList{m_server->url(u"/slow"_s)});
        QCOMPARE(m_window->controls().loadingPanel->text(), u"Stopped"_s);
    }

    void keysAskARunToStop_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inStartUrlBox"); // else in the list
        // Key_Enter is the keypad key, distinct from the Key_Return used in
        // stopDuringASlowTransfer.
        QTest::newRow("Enter in the start URL box") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape in the start URL box") << int(Qt::Key_Escape) << true;
        QTest::newRow("Escape in the list") << int(Qt::Key_Escape) << false;
    }

    void keysAskARunToStop()
    {
        QFETCH(int, key);
        QFETCH(bool, inStartUrlBox);
        m_server->setRoute("/slow", slowPage());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        start(m_server->url(u"/slow"_s));
        QVERIFY(waitForLoading(u"/slow"_s));
        // The cast gives both branches of the conditional the same type, a QWidget pointer.
        QWidget *focus = inStartUrlBox ? static_cast<QWidget *>(m_window->controls().startUrlEdit)
                                       : m_window->controls().fullListView;
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(key));
        // Either caption is accepted, since the run may already have ended by the time the key has
        // been handled.
        QVERIFY(buttonText() == u"Stopping..." || buttonText() == u"Start");
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(m_window->controls().loadingPanel->text(), u"Stopped"_s);
        // Idle, Escape is the controls' again: it starts nothing.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(isIdle());
    }

    void editingTheStartUrlDuringARunChangesNothing()
    {
        // The run keeps the start URL it began with as its scope's reference: another host
        // for the same server, put in the box while the run goes on, leaves the list alone.
        m_window->controls().subdomainNameOnlyButton->click();
        start(m_server->url(u"/"_s));
        m_window->controls().startUrlEdit->setText(u"http://localhost:%1/"_s.arg(m_server->port()));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        // The expected list is the one an unchanged run gives: the start page's links plus d.html
        // from the recursive visit of a.html.
        QCOMPARE(fullList(), startPageList() + QStringList{m_server->url(u"/d.html"_s)});
    }

    void startAgainWhileTheOldRunEnds()
    {
        // The old run's page never finishes; after Stop its worker may still be ending
        // when the new run starts, and must not touch the new run's lists.
        m_server->setRoute("/slow", slowPage());
        start(m_server->url(u"/slow"_s));
        QVERIFY(waitForLoading(u"/slow"_s));
        m_window->controls().startStopButton->click();
        // Waits only for the button, not for isIdle, so the new run can begin while the old worker
        // is still ending.
        QTRY_COMPARE_WITH_TIMEOUT(buttonText(), u"Start"_s, RunTimeoutMs);
        m_window->controls().recursiveCheck->setChecked(false);
        start(m_server->url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        // Only the new run's four URLs appear; nothing from /slow reaches the list.
        QCOMPARE(fullList(), startPageList());
        QVERIFY(m_desktop->messages.isEmpty());
    }

    void oddStartUrls_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("listed"); // no server takes a URL of more than 8,192 bytes
        // 100,000 characters go past the URL size limit, so nothing is listed. The other tails are
        // listed exactly as the box holds them.
        QTest::newRow("100,000 characters") << QString(100000, u'a') << false;
        QTest::newRow("NUL") << u"a\0b"_s << true;
        QTest::newRow("line break") << u"a\nb"_s << true;
        QTest::newRow("non-ASCII") << u"\u00e7a/\u65e5\u672c?\u00e9=\U0001F600"_s << true;
    }

    void oddStartUrls()
    {
        QFETCH(QString, tail);
        QFETCH(bool, listed);
        m_window->controls().recursiveCheck->setChecked(false);
        // The box may hold less than was typed, so the expected entry is read back from the box
        // rather than taken from the typed text.
        start(m_server->url(u"/"_s) + tail);
        const QString url =
            m_window->controls().startUrlEdit->text(); // a text box holds at most 32,767 characters
        QVERIFY(url.startsWith(m_server->url(u"/"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(fullList(), listed ? QStringList{url} : QStringList());
        QCOMPARE(m_desktop->beeps, 1);
        QVERIFY(m_desktop->messages.isEmpty());

        // The text comes back at the next start, as much of it as a value holds.
        QVERIFY(m_window->settingsBinding()->flush());
        // A second window over the same program folder, with its update timer stopped as in init.
        app::MainWindow again(m_identity, app::WindowSetup{.programFolder = m_program.path()});
        again.updateNotifications()->startTimer()->stop();
        // The saved value keeps at most 2047 characters: the 100,000-character case comes back as
        // its first 2,047 only.
        QCOMPARE(again.controls().startUrlEdit->text(), url.left(2047));
    }

    void serverAskingToSlowDownShowsTheWait()
    {
        // Refused once with "Retry-After: 2": the status bar says why the run waits, and the
        // transfers panel shows the run's transfers while it goes.
        std::atomic<int> asked = 0;
        m_server->setHandler("/busy.html", [&](const httplib::Request &, httplib::Response &response) {
            // The first request gets 429 with Retry-After: 2, and every later one gets the page.
            if (++asked == 1) {
                response.status = 429;
                response.set_header("Retry-After", "2");
            } else {
                response.set_content("calm again", "text/html");
            }
        });
        // The start page now links only to /busy.html.
        m_server->setRoute("/", Route::page("<a href=\"/busy.html\">"));
        // One connection, so while it waits there is no transfer in progress and the panel reads
        // 0.
        m_window->controls().connectionsSpin->setValue(1);
        start(m_server->url(u"/"_s));
        // The panel joins the wait, with the 2 seconds taken from the header, to the page being
        // loaded.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->controls().loadingPanel->text(),
                                  u"Waiting 2 s: the server asked to slow down  Loading: "_s
                                      + m_server->url(u"/busy.html"_s),
                                  RunTimeoutMs);
        QCOMPARE(m_window->controls().transfersPanel->text(), u"Transfers: 0"_s);
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        // Two requests: the refused one and the retry.
        QCOMPARE(asked.load(), 2);
        // Once the run is idle, the transfers panel is emptied and the loading panel reads Done.
        QCOMPARE(m_window->controls().transfersPanel->text(), QString());
        QCOMPARE(m_window->controls().loadingPanel->text(), u"Done"_s);
    }

    void closingMidRunEndsCleanly_data()
    {
        // 1 and 16 connections, both fewer than the twenty slow links.
        QTest::addColumn<int>("connections");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("sixteen at once") << 16;
    }

    void closingMidRunEndsCleanly()
    {
        // The start page links to slow pages, so that every transfer is busy when the window closes.
        QFETCH(int, connections);
        // Twenty links to slow pages, more than the largest connection count, so every transfer
        // stays busy.
        QByteArray links;
        for (int i = 0; i < 20; ++i) {
            const QByteArray path = "/slow" + QByteArray::number(i);
            m_server->setRoute(path, slowPage());
            links += "<a href=\"" + path + "\">";
        }
        m_server->setRoute("/busy", Route::page(links));
        m_window->controls().connectionsSpin->setValue(connections);
        m_window->show();
        start(m_server->url(u"/busy"_s));
        QVERIFY(waitForLoading(u"/slow0"_s));
        // The panel counts one busy transfer per connection before the close.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_window->controls().transfersPanel->text(), u"Transfers: %1"_s.arg(connections), RunTimeoutMs);
        // close is accepted in the middle of a run, and by the time it returns no worker is left
        // and the busy cursor is gone.
        QVERIFY(m_window->close());
        QVERIFY(!m_window->crawlController()->hasWorkers());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        m_window.reset(); // nothing of the run outlives the window
        // Closing the window during a run gives no beep.
        QCOMPARE(m_desktop->beeps, 0);
    }

    void closingAsTheRunEndsEndsCleanly()
    {
        // The worker has returned, and the window closes before its end is delivered.
        m_window->controls().recursiveCheck->setChecked(false);
        start(m_server->url(u"/"_s));
        // The controller owns the worker thread as a QObject child, which is how the test finds
        // it.
        auto *worker = m_window->crawlController()->findChild<QThread *>();
        QVERIFY(worker);
        // Waiting on the thread lets the worker return while its end is still queued for the
        // window's thread.
        QVERIFY(worker->wait(RunTimeoutMs));
        // The close runs before that queued end is handled.
        QVERIFY(m_window->close());
        QVERIFY(!m_window->crawlController()->hasWorkers());
        QTest::qWait(50); // the end that was on its way finds the worker gone
        QCOMPARE(m_desktop->beeps, 0);
        // The list keeps the four URLs that the finished run found.
        QCOMPARE(fullList(), startPageList());
    }
};

// QTEST_MAIN builds the application and runs every slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_CrawlWindow)
#include "tst_crawlwindow.moc"
