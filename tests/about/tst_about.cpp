/*
 * Tests the About box against a recording desktop: messages and opened URLs land in m_desktop
 * instead of on screen. The box's popup and clock hooks let a test show menus and move time
 * without waiting. The tests reach into the box's private members (its rain, timers and labels) to
 * step the animation by hand and to read pixels from the rain's surface. The hooks are
 * process-wide, so cleanup() clears them and the recorder after every test. main() starts the
 * offscreen platform with two screens, so that one test can move the box to a screen of double
 * pixel density.
 */
#include <memory>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "about/aboutbox.h"
#include "shell/addresses.h"
#include "shell/identity.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_About : public QObject
{
    Q_OBJECT

    testsupport::DesktopRecorder m_desktop;
    // The captions test expects "About " plus the product as the title, and the product followed
    // by this version as the product line.
    const shell::Identity m_identity{u"ZELMORA"_s, u"Trawlix Probe"_s, u"9.81"_s};

    // A box whose rain stands still, so that a test steps it by hand.
    std::unique_ptr<about::AboutBox> stillBox() const
    {
        auto box = std::make_unique<about::AboutBox>(m_identity);
        // Stopping the timer makes step() the only thing that changes the rain, so a test sees the
        // pixels of exactly one step.
        box->m_rainTimer->stop();
        return box;
    }

    // The colour at the top-left corner of a rain cell, one pixel in.
    static QColor cellColor(const about::AboutBox &box, int column, int row)
    {
        const qreal ratio = box.m_rain.surface().devicePixelRatio();
        // A cell is 8 by 12 logical pixels. The one-pixel offset and the device pixel ratio map it
        // into the surface: column 2, row 5 at ratio 2 reads the pixel (34, 122).
        return box.m_rain.surface().pixelColor((QPointF(column * 8 + 1, row * 12 + 1) * ratio).toPoint());
    }

    // The greenest pixel of a rain cell.
    static int brightestGreen(const about::AboutBox &box, int column, int row)
    {
        const qreal ratio = box.m_rain.surface().devicePixelRatio();
        // At ratio 1, column 1, row 10 spans x 8 to 15 and y 120 to 131; the loop keeps the
        // largest green value of every pixel in that span.
        const QRect cell = QRectF(column * 8 * ratio, row * 12 * ratio, 8 * ratio, 12 * ratio).toRect();
        int green = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                green = std::max(green, box.m_rain.surface().pixelColor(x, y).green());
        return green;
    }

    static void placeOneDrop(about::Rain &rain, const about::RainDrop &drop, int tick)
    {
        // Only the first slot is used and the count is cut to one, so step() moves this drop
        // alone; TICK sets the step counter that a drop's speed is measured against.
        rain.m_drops[0] = drop;
        rain.m_dropCount = 1;
        rain.m_tick = tick;
    }

private slots:
    void cleanup()
    {
        // The hooks outlive a test; without this reset, a test that set them would hand its fake
        // clock and popup to the next one.
        about::setPopupHook({});
        about::setClockHook({});
        m_desktop.messages.clear();
        m_desktop.opened.clear();
    }

    void captions()
    {
        about::AboutBox box(m_identity);
        QCOMPARE(box.windowTitle(), u"About Trawlix Probe"_s);
        QCOMPARE(box.m_productLabel->text(), u"Trawlix Probe 9.81"_s);
        QCOMPARE(box.m_homePageLink->text(), shell::addresses::webDomain());
        QCOMPARE(box.m_homePageLink->toolTip(), shell::addresses::homePage());
        // The fixed 446 by 374 size is what the rain grid is cut from: 446 / 8 gives 55 columns
        // and 374 / 12 gives 31 rows, both rounded down.
        QCOMPARE(box.size(), QSize(446, 374));
        // The box must be a tool window with neither a minimize nor a maximize button.
        QCOMPARE(box.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    void keyboardAndAccessibility()
    {
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // The OK button takes the focus when the box opens, and Tab leads from it to the Info
        // button.
        QCOMPARE(QApplication::focusWidget(), box.m_okButton);
        QCOMPARE(box.m_okButton->nextInFocusChain(), box.m_infoButton);
        // What a screen reader reads: the explicit name, or else the control's own text.
        const QList<QWidget *> controls = box.findChildren<QWidget *>();
        // Every child widget needs a non-empty accessible name; a failure reports the widget by
        // its object name.
        for (QWidget *control : controls) {
            const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(control->objectName()));
        }
    }

    void closing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("escape");
        QTest::newRow("OK clicked") << u"okButton"_s << false;
        // Escape closes the box from either button, just as a click on OK does.
        QTest::newRow("Escape on OK") << u"okButton"_s << true;
        QTest::newRow("Escape on Info") << u"infoButton"_s << true;
    }

    void closing()
    {
        QFETCH(QString, button);
        QFETCH(bool, escape);
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *target = box.findChild<QPushButton *>(button);
        if (escape)
            QTest::keyClick(target, Qt::Key_Escape);
        else
            QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY(!box.isVisible());
    }

    // The grid of the 446 x 374 window is 55 x 31 cells; a drop erases the cell 40 rows
    // above its head, wrapping round 32 rows for as long as that is above the top.
    void tailErase_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("erased");
        QTest::newRow("far enough down: no wrap") << 45 << 5;
        QTest::newRow("exactly 40 rows down: the top row") << 40 << 0;
        QTest::newRow("one short of 40: the last row") << 39 << 31;
        QTest::newRow("head at the top: one wrap") << 0 << 24;
        QTest::newRow("row 5: two wraps") << 5 << 29;
    }

    void tailErase()
    {
        QFETCH(int, row);
        QFETCH(int, erased);
        auto box = stillBox();
        QCOMPARE(box->m_rain.columns(), 55);
        QCOMPARE(box->m_rain.rows(), 31);
        constexpr int Column = 2; // in the margin left of the content panel
        // The column is painted white first, so that the erased cell shows as black against it.
        box->m_rain.m_painter.fillRect(QRect(Column * 8, 0, 8, 374), Qt::white);
        // Speed 2 at tick 1 leaves the head in its row, as dropAdvance shows for a tick that is no
        // multiple of the speed. Brightness 0 paints head and trail in black, so those two cells
        // are skipped below. Traced: a head at row 45 erases row 45 - 40 = 5, and one at row 39
        // erases -1 + 32 = 31.
        placeOneDrop(box->m_rain, {Column, row, 2, 0}, 1);

        box->m_rain.step();

        QCOMPARE(cellColor(*box, Column, erased), QColor(Qt::black));
        // The erase touches one cell only: the rows on either side stay white wherever they lie in
        // the grid and are not the drop's own head or trail.
        for (const int neighbour : {erased - 1, erased + 1}) {
            if (neighbour >= 0 && neighbour <= 31 && neighbour != row && neighbour != row - 1)
                QCOMPARE(cellColor(*box, Column, neighbour), QColor(Qt::white));
        }
    }

    void dropColors_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QColor>("head");
        QTest::addColumn<QColor>("trail");
        // Each trail channel is the head's divided by three and rounded down, e.g. 252 / 3 = 84 at
        // brightness 99, so at brightness 1 the head's (1, 2, 0) leaves a black trail.
        QTest::newRow("brightness 0: black on black") << 0 << QColor(0, 0, 0) << QColor(0, 0, 0);
        QTest::newRow("brightness 1: the trail rounds to black") << 1 << QColor(1, 2, 0) << QColor(0, 0, 0);
        QTest::newRow("brightness 50") << 50 << QColor(74, 127, 49) << QColor(24, 42, 16);
        QTest::newRow("brightness 99: the brightest") << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
    }

    void dropColors()
    {
        QFETCH(int, brightness);
        QFETCH(QColor, head);
        QFETCH(QColor, trail);
        QCOMPARE(about::rainHeadColor(brightness), head);
        QCOMPARE(about::rainTrailColor(brightness), trail);
    }

    // Head and trail carry the same letter, so their brightest pixels differ only by colour.
    void headAndTrailOnTheSurface()
    {
        auto box = stillBox();
        // Column 1, row 10, speed 2 at tick 1: the drop stays in row 10, its trail lies in row 9
        // above it, and nothing is drawn in row 11 below.
        placeOneDrop(box->m_rain, {1, 10, 2, 99}, 1);
        box->m_rain.step();
        const int head = brightestGreen(*box, 1, 10);
        const int trail = brightestGreen(*box, 1, 9);
        // 84 is the brightest possible trail green, so a head above it and a trail at or below it
        // tell the two colours apart without overlap.
        QVERIFY2(head > 84 && head <= 252, qPrintable(QString::number(head)));
        QVERIFY2(trail > 0 && trail <= 84, qPrintable(QString::number(trail)));
        QCOMPARE(brightestGreen(*box, 1, 11), 0);
    }

    void dropAdvance_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("tick");
        QTest::addColumn<int>("expected");
        // A drop moves on a tick that is a multiple of its speed: speed 3 stays put at tick 4 and
        // moves at tick 6, while speed 1 moves on every tick. A head goes on to row 32, one below
        // the last grid row, and from there it starts again at the top.
        QTest::newRow("speed 1 moves every tick") << 3 << 1 << 7 << 4;
        QTest::newRow("speed 3 waits between its ticks") << 3 << 3 << 4 << 3;
        QTest::newRow("speed 3 moves on every third tick") << 3 << 3 << 6 << 4;
        QTest::newRow("the last grid row moves on below it") << 31 << 1 << 0 << 32;
        QTest::newRow("past matrixHeight + 1: back to the top") << 32 << 1 << 0 << 0;
    }

    void dropAdvance()
    {
        QFETCH(int, row);
        QFETCH(int, speed);
        QFETCH(int, tick);
        QFETCH(int, expected);
        auto box = stillBox();
        placeOneDrop(box->m_rain, {7, row, speed, 60}, tick);

        box->m_rain.step();

        const about::RainDrop &drop = box->m_rain.m_drops[0];
        QCOMPARE(drop.row, expected);
        QCOMPARE(drop.column, 7);
        // A drop that starts again may get a new speed and brightness, so for such a drop only
        // their ranges are checked, and its speed is compared only when it kept going.
        QVERIFY(drop.speed >= 1 && drop.speed <= 3);
        QVERIFY(drop.brightness >= 0 && drop.brightness <= 99);
        if (expected != 0)
            QCOMPARE(drop.speed, speed);
        // Every step counts one tick, whether or not the drop moved.
        QCOMPARE(box->m_rain.m_tick, tick + 1);
    }

    void seedingAndCap()
    {
        auto box = stillBox();
        about::Rain &rain = box->m_rain;
        QCOMPARE(rain.dropCount(), 2 * 55);
        for (int i = 0; i < rain.dropCount(); ++i) {
            QCOMPARE(rain.m_drops[i].column, i % 55);
            QVERIFY(rain.m_drops[i].row >= 0 && rain.m_drops[i].row < 31);
        }

        constexpr int Capacity = about::Rain::DropCapacity;
        // One below capacity, addDrop() fills the last slot with a drop in the next column in
        // turn. At capacity it adds nothing and leaves that slot's drop where it was.
        rain.m_dropCount = Capacity - 1;
        rain.addDrop();
        QCOMPARE(rain.dropCount(), Capacity);
        const about::RainDrop last = rain.m_drops[Capacity - 1];
        QCOMPARE(last.column, (Capacity - 1) % 55);
        rain.addDrop();
        QCOMPARE(rain.dropCount(), Capacity);
        QCOMPARE(rain.m_drops[Capacity - 1].row, last.row);
    }

    void resizeKeepsTheStartGrid()
    {
        auto box = stillBox();
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // A resize to 600 by 500 enlarges the surface but reseeds the rain on the starting 55 by
        // 31 grid, not on the 75 by 41 that the new size would give; the count set to 3 shows that
        // the reseed happened.
        box->m_rain.m_dropCount = 3;
        box->setFixedSize(600, 500);
        QTRY_COMPARE(box->m_rain.surface().size(), QSize(600, 500));
        QCOMPARE(box->m_rain.dropCount(), 2 * 55);
        QCOMPARE(box->m_rain.columns(), 55);
        QCOMPARE(box->m_rain.rows(), 31);
    }

    // The menu stays open for 700 ms of the fake clock; then the button is clicked again
    // GAP ms after it closed.
    void popupUnderButton_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("sameMenu");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("the click that closed it") << 0 << true << false;
        QTest::newRow("99 ms later") << 99 << true << false;
        QTest::newRow("100 ms later") << 100 << true << true;
        QTest::newRow("a second later") << 1000 << true << true;
        QTest::newRow("another menu at once") << 0 << false << true;
    }

    void popupUnderButton()
    {
        QFETCH(int, gap);
        QFETCH(bool, sameMenu);
        QFETCH(bool, reopens);
        // The fake clock starts at 5000 ms, and the popup hook moves it on by 700 ms, as though
        // the menu had stayed open that long before it closed.
        std::chrono::milliseconds now = 5000ms;
        int shown = 0;
        QPoint shownAt;
        about::setClockHook([&] { return now; });
        about::setPopupHook([&](QMenu *, const QPoint &at) {
            ++shown;
            shownAt = at;
            now += 700ms;
        });
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QMenu otherMenu;

        QTest::mouseClick(box.m_infoButton, Qt::LeftButton);
        QCOMPARE(shown, 1);
        // The menu appears at the button's bottom-left corner, in screen coordinates.
        QCOMPARE(shownAt, box.m_infoButton->mapToGlobal(QPoint(0, box.m_infoButton->height())));

        // A click on the same button less than 100 ms after its menu closed counts as the click
        // that closed it and opens nothing: 99 ms is ignored, 100 ms reopens. A different menu is
        // not held back by it.
        now += std::chrono::milliseconds(gap);
        if (sameMenu)
            QTest::mouseClick(box.m_infoButton, Qt::LeftButton);
        else
            about::MenuUnderButton(box.m_infoButton, &otherMenu).popUp();
        QCOMPARE(shown, reopens ? 2 : 1);

        // A click that only closed the menu is forgotten: the next one opens it.
        if (!reopens) {
            QTest::mouseClick(box.m_infoButton, Qt::LeftButton);
            QCOMPARE(shown, 2);
        }
    }

    void hiddenPicture()
    {
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The hidden panel lies under the content panel, so the point in its middle first hits a
        // widget of the content panel.
        QCOMPARE(box.m_hiddenPanel->geometry(), QRect(61, 77, 324, 220));
        const QPoint middle = box.m_hiddenPanel->geometry().center();
        QVERIFY(box.m_contentPanel->isAncestorOf(box.childAt(middle)));

        // A double click on the icon shows the hidden panel and starts the content panel's slide;
        // the release completes the click as a real mouse would.
        QTest::mouseDClick(box.m_icon, Qt::LeftButton);
        QTest::mouseRelease(box.m_icon, Qt::LeftButton);
        QVERIFY(box.m_hiddenPanel->isVisible());
        QVERIFY(box.m_slideTimer->isActive());
        const int leftWhileSliding = box.m_contentPanel->x();

        // Ignored while the slide runs.
        QTest::mouseDClick(box.m_hiddenPicture, Qt::LeftButton);
        QTest::mouseRelease(box.m_hiddenPicture, Qt::LeftButton);
        QVERIFY(box.m_hiddenPanel->isVisible());
        QCOMPARE(box.m_contentPanel->x(), leftWhileSliding);

        QTRY_VERIFY(!box.m_slideTimer->isActive());
        // When the slide stops, the content panel's left edge lies one to five pixels past the
        // window's right edge at an unchanged height, and the picture is what the middle point
        // hits.
        QVERIFY(box.m_contentPanel->x() > box.width());
        QVERIFY(box.m_contentPanel->x() - 5 <= box.width());
        QCOMPARE(box.m_contentPanel->y(), 42);
        QCOMPARE(box.childAt(middle), box.m_hiddenPicture);

        // A second double click hides the panel and puts the content panel back at (48, 42) at
        // once, without a slide.
        QTest::mouseDClick(box.m_hiddenPicture, Qt::LeftButton);
        QTest::mouseRelease(box.m_hiddenPicture, Qt::LeftButton);
        QVERIFY(!box.m_hiddenPanel->isVisible());
        QCOMPARE(box.m_contentPanel->pos(), QPoint(48, 42));
        QVERIFY(box.m_contentPanel->isAncestorOf(box.childAt(middle)));
    }

    void license_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("opens");
        // A regular file and a link to one both open; a missing name and a folder of that name
        // both give the error box.
        QTest::newRow("the file beside the program") << u"file"_s << true;
        QTest::newRow("a link to the file") << u"link"_s << true;
        QTest::newRow("no file") << u"none"_s << false;
        QTest::newRow("a folder of that name") << u"folder"_s << false;
    }

    void license()
    {
        QFETCH(QString, setup);
        QFETCH(bool, opens);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"license.txt"_s);
        if (setup == u"file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup == u"link") {
            QFile target(folder.filePath(u"LICENSE"_s));
            QVERIFY(target.open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(target.fileName(), path));
        } else if (setup == u"folder") {
            QVERIFY(QDir(folder.path()).mkdir(u"license.txt"_s));
        }
        about::AboutBox box(m_identity);
        // The box looks for license.txt in the folder given here, not in the test's own folder.
        box.setProgramFolder(folder.path());

        box.m_licenseAction->trigger();

        if (opens) {
            // The desktop receives the path as a local URL, the link's own path for the link, and
            // no message appears.
            QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
            QVERIFY(m_desktop.messages.isEmpty());
        } else {
            QVERIFY(m_desktop.opened.isEmpty());
            QCOMPARE(m_desktop.messages.size(), 1);
            QCOMPARE(m_desktop.messages[0].text, u"File not found!"_s);
            QCOMPARE(m_desktop.messages[0].caption, u"License"_s);
            QCOMPARE(m_desktop.messages[0].icon, shell::MessageIcon::Error);
        }
    }

    // "cmake --install" of this build into a fresh prefix, and the About box of the program
    // in the prefix's bin folder: it opens the installed licence, unless one lies beside
    // the program.
    void installedLicense_data()
    {
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("the installed licence") << false;
        QTest::newRow("a licence beside the installed program comes first") << true;
    }

    void installedLicense()
    {
        QFETCH(bool, besideProgram);
        QTemporaryDir prefix;
        QProcess install;
        // The merged output becomes the failure message, and the install may run for up to 120
        // seconds.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(TRAWLIX_CMAKE_COMMAND),
                      {u"--install"_s, QStringLiteral(TRAWLIX_BUILD_DIR), u"--prefix"_s, prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
        const QDir bin(prefix.filePath(u"bin"_s));
        // The installed executable must exist in bin, and no licence may lie beside it until the
        // test puts one there.
        QVERIFY(QFileInfo(bin.filePath(u"trawlix"_s)).isExecutable());
        const QString beside = bin.filePath(u"license.txt"_s);
        QVERIFY(!QFile::exists(beside));
        if (besideProgram)
            QVERIFY(QFile::copy(QStringLiteral(TRAWLIX_BIN_DIR "/license.txt"), beside));

        about::AboutBox box(m_identity);
        box.setProgramFolder(bin.path());
        box.m_licenseAction->trigger();

        QVERIFY(m_desktop.messages.isEmpty());
        QCOMPARE(m_desktop.opened.size(), 1);
        const QString opened = m_desktop.opened[0].toLocalFile();
        if (besideProgram) {
            QCOMPARE(opened, beside);
        } else {
            // Without a licence beside the program, the one that opens lies in the prefix outside
            // bin and holds the same bytes as the one the build made.
            QVERIFY2(opened.startsWith(prefix.path() + u'/') && !opened.startsWith(bin.path()),
                     qPrintable(opened));
            QFile installed(opened);
            QFile built(QStringLiteral(TRAWLIX_BIN_DIR "/license.txt"));
            QVERIFY(installed.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
            QCOMPARE(installed.readAll(), built.readAll());
        }
    }

    void links_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("address");
        QTest::newRow("the link label") << u"homePageLink"_s << shell::addresses::homePage();
        QTest::newRow("Acknowledgements...") << u"creditsAction"_s << shell::addresses::creditsPage();
        QTest::newRow("How to uninstall...") << u"uninstallAction"_s << shell::addresses::uninstallPage();
    }

    void links()
    {
        QFETCH(QString, control);
        QFETCH(QString, address);
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // On the link label a right click opens nothing and a left click opens the home page; the
        // menu actions are triggered directly. Each control opens exactly its one address.
        if (auto *label = box.findChild<QLabel *>(control)) {
            QTest::mouseClick(label, Qt::RightButton);
            QVERIFY(m_desktop.opened.isEmpty());
            QTest::mouseClick(label, Qt::LeftButton);
        } else {
            box.findChild<QAction *>(control)->trigger();
        }
        QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(address)});
    }

    void dragging_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("drags");
        QTest::newRow("left button on the window") << u"AboutBox"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the content panel") << u"contentPanel"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the icon") << u"icon"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the logo") << u"logo"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the product line") << u"productLabel"_s << Qt::LeftButton << true;
        QTest::newRow("left button on the hidden picture") << u"hiddenPicture"_s << Qt::LeftButton << true;
        QTest::newRow("middle button on the content panel") << u"contentPanel"_s << Qt::MiddleButton << true;
        QTest::newRow("right button on the window") << u"AboutBox"_s << Qt::RightButton << false;
        QTest::newRow("right button on the logo") << u"logo"_s << Qt::RightButton << false;
    }

    void dragging()
    {
        QFETCH(QString, source);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, drags);
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (source == u"hiddenPicture") {
            // The picture only takes the mouse once it has been revealed and the slide has
            // stopped.
            box.revealHiddenPicture();
            QTRY_VERIFY(!box.m_slideTimer->isActive());
        }
        // The box itself is matched by its own object name, and its child widgets by theirs.
        QWidget *widget = source == box.objectName() ? &box : box.findChild<QWidget *>(source);
        const QPoint start = box.pos();

        // Press at (5, 5) and move to (25, 20): a drag shifts the window by the travel, (20, 15),
        // while a right-button press starts no drag.
        QTest::mousePress(widget, button, {}, QPoint(5, 5));
        QTest::mouseMove(widget, QPoint(25, 20));
        QCOMPARE(box.pos(), drags ? start + QPoint(20, 15) : start);

        // Releasing any button ends the drag.
        const QPoint dropped = box.pos();
        // A right-button release ends a drag that was begun with any button, so the next move
        // leaves the window where it is; the last release lets go of the button that was actually
        // pressed.
        QTest::mouseRelease(widget, Qt::RightButton, {}, QPoint(25, 20));
        QTest::mouseMove(widget, QPoint(40, 40));
        QCOMPARE(box.pos(), dropped);
        QTest::mouseRelease(widget, button, {}, QPoint(40, 40));
    }

    // The platform's second screen has twice the pixels per point (see main()).
    void anotherScreenScale()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QVERIFY2(screens.size() == 2, "needs the two screens that main() sets up; run it without -platform");
        about::AboutBox box(m_identity);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // On the first screen the logo's pixmap has one device pixel per point.
        QCOMPARE(box.m_logo->pixmap().devicePixelRatio(), 1.0);

        // Screen two starts at x 1024, so a point 100 pixels inside it places the box on that
        // screen.
        box.move(screens[1]->geometry().topLeft() + QPoint(100, 100));

        // The pixmaps are made again for the new ratio. The rain surface doubles to 892 by 748
        // device pixels, while the grid stays at 55 columns because it is measured in points.
        QTRY_COMPARE(box.m_logo->pixmap().devicePixelRatio(), 2.0);
        QCOMPARE(box.m_logo->pixmap().size(), QSize(688, 210));
        QCOMPARE(box.m_hiddenPicture->pixmap().size(), QSize(640, 428));
        QCOMPARE(box.m_icon->pixmap().size(), QSize(64, 64));
        QCOMPARE(box.m_rain.surface().size(), QSize(892, 748));
        QCOMPARE(box.m_rain.columns(), 55);
    }
};

// Runs on the offscreen platform with two screens, the second at twice the scale.
int main(int argc, char **argv)
{
    // Screen one is 1024 by 768 at ratio 1, and screen two sits to its right at ratio 2. The file
    // is written before QApplication exists, because the platform reads its configuration when the
    // application is constructed; the folder lives until main returns.
    QTemporaryDir configFolder;
    const QString config = configFolder.filePath(u"screens.json"_s);
    QFile file(config);
    // Without this file the screens cannot be set up, so the run fails at once.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "two", "x": 1024, "y": 0, "width": 2048, "height": 1536, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
    ]})");
    file.close();
    // The environment variable selects the offscreen platform with this file; a -platform argument
    // overrides it, which anotherScreenScale reports.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    tst_About test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_about.moc"
