#pragma once

#include <array>
#include <chrono>
#include <functional>

#include <QDialog>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

#include "shell/identity.h"
#include "shell/windowdrag.h"

class QAbstractButton;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QRandomGenerator;
class QTimer;
class tst_About;

// One falling column of the rain, on the rain's grid of 8 x 12 pixel cells.
struct TRainDrop
{
    int column = 0;     // cell index across the grid
    int row = 0;        // cell index of the head
    int speed = 1;      // the head moves down one row every speed-th tick: 1, 2 or 3
    int brightness = 0; // 0 to 99
};

// The rain's state. There is one for the whole program, because only one About box can be
// open at a time (it is modal); each box rebuilds it when it starts its rain.
inline constexpr int RainDropCapacity = 5000;
extern QString RainGlyphs; // the letters that the drops draw
extern std::array<TRainDrop, RainDropCapacity> RainDrops;
extern int RainDropCount; // drops in use, 0 to RainDropCapacity
extern int RainTick;      // rain timer ticks since the rain started

// Pops MENU up under BUTTON's bottom-left corner and returns when the menu has closed. The
// click that closes the menu by pressing BUTTON again reaches the button as a new click
// within 100 ms; that click only ends the popup and does not open the menu again.
void PopupUnderButton(QAbstractButton *button, QMenu *menu);

namespace about
{

// The pseudo-random generator of the rain, seeded once per run of the program.
QRandomGenerator &random();

// The colours of a drop of BRIGHTNESS (0 to 99): its head, and the trail just above it.
QColor rainHeadColor(int brightness);
QColor rainTrailColor(int brightness);

// Test seams of PopupUnderButton. POPUP stands in for showing the menu at a screen point and
// waiting until it closes; CLOCK for the monotonic millisecond clock. An empty function
// restores the real one.
void setPopupHook(std::function<void(QMenu *menu, const QPoint &at)> popup);
void setClockHook(std::function<std::chrono::milliseconds()> clock);

} // namespace about

// The About box: the maker's logo, the program's icon, name and version, a link to the
// maker's home page and the Info menu, over a rain of green letters on the black window.
// Double-clicking the icon slides the content away from a hidden picture. Lives on the GUI
// thread; the main window creates one for every opening, shows it modally and deletes it
// when it closes.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // IDENTITY gives the product name and version that the box shows.
    explicit TAboutBox(const shell::Identity &identity, QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Loads the pictures at the screen's scale: the logo, the hidden picture and the icon.
    void HighDPIImageYukle();

    // The folder from which "License..." finds license.txt, beside it or where an install
    // puts it: the program's own folder unless a test sets another.
    void setProgramFolder(const QString &folder);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class ::tst_About;

    void createControls();
    void connectHandlers();

    void FormCreate();
    void FormResize();
    void FormAfterMonitorDpiChanged();
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void FormMouseDown(QMouseEvent *event);
    void FormMouseMove(QMouseEvent *event);
    void FormMouseUp();
    void BitBtn1Click();
    bool BitBtn1KeyDown(QKeyEvent *event);
    void BitBtn2Click();
    bool BitBtn2KeyDown(QKeyEvent *event);
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

    void StartRain();
    void ResetRain();
    void SeedDrops();
    void AddDrop();
    void StepRain();

    // Gives the rain a surface of the window's size at the screen's scale.
    void prepareRainSurface();
    // Keeps the rain off the panels, as if it were drawn on the window around them.
    void clipRainToMargins();

    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label5 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;
    QFrame *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr;
    QTimer *tmTimer = nullptr;
    QTimer *TimerEgg = nullptr;

    // The rain's surface: it outlives paints, and paintEvent shows it beneath the panels.
    // outCanvas stays open on it while the rain runs, so a tick creates no painter.
    QImage m_rainSurface;
    QPainter outCanvas;
    QList<QGlyphRun> m_glyphRuns; // one shaped glyph per letter of RainGlyphs
    QList<qreal> m_glyphWidths;   // the advance of each, the width its black background covers
    int matrixWidth = 0;          // rain grid, in cells
    int matrixHeight = 0;
    int charWidth = 8; // cell size, in pixels
    int charHeight = 12;
    int bitmapWidth = 0; // the window's size when the rain started
    int bitmapHeight = 0;

    shell::WindowDrag m_drag; // dragging the box by its content

    qreal m_artworkRatio = 0; // the device pixel ratio the pictures were drawn for
    bool m_watchingScreen = false;
    QString m_programFolder;
    const shell::Identity m_identity;
};
