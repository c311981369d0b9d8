/*
 * Builds the about dialog and runs everything on it. Fixed-size widgets are placed by constant
 * rectangles on a black palette. A timer-driven rain surface is painted beneath them, and a hidden
 * panel is revealed by sliding the content panel off to the right. The constructor creates the
 * widgets, wires timers, buttons and menu actions, then fills in texts and pictures, which only
 * works in that order because the later steps use objects the first one makes. One event filter,
 * on the window and most content widgets, turns mouse input into window dragging, catches Escape
 * on both buttons and turns double-clicks into the slide.
 */
#include "about/about.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "buildconfig.h"
#include "resources/artwork.h"
#include "shell/addresses.h"
#include "shell/desktop.h"
#include "shell/windowdrag.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace
{

// Panel1 and the hidden panel are placed in window coordinates; the other rectangles are in
// Panel1's coordinates unless noted.
constexpr QSize ClientSize(446, 374);
constexpr QRect Panel1Geometry(48, 42, 350, 291);
constexpr QRect Image2Geometry(3, 3, 344, 105);
constexpr QRect Bevel1Geometry(10, 123, 34, 34);
constexpr QRect Image1Geometry(11, 124, 32, 32);
constexpr QRect Label2Geometry(49, 122, 290, 40);
constexpr QRect BitBtn1Geometry(49, 224, 122, 33);
constexpr QRect BitBtn2Geometry(177, 224, 122, 33);
constexpr QRect Label5Geometry(1, 266, 348, 22);
// PanelEgg gets only a size here; FormCreate centres it in the window at ((446 - 324) / 2, (374 -
// 220) / 2) = (61, 77).
constexpr QSize PanelEggSize(324, 220);
constexpr QRect ImageEggGeometry(2, 3, 320, 214); // inside PanelEgg
constexpr int ContentFontPixels = 16;
constexpr QColor LinkColor(0, 255, 0);

// The rain advances once per tick. The slide moves Panel1 by SlideStep each tick, so from x = 48
// it needs 80 ticks to pass the window's width of 446 and stop (48 + 5 × 80 = 448).
constexpr std::chrono::milliseconds RainInterval = 50ms;
constexpr std::chrono::milliseconds SlideInterval = 5ms;
constexpr int SlideStep = 5;

// The parent owns and deletes the label; its pixmap is set later by HighDPIImageYukle.
QLabel *
makePicture(QWidget *parent, const QString &name, const QRect &geometry, const QString &accessibleName)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    picture->setAccessibleName(accessibleName);
    return picture;
}

// The button gets its caption in FormCreate, and its parent owns it.
QPushButton *makeButton(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

} // namespace

// CustomizeWindowHint limits the frame to the hints listed, so the tool window has a title and a
// close button only.
TAboutBox::TAboutBox(const shell::Identity &identity, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_rain(u"zel"_s)
    , m_programFolder(QCoreApplication::applicationDirPath())
    , m_identity(identity)
{
    setObjectName(u"AboutBox"_s);
    setFixedSize(ClientSize);
    // paintEvent covers every pixel with the rain's surface.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // connectHandlers and FormCreate both use objects that createControls makes, so it must run
    // first.
    createControls();
    connectHandlers();
    FormCreate();

    // Centres on the parent's screen, or on the primary one without a parent; with no screen the
    // position is left alone. For a 446 × 374 window, rect().center() is (222, 186), so the
    // top-left lands that far up and left of the available area's centre.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::createControls()
{
    // Set on the dialog so every child inherits it; the panels fill their backgrounds with the
    // black Window colour, hiding the rain behind them.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Light, Qt::white);
    dark.setColor(QPalette::Midlight, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Dark, QColor(0xa0, 0xa0, 0xa0));
    dark.setColor(QPalette::Shadow, QColor(0x20, 0x20, 0x20));
    setPalette(dark);

    // Only Label2 and the two buttons get the 16-pixel font; Label5 keeps the dialog font with an
    // underline added.
    QFont contentFont = font();
    contentFont.setPixelSize(ContentFontPixels);

    // Created first, so that it lies beneath Panel1.
    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(u"PanelEgg"_s);
    PanelEgg->setAccessibleName(tr("Hidden picture"));
    PanelEgg->setFrameShape(QFrame::NoFrame);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->resize(PanelEggSize);
    PanelEgg->hide();
    ImageEgg = makePicture(PanelEgg, u"ImageEgg"_s, ImageEggGeometry, tr("A cat peeking over a laptop"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setAccessibleName(tr("Program information"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(Panel1Geometry);

    Image2 = makePicture(Panel1, u"Image2"_s, Image2Geometry, tr("ZELMORA logo"));

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(u"Bevel1"_s);
    Bevel1->setAccessibleName(tr("Icon frame"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel1->setGeometry(Bevel1Geometry);
    Image1 = makePicture(Panel1, u"Image1"_s, Image1Geometry, tr("Program icon"));

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(u"Label2"_s);
    Label2->setGeometry(Label2Geometry);
    Label2->setFont(contentFont);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BitBtn1 = makeButton(Panel1, u"BitBtn1"_s, BitBtn1Geometry);
    BitBtn1->setFont(contentFont);
    BitBtn2 = makeButton(Panel1, u"BitBtn2"_s, BitBtn2Geometry);
    BitBtn2->setFont(contentFont);
    // Puts the arrow at the right of the caption.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    BitBtn2->setIcon(artwork::icon(u"arrow"_s));
    BitBtn2->setIconSize(QSize(16, 16));
    // Tab moves from OK to Info; FormCreate gives OK the first focus.
    setTabOrder(BitBtn1, BitBtn2);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(u"Label5"_s);
    Label5->setGeometry(Label5Geometry);
    Label5->setAlignment(Qt::AlignCenter);
    // Label5 is a plain label styled as a link by underline, colour and cursor; its click is
    // handled in eventFilter.
    QFont linkFont = Label5->font();
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette link = Label5->palette();
    link.setColor(QPalette::WindowText, LinkColor);
    Label5->setPalette(link);
    Label5->setCursor(Qt::PointingHandCursor);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    PopupMenu1->setAccessibleName(tr("Info"));
    // Actions start with empty text; FormCreate sets the translated captions.
    Credits1 = PopupMenu1->addAction(QString());
    Credits1->setObjectName(u"Credits1"_s);
    Howtouninstall1 = PopupMenu1->addAction(QString());
    Howtouninstall1->setObjectName(u"Howtouninstall1"_s);
    LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());
    LicensePrivacyPolicy1->setObjectName(u"LicensePrivacyPolicy1"_s);
    // BitBtn2Click pops the menu up through this object, which keeps the button and the menu
    // together.
    m_infoMenuPopup = std::make_unique<about::MenuUnderButton>(BitBtn2, PopupMenu1);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(u"tmTimer"_s);
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(u"TimerEgg"_s);
    // tmTimer's interval is set when the rain starts; TimerEgg runs only while Panel1 slides.
    TimerEgg->setInterval(SlideInterval);

    // The buttons are watched only for Escape; their mouse events pass on, so they still click.
    const QList<QWidget *> watched{this, Panel1, Image1, Image2, Label2, ImageEgg, Label5, BitBtn1, BitBtn2};
    for (QWidget *widget : watched)
        widget->installEventFilter(this);
}

void TAboutBox::connectHandlers()
{
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
    connect(Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
    connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(LicensePrivacyPolicy1, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);
}

void TAboutBox::FormCreate()
{
    // The rain starts before the texts and pictures are set, so tmTimer is already running when
    // the dialog first shows.
    StartRain();
    setWindowTitle(tr("About %1").arg(m_identity.product));
    // Product and version are joined by one space; the label wraps within its 290 × 40 box.
    Label2->setText(m_identity.product + u' ' + m_identity.version);
    BitBtn1->setText(tr("OK"));
    BitBtn2->setText(tr("Info"));
    Credits1->setText(tr("Acknowledgements..."));
    Howtouninstall1->setText(tr("How to uninstall..."));
    LicensePrivacyPolicy1->setText(tr("License..."));
    // The link shows the bare domain, while its tooltip and a click use the full home page.
    Label5->setText(shell::addresses::webDomain());
    Label5->setToolTip(shell::addresses::homePage());
    Label5->setAccessibleName(tr("Home page: %1").arg(shell::addresses::webDomain()));
    // Pictures are drawn for the ratio known now; showEvent checks it again once the window is on
    // a screen.
    HighDPIImageYukle();
    // Placed beneath Panel1 while still hidden, so it is already in position when the slide
    // uncovers it.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
    // With focus on OK, Escape reaches BitBtn1KeyDown through the event filter.
    BitBtn1->setFocus();
}

// Only later LicensePrivacyPolicy1Click calls use it; the folder is not checked here.
void TAboutBox::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

// Each picture is requested at its label's size and the current ratio; m_artworkRatio records that
// ratio so FormAfterMonitorDpiChanged reloads only when it changes.
void TAboutBox::HighDPIImageYukle()
{
    const qreal ratio = devicePixelRatioF();
    Image2->setPixmap(artwork::pixmap(u"logo"_s, Image2->size(), ratio));
    ImageEgg->setPixmap(artwork::pixmap(u"cat"_s, ImageEgg->size(), ratio));
    Image1->setPixmap(artwork::pixmap(u"trawlix"_s, Image1->size(), ratio));
    m_artworkRatio = ratio;
}

// This can run several times for one screen change (show, screenChanged, the ratio event); the two
// comparisons make repeated calls cost nothing.
void TAboutBox::FormAfterMonitorDpiChanged()
{
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_artworkRatio)
        HighDPIImageYukle();
    // A move to a screen of another scale resizes the window in pixels, and a resize
    // starts the rain afresh.
    if (ratio != m_rain.surface().devicePixelRatio())
        ResetRain();
}

// The rain --------------------------------------------------------------------------------

void TAboutBox::StartRain()
{
    // After the rain starts for the current size, ratio and font, the panels are cleared before
    // the first paint.
    m_rain.start(size(), devicePixelRatioF(), font());
    clipRainToMargins();
    update();
    tmTimer->setInterval(RainInterval);
    tmTimer->start();
}

void TAboutBox::ResetRain()
{
    // Unlike StartRain this leaves tmTimer running at its interval, so only the surface starts
    // again.
    m_rain.reset(size(), devicePixelRatioF(), font());
    clipRainToMargins();
    update();
}

void TAboutBox::clipRainToMargins()
{
    // Only panels visible to the dialog count, so while PanelEgg is hidden the rain falls over its
    // area; both are direct children, so their geometry is already in window coordinates.
    QList<QRect> panels;
    for (const QWidget *panel : {PanelEgg, Panel1}) {
        if (panel->isVisibleTo(this))
            panels.append(panel->geometry());
    }
    m_rain.keepClear(panels);
}

void TAboutBox::tmTimerTimer()
{
    // The whole window is repainted each tick because paintEvent draws the full surface.
    m_rain.step();
    update();
}

void TAboutBox::FormResize()
{
    ResetRain();
}

void TAboutBox::paintEvent(QPaintEvent *)
{
    // Nothing clears the window first, because of WA_OpaquePaintEvent, so the surface drawn at the
    // origin must cover it.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_rain.surface());
}

void TAboutBox::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first; then the rain restarts for the new size.
    QDialog::resizeEvent(event);
    FormResize();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // windowHandle() can be null before the window exists, so the connection waits for a show;
    // m_watchingScreen stops later shows from connecting it twice.
    if (!m_watchingScreen && windowHandle()) {
        connect(windowHandle(), &QWindow::screenChanged, this, &TAboutBox::FormAfterMonitorDpiChanged);
        m_watchingScreen = true;
    }
    // Runs on every show, catching a scale that changed while the box was hidden.
    FormAfterMonitorDpiChanged();
}

bool TAboutBox::event(QEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Without this event, before Qt 6.6, only screenChanged reports a move to another scale.
    if (event->type() == QEvent::DevicePixelRatioChange)
        FormAfterMonitorDpiChanged();
#endif
    // The event always continues to QDialog; this only watches it.
    return QDialog::event(event);
}

// The hidden picture ----------------------------------------------------------------------

void TAboutBox::Image1DblClick()
{
    // A double-click during the slide is ignored, so the timer is not restarted mid-slide.
    if (TimerEgg->isActive())
        return;
    // Lying beneath Panel1, PanelEgg becomes visible only as Panel1 moves off it.
    PanelEgg->show();
    clipRainToMargins();
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    // The test uses the new x, so the slide stops once Panel1's left edge passes the window's
    // right edge: at x = 448, coming from 48.
    Panel1->move(Panel1->x() + SlideStep, Panel1->y());
    if (width() < Panel1->x())
        TimerEgg->stop();
    // Updating the cleared areas on each tick lets the rain follow Panel1 as it moves.
    clipRainToMargins();
}

void TAboutBox::ImageEggDblClick()
{
    // Also ignored while sliding; otherwise the next tick would push the re-centred panel on
    // again.
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    // Returns Panel1 to (446 - 350) / 2 = 48, its starting x; y never changed.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
    clipRainToMargins();
}

// Dragging, keys and clicks ---------------------------------------------------------------

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Escape on either button closes the box; other keys return false and carry on as usual.
        if (watched == BitBtn1)
            return BitBtn1KeyDown(static_cast<QKeyEvent *>(event));
        if (watched == BitBtn2)
            return BitBtn2KeyDown(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Label5 takes every mouse event, so it never drags the window. It opens the page only on
        // a left release inside itself, so pressing and then moving off cancels.
        if (watched == Label5) {
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
                && Label5->rect().contains(mouse->position().toPoint()))
                Label5Click();
            return true;
        }
        // Buttons are not consumed here, so they keep their normal pressing and clicking.
        if (watched == BitBtn1 || watched == BitBtn2)
            break;
        // The window, Panel1 and the pictures and text on it drag the window. They take
        // the event, so that it does not reach their parents as a second drag step.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            FormMouseDown(mouse);
        else if (event->type() == QEvent::MouseMove)
            FormMouseMove(mouse);
        else
            FormMouseUp();
        // A double-click has already counted as a press for dragging; a left double-click on
        // Image1 starts the slide, and one on ImageEgg undoes it.
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            if (watched == Image1)
                Image1DblClick();
            else if (watched == ImageEgg)
                ImageEggDblClick();
        }
        // Every watched widget except the buttons and Label5 keeps its mouse events from
        // travelling further.
        return true;
    }
    default:
        break;
    }
    // Key presses on other widgets and all other event types go on unchanged.
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::FormMouseDown(QMouseEvent *event)
{
    m_drag.press(this, event);
}

void TAboutBox::FormMouseMove(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void TAboutBox::FormMouseUp()
{
    m_drag.release();
}

void TAboutBox::BitBtn1Click()
{
    close();
}

bool TAboutBox::BitBtn1KeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void TAboutBox::BitBtn2Click()
{
    m_infoMenuPopup->popUp();
}

bool TAboutBox::BitBtn2KeyDown(QKeyEvent *event)
{
    // Same Escape handling as OK, so whichever button has focus can close the box.
    return BitBtn1KeyDown(event);
}

void TAboutBox::Label5Click()
{
    // Opens the full home page, not the domain text the label shows.
    shell::openWebAddress(shell::addresses::homePage());
}

void TAboutBox::Credits1Click()
{
    shell::openWebAddress(shell::addresses::creditsPage());
}

void TAboutBox::Howtouninstall1Click()
{
    shell::openWebAddress(shell::addresses::uninstallPage());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    // Beside the program first, where a build folder and a copied program keep it; then
    // where an install puts it, found from the program's folder so that any prefix works.
    const QDir programFolder(m_programFolder);
    // The first candidate that is a regular file is opened, and the rest are not checked.
    const QString candidates[] = {
        programFolder.filePath(u"license.txt"_s),
        QDir::cleanPath(programFolder.filePath(QString::fromUtf8(TRAWLIX_INSTALLED_LICENSE))),
    };
    for (const QString &path : candidates) {
        // isFile() follows links, and a folder of that name is no licence.
        if (QFileInfo(path).isFile()) {
            shell::openLocalFile(path);
            return;
        }
    }
    // Reached only when neither candidate is a file.
    shell::showMessage(this, tr("File not found!"), tr("License"), shell::MessageIcon::Error);
}
