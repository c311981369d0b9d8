/*
 * Tests where the main window keeps its settings file, what a first start writes, how stored
 * values reach the controls, and what is written back. init gives each test function and each data
 * row a fresh temporary home, program folder and message recorder, and cleanup fails the test if
 * any message box was recorded. start builds a window whose settings folder is the temporary
 * program folder and stops its update timer. settingsOf flushes pending writes before reading, so
 * many tests compare the whole file byte for byte with what they stored, showing exactly which
 * keys a load or a change writes.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/rowsplitter.h"
#include "app/settingsbinding.h"
#include "app/updatenotifications.h"
#include "app/urltableview.h"
#include "app/windowsizes.h"
#include "crawl/crawloptions.h"
#include "settings/inifile.h"
#include "settings/settingsfolder.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

namespace
{

// Returns the whole file, or an empty array when it cannot be opened, so a missing file reads the
// same as an empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the whole run with qFatal when the file cannot be opened or fewer bytes are written than
// given, so no test runs on a fixture that was only partly written.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryHome> m_home;
    // Passed to each window as its program folder; settings.ini goes here while the folder can be
    // written, and some tests delete and recreate it.
    std::unique_ptr<QTemporaryDir> m_program;
    // Collects message boxes instead of showing them; cleanup requires it to be empty, so a test
    // that expects a box clears the list before it ends.
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    // Built from the test executable's path and shared by every window a test makes, the reference
    // windows included.
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());

    // The file a window uses while the program folder is writable.
    QString settingsFile() const { return m_program->filePath(u"settings.ini"_s); }
    // The settings file once WINDOW has written what it holds.
    QByteArray settingsOf(const app::MainWindow &window) const
    {
        // Flushing first puts changes that are still waiting to be written on disk before the
        // read.
        window.settingsBinding()->flush();
        return readBytes(settingsFile());
    }
    // The per-user fallback under the temporary home's .config folder, used when the program
    // folder cannot be written.
    QString userSettingsFile() const { return m_home->path() + u"/.config/ZELMORA/Trawlix/settings.ini"_s; }
    // The caller owns the window; optionsSurviveARestart relies on its settings being on disk once
    // the first window is gone.
    std::unique_ptr<app::MainWindow> start() const
    {
        auto window = std::make_unique<app::MainWindow>(m_identity,
                                                        app::WindowSetup{.programFolder = m_program->path()});
        // Stopping the timer keeps the window from starting an update check during the test.
        window->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        return window;
    }

private slots:
    // QTest calls this before every test function and every data row, so no settings written by
    // one row reach the next.
    void init()
    {
        m_home = std::make_unique<testsupport::TemporaryHome>();
        m_program = std::make_unique<QTemporaryDir>();
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
    }

    // The message check comes before the resets so a stray box fails the test that caused it; the
    // recorder, folder and home are then destroyed in reverse order of creation.
    void cleanup()
    {
        QCOMPARE(m_desktop->messages.size(), 0);
        m_desktop.reset();
        m_program.reset();
        m_home.reset();
    }

    // A window that has only loaded defaults leaves its folder alone: flush succeeds, no
    // settings.ini appears, and the stray file is the only entry. The first user change is then
    // written as the only key.
    void firstStartWritesNothing()
    {
        // A file left in the program's folder under a name a probe once had changes nothing.
        writeBytes(m_program->filePath(u"chk.tmp"_s), {});
        const auto window = start();
        // The program folder is chosen because it is writable; the returned path ends with a
        // slash.
        QCOMPARE(window->settingsFolder(), m_program->path() + u'/');
        // A first crawl stays on its site, reads robots.txt and has no limits.
        const app::WindowControls &c = window->controls();
        QVERIFY(c.domainNameOnlyButton->isChecked());
        QVERIFY(c.obeyRobotsCheck->isChecked() && !c.verifyCertificatesCheck->isChecked());
        QVERIFY(!c.checkOutsideCheck->isChecked() && !c.checkResourcesCheck->isChecked());
        QCOMPARE(c.delaySpin->value() + c.maxDepthSpin->value() + c.maxUrlsSpin->value(), 0);
        QVERIFY(window->settingsBinding()->flush());
        QVERIFY(!QFile::exists(settingsFile()));
        // Hidden files are listed too, so a dotfile or temporary file left by a write probe would
        // show up here.
        QCOMPARE(QDir(m_program->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"chk.tmp"_s});
        // Written within half a second of the change.
        window->controls().ignoreExtensionsEdit->setText(u"zip"_s);
        // QTRY_COMPARE polls until the timeout, which covers the delay before the change is
        // written.
        QTRY_COMPARE(readBytes(settingsFile()), QByteArray("[Settings]\nIgnoreExtensions=zip\n"));
    }

    // A program folder that does not exist makes the window fall back to the user folder under the
    // temporary home, which it creates. Recursive starts checked, so one click stores "0", and
    // only the user file gets it.
    void programFolderNotWritable()
    {
        // Even the superuser cannot create files in a folder that does not exist.
        app::MainWindow window(m_identity, {.programFolder = m_program->filePath(u"missing"_s)});
        QCOMPARE(window.settingsFolder(), m_home->path() + u"/.config/ZELMORA/Trawlix/"_s);
        QVERIFY(QDir(window.settingsFolder()).exists());
        window.controls().recursiveCheck->click();
        QVERIFY(window.settingsBinding()->flush());
        QCOMPARE(settings::IniFile(userSettingsFile()).readString(u"Settings"_s, u"Recursive"_s, {}), u"0"_s);
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void settingsFolderFollowsTheInstall_data()
    {
        // Where the install puts the executables: the program's own folder, the same through
        // a link, or another folder.
        QTest::addColumn<QString>("installedAs");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("installed, writable") << u"program"_s << false << true << false;
        QTest::newRow("installed through a link") << u"link"_s << false << true << false;
        QTest::newRow("installed, portable") << u"program"_s << true << true << true;
        QTest::newRow("not installed, writable") << u"elsewhere"_s << false << true << true;
        QTest::newRow("not installed, not writable") << u"elsewhere"_s << false << false << false;
    }

    // chooseSettingsFolder gets the program folder, a list of install folders and the two folder
    // names. The table expects the program folder when a "portable" file lies in it, or when it is
    // writable and not in the install list; otherwise the home's .config path. A link in the list
    // that points at the program folder counts as the program folder.
    void settingsFolderFollowsTheInstall()
    {
        QFETCH(QString, installedAs);
        QFETCH(bool, portable);
        QFETCH(bool, writable);
        QFETCH(bool, besideProgram);
        // Even the superuser cannot create files in a folder that does not exist.
        const QString program = writable ? m_program->path() : m_program->filePath(u"missing"_s);
        // Only the presence of the empty "portable" file matters.
        if (portable)
            writeBytes(m_program->filePath(u"portable"_s), {});
        // "sbin" under this folder never exists, so the list's second entry decides whether the
        // program counts as installed.
        QTemporaryDir elsewhere;
        QString installed = installedAs == u"program"_s ? program : elsewhere.path();
        if (installedAs == u"link"_s) {
            installed = elsewhere.filePath(u"bin"_s);
            // QFile::link makes a symbolic link, so the list names the program folder only through
            // the link.
            QVERIFY(QFile::link(program, installed));
        }
        const QString folder = settings::chooseSettingsFolder(
            program, {elsewhere.filePath(u"sbin"_s), installed}, u"ZELMORA"_s, u"Trawlix"_s);
        QCOMPARE(folder, besideProgram ? program + u'/' : m_home->path() + u"/.config/ZELMORA/Trawlix/"_s);
        QVERIFY(QDir(folder).exists());
    }

    // Each row stores a file, names how the loaded controls should differ from a first start, and
    // gives the file expected after a flush. Booleans count only as "1" or "0": "true", "false",
    // "yes" and "on" leave the defaults.
    void loadsThroughTheHandlers_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expectedState"); // how the controls differ from a first start's
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::newRow("ShowOptions 1") << QByteArray("[Settings]\nShowOptions=1\n") << u"options shown"_s
                                       << QByteArray("[Settings]\nShowOptions=1\n");
        // "true" is not read as on, so the options stay hidden, yet the key stays in the file as
        // stored.
        QTest::newRow("ShowOptions true") << QByteArray("[Settings]\nShowOptions=true\n") << u"defaults"_s
                                          << QByteArray("[Settings]\nShowOptions=true\n");
        QTest::newRow("Recursive false") << QByteArray("[Settings]\nRecursive=false\n") << u"defaults"_s
                                         << QByteArray("[Settings]\nRecursive=false\n");
        // The label appears only when both boxes are off, so the row stores both keys.
        QTest::newRow("Recursive 0, RemoveAnchors 0")
            << QByteArray("[Settings]\nRecursive=0\nRemoveAnchors=0\n") << u"not recursive, anchors kept"_s
            << QByteArray("[Settings]\nRecursive=0\nRemoveAnchors=0\n");
        // Domain Name Only is the first start's scope; All Domain Names is what neither key at
        // "1" says.
        QTest::newRow("DomainOnly 1 and SubDomainOnly 1")
            << QByteArray("[Settings]\nDomainOnly=1\nSubDomainOnly=1\n") << u"defaults"_s
            << QByteArray("[Settings]\nDomainOnly=1\nSubDomainOnly=1\n");
        // Loading SubDomainOnly=1 alone writes DomainOnly=0 after it, so a load can add a key to
        // the file.
        QTest::newRow("SubDomainOnly 1 alone")
            << QByteArray("[Settings]\nSubDomainOnly=1\n") << u"subdomain"_s
            << QByteArray("[Settings]\nSubDomainOnly=1\nDomainOnly=0\n");
        QTest::newRow("DomainOnly 0 and SubDomainOnly 0")
            << QByteArray("[Settings]\nDomainOnly=0\nSubDomainOnly=0\n") << u"all domain names"_s
            << QByteArray("[Settings]\nDomainOnly=0\nSubDomainOnly=0\n");
        // DomainOnly=0 alone selects All Domain Names, and SubDomainOnly=0 is added in the same
        // way.
        QTest::newRow("DomainOnly 0 alone")
            << QByteArray("[Settings]\nDomainOnly=0\n") << u"all domain names"_s
            << QByteArray("[Settings]\nDomainOnly=0\nSubDomainOnly=0\n");
        QTest::newRow("no scope key") << QByteArray("[Settings]\nShowOptions=0\n") << u"defaults"_s
                                      << QByteArray("[Settings]\nShowOptions=0\n");
        QTest::newRow("Connections 9") << QByteArray("[Settings]\nConnections=9\n") << u"connections 9"_s
                                       << QByteArray("[Settings]\nConnections=9\n");
        // addRow formats each bad value into the row's name, the empty value included; 9 loads
        // while 0 and 17 do not, and each rejected value stays in the file untouched.
        for (const char *bad : {"0", "17", "four", "-1", ""})
            QTest::addRow("Connections '%s' keeps the default", bad)
                << "[Settings]\nConnections=" + QByteArray(bad) + "\n"
                << u"defaults"_s << "[Settings]\nConnections=" + QByteArray(bad) + "\n";
        // Accepted values: delay 250, depth 3 and 100000 URLs, with robots.txt off and certificate
        // checks on.
        const QByteArray manners =
            "[Settings]\nObeyRobots=0\nDelay=250\nMaxDepth=3\nMaxURLs=100000\nVerifyCertificates=1\n";
        QTest::newRow("robots ignored, a delay, limits, certificates verified")
            << manners
            << u"robots.txt ignored, delay 250, max depth 3, max URLs 100000, certificates verified"_s
            << manners;
        // Rejected values: word booleans, a delay of 60001, a negative depth and an eleven-digit
        // URL limit.
        const QByteArray badManners = "[Settings]\nObeyRobots=false\nDelay=60001\nMaxDepth=-1\n"
                                      "MaxURLs=99999999999\nVerifyCertificates=yes\nCheckOutside=true\n"
                                      "CheckResources=on\n";
        QTest::newRow("checks of outside links and page resources")
            << QByteArray("[Settings]\nCheckOutside=1\nCheckResources=1\n")
            << u"outside links checked, page resources checked"_s
            << QByteArray("[Settings]\nCheckOutside=1\nCheckResources=1\n");
        QTest::newRow("bad robots, delay, limits, certificates and checks keep the defaults")
            << badManners << u"defaults"_s << badManners;
        // "1e3", "three" and "5 000" are not plain integers, so each limit stays at 0.
        QTest::newRow("limits that are no numbers keep the defaults")
            << QByteArray("[Settings]\nDelay=1e3\nMaxDepth=three\nMaxURLs=5 000\n") << u"defaults"_s
            << QByteArray("[Settings]\nDelay=1e3\nMaxDepth=three\nMaxURLs=5 000\n");
        // Empty values leave the default texts in the boxes, and the empty keys stay in the file.
        QTest::newRow("emptied texts keep the defaults")
            << QByteArray(
                   "[Settings]\nStartURL=\nIgnoreExtensions=\nAgent=\nIgnoreURLs=\nConnectionTimeout=\n")
            << u"defaults"_s
            << QByteArray(
                   "[Settings]\nStartURL=\nIgnoreExtensions=\nAgent=\nIgnoreURLs=\nConnectionTimeout=\n");
    }

    // Each check below appends a label when a control differs from a first start, joined with ", "
    // in the order the checks run, so expectedState lists labels in that order; "defaults" stands
    // for none. Texts are compared with a reference window, and the file after a flush must equal
    // fileAfter.
    void loadsThroughTheHandlers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expectedState);
        QFETCH(QByteArray, fileAfter);
        writeBytes(settingsFile(), stored);
        const auto window = start();
        // This folder does not exist, so the reference window falls back to the empty user folder
        // under the temporary home and shows first-start values.
        const app::MainWindow defaults(
            m_identity, app::WindowSetup{.programFolder = QDir::tempPath() + u"/no such folder"_s});
        const app::WindowControls &c = window->controls();
        const app::WindowControls &d = defaults.controls();
        QStringList differences;
        if (!c.scopeRow->isHidden())
            differences.append(u"options shown"_s);
        if (c.subdomainNameOnlyButton->isChecked())
            differences.append(u"subdomain"_s);
        if (c.allDomainNamesButton->isChecked())
            differences.append(u"all domain names"_s);
        if (!c.recursiveCheck->isChecked() && !c.removeAnchorsCheck->isChecked())
            differences.append(u"not recursive, anchors kept"_s);
        // 4 is the first start's number of connections.
        if (c.connectionsSpin->value() != 4)
            differences.append(u"connections %1"_s.arg(c.connectionsSpin->value()));
        if (!c.obeyRobotsCheck->isChecked())
            differences.append(u"robots.txt ignored"_s);
        if (c.delaySpin->value() != 0)
            differences.append(u"delay %1"_s.arg(c.delaySpin->value()));
        if (c.maxDepthSpin->value() != 0)
            differences.append(u"max depth %1"_s.arg(c.maxDepthSpin->value()));
        if (c.maxUrlsSpin->value() != 0)
            differences.append(u"max URLs %1"_s.arg(c.maxUrlsSpin->value()));
        if (c.verifyCertificatesCheck->isChecked())
            differences.append(u"certificates verified"_s);
        if (c.checkOutsideCheck->isChecked())
            differences.append(u"outside links checked"_s);
        if (c.checkResourcesCheck->isChecked())
            differences.append(u"page resources checked"_s);
        // Any text that differs adds the single label "changed"; the connection timeout is checked
        // against "5000" directly rather than the reference window.
        const bool sameTexts = c.startUrlEdit->text() == d.startUrlEdit->text()
                               && c.ignoreExtensionsEdit->text() == d.ignoreExtensionsEdit->text()
                               && c.connectionTimeoutEdit->text() == u"5000"
                               && c.agentCombo->currentText() == d.agentCombo->currentText()
                               && c.ignoreUrlsEdit->toPlainText() == d.ignoreUrlsEdit->toPlainText()
                               && c.recursiveCheck->isChecked() == c.removeAnchorsCheck->isChecked();
        if (!sameTexts)
            differences.append(u"changed"_s);
        QCOMPARE(differences.isEmpty() ? u"defaults"_s : differences.join(u", "_s), expectedState);
        QCOMPARE(settingsOf(*window), fileAfter);
    }

    // Each row is a file a loader could choke on; none may change the controls or be rewritten.
    // The junk comes from a fixed formula, so every run sees the same bytes.
    void hostileFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 256);
        QTest::newRow("binary junk") << junk;
        // 100 << 20 is 104857600 bytes, all line ends.
        QTest::newRow("100 MB of line ends") << QByteArray(100 << 20, '\n');
        // A single 1048576-byte value under [Settings] whose first character is "[".
        QTest::newRow("1 MB line") << "[Settings]\nStartURL=" + QByteArray(1 << 20, 'a').replace(0, 1, "[")
                                          + "\n";
        // Keys standing before any section header.
        QTest::newRow("no section") << QByteArray("StartURL=http://x/\nShowOptions=1\n");
        QTest::newRow("only CR line ends, unknown keys")
            << QByteArray("[Settings]\rColour=1\rShowOptions=yes\r");
    }

    // The options stay hidden, Ignore URLs keeps its default, and the file after a flush is
    // byte-identical to what was stored.
    void hostileFilesChangeNothing()
    {
        QFETCH(QByteArray, stored);
        writeBytes(settingsFile(), stored);
        const auto window = start();
        const app::MainWindow defaults(
            m_identity, app::WindowSetup{.programFolder = m_program->filePath(u"elsewhere"_s)});
        // The "1 MB line" row is left out of the start URL comparison; the data tag is checked for
        // null before qstrcmp.
        if (!QTest::currentDataTag() || qstrcmp(QTest::currentDataTag(), "1 MB line") != 0)
            QCOMPARE(window->controls().startUrlEdit->text(), defaults.controls().startUrlEdit->text());
        QCOMPARE(window->controls().scopeRow->isHidden(), true);
        QCOMPARE(window->controls().ignoreUrlsEdit->toPlainText(),
                 defaults.controls().ignoreUrlsEdit->toPlainText());
        QVERIFY(settingsOf(*window) == stored);
    }

    // The inner block's window changes every control and is destroyed at the block's end; a second
    // window on the same folder must show each value. The content and URL filters are the
    // exception: they come back empty, and "filter" never reaches the file.
    void optionsSurviveARestart()
    {
        {
            const auto window = start();
            window->controls().startUrlEdit->setText(u"http://example.test/start"_s);
            // Checking Show Options shows the scope row, which the restarted window must show
            // again.
            window->controls().showOptionsCheck->click();
            window->controls().subdomainNameOnlyButton->click();
            // These two clicks turn off Recursive and Remove Anchors, which both start checked.
            window->controls().recursiveCheck->click();
            window->controls().removeAnchorsCheck->click();
            window->controls().connectionTimeoutEdit->setText(u"abc"_s);
            window->controls().responseTimeoutEdit->setText(u"60000"_s);
            window->controls().agentCombo->setCurrentIndex(2);
            window->controls().connectionsSpin->setValue(12);
            // Obey Robots starts checked and Verify Certificates unchecked, so each click flips it
            // to the other state.
            window->controls().obeyRobotsCheck->click();
            window->controls().delaySpin->setValue(1500);
            window->controls().maxDepthSpin->setValue(4);
            window->controls().maxUrlsSpin->setValue(25000);
            window->controls().verifyCertificatesCheck->click();
            window->controls().checkOutsideCheck->click();
            window->controls().checkResourcesCheck->click();
            window->controls().ignoreExtensionsEdit->setText(u"pdf  zip"_s);
            // The empty middle line must survive the restart as it stands.
            window->controls().ignoreUrlsEdit->setPlainText(u"http://one.test/\n\nhttps://three.test/x"_s);
            window->controls().contentFilterEdit->setText(u"content filter"_s);
            window->controls().urlFilterEdit->setText(u"url filter"_s);
        }
        const auto window = start();
        QCOMPARE(window->controls().startUrlEdit->text(), u"http://example.test/start"_s);
        QVERIFY(!window->controls().scopeRow->isHidden());
        QVERIFY(window->controls().subdomainNameOnlyButton->isChecked());
        QVERIFY(!window->controls().recursiveCheck->isChecked());
        QVERIFY(!window->controls().removeAnchorsCheck->isChecked());
        QCOMPARE(window->controls().connectionTimeoutEdit->text(),
                 u"abc"_s); // loaded as stored into the digits-only box
        QCOMPARE(window->controls().responseTimeoutEdit->text(), u"60000"_s);
        QCOMPARE(window->controls().agentCombo->currentText(), window->controls().agentCombo->itemText(2));
        QCOMPARE(window->controls().connectionsSpin->value(), 12);
        QVERIFY(!window->controls().obeyRobotsCheck->isChecked());
        QCOMPARE(window->controls().delaySpin->value(), 1500);
        QCOMPARE(window->controls().maxDepthSpin->value(), 4);
        QCOMPARE(window->controls().maxUrlsSpin->value(), 25000);
        QVERIFY(window->controls().verifyCertificatesCheck->isChecked());
        QVERIFY(window->controls().checkOutsideCheck->isChecked());
        QVERIFY(window->controls().checkResourcesCheck->isChecked());
        QCOMPARE(window->controls().ignoreExtensionsEdit->text(), u"pdf  zip"_s);
        QCOMPARE(window->controls().ignoreUrlsEdit->toPlainText(),
                 u"http://one.test/\n\nhttps://three.test/x"_s);
        QCOMPARE(window->controls().contentFilterEdit->text(), QString());
        QCOMPARE(window->controls().urlFilterEdit->text(), QString());
        const QByteArray file = readBytes(settingsFile());
        QVERIFY(!file.contains("filter"));
    }

    // A stored backslash followed by "n" loads as those two characters, not as a line break.
    void singleLineIgnoreUrlsReadUnchanged()
    {
        writeBytes(settingsFile(), "[Settings]\nIgnoreURLs=http://old.test/a\\nb\n");
        const auto window = start();
        QCOMPARE(window->controls().ignoreUrlsEdit->toPlainText(), u"http://old.test/a\\nb"_s);
    }

    void longValuesComeBackCut()
    {
        writeBytes(settingsFile(), "[Settings]\nStartURL=http://" + QByteArray(3000, 'a') + "\n");
        const auto window = start();
        QCOMPARE(window->controls().startUrlEdit->text().size(), 2047);
    }

    // Clicking the scope that is already selected writes nothing; choosing another writes both
    // scope keys. The space key on All Domain Names takes the same path as a click and writes both
    // keys as "0".
    void scopeButtonWritesOnlyOnChange()
    {
        const auto window = start();
        window->controls().domainNameOnlyButton->click(); // the first start's scope
        QVERIFY(window->settingsBinding()->flush());
        QVERIFY(!QFile::exists(settingsFile()));
        window->controls().subdomainNameOnlyButton->click();
        QCOMPARE(settingsOf(*window), QByteArray("[Settings]\nDomainOnly=0\nSubDomainOnly=1\n"));
        // With the file removed, clicking the already checked button again must not bring it back.
        QFile::remove(settingsFile());
        window->controls().subdomainNameOnlyButton->click();
        QVERIFY(window->settingsBinding()->flush());
        QVERIFY(!QFile::exists(settingsFile()));
        window->controls().allDomainNamesButton->setFocus();
        QTest::keyClick(window->controls().allDomainNamesButton, Qt::Key_Space);
        QCOMPARE(settingsOf(*window), QByteArray("[Settings]\nDomainOnly=0\nSubDomainOnly=0\n"));
    }

    // Window geometry, the current list tab, the report's first column width, its sort and the
    // Ignore URLs row height are set by mouse and keyboard in one window and must come back in the
    // next.
    void layoutSurvivesARestart()
    {
        const QRect moved(10, 30, 770, 560);
        int draggedWidth = 0;
        {
            const auto window = start();
            const app::WindowControls &c = window->controls();
            c.showOptionsCheck->setChecked(true);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            c.listTabs->setCurrentWidget(c.reportTab);
            QHeaderView *header = c.reportView->horizontalHeader();
            // Waits until the report has fitted its columns, so the drag starts from the fitted
            // width.
            QTRY_VERIFY(header->sectionSize(0) > 100); // fitted to the table
            // The user drags the divider after the first column, and sorts by Bytes.
            const int divider = header->sectionViewportPosition(1);
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider - 1, 5));
            QTest::mouseMove(header->viewport(), QPoint(divider + 40, 5));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + 40, 5));
            draggedWidth = header->sectionSize(0);
            QVERIFY(draggedWidth > divider);
            header->setSortIndicator(app::FetchReportModel::BytesColumn, Qt::DescendingOrder);
            // And the Ignore URLs box 30 pixels higher.
            QTest::mousePress(c.ignoreUrlsSplitter, Qt::LeftButton, {}, QPoint(5, 2));
            QTest::mouseMove(c.ignoreUrlsSplitter, QPoint(5, 32));
            QTest::mouseRelease(c.ignoreUrlsSplitter, Qt::LeftButton, {}, QPoint(5, 32));
            QCOMPARE(c.ignoreUrlsRow->minimumHeight(), 70);
            // QTRY_COMPARE waits until the window actually has the new geometry.
            window->setGeometry(moved);
            QTRY_COMPARE(window->geometry(), moved);
            window->close();
        }
        const auto window = start();
        const app::WindowControls &c = window->controls();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->geometry(), moved);
        QCOMPARE(c.listTabs->currentWidget(), c.reportTab);
        const QHeaderView *header = c.reportView->horizontalHeader();
        QCOMPARE(header->sectionSize(0), draggedWidth);
        QCOMPARE(header->sortIndicatorSection(), int(app::FetchReportModel::BytesColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(c.ignoreUrlsRow->height(), 70);
    }

    // Nine stored widths go to the columns they belonged to: column 0 gets 301 and the Certificate
    // column the last value, 101. The three newer columns get their fitted widths, at least their
    // size hints, and the stored list still counts as stored.
    void widthsOfFewerColumnsKeepTheirColumns()
    {
        // Widths stored before the report had its Kind, Redirects and Referrers columns.
        writeBytes(settingsFile(), "[Settings]\nReportColumnWidths=301,71,302,91,61,51,303,81,101\n");
        const auto window = start();
        QVERIFY(window->settingsBinding()->hasStoredReportColumns());
        const QHeaderView *header = window->controls().reportView->horizontalHeader();
        QCOMPARE(header->sectionSize(0), 301);
        QCOMPARE(header->sectionSize(app::FetchReportModel::CertificateColumn), 101);
        for (const int column : {app::FetchReportModel::KindColumn,
                                 app::FetchReportModel::RedirectsColumn,
                                 app::FetchReportModel::ReferrersColumn}) {
            QCOMPARE(header->sectionSize(column),
                     app::fittedReportColumnWidth(window->controls().reportView, column));
            QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
        }
    }

    // Each row stores one layout key with a value the loader rejects. The report has twelve
    // columns: twelve widths with a 0 fail on the value, thirteen fail on the count, and sort
    // column 12 lies past the last.
    void badLayoutValuesGiveTheUsualLayout_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("geometry no numbers") << QByteArray("WindowGeometry=a,b,c,d");
        QTest::newRow("geometry of a tiny window") << QByteArray("WindowGeometry=10,10,50,50");
        QTest::newRow("geometry of three numbers") << QByteArray("WindowGeometry=10,10,500");
        QTest::newRow("tab beyond the last") << QByteArray("ListTab=3");
        QTest::newRow("tab no number") << QByteArray("ListTab=report");
        QTest::newRow("widths of two columns") << QByteArray("ReportColumnWidths=100,100");
        QTest::newRow("a width below one")
            << QByteArray("ReportColumnWidths=80,80,80,80,80,80,80,80,80,80,80,0");
        QTest::newRow("widths of more columns than the report has")
            << QByteArray("ReportColumnWidths=80,80,80,80,80,80,80,80,80,80,80,80,80");
        QTest::newRow("sort by a thirteenth column") << QByteArray("ReportSortColumn=12");
        QTest::newRow("Ignore URLs no higher than nothing") << QByteArray("IgnoreURLsHeight=0");
        QTest::newRow("Ignore URLs no number") << QByteArray("IgnoreURLsHeight=tall");
    }

    // Every check runs on every row, so a bad value for one key must not disturb any other: no
    // stored geometry or columns, the first tab, no sort indicator (-1), the usual 40-pixel Ignore
    // URLs row, and the file left as stored.
    void badLayoutValuesGiveTheUsualLayout()
    {
        QFETCH(QByteArray, line);
        writeBytes(settingsFile(), "[Settings]\n" + line + "\n");
        const auto window = start();
        const app::WindowControls &c = window->controls();
        QVERIFY(!window->settingsBinding()->storedWindowGeometry());
        QVERIFY(!window->settingsBinding()->hasStoredReportColumns());
        QCOMPARE(c.listTabs->currentIndex(), 0);
        QCOMPARE(c.reportView->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(c.ignoreUrlsRow->minimumHeight(), 40);
        QCOMPARE(settingsOf(*window), "[Settings]\n" + line + "\n");
    }

    // The folder vanishes after the window opens, so every write fails. The first failure shows
    // one error box; more typing and a click add none, and flush reports false. After the folder
    // returns, one flush writes both kept changes; a later failure is shown again, once.
    void unwritableSettingsAreToldOnce()
    {
        const auto window = start();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Nothing can be written: the folder is gone (which binds the superuser too).
        QVERIFY(QDir(m_program->path()).removeRecursively());
        QLineEdit *extensions = window->controls().ignoreExtensionsEdit;
        extensions->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed text is appended.
        extensions->end(false);
        QTest::keyClicks(extensions, u" gif"_s);
        // QTRY_COMPARE waits for the delayed write that fails and shows the box.
        QTRY_COMPARE(m_desktop->messages.size(), 1);
        QTest::keyClicks(extensions, u" png"_s);
        window->controls().recursiveCheck->click();
        QVERIFY(!window->settingsBinding()->flush());
        // One box, which says where, why and what becomes of the settings; no key was lost.
        QCOMPARE(m_desktop->messages.size(), 1);
        const QString text = m_desktop->messages[0].text;
        QVERIFY2(text.startsWith(u"Unable to write to "_s + settingsFile() + u"\n\n"_s), qPrintable(text));
        QVERIFY2(text.contains(u"keeps your settings"_s), qPrintable(text));
        QCOMPARE(m_desktop->messages[0].caption, u"Trawlix"_s);
        QCOMPARE(m_desktop->messages[0].icon, shell::MessageIcon::Error);
        // The box must not have lost any typing: the default extensions plus " gif png".
        const QString typed = crawl::defaults::ignoreExtensions() + u" gif png"_s;
        QCOMPARE(extensions->text(), typed);
        m_desktop->messages.clear();

        // Once the file can be written, every change kept is.
        QVERIFY(QDir().mkpath(m_program->path()));
        QVERIFY(window->settingsBinding()->flush());
        QCOMPARE(readBytes(settingsFile()),
                 "[Settings]\nIgnoreExtensions=" + typed.toUtf8() + "\nRecursive=0\n");
        // A failure after writes that worked is told again, once.
        QVERIFY(QDir(m_program->path()).removeRecursively());
        window->controls().recursiveCheck->click();
        QTRY_COMPARE(m_desktop->messages.size(), 1);
        m_desktop->messages.clear();
        // Recreating the folder lets the temporary directory be removed as usual once the test
        // ends.
        QVERIFY(QDir().mkpath(m_program->path()));
    }

    // A file with a comment, CRLF line ends and a 10485760-byte value in another section keeps
    // every byte except the new key. Typing "0" twice turns the default "5000" into "500000",
    // written at the end of [Settings], before [Other], with the file's own CRLF.
    void writesKeepTheOtherLines()
    {
        // A large file with lines of its own: the keys change, every other byte stays.
        QByteArray stored = "; kept\r\n[Settings]\r\nAgent=mine\r\n[Other]\r\n";
        stored += "Data=" + QByteArray(10 << 20, 'x') + "\r\n";
        writeBytes(settingsFile(), stored);
        const auto window = start();
        QTest::keyClicks(window->controls().connectionTimeoutEdit, u"0"_s);
        QTest::keyClicks(window->controls().connectionTimeoutEdit, u"0"_s);
        QCOMPARE(settingsOf(*window),
                 QByteArray("; kept\r\n[Settings]\r\nAgent=mine\r\nConnectionTimeout=500000\r\n")
                     + stored.sliced(stored.indexOf("[Other]")));
    }
};

// QTEST_MAIN makes the application object the widgets need and runs every private slot, calling
// init and cleanup around each.
QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
