/*
 * Exercises the main window's two URL lists: exporting them to text files through a shared save
 * dialog, the export that runs off the window's thread, copying and opening the selected entry,
 * the row pop-up menu, screen-reader access and keyboard movement through very long lists. Each
 * test gets a fresh window and DesktopRecorder from init. The recorder captures message boxes and
 * the addresses handed to the desktop. A dialog hook stands in for the user: it answers each file
 * dialog from m_answer and appends the name the dialog proposed to m_proposed. cleanup destroys
 * the window before the recorder, so the recorder outlives anything the window does while closing.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/listactions.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/statuspanel.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/exportfile.h"
#include "crawl/urllist.h"
#include "shell/addresses.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

namespace
{

// Upper bound, in milliseconds, for every wait on an export, both in waitForExport and on the
// finished-signal spy; the largest exports here write 300000 or a million numbered entries.
constexpr int ExportTimeoutMs = 60000;

} // namespace

class tst_Lists : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    // Passed to every window as its program folder, so the window's settings.ini lands here and
    // init can delete it before each test.
    QTemporaryDir m_program;
    // Target folder for every path the dialog hook answers with; files stay for the whole run, so
    // each test writes under its own file name.
    QTemporaryDir m_exports;
    // Rebuilt in init and destroyed in cleanup after the window, so messages and opened addresses
    // are counted per test only.
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());
    std::unique_ptr<app::MainWindow> m_window;
    QStringList m_proposed; // the file name each save dialog proposed
    QString m_answer;       // what the user picks in the next save dialog; empty: cancel

    // Builds a new shared list holding ENTRIES in order. The shared pointer lets a test keep
    // appending to a list the model already shows, as exportTakesEveryEntryPresent does.
    static std::shared_ptr<crawl::UrlList> listOf(const QStringList &entries)
    {
        auto list = std::make_shared<crawl::UrlList>();
        for (const QString &entry : entries)
            list->append(entry);
        return list;
    }

    // COUNT distinct URLs of about 40 characters.
    static std::shared_ptr<crawl::UrlList> numberedList(int count)
    {
        auto list = std::make_shared<crawl::UrlList>();
        for (int i = 0; i < count; ++i)
            list->append(u"http://www.example.test/item-%1.html"_s.arg(i));
        return list;
    }

    // A file that cannot be opened reads as the text "<missing>", so a comparison fails with a
    // readable value instead of an empty array.
    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Makes ROW of column 0 the view's current index; the copy and open actions then act on it, as
    // the tests below rely on.
    void select(app::UrlListView *view, int row) { view->setCurrentIndex(view->model()->index(row, 0)); }

    // The export goes on off the window's thread: waits until it has ended (at once when
    // none started).
    bool waitForExport() const
    {
        // qWaitFor polls while processing events and returns true as soon as no export runs, or
        // false after ExportTimeoutMs; callers wrap the result in QVERIFY.
        return QTest::qWaitFor([this] { return !m_window->listActions()->isExporting(); }, ExportTimeoutMs);
    }

    // True only when all four triggers of the two list exports, both buttons and both menu
    // actions, are enabled; used to check that they come back once an export has ended or failed.
    bool exportControlsEnabled() const
    {
        const app::WindowControls &c = m_window->controls();
        return c.exportButton->isEnabled() && c.exportFilteredButton->isEnabled()
               && c.exportAction->isEnabled() && c.exportFilteredAction->isEnabled();
    }

private slots:
    void init()
    {
        QFile::remove(m_program.filePath(u"settings.ini"_s)); // the layout a test leaves is kept
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
        m_window = std::make_unique<app::MainWindow>(m_identity,
                                                     app::WindowSetup{.programFolder = m_program.path()});
        m_window->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        m_proposed.clear();
        // The hook rejects any dialog that is not a file dialog, and any file dialog not set up as
        // expected, so a wrongly configured dialog shows up as a file that was never written. The
        // proposed name is recorded before m_answer is read, so a cancelled dialog still leaves
        // its proposal in m_proposed.
        shell::setDialogHook([this](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            // The dialog of both exports: one filter, the "txt" suffix, asking before overwriting.
            if (files->nameFilters() != QStringList{u"Text File (*.txt)"_s}
                || files->defaultSuffix() != u"txt" || files->testOption(QFileDialog::DontConfirmOverwrite))
                return int(QDialog::Rejected);
            // value(0) gives an empty string when the dialog proposes no file.
            m_proposed.append(files->selectedFiles().value(0));
            if (m_answer.isEmpty())
                return int(QDialog::Rejected);
            // With the default suffix set, an answer without ".txt" is written to that name plus
            // ".txt"; exportsShareTheDialog relies on this.
            files->selectFile(m_answer);
            return int(QDialog::Accepted);
        });
    }

    void cleanup()
    {
        m_window.reset();
        m_desktop.reset();
    }

    // Every file starts with the same three bytes, even for an empty list. Each entry, the last
    // one included, ends with a carriage return and line feed, and non-ASCII text is written as
    // UTF-8.
    void exportWritesTheFormat_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << QStringList() << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("a and b") << QStringList{u"a"_s, u"b"_s}
                                 << QByteArray("\xEF\xBB\xBF"
                                               "a\r\nb\r\n");
        QTest::newRow("non-ASCII in UTF-8") << QStringList{u"http://h/\u00e9\u65e5"_s}
                                            << QByteArray("\xEF\xBB\xBFhttp://h/\xC3\xA9\xE6\x97\xA5\r\n");
    }

    // Goes through the Export button and the dialog hook, then compares the written file byte for
    // byte with the row's expectation.
    void exportWritesTheFormat()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, bytes);
        m_window->fullListModel()->setList(listOf(entries));
        m_answer = m_exports.filePath(u"full.txt"_s);
        m_window->controls().exportButton->click();
        QVERIFY(waitForExport());
        QCOMPARE(readBytes(m_answer), bytes);
    }

    // The full and filtered exports share one dialog state. The name chosen in one export is what
    // the other export's dialog proposes next, and a cancel keeps that name.
    void exportsShareTheDialog()
    {
        m_window->fullListModel()->setList(listOf({u"http://full/"_s}));
        m_window->filteredListModel()->setList(listOf({u"http://filtered/"_s}));

        // No suffix typed: the dialog's default suffix makes the file typed.txt, which is what the
        // next dialog proposes.
        m_answer = m_exports.filePath(u"typed"_s);
        m_window->controls().exportAction->trigger();
        QVERIFY(waitForExport());
        QCOMPARE(readBytes(m_answer + u".txt"_s), QByteArray("\xEF\xBB\xBFhttp://full/\r\n"));

        m_answer.clear(); // cancelled: nothing written, the name stays proposed
        m_window->controls().exportFilteredButton->click();
        // A cancelled dialog starts no export, so the flag is already clear without waiting.
        QVERIFY(!m_window->listActions()->isExporting());
        QCOMPARE(m_proposed.last(), m_exports.filePath(u"typed.txt"_s));

        m_answer = m_exports.filePath(u"typed.txt"_s);
        m_window->controls().exportFilteredAction->trigger();
        QVERIFY(waitForExport());
        QCOMPARE(m_proposed.last(), m_exports.filePath(u"typed.txt"_s));
        QCOMPARE(readBytes(m_answer), QByteArray("\xEF\xBB\xBFhttp://filtered/\r\n"));
        QVERIFY(m_desktop->messages.isEmpty());
    }

    // The export reads the list object itself, not the model's rows. The model still shows one row
    // because appended entries only appear after a refresh (see modelTakesNewRowsInBatches), yet
    // the file holds both entries.
    void exportTakesEveryEntryPresent()
    {
        auto list = listOf({u"one"_s});
        m_window->fullListModel()->setList(list);
        list->append(u"two"_s); // appended by a crawl, not yet shown
        QCOMPARE(m_window->controls().fullListView->model()->rowCount(), 1);
        m_answer = m_exports.filePath(u"running.txt"_s);
        m_window->controls().exportButton->click();
        QVERIFY(waitForExport());
        QCOMPARE(readBytes(m_answer), QByteArray("\xEF\xBB\xBFone\r\ntwo\r\n"));
    }

    // The answer names a file inside folders that do not exist, so the file cannot be created.
    // Exit is requested while the export runs, and the window must still be visible after the
    // failure. It must show exactly one error message, create no file and enable the export
    // controls again.
    void exportThatCannotCreateTheFile()
    {
        m_window->show();
        m_answer = m_exports.filePath(u"no/such/folder/list.txt"_s);
        m_window->controls().exportButton->click();
        // Exit while it runs: after the failure the window stays, its lists can be saved elsewhere.
        m_window->controls().exitAction->trigger();
        QVERIFY(waitForExport());
        QCOMPARE(m_desktop->messages.size(), 1);
        const shell::Message message = m_desktop->messages.first();
        QVERIFY2(message.text.startsWith(u"Cannot create file \"%1\". "_s.arg(m_answer)),
                 qPrintable(message.text));
        // The expected prefix adds 23 characters to the path, so a length above path plus 24
        // demands at least two more characters after it, the system's reason.
        QVERIFY(message.text.size() > m_answer.size() + 24); // with the system's reason
        QCOMPARE(message.icon, shell::MessageIcon::Error);
        QVERIFY(!QFile::exists(m_answer));
        QVERIFY(m_window->isVisible());
        QVERIFY(exportControlsEnabled());
    }

    // A 300000-entry list keeps the export running long enough to check the window's state right
    // after the click. expected is computed from the same list before the model takes it.
    void exportRunsOffTheWindowThread()
    {
        auto list = numberedList(300000);
        const QByteArray expected = crawl::exportBytes(*list);
        m_window->fullListModel()->setList(list);
        m_window->filteredListModel()->setList(listOf({u"http://filtered/"_s}));
        const app::WindowControls &c = m_window->controls();
        QSignalSpy progress(m_window->listActions(), &app::ListActions::exportProgressed);
        QSignalSpy finished(m_window->listActions(), &app::ListActions::exportFinished);
        m_answer = m_exports.filePath(u"big.txt"_s);

        c.exportButton->click();
        // Back in the window before the file is written, which shows it, and one export at a time.
        QVERIFY(m_window->listActions()->isExporting());
        // The panel shows 0% at once, before any progress signal has been processed.
        QCOMPARE(c.exportPanel->text(), u"Exporting: 0%"_s);
        QVERIFY(!c.exportPanel->isHidden());
        QVERIFY(!c.exportButton->isEnabled() && !c.exportFilteredButton->isEnabled());
        QVERIFY(!c.exportAction->isEnabled() && !c.exportFilteredAction->isEnabled());
        QVERIFY(!c.exportReportButton->isEnabled() && !c.exportReportAction->isEnabled());
        QVERIFY(!c.exportSitemapAction->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        const qsizetype dialogs = m_proposed.size();
        // A second export request while one runs is ignored without opening a dialog, so the
        // number of proposals stays the same.
        m_window->listActions()->exportList(m_window->filteredListModel());
        QCOMPARE(m_proposed.size(), dialogs);
        // The export holds the list it writes: a new run may replace it in the window.
        list.reset();
        m_window->fullListModel()->setList(std::make_shared<crawl::UrlList>());

        QVERIFY(finished.wait(ExportTimeoutMs));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(readBytes(m_answer), expected);
        QVERIFY(!progress.isEmpty());
        // Each progress value must be strictly greater than the one before, so no percentage
        // repeats, and the last must be 100.
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].first().toInt() > progress[i - 1].first().toInt());
        QCOMPARE(progress.last().first().toInt(), 100);
        QVERIFY(c.exportPanel->isHidden());
        QVERIFY(exportControlsEnabled());
        QVERIFY(m_desktop->messages.isEmpty());
    }

    // A file with the content "old" already exists at the answer. It must end up holding exactly
    // the new export, with nothing of the old bytes left.
    void exitDuringAnExportWaitsForTheFile()
    {
        m_answer = m_exports.filePath(u"replaced.txt"_s);
        QFile old(m_answer);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        const auto list = numberedList(300000);
        m_window->fullListModel()->setList(list);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        m_window->controls().exportButton->click();
        m_window->controls().exitAction->trigger();
        QVERIFY(m_window->isVisible()); // the window waits for the file
        // The window hides only after the export has finished; once hidden, no export may still be
        // running.
        QVERIFY(QTest::qWaitFor([this] { return !m_window->isVisible(); }, ExportTimeoutMs));
        QVERIFY(!m_window->listActions()->isExporting());
        QCOMPARE(readBytes(m_answer), crawl::exportBytes(*list));
    }

    // The full list holds a web address and a mail address, and the filtered list holds one entry,
    // so each list's copy and open actions can be told apart.
    void copyAndOpenTheSelectedEntry()
    {
        m_window->fullListModel()->setList(listOf({u"http://a.test/"_s, u"mailto:x@y.test"_s}));
        m_window->filteredListModel()->setList(listOf({u"https://f.test/"_s}));
        QGuiApplication::clipboard()->setText(u"before"_s);

        m_window->controls().copyFullUrlAction->trigger();
        m_window->controls().openFullUrlAction->trigger();
        // With no current row, both actions do nothing: the clipboard keeps its text and nothing
        // reaches the desktop.
        QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s); // nothing selected
        QVERIFY(m_desktop->opened.isEmpty());

        select(m_window->controls().fullListView, 0);
        m_window->controls().copyFullUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"http://a.test/"_s);
        m_window->controls().openFullUrlAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(u"http://a.test/"_s)});

        select(m_window->controls().fullListView, 1); // not a web address: never handed to the desktop
        m_window->controls().openFullUrlAction->trigger();
        QCOMPARE(m_desktop->opened.size(), 1);

        select(m_window->controls().filteredListView, 0);
        m_window->controls().copyFilteredUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://f.test/"_s);
        m_window->controls().openFilteredUrlAction->trigger();
        QCOMPARE(m_desktop->opened.last(), QUrl(u"https://f.test/"_s));
    }

    // For the mouse, a row of -1 means a click below the rows; for the keys it means the view has
    // no current index. selected equals row in every case.
    void rowMenuOpensOnItsRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");      // the row under the pointer, or the current row; -1: none
        QTest::addColumn<int>("selected"); // the row the menu acts on; -1: none, its items disabled
        QTest::newRow("right click on a row that is not selected") << u"mouse"_s << 1 << 1;
        QTest::newRow("right click below the rows") << u"mouse"_s << -1 << -1;
        QTest::newRow("Menu key on the current row") << u"Menu"_s << 1 << 1;
        QTest::newRow("Shift+F10 on the current row") << u"Shift+F10"_s << 1 << 1;
        QTest::newRow("Menu key without a current row") << u"Menu"_s << -1 << -1;
    }

    // Right click: row 0 is selected first, so a click on row 1 must move the selection to it.
    // Keys: the selection is cleared and only the current index is set, so the menu must take the
    // current row.
    void rowMenuOpensOnItsRow()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(int, selected);
        const QStringList entries{u"http://a.test/"_s, u"http://b.test/"_s};
        m_window->fullListModel()->setList(listOf(entries));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const app::WindowControls &c = m_window->controls();
        app::UrlListView *view = c.fullListView;
        view->setFocus();
        if (how == u"mouse") {
            select(view, 0);
            // std::max keeps the index valid for row -1, where the rectangle is then not used.
            const QRect rowRect = view->visualRect(view->model()->index(std::max(row, 0), 0));
            // For row -1, a point 5 pixels above the viewport's bottom edge, below both rows.
            const QPoint at = row >= 0 ? rowRect.center() : QPoint(5, view->viewport()->height() - 5);
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            // After the press, the context-menu request is sent to the viewport directly.
            QApplication::sendEvent(view->viewport(), &request);
        } else {
            // The current row, not selected yet, as after a move with Ctrl held.
            view->selectionModel()->clear();
            if (row >= 0)
                view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                        QItemSelectionModel::NoUpdate);
            // Key_Menu without modifiers for "Menu", Shift+F10 otherwise.
            QTest::keyClick(view,
                            how == u"Menu" ? Qt::Key_Menu : Qt::Key_F10,
                            how == u"Menu" ? Qt::NoModifier : Qt::ShiftModifier);
        }
        QTRY_VERIFY(c.fullListMenu->isVisible());
        QCOMPARE(app::selectedText(view), selected >= 0 ? entries[selected] : QString());
        QCOMPARE(c.copyFullUrlAction->isEnabled(), selected >= 0);
        QCOMPARE(c.openFullUrlAction->isEnabled(), selected >= 0);
        // The menu is hidden before its copy action is triggered directly. With no row, the
        // clipboard must keep "before", since the action is disabled.
        c.fullListMenu->hide();
        QGuiApplication::clipboard()->setText(u"before"_s);
        c.copyFullUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), selected >= 0 ? entries[selected] : u"before"_s);
    }

    // The filtered list's tab is shown, and the second row is clicked and then double-clicked:
    // only b.test may be opened. Home then Return opens the first row through the keyboard, with
    // no message shown.
    void doubleClickAndEnterGoToTheUrl()
    {
        m_window->filteredListModel()->setList(listOf({u"http://a.test/"_s, u"http://b.test/"_s}));
        m_window->controls().listTabs->setCurrentWidget(m_window->controls().filteredListTab);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        app::UrlListView *view = m_window->controls().filteredListView;
        const QPoint second = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(u"http://b.test/"_s)});
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_desktop->opened.last(), QUrl(u"http://a.test/"_s));
        QVERIFY(m_desktop->messages.isEmpty());
    }

    // An empty entry stands for Online Help. desktopOpens tells the recorder whether the desktop
    // manages to open an address, so the first and third rows simulate a desktop with no program
    // for web addresses.
    void whatCannotBeOpenedIsSaid_data()
    {
        QTest::addColumn<QString>("entry"); // empty: Online Help
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QString>("message");
        QTest::newRow("no web browser")
            << u"http://a.test/"_s << false << u"No program of this desktop could open http://a.test/."_s;
        QTest::newRow("no web address")
            << u"mailto:x@y.test"_s << true << u"mailto:x@y.test is no web address."_s;
        QTest::newRow("Online Help without a web browser")
            << QString() << false << u"No program of this desktop could open %1."_s;
    }

    void whatCannotBeOpenedIsSaid()
    {
        QFETCH(QString, entry);
        QFETCH(bool, desktopOpens);
        QFETCH(QString, message);
        m_desktop->desktopOpens = desktopOpens;
        if (entry.isEmpty()) {
            m_window->controls().onlineHelpAction->trigger();
            // %1 is filled with the help page address built for the program's name.
            message = message.arg(shell::addresses::helpPage(u"Trawlix"_s));
        } else {
            m_window->fullListModel()->setList(listOf({entry}));
            select(m_window->controls().fullListView, 0);
            m_window->controls().openFullUrlAction->trigger();
        }
        QCOMPARE(m_desktop->messages.size(), 1);
        // startsWith because the message may go on after the expected text.
        QVERIFY2(m_desktop->messages[0].text.startsWith(message), qPrintable(m_desktop->messages[0].text));
        QCOMPARE(m_desktop->messages[0].caption, u"Warning"_s);
    }

    // A million rows check that the list's accessible interface reports every row and builds row
    // interfaces only when asked for them. The far row is offscreen, hit-testing and the table
    // interface find the first row, focus and selection follow the keyboard, and a new list
    // replaces the rows the reader sees.
    void screenReadersReadTheRows()
    {
        const auto list = numberedList(1000000);
        m_window->fullListModel()->setList(list);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        app::UrlListView *view = m_window->controls().fullListView;
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(view);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::List);
        QCOMPARE(reader->text(QAccessible::Name), u"Full URL List"_s);
        QCOMPARE(reader->childCount(), 1000000);
        QCOMPARE(reader->tableInterface()->rowCount(), 1000000);

        QAccessibleInterface *last = reader->child(999999);
        QVERIFY(last && last->isValid());
        QCOMPARE(last->role(), QAccessible::ListItem);
        QCOMPARE(last->text(QAccessible::Name), list->at(999999));
        QCOMPARE(last->parent(), reader);
        QCOMPARE(reader->indexOfChild(last), 999999);
        QCOMPARE(reader->child(999999), last); // made once, when first asked for
        QVERIFY(last->state().offscreen);
        QAccessibleInterface *first = reader->child(0);
        QCOMPARE(reader->childAt(first->rect().center().x(), first->rect().center().y()), first);
        QCOMPARE(reader->tableInterface()->cellAt(0, 0), first);

        // The row a key moves to has the focus.
        view->setFocus(); // on the first row
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(reader->focusChild(), reader->child(1));
        QVERIFY(reader->child(1)->state().focused && reader->child(1)->state().selected);
        // The row left behind loses both its focus and its selection.
        QVERIFY(!first->state().focused && !first->state().selected);

        // A new run's list: the rows read are its own.
        m_window->fullListModel()->setList(listOf({u"http://new.test/"_s}));
        // Once the model takes a new list, the reader's count follows it and row 1 no longer
        // exists.
        QCOMPARE(reader->childCount(), 1);
        QCOMPARE(reader->child(0)->text(QAccessible::Name), u"http://new.test/"_s);
        QVERIFY(!reader->child(1));
    }

    // The help page address is the home page, "/help/", the name lowercased with spaces turned
    // into hyphens, and a closing slash. For example "Web Crawler Ä" gives "/help/web-crawler-Ä/":
    // the Ä is kept as it is.
    void onlineHelp()
    {
        m_window->controls().onlineHelpAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(shell::addresses::homePage() + u"/help/trawlix/"_s)});
        QCOMPARE(shell::addresses::helpPage(u"Web Crawler \u00c4"_s),
                 shell::addresses::homePage() + u"/help/web-crawler-\u00c4/"_s);
    }

    // A million rows: End must select the last row and scroll it into view. Copy, open and the
    // pop-up menu must then act on that row, and Home must bring the first row back into sight.
    void everyRowOfAMillion()
    {
        const auto list = numberedList(1000000);
        const QString first = list->at(0);
        const QString last = list->at(999999);
        m_window->fullListModel()->setList(list);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const app::WindowControls &c = m_window->controls();
        app::UrlListView *view = c.fullListView;
        QCOMPARE(view->model()->rowCount(), 1000000);
        QCOMPARE(view->model()->index(999999, 0).data().toString(), last);

        // To the last row and back, by keyboard, as a user would.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End);
        const QModelIndex lastRow = view->model()->index(999999, 0);
        QCOMPARE(app::selectedText(view), last);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(lastRow).center()));
        QCOMPARE(view->indexAt(view->visualRect(lastRow).center()), lastRow);

        // Copy URL, Go to URL and the pop-up menu act on the last row too.
        c.copyFullUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), last);
        c.openFullUrlAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(last)});
        const QPoint at = view->visualRect(lastRow).center();
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &menuRequest);
        QTRY_VERIFY(c.fullListMenu->isVisible());
        c.fullListMenu->hide();

        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(app::selectedText(view), first);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(0, 0)).center()));
    }

    // With 1000 rows, focus alone makes row 0 current without selecting it. Down then Up twice
    // stays at row 0, since Up on the first row does not move, and selects it.
    void keysMoveThroughTheList()
    {
        m_window->fullListModel()->setList(numberedList(1000));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        app::UrlListView *view = m_window->controls().fullListView;
        const auto row = [view] { return view->currentIndex().row(); };
        const auto inSight = [view](int at) {
            return view->viewport()->rect().contains(view->visualRect(view->model()->index(at, 0)));
        };
        view->setFocus(); // on the first entry, which is not selected yet
        QCOMPARE(row(), 0);
        QCOMPARE(app::selectedText(view), QString());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(row(), 0);
        QCOMPARE(app::selectedText(view), u"http://www.example.test/item-0.html"_s);
        // The row PageDown lands on is the last one fully visible while row 1 still is, so the
        // view has not scrolled yet.
        QTest::keyClick(view, Qt::Key_PageDown); // a page on: the last row in sight
        const int page = row();
        QVERIFY(page > 1);
        QVERIFY(inSight(page) && !inSight(page + 1) && inSight(1));
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(inSight(page + 1) && !inSight(0));
        // From page+1, PageUp lands on row 1, the top row now in sight, because the Down scrolled
        // the view by one row.
        QTest::keyClick(view, Qt::Key_PageUp);
        QCOMPARE(row(), 1);
        QTest::keyClick(view, Qt::Key_End);
        // Down on the last row stays at 999.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(row(), 999);
        QVERIFY(inSight(999));
        QCOMPARE(app::selectedText(view), u"http://www.example.test/item-999.html"_s);
    }

    // A model without a window: rows appended to the list stay unseen until refresh, which then
    // takes all 999 new rows at once, giving 1000.
    void modelTakesNewRowsInBatches()
    {
        auto list = listOf({u"1"_s});
        app::UrlListModel model;
        model.setList(list);
        for (int i = 2; i <= 1000; ++i)
            list->append(QString::number(i));
        QCOMPARE(model.rowCount(), 1);
        model.refresh();
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.index(999, 0).data().toString(), u"1000"_s);
    }
};

QTEST_MAIN(tst_Lists)
#include "tst_lists.moc"
