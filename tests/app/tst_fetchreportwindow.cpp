/*
 * Checks the main window's report tab: the table that lists each URL a run visited or checked,
 * with its status, final URL, kind, depth, referrers and redirects. Its rows come either from a
 * crawl of the small site that TestServer serves, or from a Pages object filled by hand and handed
 * to the report model with setReport. The table's model is a proxy over the report model, which
 * sorts, off the window's thread for large tables, and can hide every row that is not broken. The
 * pop-up menu actions, the CSV, JSON Lines and sitemap exports, the Referrers dialog and Test a
 * Link all act on that model. Modal dialogs are answered in-process through shell::setDialogHook,
 * and cleanup clears the hook before the window is destroyed.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/fetchreportproxy.h"
#include "app/listactions.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/referrersdialog.h"
#include "app/statuspanel.h"
#include "app/testlinkdialog.h"
#include "app/updatenotifications.h"
#include "app/urllistview.h"
#include "app/urltableview.h"
#include "crawl/pagefetcher.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::TestServer;

namespace
{

// Upper bound of 20 s for every run, export and sort that the tests wait on.
constexpr int RunTimeoutMs = 20000;

// The start page links to a page that links on, a missing page, a redirect, a text file, a
// page whose connection breaks and a PDF, which Ignore Extensions keeps out.
void serveSite(TestServer &server)
{
    // This site gives seven report rows: the start page, the five links other than report.pdf, and
    // deep.html behind a.html. Of these, missing.html and cut.html are the broken ones.
    server.setRoute("/",
                    Route::page("<a href=\"a.html\">a</a> <a href=\"missing.html\">missing</a>\n"
                                "<a href=\"moved\">moved</a> <a href=\"data.txt\">data</a>\n"
                                "<a href=\"cut.html\">cut</a> <a href=\"report.pdf\">pdf</a>"));
    server.setRoute("/a.html", Route::page("<a href=\"deep.html\">deep</a>"));
    server.setRoute("/deep.html", Route::page("the end"));
    // The row for this link keeps /moved as its URL, with /b.html as its final URL; b.html gets no
    // row of its own.
    server.setRoute("/moved", Route::redirect("/b.html"));
    server.setRoute("/b.html", Route::page("moved here"));
    // "plain text" is 10 bytes, which is the Bytes value the report shows for this row.
    server.setRoute("/data.txt", Route::page("plain text", "text/plain"));
    // 4,096 bytes whose connection breaks partway through, reported as "cut off (200)".
    Route cut = Route::page(QByteArray(4096, 'x'));
    cut.behaviour = Route::Behaviour::CutOffBody;
    server.setRoute("/cut.html", cut);
}

// A full list and its report, filled by the test without a run.
struct Pages
{
    // Declared before report, which is built from it; members are initialised in declaration
    // order.
    crawl::UrlList list;
    crawl::FetchReport report{list};

    // A page visited, with its links to the pages of LINKS (their entries).
    void add(const QString &url, long status, std::initializer_list<qsizetype> links)
    {
        for (const qsizetype entry : links)
            report.links().add(crawl::LinkLog::pageTarget(entry));
        report.links().endPage();
        add(url, status);
    }
    // Appends the URL, then a result with that URL as its final URL. Only 200 counts as Complete;
    // any other status is an HTTP error. The count passed to append includes the URL just added.
    void add(const QString &url, long status)
    {
        list.append(url);
        crawl::PageFetcher::Result result;
        result.ending =
            status == 200 ? crawl::PageFetcher::Ending::Complete : crawl::PageFetcher::Ending::HttpError;
        result.status = status;
        result.finalUrl = url;
        report.append(result, list.size());
    }
};

// A file that cannot be opened reads as "<missing>", so a comparison fails by showing that word
// instead of an empty array.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The <loc> texts of a sitemap file in the sitemaps.org namespace.
QStringList sitemapLocations(const QString &path)
{
    QStringList locations;
    QXmlStreamReader xml(readBytes(path));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"loc"
            && xml.namespaceUri() == u"http://www.sitemaps.org/schemas/sitemap/0.9")
            locations.append(xml.readElementText());
    }
    if (xml.hasError())
        locations.append(u"<ill-formed: %1>"_s.arg(xml.errorString()));
    return locations;
}

} // namespace

// Each test starts from a fresh server, recorder and window, with an exports folder for save
// dialogs and the report tab made current.
class tst_FetchReportWindow : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    QTemporaryDir m_program;
    QTemporaryDir m_exports;
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());
    std::unique_ptr<app::MainWindow> m_window;
    std::unique_ptr<TestServer> m_server;

    QString url(const QString &path) const { return m_server->url(path); }
    // Returns a reference that is valid only while m_window lives.
    const app::WindowControls &controls() const { return m_window->controls(); }
    // Exports are written off the window's thread: waits until the one started has ended.
    bool waitForExport() const
    {
        return QTest::qWaitFor([this] { return !m_window->listActions()->isExporting(); }, RunTimeoutMs);
    }
    // The view's model is the proxy, so rows come in the order and with the filter that the table
    // shows.
    QAbstractItemModel *table() const { return controls().reportView->model(); }

    // The table's column COLUMN, top to bottom, as it shows it.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts.append(table()->index(row, column).data().toString());
        return texts;
    }

    void crawl(const QString &start)
    {
        controls().startUrlEdit->setText(start);
        controls().startStopButton->click();
    }
    bool isIdle() const
    {
        return m_window->crawlController()->state() == app::RunState::Idle
               && !m_window->crawlController()->hasWorkers();
    }

    // Answers the next save dialog with NAME in the exports folder, with FILTER chosen, after
    // checking that it offers FILTER with SUFFIX and asks before overwriting.
    void answerSaveDialog(const QString &filter, const QString &suffix, const QString &name)
    {
        shell::setDialogHook([=, this](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files || !files->nameFilters().contains(filter)
                || files->testOption(QFileDialog::DontConfirmOverwrite))
                return int(QDialog::Rejected);
            files->selectNameFilter(filter);
            // selectNameFilter alone does not emit filterSelected, so the signal is sent by hand;
            // the suffix check that follows depends on the window having seen it.
            emit files->filterSelected(filter); // as the user's choice tells it
            if (files->defaultSuffix() != suffix)
                return int(QDialog::Rejected);
            files->selectFile(m_exports.filePath(name));
            return int(QDialog::Accepted);
        });
    }

    // Opens Test a Link, gives it PAGE (unless null) and LINK, and returns the lines it shows.
    QStringList testLink(const QString &link, const QString &page = QString())
    {
        QStringList lines;
        shell::setDialogHook([&](QDialog *dialog) {
            auto *test = qobject_cast<app::TestLinkDialog *>(dialog);
            if (!test)
                return int(QDialog::Rejected);
            if (test->pageEdit()->text() != controls().startUrlEdit->text())
                lines.append(u"<page proposed: %1>"_s.arg(test->pageEdit()->text()));
            if (!page.isNull())
                test->pageEdit()->setText(page);
            test->linkEdit()->setText(link);
            lines += test->explanationText()->toPlainText().split(u'\n');
            return int(QDialog::Rejected);
        });
        controls().testLinkAction->trigger();
        return lines;
    }

private slots:
    // Network setup is done once, before any window or run.
    void initTestCase() { crawl::initializeNetwork(); }

    void init()
    {
        QFile::remove(m_program.filePath(u"settings.ini"_s));
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
        m_server = std::make_unique<TestServer>();
        serveSite(*m_server);
        m_window = std::make_unique<app::MainWindow>(m_identity,
                                                     app::WindowSetup{.programFolder = m_program.path()});
        m_window->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        controls().connectionTimeoutEdit->setText(u"3000"_s);
        controls().responseTimeoutEdit->setText(u"3000"_s);
        // The report tab is made current, so the table has a size and its rows can be clicked.
        controls().listTabs->setCurrentWidget(controls().reportTab);
    }

    void cleanup()
    {
        // Cleared first, so that no hook holding references into a finished test answers a later
        // test's dialogs.
        shell::setDialogHook({});
        m_window.reset();
        m_server.reset();
        m_desktop.reset();
    }

    void reportFillsAsTheRunGoes()
    {
        // The deepest page never ends: the rows before it are shown while the run waits.
        Route slow = Route::page(QByteArray(1 << 20, 'x'));
        slow.behaviour = Route::Behaviour::SlowBody;
        m_server->setRoute("/deep.html", slow);
        // The Broken panel stays hidden until a broken row exists.
        QVERIFY(controls().brokenPanel->isHidden());
        crawl(url(u"/"_s));
        QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 6, RunTimeoutMs);
        QCOMPARE(m_window->crawlController()->state(), app::RunState::Running);
        // Two broken rows: missing.html and cut.html.
        QTRY_COMPARE(controls().brokenPanel->text(), u"Broken: 2"_s);
        QVERIFY(!controls().brokenPanel->isHidden());
        // Stopping ends the deep.html transfer, and its row reads "stopped (200)".
        controls().startStopButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);

        using Model = app::FetchReportModel;
        QCOMPARE(column(Model::UrlColumn),
                 (QStringList{url(u"/"_s),
                              url(u"/a.html"_s),
                              url(u"/missing.html"_s),
                              url(u"/moved"_s),
                              url(u"/data.txt"_s),
                              url(u"/cut.html"_s),
                              url(u"/deep.html"_s)}));
        QCOMPARE(
            column(Model::StatusColumn),
            (QStringList{
                u"200"_s, u"200"_s, u"404"_s, u"200"_s, u"200"_s, u"cut off (200)"_s, u"stopped (200)"_s}));
        // Row 3, /moved, ended at /b.html, while the 404 row keeps its own URL as its final URL.
        QCOMPARE(column(Model::FinalUrlColumn)[3], url(u"/b.html"_s));
        QCOMPARE(column(Model::FinalUrlColumn)[2], url(u"/missing.html"_s));
        QCOMPARE(column(Model::ContentTypeColumn)[4], u"text/plain"_s);
        // Depth counts links from the start page: 0 for the page itself, 1 for its links and 2 for
        // deep.html behind a.html.
        QCOMPARE(column(Model::DepthColumn),
                 (QStringList{u"0"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"2"_s}));
        QCOMPARE(column(Model::ReferrerColumn),
                 (QStringList{QString(),
                              url(u"/"_s),
                              url(u"/"_s),
                              url(u"/"_s),
                              url(u"/"_s),
                              url(u"/"_s),
                              url(u"/a.html"_s)}));
        QCOMPARE(column(Model::BytesColumn)[4], u"10"_s);
        QCOMPARE(controls().brokenPanel->text(), u"Broken: 2"_s); // a stop breaks no link

        // Statuses in order, then the failures by name; rows that tie keep the visiting order.
        controls().reportView->sortByColumn(Model::StatusColumn, Qt::AscendingOrder);
        // So the four 200 rows keep their visiting order, followed by the 404, then "cut off"
        // before "stopped".
        QCOMPARE(column(Model::UrlColumn),
                 (QStringList{url(u"/"_s),
                              url(u"/a.html"_s),
                              url(u"/moved"_s),
                              url(u"/data.txt"_s),
                              url(u"/missing.html"_s),
                              url(u"/cut.html"_s),
                              url(u"/deep.html"_s)}));
        // is_sorted on the parsed numbers, together with a first value under 100 and a last of at
        // least 100, shows that the column sorts as numbers.
        controls().reportView->sortByColumn(Model::BytesColumn, Qt::AscendingOrder);
        QList<qint64> bytes;
        for (const QString &text : column(Model::BytesColumn))
            bytes.append(text.toLongLong());
        QVERIFY2(std::is_sorted(bytes.begin(), bytes.end()) && bytes.first() < 100 && bytes.last() >= 100,
                 qPrintable(column(Model::BytesColumn).join(u' ')));
        // Descending depth puts the only depth-2 row, deep.html, first.
        controls().reportView->sortByColumn(Model::DepthColumn, Qt::DescendingOrder);
        QCOMPARE(column(Model::UrlColumn).first(), url(u"/deep.html"_s));

        // Broken only keeps missing.html and cut.html; the stopped row does not count as broken.
        controls().brokenOnlyCheck->click();
        QCOMPARE(column(Model::UrlColumn), (QStringList{url(u"/missing.html"_s), url(u"/cut.html"_s)}));

        // The pop-up menu acts on the selected row, whichever order the table shows.
        QGuiApplication::clipboard()->setText(u"before"_s);
        // Row 0 of the filtered, status-sorted table is missing.html, so the actions use its
        // referrer "/" and its own URL.
        controls().reportView->setCurrentIndex(table()->index(0, Model::StatusColumn));
        controls().copyReferrerAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), url(u"/"_s));
        controls().openReferrerAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(url(u"/"_s))});
        controls().copyReportUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), url(u"/missing.html"_s));
        controls().openReportUrlAction->trigger();
        QCOMPARE(m_desktop->opened.last(), QUrl(url(u"/missing.html"_s)));

        // The start URL has no referrer: nothing is copied or opened.
        controls().brokenOnlyCheck->click();
        // Column -1 removes the sort and restores visiting order, in which row 0 is the start URL.
        controls().reportView->sortByColumn(-1, Qt::AscendingOrder);
        QCOMPARE(column(Model::UrlColumn).first(), url(u"/"_s));
        controls().reportView->setCurrentIndex(table()->index(0, 0));
        QVERIFY(!controls().copyReferrerAction->isEnabled() && !controls().openReferrerAction->isEnabled());
        QVERIFY(controls().copyReportUrlAction->isEnabled());
        // Both triggers do nothing: the clipboard still holds missing.html and only two URLs have
        // been opened.
        controls().copyReferrerAction->trigger();
        controls().openReferrerAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), url(u"/missing.html"_s));
        QCOMPARE(m_desktop->opened.size(), 2);

        // A new run starts an empty report, and the status bar shows no broken rows.
        m_server->setRoute("/deep.html", Route::page("the end"));
        // A non-recursive run from a.html: its report holds that single row and no broken ones.
        controls().recursiveCheck->setChecked(false);
        crawl(url(u"/a.html"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QCOMPARE(column(Model::UrlColumn), QStringList{url(u"/a.html"_s)});
        QVERIFY(controls().brokenPanel->isHidden());
    }

    void sortsWithoutHoldingTheWindow()
    {
        // More rows than are sorted at once, in an order no column has: a sort runs on a
        // thread of its own while the table shows the rows as they were.
        auto pages = std::make_shared<Pages>();
        constexpr int Rows = 20000;
        // 7919 shares no factor with 20000, so (i × 7919) mod 20000 visits each number below 20000
        // exactly once, in scrambled order; i = 1, 2, 3 give 07919, 15838, 03757. Padding to five
        // digits makes text order match number order. Every third row, 6,667 in all, is a 404.
        for (int i = 0; i < Rows; ++i)
            pages->add(u"http://h.test/%1"_s.arg((i * 7919) % Rows, 5, 10, QChar(u'0')),
                       i % 3 == 0 ? 404 : 200);
        // The aliasing shared_ptr shares ownership of the whole Pages object while pointing at its
        // report.
        m_window->reportModel()->setReport({pages, &pages->report}, pages->list.at(0));
        auto *proxy = qobject_cast<app::FetchReportProxy *>(table());
        // Row 10 is selected before the sort, so the end of the test can check that the selection
        // moved with it.
        controls().reportView->setCurrentIndex(table()->index(10, 0));
        const QString selected = app::selectedText(controls().reportView);
        // sortFinished is emitted once the threaded sort has been applied.
        QSignalSpy sorted(proxy, &app::FetchReportProxy::sortFinished);

        // Index 0 of sortColumnActions is the visiting order, so each column's action sits one
        // place on. URL is column 0, which the sort indicator then shows.
        controls().sortColumnActions[1 + app::FetchReportModel::UrlColumn]->trigger(); // Sort By, URL
        QCOMPARE(controls().reportView->horizontalHeader()->sortIndicatorSection(), 0);
        QVERIFY(proxy->isSorting());
        // Until the sort lands, the table keeps its old order, with 00000 still first.
        QCOMPARE(column(0).first(), pages->list.at(0)); // as it was, until the sort is done
        // Rows the run adds meanwhile take their places once it is done.
        for (int i = Rows; i < Rows + 5000; ++i)
            pages->add(u"http://h.test/%1"_s.arg(i), 200);
        m_window->reportModel()->refresh();
        QVERIFY(sorted.wait(RunTimeoutMs));
        // 25,000 rows in URL order; the new numbers all begin with 2 and so follow 19999.
        QTRY_COMPARE(table()->rowCount(), Rows + 5000);
        QStringList urls = column(0);
        QVERIFY(std::is_sorted(urls.cbegin(), urls.cend()));
        QCOMPARE(app::selectedText(controls().reportView), selected); // the selection stays with its row

        controls().sortDescendingAction->trigger();
        controls().brokenOnlyCheck->click();
        QVERIFY(sorted.wait(RunTimeoutMs));
        urls = column(0);
        // 20000 / 3 + 1 = 6,667 rows have a 404, one for each i below 20000 with i % 3 == 0; the
        // added rows are all 200.
        QCOMPARE(urls.size(), Rows / 3 + 1);
        QVERIFY(std::is_sorted(urls.crbegin(), urls.crend()));
        const QStringList statuses = column(app::FetchReportModel::StatusColumn);
        QCOMPARE(QSet<QString>(statuses.cbegin(), statuses.cend()), QSet<QString>{u"404"_s});

        // A sort abandoned for another, and the window closed during a sort: nothing waits.
        controls().reportView->sortByColumn(app::FetchReportModel::BytesColumn, Qt::AscendingOrder);
        controls().reportView->sortByColumn(app::FetchReportModel::UrlColumn, Qt::AscendingOrder);
        QVERIFY(sorted.wait(RunTimeoutMs));
        QVERIFY(!proxy->isSorting());
        // A sort is begun and the window is destroyed while it runs; the test passes if the reset
        // returns.
        controls().reportView->sortByColumn(app::FetchReportModel::FinalUrlColumn, Qt::AscendingOrder);
        m_window.reset();
    }

    void exportTakesTheRowsShown()
    {
        crawl(url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        QString title;
        // The hook records the dialog's title, which describes the rows being exported, and saves
        // to shown.csv.
        shell::setDialogHook([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            title = files->windowTitle();
            files->selectFile(m_exports.filePath(u"shown.csv"_s));
            return int(QDialog::Accepted);
        });
        // Broken rows sorted by URL, descending, put missing.html before cut.html, which is the
        // order the file must keep.
        controls().brokenOnlyCheck->click();
        controls().reportView->sortByColumn(app::FetchReportModel::UrlColumn, Qt::DescendingOrder);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        QCOMPARE(title, u"Export Report: the broken rows, sorted by URL, descending"_s);
        bool wellFormed = false;
        const QList<QStringList> records =
            testsupport::parseCsv(readBytes(m_exports.filePath(u"shown.csv"_s)), &wellFormed);
        QVERIFY(wellFormed);
        QStringList urls;
        // The first record is the header, starting with URL, so the rows begin at record 1.
        for (const QStringList &record : records.mid(1))
            urls.append(record.first());
        QCOMPARE(urls, (QStringList{url(u"/missing.html"_s), url(u"/cut.html"_s)}));
        QCOMPARE(records.first().first(), u"URL"_s);

        controls().brokenOnlyCheck->click();
        // All rows in visiting order: the header plus seven rows gives eight records.
        controls().reportView->sortByColumn(-1, Qt::AscendingOrder);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        QCOMPARE(title, u"Export Report: all rows"_s);
        QCOMPARE(testsupport::parseCsv(readBytes(m_exports.filePath(u"shown.csv"_s)), &wellFormed).size(), 8);
    }

    void reportRowsByMouseAndKeyboard()
    {
        crawl(url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        app::UrlTableView *view = controls().reportView;
        // A right click on the row of missing.html selects it and acts on it.
        const QPoint at = view->visualRect(table()->index(2, 0)).center();
        // A context-menu event sent to the viewport at the row's centre, as a right click would
        // send, selects the row before the menu opens.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &request);
        QTRY_VERIFY(controls().reportMenu->isVisible());
        QCOMPARE(app::selectedText(view), url(u"/missing.html"_s));
        QVERIFY(controls().openReferrerAction->isEnabled());
        controls().reportMenu->hide();
        // Enter goes to the URL; the Sort By menu sorts by a column.
        view->setFocus();
        // Return on the selected row opens its URL through the desktop.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(url(u"/missing.html"_s))});
        // Without a stopped row, an ascending status sort ends on cut.html. Afterwards Ascending
        // is checked and Descending is enabled.
        controls().sortColumnActions[1 + app::FetchReportModel::StatusColumn]->trigger();
        QCOMPARE(column(app::FetchReportModel::StatusColumn).last(), u"cut off (200)"_s);
        QVERIFY(controls().sortAscendingAction->isChecked() && controls().sortDescendingAction->isEnabled());
        // The first action, visiting order, clears the sort indicator to -1 and disables
        // Descending, which has no meaning without a sort.
        controls().sortColumnActions.first()->trigger(); // the visiting order
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), -1);
        QVERIFY(!controls().sortDescendingAction->isEnabled());
    }

    void columnsFitTheirContent_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("1440 pixels wide") << 1440;
        QTest::newRow("as designed") << 726;
    }

    void columnsFitTheirContent()
    {
        QFETCH(int, windowWidth);
        using Model = app::FetchReportModel;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->resize(windowWidth, 560); // the columns follow, until the user sets a width
        QHeaderView *header = controls().reportView->horizontalHeader();
        // Waits until the layout has passed the resize on to the view, to within 40 pixels of the
        // window's width.
        QTRY_VERIFY(controls().reportView->width() > windowWidth - 40);
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            // Each header reads whole, and each width can be changed.
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                     qPrintable(QString::number(column)));
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
            // The sum of every section's width, compared with the viewport below.
            total += header->sectionSize(column);
        }
        // URL and Final URL the widest, the numbers narrow.
        for (const int column : {Model::StatusColumn,
                                 Model::ContentTypeColumn,
                                 Model::BytesColumn,
                                 Model::DepthColumn,
                                 Model::ReferrerColumn,
                                 Model::MillisecondsColumn,
                                 Model::KindColumn,
                                 Model::RedirectsColumn,
                                 Model::ReferrersColumn}) {
            // URL and Final URL must be at least as wide as every other column, and the purely
            // numeric columns below must be narrower than URL.
            QVERIFY(header->sectionSize(column) <= header->sectionSize(Model::UrlColumn));
            QVERIFY(header->sectionSize(column) <= header->sectionSize(Model::FinalUrlColumn));
        }
        for (const int column : {Model::BytesColumn,
                                 Model::DepthColumn,
                                 Model::MillisecondsColumn,
                                 Model::RedirectsColumn,
                                 Model::ReferrersColumn})
            QVERIFY(header->sectionSize(column) < header->sectionSize(Model::UrlColumn));
        // Every column can be reached: in sight in a wide window, by scrolling in a narrow one.
        const int shown = controls().reportView->viewport()->width();
        if (windowWidth >= 1440)
            QVERIFY2(total <= shown, qPrintable(u"%1 > %2"_s.arg(total).arg(shown)));
        // The scroll range is exactly the overflow: a total of 900 in a 700-pixel viewport gives a
        // maximum of 200, and it is 0 when everything fits.
        QCOMPARE(controls().reportView->horizontalScrollBar()->maximum(), std::max(0, total - shown));
    }

    void exportReportAndSitemap()
    {
        crawl(url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);

        // The report as trawlix-crawl --report writes it; a name without a suffix takes ".csv".
        answerSaveDialog(u"CSV File (*.csv)"_s, u"csv"_s, u"report"_s);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        bool wellFormed = false;
        const QByteArray csv = readBytes(m_exports.filePath(u"report.csv"_s));
        // The file begins with the UTF-8 byte order mark, then the header, ended by CRLF.
        QVERIFY(csv.startsWith(
            "\xEF\xBB\xBFURL,Status,Final URL,Content "
            "Type,Bytes,Depth,Referrer,Milliseconds,Certificate,Kind,Redirects,Referrers\r\n"));
        const QList<QStringList> records = testsupport::parseCsv(csv, &wellFormed);
        QVERIFY(wellFormed);
        // Eight records: the header and the seven rows, in visiting order.
        QCOMPARE(records.size(), 8);
        // Record 4 is the fourth row, /moved, with status 200, final URL /b.html and content type
        // text/html.
        QCOMPARE(records[4].mid(0, 4),
                 (QStringList{url(u"/moved"_s), u"200"_s, url(u"/b.html"_s), u"text/html"_s}));
        // Record 7 is deep.html, whose columns 5 and 6, Depth and Referrer, read 2 and a.html.
        QCOMPARE(records[7].mid(5, 2), (QStringList{u"2"_s, url(u"/a.html"_s)}));

        // The File menu's item writes the same file.
        QFile::remove(m_exports.filePath(u"report.csv"_s));
        controls().exportReportAction->trigger();
        QVERIFY(waitForExport());
        QCOMPARE(readBytes(m_exports.filePath(u"report.csv"_s)), csv);

        // JSON Lines, by the type chosen or by the name's suffix: a line for each row, the
        // numbers as numbers, a failure as its word.
        answerSaveDialog(u"JSON Lines File (*.jsonl)"_s, u"jsonl"_s, u"report"_s);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        const QByteArray jsonLines = readBytes(m_exports.filePath(u"report.jsonl"_s));
        // The CSV filter is chosen here, but the name's suffix .JSONL, in capitals, still gives
        // the same JSON Lines bytes.
        answerSaveDialog(u"CSV File (*.csv)"_s, u"csv"_s, u"named.JSONL"_s);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        QCOMPARE(readBytes(m_exports.filePath(u"named.JSONL"_s)), jsonLines);
        QVERIFY(jsonLines.endsWith('\n'));
        QList<QJsonObject> rows;
        // chopped(1) drops the final newline, so split yields no empty line at the end.
        for (const QByteArray &line : jsonLines.chopped(1).split('\n')) {
            QJsonParseError error{};
            rows.append(QJsonDocument::fromJson(line, &error).object());
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
        // One object per row, seven in all, with no header line.
        QCOMPARE(rows.size(), records.size() - 1);
        QCOMPARE(rows[3].value(u"url"_s).toString(), url(u"/moved"_s));
        QCOMPARE(rows[3].value(u"final_url"_s).toString(), url(u"/b.html"_s));
        QCOMPARE(rows[3].value(u"status"_s), QJsonValue(200));
        QCOMPARE(rows[6].value(u"depth"_s), QJsonValue(2));
        // The start page has no referrer, which is written as JSON null.
        QCOMPARE(rows[0].value(u"referrer"_s), QJsonValue(QJsonValue::Null));
        // A failure stays a string rather than a number.
        QCOMPARE(rows[5].value(u"status"_s).toString(), u"cut off (200)"_s);

        // The sitemap: the HTML pages that answered 200 from their own address.
        answerSaveDialog(u"XML File (*.xml)"_s, u"xml"_s, u"sitemap"_s);
        controls().exportSitemapAction->trigger();
        QVERIFY(waitForExport());
        // Only /, a.html and deep.html qualify: /moved ended elsewhere, data.txt is plain text,
        // missing.html answered 404 and cut.html was cut off.
        QCOMPARE(sitemapLocations(m_exports.filePath(u"sitemap.xml"_s)),
                 (QStringList{url(u"/"_s), url(u"/a.html"_s), url(u"/deep.html"_s)}));

        // A file that cannot be created gives the program's error box.
        answerSaveDialog(u"XML File (*.xml)"_s, u"xml"_s, u"no/such/folder/sitemap.xml"_s);
        // The folder does not exist, so the file cannot be created and exactly one message is
        // recorded.
        controls().exportSitemapAction->trigger();
        QVERIFY(waitForExport());
        QCOMPARE(m_desktop->messages.size(), 1);
        QVERIFY2(m_desktop->messages[0].text.startsWith(u"Cannot create file \""_s),
                 qPrintable(m_desktop->messages[0].text));
    }

    void checksOutsideLinksAndResources()
    {
        // Through localhost the same server is another site: links there are outside links.
        m_server->setRoute(
            "/",
            Route::page("<a href=\"a.html\">a</a> <a href=\"http://localhost:{{port}}/gone\">gone</a>\n"
                        "<a href=\"http://localhost:{{port}}/deep.html\">elsewhere</a>\n"
                        "<img src=\"missing.png\"> <img srcset=\"logo.png 1x, missing.png 2x\">"));
        // a.html links back to "/" and to /gone as well, which gives /gone two referring pages.
        m_server->setRoute(
            "/a.html",
            Route::page("<a href=\"/\">home</a> <a href=\"http://localhost:{{port}}/gone\">gone</a>\n"
                        "<img src=\"/moved.png\">"));
        m_server->setRoute("/logo.png", Route::page("PNG", "image/png"));
        // A 301 to logo.png, so moved.png's row counts one redirect.
        m_server->setRoute("/moved.png", Route::redirect("/logo.png", 301));
        const QString outside = u"http://localhost:%1"_s.arg(m_server->port());
        controls().checkOutsideCheck->setChecked(true);
        controls().checkResourcesCheck->setChecked(true);
        crawl(url(u"/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(), RunTimeoutMs);

        // The pages, then each link checked once: URL, Kind, Status, Redirects, Referrers.
        using Model = app::FetchReportModel;
        QStringList rows;
        // Each row becomes one string of its URL, Kind, Status, Redirects and Referrers columns,
        // so the whole table can be compared at once.
        for (int row = 0; row < table()->rowCount(); ++row) {
            QStringList cells;
            for (const int column : {Model::UrlColumn,
                                     Model::KindColumn,
                                     Model::StatusColumn,
                                     Model::RedirectsColumn,
                                     Model::ReferrersColumn})
                cells.append(table()->index(row, column).data().toString());
            rows.append(cells.join(u' '));
        }
        // "/" has one referrer, since a.html links home, and a.html has one, the start page.
        QCOMPARE(rows.mid(0, 2),
                 (QStringList{url(u"/"_s) + u" page 200 0 1"_s, url(u"/a.html"_s) + u" page 200 0 1"_s}));
        QStringList checks = rows.mid(2);
        // The checks are sorted, so their order in the table does not affect the comparison.
        checks.sort();
        // Each URL gets one row however often it is linked. missing.png, linked twice from one
        // page, counts one referrer; /gone, on both pages, counts two; deep.html through localhost
        // is checked as outside even though the same server serves it.
        QCOMPARE(checks,
                 (QStringList{url(u"/logo.png"_s) + u" resource 200 0 1"_s,
                              url(u"/missing.png"_s) + u" resource 404 0 1"_s,
                              url(u"/moved.png"_s) + u" resource 200 1 1"_s,
                              outside + u"/deep.html outside 200 0 1"_s,
                              outside + u"/gone outside 404 0 2"_s}));
        // Two broken rows: missing.png and /gone, both 404.
        QCOMPARE(controls().brokenPanel->text(), u"Broken: 2"_s);
        // The chain of a redirected row, where redirects led.
        const int moved = int(rows.indexOf(url(u"/moved.png"_s) + u" resource 200 1 1"_s));
        // The tooltip shows each hop as its status and URL, then an arrow and the URL it led to.
        const QString chain = u"301 %1 → %2"_s.arg(url(u"/moved.png"_s), url(u"/logo.png"_s));
        QCOMPARE(table()->index(moved, Model::RedirectsColumn).data(Qt::ToolTipRole).toString(), chain);
        QCOMPARE(table()->index(moved, Model::FinalUrlColumn).data(Qt::ToolTipRole).toString(), chain);

        // Sorting and Broken only take every kind.
        controls().sortColumnActions[1 + Model::KindColumn]->trigger();
        // By kind, the page rows come first, then outside, then resource, which is not the
        // alphabetical order of those words.
        QCOMPARE(column(Model::KindColumn),
                 (QStringList{u"page"_s, u"page"_s, u"outside"_s, u"outside"_s})
                     + QStringList(3, u"resource"_s));
        controls().reportView->sortByColumn(Model::ReferrersColumn, Qt::DescendingOrder);
        // /gone has the most referrers, two.
        QCOMPARE(column(Model::UrlColumn).first(), outside + u"/gone"_s);
        controls().brokenOnlyCheck->click();
        // With Broken only and the referrers sort still descending: /gone, then missing.png.
        QCOMPARE(column(Model::UrlColumn), (QStringList{outside + u"/gone"_s, url(u"/missing.png"_s)}));

        // Show Referrers from the keyboard: the pop-up menu on the row, then its item.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QStringList shown;
        // The hook lists what the Referrers dialog shows: its URL first, then each referring page.
        shell::setDialogHook([&](QDialog *dialog) {
            auto *referrers = qobject_cast<app::ReferrersDialog *>(dialog);
            if (!referrers)
                return int(QDialog::Rejected);
            shown.append(referrers->urlEdit()->text());
            for (int row = 0; row < referrers->referrersView()->model()->rowCount(); ++row)
                shown.append(referrers->referrersView()->model()->index(row, 0).data().toString());
            return int(QDialog::Rejected);
        });
        app::UrlTableView *view = controls().reportView;
        view->setFocus();
        view->setCurrentIndex(table()->index(0, 0));
        // Shift+F10 opens the pop-up menu for the current row, and E then picks the item that
        // opens the Referrers dialog.
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(controls().reportMenu->isVisible());
        QTest::keyClick(controls().reportMenu, Qt::Key_E);
        // /gone is referred to by "/" and a.html, in that order.
        QTRY_COMPARE(shown, (QStringList{outside + u"/gone"_s, url(u"/"_s), url(u"/a.html"_s)}));

        // The file takes the rows shown, of every kind.
        answerSaveDialog(u"CSV File (*.csv)"_s, u"csv"_s, u"checks.csv"_s);
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        bool wellFormed = false;
        QList<QStringList> records =
            testsupport::parseCsv(readBytes(m_exports.filePath(u"checks.csv"_s)), &wellFormed);
        QVERIFY(wellFormed);
        // The file takes the two broken rows shown, plus the header.
        QCOMPARE(records.size(), 3);
        // The CSV columns follow the model's column order, so KindColumn indexes both.
        QCOMPARE(records[0][Model::KindColumn], u"Kind"_s);
        QCOMPARE(records[1].mid(0, 2), (QStringList{outside + u"/gone"_s, u"404"_s}));
        QCOMPARE(records[1][Model::KindColumn], u"outside"_s);
        QCOMPARE(records[2][Model::KindColumn], u"resource"_s);
        controls().brokenOnlyCheck->click();
        // Back to all rows in visiting order; the file's URLs must match the table from top to
        // bottom.
        controls().sortColumnActions.first()->trigger(); // every row in visiting order
        controls().exportReportButton->click();
        QVERIFY(waitForExport());
        records = testsupport::parseCsv(readBytes(m_exports.filePath(u"checks.csv"_s)), &wellFormed);
        QStringList urls;
        for (const QStringList &record : records.mid(1))
            urls.append(record.first());
        QCOMPARE(urls, column(Model::UrlColumn)); // the pages, then the checks
    }

    void referrersDialogIsKeyboardComplete()
    {
        // A page that redirects, on two pages; the start page links to itself too.
        auto pages = std::make_shared<Pages>();
        // The start page links to itself, entry 0, and to /moved, entry 1, which is added next.
        pages->add(u"http://h.test/"_s, 200, {0, 1});
        pages->list.append(u"http://h.test/moved"_s);
        crawl::PageFetcher::Result moved;
        moved.ending = crawl::PageFetcher::Ending::Complete;
        moved.status = 200;
        moved.finalUrl = u"http://h.test/here"_s;
        moved.redirects = 1;
        // /moved ended at /here through a single 302 hop.
        moved.hops = {{u"http://h.test/moved"_s, 302}};
        // /moved links to itself, so its referrers are "/" and /moved.
        pages->report.links().add(crawl::LinkLog::pageTarget(1));
        pages->report.links().endPage();
        pages->report.append(moved, pages->list.size());
        std::shared_ptr<const crawl::FetchReport> report(pages, &pages->report);
        // The dialog for entry 1. Its open callback goes through the window's list actions, so the
        // recorder sees each address that is opened.
        app::ReferrersDialog dialog(
            report,
            1,
            [this](const QString &address) { m_window->listActions()->openAddress(address); },
            m_window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        app::UrlListView *referrers = dialog.referrersView();
        // Focus starts on the referrers list.
        QCOMPARE(QApplication::focusWidget(), referrers);
        QCOMPARE(referrers->model()->rowCount(), 2);
        QCOMPARE(referrers->model()->index(1, 0).data().toString(), u"http://h.test/moved"_s);
        const QAbstractItemModel *redirects = dialog.redirectsView()->model();
        QVERIFY(dialog.redirectsView()->isVisible());
        QCOMPARE(redirects->rowCount(), 2);
        // The redirects list shows each hop, then the final URL with its status: 302, then 200.
        QCOMPARE(redirects->index(0, 0).data().toString(), u"302 http://h.test/moved"_s);
        QCOMPARE(redirects->index(1, 0).data().toString(), u"200 http://h.test/here"_s);

        // Enter opens the address and leaves the dialog open; Down moves on.
        QTest::keyClick(referrers, Qt::Key_Return);
        QTest::keyClick(referrers, Qt::Key_Down);
        QTest::keyClick(referrers, Qt::Key_Return);
        QCOMPARE(m_desktop->opened, (QList<QUrl>{QUrl(u"http://h.test/"_s), QUrl(u"http://h.test/moved"_s)}));
        QVERIFY(dialog.isVisible());
        const QList<QWidget *> chain{
            dialog.redirectsView(), dialog.findChild<QPushButton *>(), dialog.urlEdit(), referrers};
        // Tab goes round the redirects list, the button and the URL box, then back to the
        // referrers list.
        for (QWidget *next : chain) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        const std::pair<QString, QWidget *> labelled[] = {{u"urlLabel"_s, dialog.urlEdit()},
                                                          {u"referrersLabel"_s, referrers},
                                                          {u"redirectsLabel"_s, dialog.redirectsView()}};
        // Each label must be the buddy of its control, and the control's accessible name must be
        // the label text without its ampersand.
        for (const auto &[name, control] : labelled) {
            const auto *label = dialog.findChild<QLabel *>(name);
            QVERIFY(label && label->buddy() == control);
            QCOMPARE(control->accessibleName(), label->text().remove(u'&'));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(referrers)->role(), QAccessible::List);
        // Escape closes the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void referrersGrowAsPagesAreVisited()
    {
        // Each page links to the start page: its Referrers grow with each, and the table
        // shows it, sorted by them or not.
        auto pages = std::make_shared<Pages>();
        // The start page links to itself, so it starts with one referrer.
        pages->add(u"http://h.test/"_s, 200, {0});
        m_window->reportModel()->setReport({pages, &pages->report}, pages->list.at(0));
        // Sorted by referrers, descending, before the new pages arrive.
        controls().reportView->sortByColumn(app::FetchReportModel::ReferrersColumn, Qt::DescendingOrder);
        QSignalSpy changed(table(), &QAbstractItemModel::dataChanged);
        for (int page = 1; page < 4; ++page) {
            // Page N links to the start page, which gives it N + 1 referrers: 2 after page 1 and 4
            // after page 3.
            pages->add(u"http://h.test/%1"_s.arg(page), 200, {0});
            m_window->reportModel()->refresh();
            QCOMPARE(column(app::FetchReportModel::ReferrersColumn).first(), QString::number(page + 1));
            QVERIFY(!changed.isEmpty());
            // The last dataChanged's bottom-right index lies in the Referrers column, so that cell
            // is refreshed in place.
            QCOMPARE(changed.last().at(1).value<QModelIndex>().column(),
                     int(app::FetchReportModel::ReferrersColumn));
        }
        // The start page stays first throughout.
        QCOMPARE(column(app::FetchReportModel::UrlColumn).first(), u"http://h.test/"_s);
    }

    void testLinkExplainsTheRules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("domainOnly");
        QTest::addColumn<QString>("page"); // null: the page proposed
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("verdict"); // the last line

        // The start URL that most rows share.
        const QString start = u"http://127.0.0.1:8000/docs/"_s;
        QTest::newRow("ignored extension") << start << false << QString() << u"files/a.pdf"_s
                                           << u"Ignore Extensions: ends with '.pdf' → rejected"_s;
        // The fragment #top is dropped, and b.html resolves against /docs/.
        QTest::newRow("accepted link, resolved on the start page")
            << start << false << QString() << u"b.html#top"_s
            << u"listed as http://127.0.0.1:8000/docs/b.html"_s;
        QTest::newRow("accepted link, resolved on the page given")
            << start << false << u"127.0.0.1:8000/other/"_s << u"b.html"_s
            << u"listed as http://127.0.0.1:8000/other/b.html"_s;
        QTest::newRow("the start URL is listed already")
            << start << false << QString() << start
            << u"duplicates: 'http://127.0.0.1:8000/docs/' is listed already → rejected"_s;
        QTest::newRow("out of scope with Domain Name Only")
            << u"http://docs.example.test/"_s << true << QString() << u"http://www.other.test/"_s
            << u"scope Domain Name Only: 'other.test' is not 'example.test' → out of scope"_s;
        // A blank start URL gives the window's own refusal text as the verdict.
        QTest::newRow("blank Start URL: the window's refusal")
            << u" "_s << false << u"http://127.0.0.1:8000/"_s << u"a.html"_s << u"Please enter Start URL!"_s;
    }

    void testLinkExplainsTheRules()
    {
        QFETCH(QString, start);
        QFETCH(bool, domainOnly);
        QFETCH(QString, page);
        QFETCH(QString, link);
        QFETCH(QString, verdict);
        controls().startUrlEdit->setText(start);
        (domainOnly ? controls().domainNameOnlyButton : controls().allDomainNamesButton)->setChecked(true);
        const QStringList lines = testLink(link, page);
        QVERIFY2(!lines.isEmpty() && lines.last() == verdict, qPrintable(lines.join(u'\n')));
        // The first line is not the test's own marker, so the page box was proposed with the start
        // URL box's text.
        QVERIFY2(!lines.first().startsWith(u"<page"_s), qPrintable(lines.first()));
    }

    void testLinkDialogIsKeyboardComplete()
    {
        // The explainer given returns the link as its only line, so the explanation should equal
        // whatever is typed.
        app::TestLinkDialog dialog([](const QString &link, const QString &) { return QStringList{link}; },
                                   u"http://127.0.0.1:8000/"_s,
                                   m_window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Focus starts in the link box.
        QCOMPARE(QApplication::focusWidget(), dialog.linkEdit());
        QTest::keyClicks(dialog.linkEdit(), u"x.html"_s);
        QCOMPARE(dialog.explanationText()->toPlainText(), u"x.html"_s);
        QTest::keyClick(dialog.linkEdit(), Qt::Key_Return); // the explanation is there: Enter does not close
        QVERIFY(dialog.isVisible());

        auto *closeButton = dialog.findChild<QPushButton *>();
        const QList<QWidget *> chain{
            dialog.pageEdit(), dialog.explanationText(), closeButton, dialog.linkEdit()};
        // Tab order runs page box, explanation, button, then back to the link box.
        for (QWidget *next : chain) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        const std::pair<QString, QWidget *> labelled[] = {{u"linkLabel"_s, dialog.linkEdit()},
                                                          {u"pageLabel"_s, dialog.pageEdit()},
                                                          {u"explanationLabel"_s, dialog.explanationText()}};
        // Each label must be the buddy of its control, and the control's accessible name must be
        // the label text without its ampersand.
        for (const auto &[name, control] : labelled) {
            const auto *label = dialog.findChild<QLabel *>(name);
            QVERIFY(label && label->buddy() == control);
            QCOMPARE(control->accessibleName(), label->text().remove(u'&'));
        }
        // Escape closes the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
};

// QTEST_MAIN builds the application and runs every slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_FetchReportWindow)
#include "tst_fetchreportwindow.moc"
