/*
 * Checks the update notice window against a shown main window, with a desktop recorder whose
 * opened list collects every address the notice asks to open. Each test builds its own notice
 * through openNotice, which waits until the window is visible at its resting place in the
 * top-right corner of the primary screen. init empties the recorded list so each test sees only
 * its own opens. Timed behaviour is driven by hand: tests stop the close timer and call countDown
 * or showLinkHover directly. Dragging sends raw press, move and release events to named child
 * widgets.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "services/updatenotice.h"
#include "shell/addresses.h"
#include "shell/identity.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

namespace
{

// Resting geometry of a notice is 320 by 68 pixels, 5 pixels in from the right and top edges; for
// a 1920-wide screen at the origin, x is 1920 - 320 - 5 = 1595 and y is 5.
QRect expectedPlacement()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QRect(screen.left() + screen.width() - 320 - 5, screen.top() + 5, 320, 68);
}

// Builds the event by hand rather than through QTest so the changing button and the held buttons
// can be set separately, as a drag move needs NoButton with the button still held.
void sendMouse(
    QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_UpdateNotice : public QObject
{
    Q_OBJECT

    testsupport::DesktopRecorder m_desktop;
    // Parent of every notice, shown once in initTestCase; the notice must leave this window
    // active.
    QMainWindow m_mainWindow;
    const shell::Identity m_identity{u"ZELMORA"_s, u"Trawlix"_s, u"3.2"_s};

    // A notice as the main window creates it, opened and at rest.
    std::unique_ptr<services::UpdateNotice>
    openNotice(const QString &downloadUrl = u"https://www.zelmora.example/get/"_s)
    {
        auto notice =
            std::make_unique<services::UpdateNotice>(m_identity, u"3.3"_s, downloadUrl, &m_mainWindow);
        // Both visibility and final geometry are awaited, since the notice starts hidden and
        // reaches its place only later; a timeout only warns, leaving the test's own checks to
        // fail.
        if (!QTest::qWaitFor(
                [&] { return notice->isVisible() && notice->geometry() == expectedPlacement(); }))
            qWarning("the notice did not open");
        return notice;
    }

private slots:
    void initTestCase()
    {
        m_mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_mainWindow));
    }

    // m_desktop lives for the whole test case, so earlier tests' opens are cleared here.
    void init() { m_desktop.opened.clear(); }

    void opensInTheTopRightCornerOfThePrimaryScreen()
    {
        // An empty download address is enough here, as only placement, flags and texts are
        // checked.
        services::UpdateNotice notice(m_identity, u"3.3"_s, QString(), &m_mainWindow);
        // The countdown runs from creation, before the window is even shown.
        QVERIFY(notice.closeTimer()->isActive());
        QCOMPARE(notice.closeTimer()->interval(), 1000);
        QVERIFY(notice.isHidden());

        // The QTRY_ forms are needed because the notice appears and settles into place some time
        // after construction.
        QTRY_VERIFY(notice.isVisible());
        QTRY_COMPARE(notice.geometry(), expectedPlacement());
        QVERIFY(
            notice.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        QCOMPARE(notice.heading()->text(), u"UPDATE AVAILABLE"_s);
        QCOMPARE(notice.downloadLink()->text(), u"Click to download Trawlix 3.3"_s);
        QVERIFY(!notice.icon()->pixmap().isNull());
        // Showing the notice must not take focus from the main window.
        QTRY_COMPARE(QApplication::activeWindow(), &m_mainWindow);
    }

    void linkOpensTheDownloadAddress_data()
    {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("opened");
        const QString home = shell::addresses::homePage();
        // Only the https download address opens as given; an empty address, a file address and a
        // non-web scheme all open the home page instead.
        QTest::newRow("download address") << u"https://www.zelmora.example/get/trawlix-3.3.exe"_s
                                          << u"https://www.zelmora.example/get/trawlix-3.3.exe"_s;
        QTest::newRow("empty address opens the home page") << QString() << home;
        QTest::newRow("local file opens the home page") << u"file:///etc/passwd"_s << home;
        QTest::newRow("other scheme opens the home page") << u"javascript:alert(1)"_s << home;
    }

    void linkOpensTheDownloadAddress()
    {
        QFETCH(QString, downloadUrl);
        QFETCH(QString, opened);
        const auto notice = openNotice(downloadUrl);
        // One click both opens the address and hides the notice.
        QTest::mouseClick(notice->downloadLink(), Qt::LeftButton);
        QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(opened)});
        QVERIFY(notice->isHidden());
    }

    void closeButtonHidesTheNotice()
    {
        const auto notice = openNotice();
        QCOMPARE(notice->closeButton()->icon().isNull(), false);
        QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
        QVERIFY(notice->isHidden());
        QVERIFY(m_desktop.opened.isEmpty());
    }

    void closesItselfAfterElevenTicks()
    {
        const auto notice = openNotice();
        // Stopping the timer keeps real ticks from mixing with the manual ones below.
        notice->closeTimer()->stop(); // the test counts the ticks itself
        // Eleven ticks in all, about eleven seconds at the 1000 ms interval: after ten, one tick
        // remains and the notice still shows; the eleventh reaches zero and closes it.
        for (int tick = 1; tick <= 10; ++tick)
            notice->countDown();
        QCOMPARE(notice->ticksLeft(), 1);
        QVERIFY(notice->isVisible());
        notice->countDown();
        QCOMPARE(notice->ticksLeft(), 0);
        // Hiding may follow after a delay, so it is polled; the timer must also have stopped
        // itself.
        QTRY_VERIFY(notice->isHidden());
        QVERIFY(!notice->closeTimer()->isActive());
    }

    void closedEarlyStaysClosed()
    {
        const auto notice = openNotice();
        notice->closeTimer()->stop();
        QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
        // Geometry right after the manual close is the reference that later ticks must leave
        // unchanged.
        const QRect closedGeometry = notice->geometry();
        // Eleven ticks would reach zero; on a notice already closed they must do nothing, and the
        // 200 ms wait below passes only if the window stays hidden and unmoved throughout.
        for (int tick = 1; tick <= 11; ++tick)
            notice->countDown();
        // A wrongly started closing animation would show the window again.
        QVERIFY(!QTest::qWaitFor([&] { return !notice->isHidden() || notice->geometry() != closedGeometry; },
                                 200));
        QVERIFY(notice->isHidden());
        QCOMPARE(notice->geometry(), closedGeometry);
    }

    void linkTakesTheHoverColour()
    {
        const auto notice = openNotice();
        // The hover check means something only if these two palette colours differ.
        const QColor highlight = notice->palette().color(QPalette::Highlight);
        const QColor text = notice->palette().color(QPalette::WindowText);
        QVERIFY(highlight != text);

        // The real cursor is placed before each showLinkHover call, first over the link's centre,
        // then 50 pixels above and left of the notice; the link's text colour must follow,
        // highlight when over it and window text when away.
        QCursor::setPos(notice->downloadLink()->mapToGlobal(notice->downloadLink()->rect().center()));
        notice->showLinkHover();
        QCOMPARE(notice->downloadLink()->palette().color(QPalette::WindowText), highlight);
        QCursor::setPos(notice->mapToGlobal(QPoint(-50, -50)));
        notice->showLinkHover();
        QCOMPARE(notice->downloadLink()->palette().color(QPalette::WindowText), text);
        // Hover is also polled on its own 100 ms timer.
        QVERIFY(notice->linkHoverTimer()->isActive());
        QCOMPARE(notice->linkHoverTimer()->interval(), 100);
    }

    void dragging_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moves");
        // Left and middle buttons drag from the heading, icon, background and the close column
        // below its button; the right button, the link, the text panel around it and the close
        // button itself do not.
        QTest::newRow("left button on the heading drags") << u"heading"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the icon drags") << u"icon"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the background drags") << u"framePanel"_s << Qt::LeftButton << true;
        QTest::newRow("left button below the close button drags")
            << u"closeColumn"_s << Qt::LeftButton << true;
        QTest::newRow("middle button drags") << u"heading"_s << Qt::MiddleButton << true;
        QTest::newRow("right button does not drag") << u"heading"_s << Qt::RightButton << false;
        QTest::newRow("the link does not drag") << u"downloadLink"_s << Qt::LeftButton << false;
        QTest::newRow("around the link does not drag") << u"textPanel"_s << Qt::LeftButton << false;
        QTest::newRow("the close button does not drag") << u"closeButton"_s << Qt::LeftButton << false;
    }

    void dragging()
    {
        QFETCH(QString, source);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        const auto notice = openNotice();
        auto *widget = notice->findChild<QWidget *>(source);
        QVERIFY(widget);

        // (10, 50) in the close column lies below the close button; the frame panel is hit at (1,
        // 1) and every other widget at (2, 2), near its top-left corner.
        const QPoint start = source == u"closeColumn"  ? QPoint(10, 50)
                             : source == u"framePanel" ? QPoint(1, 1)
                                                       : QPoint(2, 2);
        const QPoint before = notice->pos();
        sendMouse(widget, QEvent::MouseButtonPress, start, button, button);
        // Moving by (-30, 20) with the button held must move the window by the same offset, e.g.
        // from (1595, 5) to (1565, 25).
        sendMouse(widget, QEvent::MouseMove, start + QPoint(-30, 20), Qt::NoButton, button);
        sendMouse(widget, QEvent::MouseButtonRelease, start + QPoint(-30, 20), button, Qt::NoButton);
        QCOMPARE(notice->pos(), moves ? before + QPoint(-30, 20) : before);
        // The size must stay 320 by 68 whether or not the window moved.
        QCOMPARE(notice->size(), QSize(320, 68));
        // Only a press on the link may have opened anything.
        QVERIFY(m_desktop.opened.isEmpty() || source == u"downloadLink");
    }
};

QTEST_MAIN(tst_UpdateNotice)
#include "tst_updatenotice.moc"
