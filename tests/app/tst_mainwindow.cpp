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
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main.h"
#include "app/programidentity.h"
#include "app/statuspanel.h"
#include "app/urllistview.h"
#include "shell/identity.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

class tst_MainWindow : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    testsupport::DesktopRecorder m_desktop;
    QTemporaryDir m_program; // settings.ini of these windows goes here
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());

    TAppForm::Setup setup() const { return {m_program.path()}; }

    static QString textOf(QWidget *widget)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return button->text();
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            return edit->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
            return memo->toPlainText();
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            return combo->currentText();
        return {};
    }

private slots:
    void init() { QFile::remove(m_program.filePath(u"settings.ini"_s)); }

    void captionsAndDefaults_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << u"Label1"_s << u"Start URL:"_s;
        QTest::newRow("BitBtn1") << u"BitBtn1"_s << u"Start"_s;
        QTest::newRow("CheckBox1") << u"CheckBox1"_s << u"Show Options"_s;
        QTest::newRow("RadioButton1") << u"RadioButton1"_s << u"Domain Name Only"_s;
        QTest::newRow("RadioButton2") << u"RadioButton2"_s << u"Subdomain Name Only"_s;
        QTest::newRow("RadioButton3") << u"RadioButton3"_s << u"All Domain Names"_s;
        QTest::newRow("CheckBox3") << u"CheckBox3"_s << u"Recursive URL Scan"_s;
        QTest::newRow("CheckBox2") << u"CheckBox2"_s << u"Remove # Anchors"_s;
        QTest::newRow("Label3") << u"Label3"_s << u"Connection Timeout (ms):"_s;
        QTest::newRow("Edit3") << u"Edit3"_s << u"5000"_s;
        QTest::newRow("Label4") << u"Label4"_s << u"Response Timeout (ms):"_s;
        QTest::newRow("Edit4") << u"Edit4"_s << u"5000"_s;
        QTest::newRow("Label5") << u"Label5"_s << u"Agent:"_s;
        QTest::newRow("ComboBox1")
            << u"ComboBox1"_s
            << u"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.36"_s;
        QTest::newRow("Label7") << u"Label7"_s << u"Filter Text in Contents:"_s;
        QTest::newRow("Edit5") << u"Edit5"_s << QString();
        QTest::newRow("Label8") << u"Label8"_s << u"Filter Text in URLs:"_s;
        QTest::newRow("Edit6") << u"Edit6"_s << QString();
        QTest::newRow("Label2") << u"Label2"_s << u"Ignore Extensions:"_s;
        QTest::newRow("Edit2")
            << u"Edit2"_s
            << u"ico jpg jpeg png gif bmp svg css js exe zip rar 7z apk pdf doc docx xls xlsx ppt pptx"_s;
        QTest::newRow("Label6") << u"Label6"_s << u"Ignore URLs:"_s;
        QTest::newRow("Memo1") << u"Memo1"_s << u"http://www.google.com/\nhttps://www.google.com/"_s;
        QTest::newRow("BitBtn2") << u"BitBtn2"_s << u"Export URLs..."_s;
        QTest::newRow("BitBtn5") << u"BitBtn5"_s << u"Export Filtered URLs..."_s;
        QTest::newRow("Button1") << u"Button1"_s << u"Send Feedback..."_s;
        QTest::newRow("Button2") << u"Button2"_s << u"About..."_s;
    }

    void captionsAndDefaults()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        TAppForm form(m_identity, setup());
        auto *widget = form.findChild<QWidget *>(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(textOf(widget), text);
    }

    void windowAtStart()
    {
        TAppForm form(m_identity, setup());
        QCOMPARE(form.windowTitle(), u"ZELMORA - Trawlix"_s);
        QVERIFY(form.Edit1->text().startsWith(u"http://"_s));
        QVERIFY(form.RadioButton3->isChecked());
        QVERIFY(form.CheckBox3->isChecked() && form.CheckBox2->isChecked() && !form.CheckBox1->isChecked());
        QCOMPARE(form.ComboBox1->count(), 4);
        for (int i = 1; i < 4; ++i)
            QVERIFY(form.ComboBox1->itemText(i).contains(u"http"_s)); // each names its crawler's page
        QCOMPARE(form.PageControl1->tabText(0), u"Full URL List"_s);
        QCOMPARE(form.PageControl1->tabText(1), u"Filtered URL List"_s);
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QCOMPARE(form.StatusPanel0->width(), 200);
        QVERIFY(form.UpdateNotifications1->isChecked() && !form.UpdateNotifications1->isEnabled());
        QCOMPARE(form.Help2->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(form.TimerChecker->interval(), 1000);
        QVERIFY(form.TimerChecker->isActive() && form.TimerChecker->isSingleShot());
        for (QWidget *row : form.optionRows())
            QVERIFY(row->isHidden());
        // Every control that a label names carries the label's text for screen readers.
        QCOMPARE(form.Edit1->accessibleName(), u"Start URL:"_s);
        QCOMPARE(form.Label1->buddy(), form.Edit1);
        QCOMPARE(form.Memo1->accessibleName(), u"Ignore URLs:"_s);
    }

    void startsWithoutAVersionRecord()
    {
        const shell::Identity identity = app::identifyProgram(m_program.filePath(u"no such program"_s));
        QCOMPARE(m_desktop.messages.size(), 1);
        QVERIFY(m_desktop.messages[0].text.contains(u"No such file or directory"_s));
        QCOMPARE(m_desktop.messages[0].caption, u"Trawlix"_s);
        m_desktop.messages.clear();
        // The build's own names stand in: the title and the settings stay where they belong.
        QCOMPARE(identity.version, u"65535.65535"_s);
        TAppForm form(identity, setup());
        QCOMPARE(form.windowTitle(), u"ZELMORA - Trawlix"_s);
        QVERIFY(form.SettingsIni);
        form.CheckBox3->click();
        QVERIFY(QFile::exists(m_program.filePath(u"settings.ini"_s)));
    }

    void showOptionsKeepsRowOrder_data()
    {
        QTest::addColumn<QList<bool>>("clicks");
        QTest::newRow("show") << QList<bool>{true};
        QTest::newRow("show, hide") << QList<bool>{true, false};
        QTest::newRow("show, hide, show") << QList<bool>{true, false, true};
    }

    void showOptionsKeepsRowOrder()
    {
        QFETCH(QList<bool>, clicks);
        TAppForm form(m_identity, setup());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int listHeight = form.PageControl1->height();
        for (bool tick : clicks) {
            QCOMPARE(form.CheckBox1->isChecked(), !tick);
            QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
        const bool shown = clicks.last();
        const QList<QWidget *> rows = form.optionRows();
        int previousBottom = form.Panel1->geometry().bottom();
        for (QWidget *row : rows) {
            QCOMPARE(row->isVisible(), shown);
            if (!shown)
                continue;
            QVERIFY2(row->geometry().top() > previousBottom, qPrintable(row->objectName()));
            previousBottom = row->geometry().bottom();
        }
        QCOMPARE(form.PageControl1->height(), shown ? listHeight - 195 : listHeight);
        QCOMPARE(form.PageControl1->geometry().top() > previousBottom, true);
    }

    void statusPanelsStandSideBySide()
    {
        TAppForm form(m_identity, setup());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.StatusPanel0->setText(u"Total URLs: 123456"_s);
        form.StatusPanel1->setText(u"Loading: http://a.very.long.host.example/"_s + QString(300, u'x'));
        QCoreApplication::processEvents();
        QCOMPARE(form.StatusPanel0->width(), 200);
        QVERIFY(form.StatusPanel1->geometry().left() > form.StatusPanel0->geometry().right());
        QVERIFY(form.StatusPanel1->geometry().right() <= form.StatusBar1->width());
    }

    void enterClicksStartButton()
    {
        TAppForm form(m_identity, setup());
        form.show();
        QSignalSpy clicked(form.BitBtn1, &QPushButton::clicked);
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QTest::keyClick(form.Edit1, Qt::Key_Enter);
        QTest::keyClick(form.Edit1, Qt::Key_A);
        QCOMPARE(clicked.count(), 2);
    }

    void resizeClearsAgentSelection()
    {
        TAppForm form(m_identity, setup());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ComboBox1->lineEdit()->selectAll();
        QVERIFY(form.ComboBox1->lineEdit()->hasSelectedText());
        form.resize(form.width() + 40, form.height() + 20);
        QTRY_VERIFY(!form.ComboBox1->lineEdit()->hasSelectedText());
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

    static QString nameOf(QWidget *widget)
    {
        return widget ? widget->objectName() + u" ("_s
                            + QString::fromLatin1(widget->metaObject()->className()) + u')'
                      : u"(none)"_s;
    }

    void tabReachesEveryControlInStripOrder_data()
    {
        QTest::addColumn<int>("selectedScope"); // 0 Domain Name Only .. 2 All Domain Names
        QTest::addColumn<int>("listTab");
        QTest::addColumn<bool>("listClickedFirst");
        QTest::newRow("defaults") << 2 << 0 << false;
        QTest::newRow("Domain Name Only selected, filtered list shown") << 0 << 1 << false;
        QTest::newRow("Subdomain Name Only selected, after a click into the list") << 1 << 0 << true;
    }

    void tabReachesEveryControlInStripOrder()
    {
        QFETCH(int, selectedScope);
        QFETCH(int, listTab);
        QFETCH(bool, listClickedFirst);
        TAppForm form(m_identity, setup());
        form.CheckBox1->setChecked(true);
        const QList<QRadioButton *> scopes{form.RadioButton1, form.RadioButton2, form.RadioButton3};
        scopes[selectedScope]->setChecked(true);
        form.PageControl1->setCurrentIndex(listTab);
        QWidget *list = listTab == 0 ? form.ListBox1 : form.ListBox2;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // The tab bar of the list tabs stands for the tab control, as on other desktops.
        QWidget *tabs = form.PageControl1->findChild<QTabBar *>();
        const QList<QWidget *> chain{form.Edit1,
                                     form.BitBtn1,
                                     form.CheckBox1,
                                     scopes[selectedScope],
                                     form.CheckBox3,
                                     form.CheckBox2,
                                     form.Edit3,
                                     form.Edit4,
                                     form.ComboBox1,
                                     form.Edit5,
                                     form.Edit6,
                                     form.Edit2,
                                     form.Memo1,
                                     tabs,
                                     list,
                                     form.BitBtn2,
                                     form.BitBtn5,
                                     form.Button1,
                                     form.Button2};
        if (listClickedFirst) {
            QTest::mouseClick(list->findChild<QWidget *>(u"qt_scrollarea_viewport"_s), Qt::LeftButton);
            QCOMPARE(nameOf(focusedControl(chain)), nameOf(list));
        }
        form.Edit1->setFocus(Qt::OtherFocusReason);
        for (qsizetype i = 1; i <= chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(focusedControl(chain) == chain[i % chain.size()],
                     qPrintable(u"Tab to "_s + nameOf(chain[i % chain.size()]) + u" reached "_s
                                + nameOf(focusedControl(chain))));
        }
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY2(focusedControl(chain) == chain[i],
                     qPrintable(u"Shift+Tab to "_s + nameOf(chain[i]) + u" reached "_s
                                + nameOf(focusedControl(chain))));
        }
    }

    void arrowKeysMoveWithinScopeGroup()
    {
        TAppForm form(m_identity, setup());
        form.CheckBox1->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.RadioButton3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.RadioButton3, Qt::Key_Left);
        QVERIFY(form.RadioButton2->isChecked());
        QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
        // Tab leaves the group and Shift+Tab comes back to the button now selected.
        QTest::keyClick(form.RadioButton2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.CheckBox3);
        QTest::keyClick(form.CheckBox3, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
    }

    void agentBoxIsNamedByItsLabel()
    {
        TAppForm form(m_identity, setup());
        QCOMPARE(form.ComboBox1->accessibleName(), u"Agent:"_s);
        QCOMPARE(form.ComboBox1->lineEdit()->accessibleName(), u"Agent:"_s);
        QCOMPARE(form.Label5->buddy(), form.ComboBox1);
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
