/*
 * Checks the main window's layout and keyboard handling: captions and defaults, the state after
 * start, the fallback when the program's version record cannot be read, and the option rows shown
 * and hidden. It also covers the status panels, the Tab and Shift+Tab order, arrow keys in the
 * scope group, growth with the desktop font, mnemonics and the names screen readers read. Each
 * test builds its own window on the stack from setup(), so its settings go to m_program; init
 * deletes settings.ini first, so no test starts from options a previous one saved. One
 * DesktopRecorder serves the whole run.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/settingsbinding.h"
#include "app/statuspanel.h"
#include "app/updatenotifications.h"
#include "app/urllistview.h"
#include "app/urltableview.h"
#include "app/windowsizes.h"
#include "shell/identity.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

class tst_MainWindow : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    // Kept for the whole run, unlike in the list tests: a test that expects messages clears them
    // itself afterwards, as startsWithoutAVersionRecord does.
    testsupport::DesktopRecorder m_desktop;
    QTemporaryDir m_program; // settings.ini of these windows goes here
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());

    // Every window gets the temporary folder as its program folder and nothing else set.
    app::WindowSetup setup() const { return {.programFolder = m_program.path()}; }

    // A control's text as it reads, without the "&" of its mnemonic.
    static QString textOf(QWidget *widget)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return button->text().remove(u'&');
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text().remove(u'&');
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            return edit->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
            return memo->toPlainText();
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            return combo->currentText();
        // A box that was never shown has no text yet: its value is what it will show.
        if (auto *spin = qobject_cast<QSpinBox *>(widget))
            return QString::number(spin->value());
        return {};
    }

private slots:
    void init() { QFile::remove(m_program.filePath(u"settings.ini"_s)); }

    // One row for each control, named by its object name with the text it should show. A renamed
    // control fails its row at findChild instead of comparing.
    void captionsAndDefaults_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("startUrlLabel") << u"startUrlLabel"_s << u"Start URL:"_s;
        QTest::newRow("startStopButton") << u"startStopButton"_s << u"Start"_s;
        QTest::newRow("showOptionsCheck") << u"showOptionsCheck"_s << u"Show Options"_s;
        QTest::newRow("domainNameOnlyButton") << u"domainNameOnlyButton"_s << u"Domain Name Only"_s;
        QTest::newRow("subdomainNameOnlyButton") << u"subdomainNameOnlyButton"_s << u"Subdomain Name Only"_s;
        QTest::newRow("allDomainNamesButton") << u"allDomainNamesButton"_s << u"All Domain Names"_s;
        QTest::newRow("recursiveCheck") << u"recursiveCheck"_s << u"Recursive URL Scan"_s;
        QTest::newRow("removeAnchorsCheck") << u"removeAnchorsCheck"_s << u"Remove # Anchors"_s;
        QTest::newRow("connectionTimeoutLabel")
            << u"connectionTimeoutLabel"_s << u"Connection Timeout (ms):"_s;
        QTest::newRow("connectionTimeoutEdit") << u"connectionTimeoutEdit"_s << u"5000"_s;
        QTest::newRow("responseTimeoutLabel") << u"responseTimeoutLabel"_s << u"Response Timeout (ms):"_s;
        QTest::newRow("responseTimeoutEdit") << u"responseTimeoutEdit"_s << u"5000"_s;
        QTest::newRow("connectionsLabel") << u"connectionsLabel"_s << u"Connections:"_s;
        QTest::newRow("connectionsSpin") << u"connectionsSpin"_s << u"4"_s;
        QTest::newRow("obeyRobotsCheck") << u"obeyRobotsCheck"_s << u"Obey robots.txt"_s;
        QTest::newRow("delayLabel") << u"delayLabel"_s << u"Delay (ms):"_s;
        QTest::newRow("delaySpin") << u"delaySpin"_s << u"0"_s;
        QTest::newRow("maxDepthLabel") << u"maxDepthLabel"_s << u"Max Depth:"_s;
        QTest::newRow("maxDepthSpin") << u"maxDepthSpin"_s << u"0"_s;
        QTest::newRow("maxUrlsLabel") << u"maxUrlsLabel"_s << u"Max URLs:"_s;
        QTest::newRow("maxUrlsSpin") << u"maxUrlsSpin"_s << u"0"_s;
        QTest::newRow("verifyCertificatesCheck") << u"verifyCertificatesCheck"_s << u"Verify certificates"_s;
        QTest::newRow("checkOutsideCheck") << u"checkOutsideCheck"_s << u"Check outside links"_s;
        QTest::newRow("checkResourcesCheck") << u"checkResourcesCheck"_s << u"Check page resources"_s;
        QTest::newRow("agentLabel") << u"agentLabel"_s << u"Agent:"_s;
        QTest::newRow("agentCombo")
            << u"agentCombo"_s
            << u"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.36"_s;
        QTest::newRow("contentFilterLabel") << u"contentFilterLabel"_s << u"Filter Text in Contents:"_s;
        QTest::newRow("contentFilterEdit") << u"contentFilterEdit"_s << QString();
        QTest::newRow("urlFilterLabel") << u"urlFilterLabel"_s << u"Filter Text in URLs:"_s;
        QTest::newRow("urlFilterEdit") << u"urlFilterEdit"_s << QString();
        QTest::newRow("ignoreExtensionsLabel") << u"ignoreExtensionsLabel"_s << u"Ignore Extensions:"_s;
        QTest::newRow("ignoreExtensionsEdit")
            << u"ignoreExtensionsEdit"_s
            << u"ico jpg jpeg png gif bmp svg css js exe zip rar 7z apk pdf doc docx xls xlsx ppt pptx"_s;
        QTest::newRow("ignoreUrlsLabel") << u"ignoreUrlsLabel"_s << u"Ignore URLs:"_s;
        QTest::newRow("ignoreUrlsEdit")
            << u"ignoreUrlsEdit"_s << u"http://www.google.com/\nhttps://www.google.com/"_s;
        QTest::newRow("exportButton") << u"exportButton"_s << u"Export URLs..."_s;
        QTest::newRow("exportFilteredButton") << u"exportFilteredButton"_s << u"Export Filtered URLs..."_s;
        QTest::newRow("feedbackButton") << u"feedbackButton"_s << u"Send Feedback..."_s;
        QTest::newRow("aboutButton") << u"aboutButton"_s << u"About..."_s;
        QTest::newRow("brokenOnlyCheck") << u"brokenOnlyCheck"_s << u"Broken only"_s;
        QTest::newRow("exportReportButton") << u"exportReportButton"_s << u"Export Report..."_s;
    }

    // A new window for every row; it is never shown, which is why textOf reads a spin box's value.
    void captionsAndDefaults()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        app::MainWindow window(m_identity, setup());
        auto *widget = window.findChild<QWidget *>(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(textOf(widget), text);
    }

    void windowAtStart()
    {
        app::MainWindow window(m_identity, setup());
        QCOMPARE(window.windowTitle(), u"ZELMORA - Trawlix"_s);
        QVERIFY(window.controls().startUrlEdit->text().startsWith(u"http://"_s));
        QVERIFY(window.controls().domainNameOnlyButton->isChecked()); // a first crawl stays on its site
        QVERIFY(window.controls().recursiveCheck->isChecked()
                && window.controls().removeAnchorsCheck->isChecked()
                && !window.controls().showOptionsCheck->isChecked());
        // Four agents; items 1 to 3 must each contain "http", while item 0, the one shown by
        // default, is not checked here.
        QCOMPARE(window.controls().agentCombo->count(), 4);
        for (int i = 1; i < 4; ++i)
            QVERIFY(window.controls().agentCombo->itemText(i).contains(
                u"http"_s)); // each names its crawler's page
        QCOMPARE(window.controls().listTabs->tabText(0), u"Full URL List"_s);
        QCOMPARE(window.controls().listTabs->tabText(1), u"Filtered URL List"_s);
        QCOMPARE(window.controls().listTabs->tabText(2), u"Fetch Report"_s);
        QCOMPARE(window.controls().listTabs->currentIndex(), 0);
        // 200 pixels at the default font; windowGrowsWithTheFont checks that it scales with the
        // font.
        QCOMPARE(window.controls().totalPanel->width(), 200);
        // Update notifications are on and cannot be switched from the menu.
        QVERIFY(window.controls().updateNotificationsAction->isChecked()
                && !window.controls().updateNotificationsAction->isEnabled());
        QCOMPARE(window.controls().onlineHelpAction->shortcut(), QKeySequence(Qt::Key_F1));
        // The update check's timer is single-shot, set to 1000 ms and already running once the
        // window is built.
        QCOMPARE(window.updateNotifications()->startTimer()->interval(), 1000);
        QVERIFY(window.updateNotifications()->startTimer()->isActive()
                && window.updateNotifications()->startTimer()->isSingleShot());
        // Every option row starts hidden because Show Options starts unchecked.
        for (QWidget *row : window.optionRows())
            QVERIFY(row->isHidden());
        // Every control that a label names carries the label's text for screen readers.
        QCOMPARE(window.controls().startUrlEdit->accessibleName(), u"Start URL:"_s);
        QCOMPARE(window.controls().startUrlLabel->buddy(), window.controls().startUrlEdit);
        QCOMPARE(window.controls().ignoreUrlsEdit->accessibleName(), u"Ignore URLs:"_s);
    }

    // identifyProgram on a path that does not exist reports one message, with the system's reason
    // and the program's name as its caption. It then falls back to the version 65535.65535. The
    // window built from that identity must keep the usual title, use the program folder with a
    // trailing slash for its settings, and write settings.ini when a changed option is flushed.
    void startsWithoutAVersionRecord()
    {
        const shell::Identity identity = app::identifyProgram(m_program.filePath(u"no such program"_s));
        QCOMPARE(m_desktop.messages.size(), 1);
        QVERIFY(m_desktop.messages[0].text.contains(u"No such file or directory"_s));
        QCOMPARE(m_desktop.messages[0].caption, u"Trawlix"_s);
        m_desktop.messages.clear();
        // The build's own names stand in: the title and the settings stay where they belong.
        QCOMPARE(identity.version, u"65535.65535"_s);
        app::MainWindow window(identity, setup());
        QCOMPARE(window.windowTitle(), u"ZELMORA - Trawlix"_s);
        QCOMPARE(window.settingsFolder(), m_program.path() + u'/');
        window.controls().recursiveCheck->click();
        QVERIFY(window.settingsBinding()->flush());
        QVERIFY(QFile::exists(m_program.filePath(u"settings.ini"_s)));
    }

    // Each click flips Show Options, so the lists alternate show and hide, and the last entry
    // decides the final state.
    void showOptionsKeepsRowOrder_data()
    {
        QTest::addColumn<QList<bool>>("clicks");
        QTest::newRow("show") << QList<bool>{true};
        QTest::newRow("show, hide") << QList<bool>{true, false};
        QTest::newRow("show, hide, show") << QList<bool>{true, false, true};
    }

    // Before each click, the box must be the opposite of what the click is meant to do. When
    // shown, the rows must stand in optionRows order, each starting below the previous one,
    // starting below the start row. The list tabs must be 255 pixels lower when the options are
    // shown and keep their height when hidden, and they must stand below the last row.
    void showOptionsKeepsRowOrder()
    {
        QFETCH(QList<bool>, clicks);
        app::MainWindow window(m_identity, setup());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int listHeight = window.controls().listTabs->height();
        for (bool tick : clicks) {
            QCOMPARE(window.controls().showOptionsCheck->isChecked(), !tick);
            QTest::mouseClick(window.controls().showOptionsCheck, Qt::LeftButton);
        }
        // Lets the layouts apply the last click before any geometry is read.
        QCoreApplication::processEvents();
        const bool shown = clicks.last();
        const QList<QWidget *> rows = window.optionRows();
        int previousBottom = window.controls().startRow->geometry().bottom();
        for (QWidget *row : rows) {
            QCOMPARE(row->isVisible(), shown);
            if (!shown)
                continue;
            QVERIFY2(row->geometry().top() > previousBottom, qPrintable(row->objectName()));
            previousBottom = row->geometry().bottom();
        }
        QCOMPARE(window.controls().listTabs->height(), shown ? listHeight - 255 : listHeight);
        QCOMPARE(window.controls().listTabs->geometry().top() > previousBottom, true);
    }

    // A 300-character loading text must neither widen the 200-pixel total panel nor push the
    // loading panel past the status bar's right edge; the loading panel stands to the total
    // panel's right.
    void statusPanelsStandSideBySide()
    {
        app::MainWindow window(m_identity, setup());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.controls().totalPanel->setText(u"Total URLs: 123456"_s);
        window.controls().loadingPanel->setText(u"Loading: http://a.very.long.host.example/"_s
                                                + QString(300, u'x'));
        QCoreApplication::processEvents();
        QCOMPARE(window.controls().totalPanel->width(), 200);
        QVERIFY(window.controls().loadingPanel->geometry().left()
                > window.controls().totalPanel->geometry().right());
        QVERIFY(window.controls().loadingPanel->geometry().right() <= window.statusBar()->width());
    }

    // Return and Enter in the start URL box each click Start once; any other key does not, so the
    // count is 2.
    void enterClicksStartButton()
    {
        app::MainWindow window(m_identity, setup());
        window.show();
        QSignalSpy clicked(window.controls().startStopButton, &QPushButton::clicked);
        window.controls().startUrlEdit->setFocus();
        QTest::keyClick(window.controls().startUrlEdit, Qt::Key_Return);
        QTest::keyClick(window.controls().startUrlEdit, Qt::Key_Enter);
        QTest::keyClick(window.controls().startUrlEdit, Qt::Key_A);
        QCOMPARE(clicked.count(), 2);
    }

    // A resize must clear the selection in the agent box's line edit; QTRY allows for the clearing
    // to happen after the resize event.
    void resizeClearsAgentSelection()
    {
        app::MainWindow window(m_identity, setup());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.controls().agentCombo->lineEdit()->selectAll();
        QVERIFY(window.controls().agentCombo->lineEdit()->hasSelectedText());
        window.resize(window.width() + 40, window.height() + 20);
        QTRY_VERIFY(!window.controls().agentCombo->lineEdit()->hasSelectedText());
    }

    // The control that holds the keyboard focus, as the window names it: a child that works
    // for a control (the Agent box's line edit) counts as the control.
    static QWidget *focusedControl(const QList<QWidget *> &controls)
    {
        for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (controls.contains(widget))
                return widget;
        }
        return QApplication::focusWidget();
    }

    // Formats "objectName (ClassName)", or "(none)" for a null widget, so failure messages can
    // name widgets without object names.
    static QString nameOf(QWidget *widget)
    {
        return widget ? widget->objectName() + u" ("_s
                            + QString::fromLatin1(widget->metaObject()->className()) + u')'
                      : u"(none)"_s;
    }

    // selectedScope picks which scope button is checked; only that button of the group is expected
    // in the chain. listTab picks the tab shown: 0 full list, 1 filtered list, 2 fetch report.
    void tabReachesEveryControlInStripOrder_data()
    {
        QTest::addColumn<int>("selectedScope"); // 0 Domain Name Only .. 2 All Domain Names
        QTest::addColumn<int>("listTab");
        QTest::addColumn<bool>("listClickedFirst");
        QTest::newRow("defaults") << 0 << 0 << false;
        QTest::newRow("All Domain Names selected, filtered list shown") << 2 << 1 << false;
        QTest::newRow("Subdomain Name Only selected, after a click into the list") << 1 << 0 << true;
        QTest::newRow("fetch report shown, after a click into its table") << 2 << 2 << true;
    }

    // The expected cycle runs through the start row, the option controls with the checked scope
    // button only, the tab bar, the shown tab's controls and the four bottom buttons. With one
    // list view it has 22 + 1 + 4 = 27 entries, and 29 with the fetch report's three.
    void tabReachesEveryControlInStripOrder()
    {
        QFETCH(int, selectedScope);
        QFETCH(int, listTab);
        QFETCH(bool, listClickedFirst);
        app::MainWindow window(m_identity, setup());
        // Options are shown so their controls are visible and can take the focus.
        window.controls().showOptionsCheck->setChecked(true);
        const QList<QRadioButton *> scopes{window.controls().domainNameOnlyButton,
                                           window.controls().subdomainNameOnlyButton,
                                           window.controls().allDomainNamesButton};
        scopes[selectedScope]->setChecked(true);
        window.controls().listTabs->setCurrentIndex(listTab);
        // The controls of the tab shown, in their order; the one clicked first is the last.
        const QList<QWidget *> tabControls =
            listTab == 2   ? QList<QWidget *>{window.controls().brokenOnlyCheck,
                                              window.controls().exportReportButton,
                                              window.controls().reportView}
            : listTab == 1 ? QList<QWidget *>{window.controls().filteredListView}
                           : QList<QWidget *>{window.controls().fullListView};
        // The last control of the shown tab is the one clicked into first when the row asks for
        // it.
        QWidget *list = tabControls.last();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The tab bar of the list tabs stands for the tab control, as on other desktops.
        QWidget *tabs = window.controls().listTabs->findChild<QTabBar *>();
        QList<QWidget *> chain{window.controls().startUrlEdit,
                               window.controls().startStopButton,
                               window.controls().showOptionsCheck,
                               scopes[selectedScope],
                               window.controls().recursiveCheck,
                               window.controls().removeAnchorsCheck,
                               window.controls().connectionTimeoutEdit,
                               window.controls().responseTimeoutEdit,
                               window.controls().connectionsSpin,
                               window.controls().agentCombo,
                               window.controls().obeyRobotsCheck,
                               window.controls().delaySpin,
                               window.controls().maxDepthSpin,
                               window.controls().maxUrlsSpin,
                               window.controls().verifyCertificatesCheck,
                               window.controls().checkOutsideCheck,
                               window.controls().checkResourcesCheck,
                               window.controls().contentFilterEdit,
                               window.controls().urlFilterEdit,
                               window.controls().ignoreExtensionsEdit,
                               window.controls().ignoreUrlsEdit,
                               tabs};
        chain += tabControls;
        chain += {window.controls().exportButton,
                  window.controls().exportFilteredButton,
                  window.controls().feedbackButton,
                  window.controls().aboutButton};
        // A click into the list's viewport must give that list the focus. Focus then moves back to
        // the start URL box, so the cycle is checked from the same start after a click.
        if (listClickedFirst) {
            QTest::mouseClick(list->findChild<QWidget *>(u"qt_scrollarea_viewport"_s), Qt::LeftButton);
            QCOMPARE(nameOf(focusedControl(chain)), nameOf(list));
        }
        window.controls().startUrlEdit->setFocus(Qt::OtherFocusReason);
        // Press i expects chain[i % size]: with 27 entries, press 27 expects chain[0], so Tab
        // wraps around to the start URL box.
        for (qsizetype i = 1; i <= chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(focusedControl(chain) == chain[i % chain.size()],
                     qPrintable(u"Tab to "_s + nameOf(chain[i % chain.size()]) + u" reached "_s
                                + nameOf(focusedControl(chain))));
        }
        // From the start URL box again, the first Shift+Tab expects the last entry, the About
        // button, and each later press the entry before it, down to chain[0].
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY2(focusedControl(chain) == chain[i],
                     qPrintable(u"Shift+Tab to "_s + nameOf(chain[i]) + u" reached "_s
                                + nameOf(focusedControl(chain))));
        }
    }

    // Left from All Domain Names checks and focuses Subdomain Name Only. Tab must then leave the
    // group for the next control, and Shift+Tab must return to the button now checked, not the one
    // the test started on.
    void arrowKeysMoveWithinScopeGroup()
    {
        app::MainWindow window(m_identity, setup());
        window.controls().showOptionsCheck->setChecked(true);
        window.controls().allDomainNamesButton->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.controls().allDomainNamesButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.controls().allDomainNamesButton, Qt::Key_Left);
        QVERIFY(window.controls().subdomainNameOnlyButton->isChecked());
        QCOMPARE(QApplication::focusWidget(), window.controls().subdomainNameOnlyButton);
        // Tab leaves the group and Shift+Tab comes back to the button now selected.
        QTest::keyClick(window.controls().subdomainNameOnlyButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.controls().recursiveCheck);
        QTest::keyClick(window.controls().recursiveCheck, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), window.controls().subdomainNameOnlyButton);
    }

    // 9 points is the size the fixed pixel sizes below are checked at. whileOpen tells whether the
    // font is set before the window is built or after it exists.
    void windowGrowsWithTheFont_data()
    {
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("whileOpen"); // the desktop's font changes while the window is open
        QTest::newRow("the design font") << 9.0 << false;
        QTest::newRow("13 points") << 13.0 << false;
        QTest::newRow("13 points, chosen while the window is open") << 13.0 << true;
    }

    // The scope guard puts the application font back even when a check ends the test early. The
    // window must take the desktop font, with a scale above 1.3 exactly when the font is above 9
    // points. Its start row, panel and strips must grow by that scale, and no control in a strip
    // may be cut off.
    void windowGrowsWithTheFont()
    {
        QFETCH(qreal, points);
        QFETCH(bool, whileOpen);
        const QFont desktop = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        QFont chosen = desktop;
        chosen.setPointSizeF(points);
        if (!whileOpen)
            QApplication::setFont(chosen);
        app::MainWindow window(m_identity, setup());
        const app::WindowControls &c = window.controls();
        c.showOptionsCheck->setChecked(true);
        if (whileOpen) {
            QApplication::setFont(chosen);
            QCoreApplication::processEvents();
        }
        QCOMPARE(window.font().pointSizeF(), points); // the desktop's, not one of the window's own
        const qreal scale = app::fontScale(window.font());
        QCOMPARE(scale > 1.3, points > 9);
        if (!whileOpen) // the screen, once shown, may hold less
            QVERIFY(window.width() >= qRound(726 * scale));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(c.startRow->height() >= qRound(33 * scale));
        QCOMPARE(c.totalPanel->width(), qRound(200 * scale));
        QVERIFY(c.startUrlEdit->font().pointSizeF() > points);
        // Nothing is clipped: every strip is as high as its controls need.
        for (QWidget *strip : window.optionRows() + QList<QWidget *>{c.startRow, c.buttonRow}) {
            // Strips without a layout are skipped, and so is the ignore URLs row, whose height the
            // user sets.
            if (!strip->layout() || strip == c.ignoreUrlsRow) // as high as the user drags it
                continue;
            for (QWidget *control : strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                QVERIFY2(control->height() >= control->minimumSizeHint().height(),
                         qPrintable(control->objectName()));
                QVERIFY2(control->geometry().bottom() < strip->height(), qPrintable(control->objectName()));
            }
        }
        // At the design font the client area needs no horizontal scrolling and the strips keep
        // their fixed heights.
        if (points == 9) {
            QVERIFY(c.clientArea->widget()->width() <= c.clientArea->viewport()->width()); // no scrolling
            QCOMPARE(c.startRow->height(), 33);
            QCOMPARE(c.scopeRow->height(), 30);
            QCOMPARE(c.buttonRow->height(), 41);
            QCOMPARE(c.ignoreUrlsRow->height(), 40);
        }
    }

    // Every button and label of the central widget, and every menu item, must carry a mnemonic. No
    // control may use f or h, and a letter may be shared only by controls with different parents,
    // at most two per letter. The report tab's two controls skip the sharing check. Each menu uses
    // each letter once, and Exit is also reached by Ctrl+Q.
    void everyLabelButtonAndItemHasAMnemonic()
    {
        app::MainWindow window(m_identity, setup());
        const app::WindowControls &c = window.controls();
        // The letter of TEXT's mnemonic, or nothing.
        const auto mnemonic = [](const QString &text) {
            const qsizetype at = text.indexOf(u'&');
            // The lowercased character after the first "&", or a null QChar when there is no "&"
            // or it is the last character; "E&xit" gives 'x'.
            return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
        };
        // The window has more boxes than the letters of their captions can tell apart: a
        // letter may stand in two strips (Alt and it then goes to each in turn), never twice
        // in one, nor with the menu bar.
        const QList<QWidget *> reportTab{c.brokenOnlyCheck, c.exportReportButton};
        QHash<QChar, QList<QWidget *>> taken;
        const auto claim = [&](QWidget *control, const QString &text) {
            const QChar letter = mnemonic(text);
            QVERIFY2(!letter.isNull(), qPrintable(control->objectName() + u" has no mnemonic: "_s + text));
            QVERIFY2(letter != u'f' && letter != u'h',
                     qPrintable(control->objectName() + u" takes a letter of the menu bar"_s));
            // The report tab's controls are still checked for a mnemonic and the menu bar letters,
            // but they are neither checked against others nor recorded.
            if (reportTab.contains(control))
                return;
            for (QWidget *other : std::as_const(taken[letter])) {
                QVERIFY2(other->parentWidget() != control->parentWidget(),
                         qPrintable(control->objectName() + u" takes "_s + letter + u" of "_s
                                    + other->objectName()));
            }
            taken[letter].append(control);
        };
        // Buttons without an object name, or parented to a tab bar, are skipped as parts of other
        // controls.
        for (QAbstractButton *button : window.centralWidget()->findChildren<QAbstractButton *>()) {
            if (button->objectName().isEmpty() || qobject_cast<QTabBar *>(button->parent()))
                continue; // a part of a control, as the tab bar's scroll buttons
            claim(button, button->text());
        }
        for (QLabel *label : window.centralWidget()->findChildren<QLabel *>()) {
            // A label's mnemonic only works through its buddy, so each label must have one.
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
            claim(label, label->text());
        }
        for (const QList<QWidget *> &controls : std::as_const(taken))
            QVERIFY(controls.size() <= 2);
        // Within each menu, each letter once.
        for (QMenu *menu : {c.fileMenu, c.helpMenu, c.fullListMenu, c.reportMenu, c.reportSortMenu}) {
            QSet<QChar> letters;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QChar letter = mnemonic(action->text());
                QVERIFY2(!letter.isNull() && !letters.contains(letter), qPrintable(action->text()));
                letters.insert(letter);
            }
        }
        QCOMPARE(c.exitAction->shortcut(), QKeySequence(u"Ctrl+Q"_s));
    }

    // Starting from the Export button, Alt+U must put the focus into the start URL box, the
    // label's buddy. Alt+W turns on Show Options, which the later letters need, since they reach
    // option controls. Alt+G focuses the agent box, and Alt+R clears Recursive and focuses it.
    void altAndAMnemonicReachTheControl()
    {
        app::MainWindow window(m_identity, setup());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const app::WindowControls &c = window.controls();
        // A label's mnemonic puts the focus into its box.
        c.exportButton->setFocus();
        QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), c.startUrlEdit);
        QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier); // Show Options
        QTRY_VERIFY(c.showOptionsCheck->isChecked());
        QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), c.agentCombo);
        QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(!c.recursiveCheck->isChecked());
        QCOMPARE(QApplication::focusWidget(), c.recursiveCheck);
        // A letter of two strips goes to each of them in turn, and changes nothing.
        QSet<QWidget *> reached;
        // Alt+D twice: the two controls sharing D are each reached once, in either order, since
        // the result is compared as a set.
        for (int press = 0; press < 2; ++press) {
            QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
            reached.insert(QApplication::focusWidget());
        }
        QCOMPARE(reached, (QSet<QWidget *>{c.domainNameOnlyButton, c.maxDepthSpin}));
        // Reaching Domain Name Only by its letter must leave it checked, as it already was.
        QVERIFY(c.domainNameOnlyButton->isChecked());
        QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(c.verifyCertificatesCheck->isChecked());
        // Ctrl+Q ends the program as Exit does.
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        // Ctrl+Q closes the window.
        QVERIFY(!window.isVisible());
    }

    // The agent box and its line edit both carry the label's text, and the label names the box as
    // its buddy. Connections allow 1 to 16.
    void boxesAreNamedByTheirLabels()
    {
        app::MainWindow window(m_identity, setup());
        QCOMPARE(window.controls().agentCombo->accessibleName(), u"Agent:"_s);
        QCOMPARE(window.controls().agentCombo->lineEdit()->accessibleName(), u"Agent:"_s);
        QCOMPARE(window.controls().agentLabel->buddy(), window.controls().agentCombo);
        QCOMPARE(window.controls().connectionsSpin->accessibleName(), u"Connections:"_s);
        QCOMPARE(window.controls().connectionsLabel->buddy(), window.controls().connectionsSpin);
        QCOMPARE(window.controls().connectionsSpin->minimum(), 1);
        QCOMPARE(window.controls().connectionsSpin->maximum(), 16);
        for (QSpinBox *box :
             {window.controls().delaySpin, window.controls().maxDepthSpin, window.controls().maxUrlsSpin}) {
            // Each spin box's label is found by swapping "Spin" for "Label" in the box's object
            // name: delaySpin gives delayLabel.
            const QLabel *label =
                window.findChild<QLabel *>(box->objectName().replace(u"Spin"_s, u"Label"_s));
            QVERIFY(label);
            QCOMPARE(label->buddy(), box);
            QCOMPARE(box->accessibleName(), label->text().remove(u'&'));
            QCOMPARE(box->minimum(), 0); // no delay, no limit
        }
        // The delay goes up to 60000 ms; the two other boxes have no maximum checked here.
        QCOMPARE(window.controls().delaySpin->maximum(), 60000);
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
