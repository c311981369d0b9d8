#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/updatenotifications.h"
#include "services/feedbackdialog.h"
#include "services/importantbox.h"
#include "services/requestchannel.h"
#include "services/systemfacts.h"
#include "services/updatecheck.h"
#include "services/updatenotice.h"
#include "shell/identity.h"
#include "tests/support/standinservice.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::StandInService;
using Scheme = StandInService::Scheme;

namespace
{

// The date the check treats as today, set in initTestCase, so the daily counting does not depend
// on the real clock.
const QDate Today(2026, 12, 13);

// What one start of the program did about updates.
struct Start
{
    bool asked = false;
    // A notice existed once the check was done.
    bool announced = false;
    bool menuEnabled = false;
    bool menuChecked = false;
    QString noticeText; // the notice's link
};

QSettings openStore()
{
    // initTestCase has set this format and scope's path to m_storeFolder.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"ZELMORA"_s, u"Trawlix"_s);
}

QVariant stored(const QString &key)
{
    // Keys live in the Settings group; a key that is absent gives an invalid QVariant, which is
    // what the rows call none.
    return openStore().value(u"Settings/"_s + key);
}

QString dateText(const QDate &date, const QString &format = {})
{
    // With no format, the system locale's short date, which is the form the rows expect the check
    // to store; with a format, that spelling of the date.
    return format.isEmpty() ? QLocale::system().toString(date, QLocale::ShortFormat) : date.toString(format);
}

// How long a check here waits for the stand-in service: ample for an answer on loopback, and
// short, as a service that never answers costs a check the whole of it.
constexpr std::chrono::milliseconds CheckTimeout{3000};

} // namespace

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    // Records desktop messages and opened URLs in place of real ones; checked and cleared by the
    // tests.
    testsupport::DesktopRecorder m_desktop;
    QTemporaryDir m_storeFolder;
    std::unique_ptr<StandInService> m_service;
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());

    int requestCount() const
    {
        // Both schemes are counted, so a request over http would count as asked too.
        return int(m_service->requests(Scheme::Https).size() + m_service->requests(Scheme::Http).size());
    }

    // One start of the program: a main window aimed at the stand-in service, kept until its
    // check is done and the window has acted on it.
    void start(Start &result, const std::function<void(app::MainWindow &)> &afterwards = {})
    {
        // Taken before the window exists, so only this start's requests count.
        const int before = requestCount();
        app::MainWindow window(m_identity, {.serviceHost = m_service->host()});
        window.updateNotifications()->setCheckTimeout(CheckTimeout);
        window.updateNotifications()->startCheck(); // the first tick, without waiting a second for it
        // A silent https side costs the check its whole timeout, so up to 60 s is allowed.
        QTRY_VERIFY_WITH_TIMEOUT(window.updateNotifications()->isDone(), 60000);
        result.asked = requestCount() > before;
        result.announced = window.updateNotifications()->notice() != nullptr;
        result.menuEnabled = window.controls().updateNotificationsAction->isEnabled();
        result.menuChecked = window.controls().updateNotificationsAction->isChecked();
        if (result.announced) {
            result.noticeText = window.updateNotifications()->notice()->downloadLink()->text();
            // Waits until the notice is shown and has grown to 320 by 68 before any callback acts
            // on it.
            QTRY_VERIFY(window.updateNotifications()->notice()->isVisible());
            QTRY_COMPARE(window.updateNotifications()->notice()->size(),
                         QSize(320, 68)); // opened and at rest
        }
        // Runs while the window still exists; the window is destroyed when start returns.
        if (afterwards)
            afterwards(window);
    }

private slots:
    void initTestCase()
    {
        // Runs once, so the settings path and the check date hold for every test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_storeFolder.path());
        services::setCheckDate(Today);
    }

    void init()
    {
        // The secure attempt answers unless a test says otherwise.
        m_service = std::make_unique<StandInService>();
        services::setExtraCertificateAuthorities(m_service->certificate().certificatePem);
        m_service->answer(StandInService::CheckPath, Route::page(testsupport::versionReply("3.3")));
        // Cleared and synced, so every start behaves as a first start unless the test writes
        // values itself.
        QSettings store = openStore();
        store.clear();
        store.sync();
        m_desktop.messages.clear();
    }

    void cleanup()
    {
        services::setExtraCertificateAuthorities({});
        m_service.reset();
    }

    void replyElement_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        // The line must be exactly the opening tag, the value and the closing tag. Capital tags,
        // blanks outside the tags, a missing closing tag or a line holding only the opening tag
        // all give an empty string. The value comes back raw: neither trimmed nor unescaped.
        QTest::newRow("value between the tags") << u"<version>3.3</version>"_s << u"3.3"_s;
        QTest::newRow("value kept untrimmed") << u"<version> 3.3 </version>"_s << u" 3.3 "_s;
        QTest::newRow("entities kept as they are") << u"<version>3&amp;3</version>"_s << u"3&amp;3"_s;
        QTest::newRow("empty element") << u"<version></version>"_s << QString();
        QTest::newRow("tags in capitals are another element") << u"<VERSION>3.3</VERSION>"_s << QString();
        QTest::newRow("space before the opening tag") << u" <version>3.3</version>"_s << QString();
        QTest::newRow("text after the closing tag") << u"<version>3.3</version> "_s << QString();
        QTest::newRow("no closing tag") << u"<version>3.3"_s << QString();
        QTest::newRow("the tags overlapping") << u"<version>"_s << QString();
    }

    void replyElement()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        const QStringList lines{u"first"_s, line};
        // 2 picks the second line of the list; 3 lies past its end and gives an empty string.
        QCOMPARE(services::replyElement(lines, 2, u"version"_s), value);
        QCOMPARE(services::replyElement(lines, 3, u"version"_s), QString());
    }

    // The check's decisions without a window or a service: whether it asks, and what it makes
    // of the reply it gets, for the running version 3.2.
    void decisions_data()
    {
        // showUpdate, lastDate and count form the stored bookkeeping; the columns after failures
        // are the expected outcome.
        QTest::addColumn<int>("showUpdate");
        QTest::addColumn<QString>("lastDate");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failures"); // "post", "before": what failed
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<bool>("available");

        const QString today = u"13/12/2026"_s;
        const QByteArray newer = testsupport::versionReply("3.3");
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("the first check announces a newer version")
            << 1 << QString() << 0 << newer << QString() << true << false << 1 << true;
        row("ShowUpdate 0 does not ask")
            << 0 << QString() << 0 << newer << QString() << false << true << 0 << false;
        row("ShowUpdate 2 asks and counts but announces nothing")
            << 2 << QString() << 0 << newer << QString() << true << false << 1 << false;
        // A day allows five replies: a stored count of 3 becomes 4 and is announced, 4 becomes 5
        // and is only counted, and at 5 no request is made.
        row("five replies today: no more asking today")
            << 1 << today << 5 << newer << QString() << false << true << 0 << false;
        row("the fifth reply of the day is counted and not announced")
            << 1 << today << 4 << newer << QString() << true << false << 5 << false;
        row("the fourth reply of the day is announced")
            << 1 << today << 3 << newer << QString() << true << false << 4 << true;
        // A stored date other than today resets the count, so 9 becomes 1.
        row("another day starts the count again")
            << 1 << u"12/12/2026"_s << 9 << newer << QString() << true << false << 1 << true;
        row("the running version is no update") << 1 << QString() << 0 << testsupport::versionReply("3.2")
                                                << QString() << true << false << 1 << false;
        row("a version with letters is no update") << 1 << QString() << 0 << testsupport::versionReply("3.3b")
                                                   << QString() << true << false << 1 << false;
        // Every failed check reports count 0; checkAndBookkeeping shows the stored count is then
        // left alone.
        row("an ERROR reply is a failed check")
            << 1 << QString() << 0 << QByteArray("ERROR " + newer) << QString() << true << true << 0 << false;
        row("result 2 is a failed check") << 1 << QString() << 0 << testsupport::versionReply("3.3", "x", "2")
                                          << QString() << true << true << 0 << false;
        row("no machine id: a reply is a failed check")
            << 1 << QString() << 0 << newer << u"before"_s << true << true << 0 << false;
        row("no reply") << 1 << QString() << 0 << QByteArray() << u"post"_s << true << true << 0 << false;
    }

    void decisions()
    {
        QFETCH(int, showUpdate);
        QFETCH(QString, lastDate);
        QFETCH(int, count);
        QFETCH(QByteArray, reply);
        QFETCH(QString, failures);
        QFETCH(bool, asked);
        QFETCH(bool, failed);
        QFETCH(int, newCount);
        QFETCH(bool, available);
        // Aggregate initialisation in the order ShowUpdate, date text, count.
        const services::UpdateBookkeeping stored{showUpdate, lastDate, count};
        const QString today = u"13/12/2026"_s;
        // Only rows that ask go on to judge a reply.
        QCOMPARE(services::shouldAskForUpdate(stored, today), asked);
        if (!asked)
            return;
        services::ServiceReply serviceReply;
        serviceReply.text = QString::fromUtf8(reply);
        // A failure text makes the post a failed one, whatever text the reply holds.
        if (failures.contains(u"post"_s))
            serviceReply.failure = u"no connection"_s;
        const services::UpdateDecision decision =
            services::judgeUpdateReply(stored, today, serviceReply, failures.contains(u"before"_s), u"3.2"_s);
        QCOMPARE(decision.failed, failed);
        QCOMPARE(decision.count, newCount);
        QCOMPARE(decision.updateAvailable, available);
        // Every row that succeeds uses the download URL versionReply gives by default.
        if (!failed)
            QCOMPARE(decision.downloadUrl, u"http://127.0.0.1/download/"_s);
    }

    void requestFields()
    {
        Start result;
        start(result);
        QCOMPARE(m_service->requests(Scheme::Http).size(), 0);
        const auto requests = m_service->requests(Scheme::Https);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, "/php/check2.php");
        // Six fields in a fixed order; os, local and guid come from the same services functions,
        // so the expected values match on any machine.
        const QList<QPair<QString, QString>> fields{
            {u"cmd"_s, u"check"_s},
            {u"appname"_s, u"ZELMORA - Trawlix"_s},
            {u"version"_s, u"3.2"_s},
            {u"os"_s, services::osDescription()},
            {u"local"_s, services::userLocaleName()},
            {u"guid"_s, services::readMachineGuid()},
        };
        QCOMPARE(requests[0].formFields(), fields);
    }

    void checkAndBookkeeping_data()
    {
        // QVariant columns let a row leave a key unset with none; values are put in as text, as
        // the store holds them.
        QTest::addColumn<QVariant>("showUpdate");
        QTest::addColumn<QVariant>("lastDate");
        QTest::addColumn<QVariant>("lastCount");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("announced");
        // storedDate and storedCount are what the store holds after the start.
        QTest::addColumn<QVariant>("storedDate");
        QTest::addColumn<QVariant>("storedCount");
        QTest::addColumn<bool>("menuChecked");

        const QVariant none;
        const QVariant today = dateText(Today);
        const QByteArray newer = testsupport::versionReply("3.3");
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("first start asks and announces a newer version")
            << none << none << none << newer << true << true << today << QVariant(u"1"_s) << true;
        row("ShowUpdate 0 asks nothing and unticks the menu item")
            << QVariant(u"0"_s) << none << none << newer << false << false << none << none << false;
        row("ShowUpdate 2 asks and counts but announces nothing")
            << QVariant(u"2"_s) << none << none << newer << true << false << today << QVariant(u"1"_s)
            << true;
        row("ShowUpdate that is no number counts as 1") << QVariant(u"yes"_s) << none << none << newer << true
                                                        << true << today << QVariant(u"1"_s) << true;
        row("fourth check of the day is announced") << none << today << QVariant(u"3"_s) << newer << true
                                                    << true << today << QVariant(u"4"_s) << true;
        row("fifth check of the day is counted but not announced")
            << none << today << QVariant(u"4"_s) << newer << true << false << today << QVariant(u"5"_s)
            << true;
        row("sixth start of the day asks nothing") << none << today << QVariant(u"5"_s) << newer << false
                                                   << false << today << QVariant(u"5"_s) << true;
        row("another day restarts the count")
            << none << QVariant(dateText(Today.addDays(-1))) << QVariant(u"5"_s) << newer << true << true
            << today << QVariant(u"1"_s) << true;
        // The stored text is compared with today's short-format text, so the same day written
        // another way does not match and the count restarts.
        row("today in another date format is another day")
            << none << QVariant(dateText(Today, u"yyyy-MM-dd"_s)) << QVariant(u"5"_s) << newer << true << true
            << today << QVariant(u"1"_s) << true;
        row("a count that is no number counts as 0") << none << today << QVariant(u"many"_s) << newer << true
                                                     << true << today << QVariant(u"1"_s) << true;
        row("the running version is not announced")
            << none << none << none << testsupport::versionReply("3.2") << true << false << today
            << QVariant(u"1"_s) << true;
        // A lower version than the running one is still announced.
        row("a lower version is announced") << none << none << none << testsupport::versionReply("3.1")
                                            << true << true << today << QVariant(u"1"_s) << true;
        // Beta marks, versions beyond 32 bits and a version lost to capital tags are not
        // announced, though the check still counts.
        row("a version with a beta mark is not announced")
            << none << none << none << testsupport::versionReply("3.3 beta") << true << false << today
            << QVariant(u"1"_s) << true;
        row("a version beyond 32 bits is not announced")
            << none << none << none << testsupport::versionReply("99999999999.1") << true << false << today
            << QVariant(u"1"_s) << true;
        row("a version in capital tags is empty and not announced")
            << none << none << none << QByteArray(newer).replace("version>", "VERSION>") << true << false
            << today << QVariant(u"1"_s) << true;
        // A failed reply leaves the stored date and count as they were, so the count stays 2.
        row("a reply of three lines is a failed check")
            << none << today << QVariant(u"2"_s) << "<version>3.3</version>\r\n<url>x</url>\r\n\r\n"_ba
            << true << false << today << QVariant(u"2"_s) << true;
        // Result 0 and the default 1 are valid; 2 or a result with a leading blank fails, and a
        // failed first check stores nothing.
        row("result 2 is a failed check")
            << none << none << none << testsupport::versionReply("3.3", "x", "2") << true << false << none
            << none << true;
        row("result with a blank is a failed check")
            << none << none << none << testsupport::versionReply("3.3", "x", " 1") << true << false << none
            << none << true;
        row("result 0 is a valid reply") << none << none << none << testsupport::versionReply("3.3", "x", "0")
                                         << true << true << today << QVariant(u"1"_s) << true;
        // 10 << 20 bytes is 10 MiB, above ReplyLimit, so the post itself fails.
        row("a reply of 10 MB on one line is a failed check")
            << none << none << none << QByteArray(10 << 20, '<') << true << false << none << none << true;
        row("an ERROR reply is a failed check")
            << none << none << none
            << "ERROR database unavailable\r\n<url>x</url>\r\n\r\n<result>1</result>\r\n"_ba << true << false
            << none << none << true;
    }

    void checkAndBookkeeping()
    {
        QFETCH(QVariant, showUpdate);
        QFETCH(QVariant, lastDate);
        QFETCH(QVariant, lastCount);
        QFETCH(QByteArray, reply);
        QFETCH(bool, asked);
        QFETCH(bool, announced);
        QFETCH(QVariant, storedDate);
        QFETCH(QVariant, storedCount);
        QFETCH(bool, menuChecked);
        {
            // Written in its own scope so the QSettings object is destroyed, and its writes
            // synced, before the window reads the store.
            QSettings store = openStore();
            for (const auto &[key, value] : {std::pair{u"ShowUpdate"_s, showUpdate},
                                             std::pair{u"LastUpdateCheck"_s, lastDate},
                                             std::pair{u"LastUpdateCheckCount"_s, lastCount}}) {
                if (value.isValid())
                    store.setValue(u"Settings/"_s + key, value);
            }
        }
        // Served as UTF-8 text so each reply's bytes reach the check as written.
        m_service->answer(StandInService::CheckPath, Route::page(reply, "text/plain; charset=utf-8"));

        Start result;
        start(result);
        QCOMPARE(result.asked, asked);
        QCOMPARE(result.announced, announced);
        // The menu item stays enabled in every row, even when ShowUpdate is 0.
        QVERIFY(result.menuEnabled);
        QCOMPARE(result.menuChecked, menuChecked);
        QCOMPARE(stored(u"LastUpdateCheck"_s), storedDate);
        QCOMPARE(stored(u"LastUpdateCheckCount"_s), storedCount);
        // A start never rewrites ShowUpdate: an absent value stays absent and yes stays yes.
        QCOMPARE(stored(u"ShowUpdate"_s), showUpdate);
        // No desktop message is shown for any outcome.
        QVERIFY(m_desktop.messages.isEmpty());
    }

    void withoutHttpsTheCheckStaysQuiet_data()
    {
        QTest::addColumn<QString>("secure");
        // A secure handshake that never comes costs the check its whole connection timeout.
        QTest::newRow("no service at all") << u"refused"_s;
        QTest::newRow("no secure handshake") << u"silent"_s;
        QTest::newRow("untrusted certificate") << u"untrusted"_s;
    }

    void withoutHttpsTheCheckStaysQuiet()
    {
        // The service would answer over http: the check never asks there.
        QFETCH(QString, secure);
        m_service->answer(
            Scheme::Http, StandInService::CheckPath, Route::page(testsupport::versionReply("3.3")));
        if (secure == u"refused")
            m_service->refuseConnections();
        else if (secure == u"silent")
            m_service->setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        else
            services::setExtraCertificateAuthorities({});

        Start result;
        start(result);
        QVERIFY(!result.announced);
        QVERIFY(result.menuEnabled && result.menuChecked);
        QCOMPARE(m_service->requests(Scheme::Http).size(), 0);
        // Without a reply nothing is stored, and the menu item stays enabled and ticked.
        QCOMPARE(stored(u"LastUpdateCheck"_s), QVariant());
        QCOMPARE(stored(u"LastUpdateCheckCount"_s), QVariant());
        QVERIFY(m_desktop.messages.isEmpty());
    }

    void secureAnswerIsUsed()
    {
        // Both schemes get routes with different answers, so the notice shows which one was used.
        services::setExtraCertificateAuthorities(m_service->certificate().certificatePem);
        m_service->answer(
            Scheme::Https, StandInService::CheckPath, Route::page(testsupport::versionReply("4.0")));
        m_service->answer(Scheme::Http, StandInService::CheckPath, Route::page("ERROR not this one"));
        Start result;
        start(result);
        QVERIFY(result.announced);
        // The notice names the version from the https answer.
        QCOMPARE(result.noticeText, u"Click to download Trawlix 4.0"_s);
        QCOMPARE(m_service->requests(Scheme::Https).size(), 1);
        QCOMPARE(m_service->requests(Scheme::Http).size(), 0);
        // The check asks for the connection to close after the reply.
        QCOMPARE(m_service->requests(Scheme::Https)[0].header("Connection"), "close");
    }

    void noticeOpensTheReportedDownload()
    {
        // The reply's url element gives the download address.
        m_service->answer(StandInService::CheckPath,
                          Route::page(testsupport::versionReply("3.3", "https://www.zelmora.example/get/")));
        Start result;
        start(result, [this](app::MainWindow &window) {
            // Clicking the link hands that address to the desktop and then hides the notice.
            QTest::mouseClick(window.updateNotifications()->notice()->downloadLink(), Qt::LeftButton);
            QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(u"https://www.zelmora.example/get/"_s)});
            QVERIFY(window.updateNotifications()->notice()->isHidden());
        });
        QVERIFY(result.announced);
        // Cleared so later tests start with no recorded URL.
        m_desktop.opened.clear();
    }

    void dailyPattern()
    {
        QList<bool> asked;
        QList<bool> announced;
        QStringList counts;
        // Six starts on the same fixed day, with the store kept between them.
        for (int run = 1; run <= 6; ++run) {
            Start result;
            start(result);
            asked.append(result.asked);
            announced.append(result.announced);
            counts.append(stored(u"LastUpdateCheckCount"_s).toString());
        }
        // The count climbs to 5; the first four replies are announced, the fifth is only counted,
        // and the sixth start asks nothing.
        QCOMPARE(asked, (QList<bool>{true, true, true, true, true, false}));
        QCOMPARE(announced, (QList<bool>{true, true, true, true, false, false}));
        QCOMPARE(counts, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"5"_s}));
    }

    void importantBox_data()
    {
        QTest::addColumn<QByteArray>("important");
        QTest::addColumn<QString>("shown"); // empty: no box
        // The important text reaches the box as plain text, with its blanks kept.
        QTest::newRow("text is shown as received")
            << "  The old address closes in May.  "_ba << u"  The old address closes in May.  "_s;
        const QByteArray markup =
            "<b>Read</b> <a href=\"file:///etc/passwd\">this</a> <img src=\"x.png\"> &amp;";
        // Markup, links and images are shown as their source text, never rendered.
        QTest::newRow("markup stays plain text") << markup << QString::fromLatin1(markup);
        // Controls that change the direction of text are replaced by their code points in
        // brackets, so they cannot reorder what is shown.
        QTest::newRow("controls of bidirectional text show as their codes")
            << "Get rtl\xE2\x80\xAE"
               "exe.pdf, \xE2\x81\xA6"
               "x\xE2\x81\xA9 now"_ba
            << u"Get rtl[U+202E]exe.pdf, [U+2066]x[U+2069] now"_s;
        // A text of blanks only opens no box.
        QTest::newRow("blanks only show nothing") << " \t "_ba << QString();
    }

    void importantBox()
    {
        QFETCH(QByteArray, important);
        QFETCH(QString, shown);
        m_service->answer(StandInService::CheckPath,
                          Route::page(testsupport::versionReply("3.3", "x", "1", important)));
        app::MainWindow window(m_identity, {.serviceHost = m_service->host()});
        // Shown so the box can become visible.
        window.show();
        window.updateNotifications()->startCheck();
        if (shown.isEmpty()) {
            // With no box the check ends on its own and still leaves a notice.
            QTRY_VERIFY_WITH_TIMEOUT(window.updateNotifications()->isDone(), 30000);
            QVERIFY(window.updateNotifications()->notice());
            QVERIFY(!window.findChild<services::ImportantBox *>());
            return;
        }

        QPointer<services::ImportantBox> box;
        // The assignment inside the condition keeps the found box in the guarded pointer.
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<services::ImportantBox *>()), 30000);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), u"IMPORTANT"_s);
        QVERIFY(!box->iconLabel()->pixmap().isNull());
        QCOMPARE(box->textView()->toPlainText(), shown);
        // Links in the text cannot be clicked.
        QVERIFY(!(box->textView()->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        // The window keeps working while the box is open; the check, and with it the notice,
        // waits for the box.
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The check is still not done 300 ms later, and there is no notice while the box is open.
        QVERIFY(!QTest::qWaitFor([&] { return window.updateNotifications()->isDone(); }, 300));
        QVERIFY(!window.updateNotifications()->notice());

        QTest::mouseClick(box->okButton(), Qt::LeftButton);
        // Clicking OK destroys the box; only after that does the check finish and the notice
        // appear.
        QTRY_VERIFY(box.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(window.updateNotifications()->isDone(), 30000);
        QVERIFY(window.updateNotifications()->notice());
        QVERIFY(m_desktop.messages.isEmpty());
    }

    void longImportantTextStaysOnScreen_data()
    {
        QTest::addColumn<QByteArray>("important");
        QByteArray words;
        while (words.size() < 100000)
            words += "The service has something long to say. ";
        // About 100 KB that can wrap at blanks.
        QTest::newRow("100 KB of words") << words;
        // 100 KB that cannot wrap anywhere.
        QTest::newRow("100 KB without a blank") << QByteArray(100000, 'W');
    }

    void longImportantTextStaysOnScreen()
    {
        QFETCH(QByteArray, important);
        m_service->answer(StandInService::CheckPath,
                          Route::page(testsupport::versionReply("3.3", "x", "1", important)));
        // Held on the heap so the window can be destroyed halfway through the test with the box
        // still open.
        auto window =
            std::make_unique<app::MainWindow>(m_identity, app::WindowSetup{.serviceHost = m_service->host()});
        window->show();
        window->updateNotifications()->startCheck();
        QPointer<services::ImportantBox> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = window->findChild<services::ImportantBox *>()), 30000);
        QTRY_VERIFY(box->isVisible());

        // The box's frame and its OK button must both lie within the screen's available area.
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(screen.contains(box->frameGeometry()),
                 qPrintable(u"%1x%2"_s.arg(box->width()).arg(box->height())));
        QVERIFY(screen.contains(QRect(box->okButton()->mapToGlobal(QPoint(0, 0)), box->okButton()->size())));
        // What fits in the box scrolls; the rest is cut off.
        QVERIFY(box->textView()->verticalScrollBar()->maximum() > 0);
        // Only the first ShownLength bytes are kept, followed by an ellipsis.
        QCOMPARE(box->textView()->toPlainText(),
                 QString::fromLatin1(important.left(services::ImportantBox::ShownLength)) + u'…');

        // The window goes away with the box open: the box goes with it and the check, released,
        // ends without reporting back.
        QSignalSpy reported(window->updateNotifications()->check(), &services::UpdateCheck::checked);
        // The spy is connected before the window goes; the box pointer must then be null and no
        // checked signal may arrive within 300 ms.
        window.reset();
        QVERIFY(box.isNull());
        QVERIFY(!QTest::qWaitFor([&] { return !reported.isEmpty(); }, 300));
    }

    void oneServiceHostForCheckAndFeedback()
    {
        m_service->answer(StandInService::FeedbackPath, Route::page("OK", "text/plain; charset=utf-8"));
        Start result;
        start(result, [](app::MainWindow &window) {
            // The dialog opens modally; the answer comes from inside its own event loop.
            QTimer answering;
            // Polls every 50 ms for the modal dialog, because trigger below does not return while
            // the dialog is open.
            answering.setInterval(50);
            QObject::connect(&answering, &QTimer::timeout, [&answering] {
                const QPointer dialog =
                    qobject_cast<services::FeedbackDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                // Stopped first so the dialog is filled in and sent only once.
                answering.stop();
                dialog->feedbackEdit()->setPlainText(u"Sent from the window"_s);
                // A failed send leaves it open.
                QObject::connect(dialog, &services::FeedbackDialog::sendFinished, dialog, [dialog] {
                    if (dialog->isVisible())
                        dialog->close();
                });
                QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
            });
            answering.start();
            // Opens the dialog; the timer above does the rest.
            window.controls().sendFeedbackAction->trigger();
        });
        QVERIFY(result.asked);
        const auto requests = m_service->requests(Scheme::Https);
        // One check request and one feedback request, both over https to the same host.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, "/php/check2.php");
        QCOMPARE(requests[1].path, "/php/feedback.php");
        // The typed text travels as the fourth form field.
        QCOMPARE(requests[1].formFields().value(3), qMakePair(u"feedback"_s, u"Sent from the window"_s));
        // One desktop message, captioned Success, reports the sent feedback.
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].caption, u"Success"_s);
    }

    void menuItemSwitchesTheCheck()
    {
        Start result;
        start(result, [](app::MainWindow &window) {
            // Each trigger toggles the item and writes ShowUpdate at once.
            window.controls().updateNotificationsAction->trigger();
            QVERIFY(!window.controls().updateNotificationsAction->isChecked());
            QCOMPARE(stored(u"ShowUpdate"_s), QVariant(u"0"_s));
            window.controls().updateNotificationsAction->trigger();
            QVERIFY(window.controls().updateNotificationsAction->isChecked());
            QCOMPARE(stored(u"ShowUpdate"_s), QVariant(u"1"_s));
            // The third trigger leaves the item unticked with 0 stored.
            window.controls().updateNotificationsAction->trigger();
        });
        // The switch counts from the next start on.
        QVERIFY(result.asked);
        Start next;
        start(next);
        // The next start reads 0, so it makes no request and shows the item unticked.
        QVERIFY(!next.asked);
        QVERIFY(!next.menuChecked);
    }

    void windowClosedDuringACheck()
    {
        // https stays silent, so the check is still waiting when the window is destroyed.
        m_service->setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        std::optional<QSignalSpy> reported;
        {
            app::MainWindow window(m_identity, {.serviceHost = m_service->host()});
            window.updateNotifications()->startCheck();
            // Spies on the check's checked signal before the window goes.
            reported.emplace(window.updateNotifications()->check(), &services::UpdateCheck::checked);
            QTRY_VERIFY(m_service->silencedConnections() > 0); // the check waits for the silent service
        }
        // The window abandoned the check: it neither reports back nor stores anything.
        QVERIFY(!QTest::qWaitFor([&] { return !reported->isEmpty(); }, 300));
        QCOMPARE(stored(u"LastUpdateCheck"_s), QVariant());
    }
};

// QTEST_MAIN creates a QApplication, which the windows, dialogs and widgets here need.
QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
