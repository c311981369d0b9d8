/*
 * Builds the about box and runs its animations. Widgets are placed by constant rectangles on a
 * black palette over a rain surface that a timer advances and paintEvent draws. A second timer
 * slides the content panel off to the right to uncover a hidden picture panel, and a double-click
 * puts it back. The constructor creates the widgets, connects signals, then fills in texts and
 * pictures; later steps use objects the first one makes. A single event filter on the window and
 * most content widgets turns mouse input into dragging, catches Escape on the buttons and routes
 * double-clicks to the hidden picture.
 */
#include "about/aboutbox.h"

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

// The content and hidden panels are placed in window coordinates; the other rectangles are
// relative to the content panel unless noted.
constexpr QSize ClientSize(446, 374);
constexpr QRect ContentPanelGeometry(48, 42, 350, 291);
constexpr QRect LogoGeometry(3, 3, 344, 105);
constexpr QRect IconFrameGeometry(10, 123, 34, 34);
constexpr QRect IconGeometry(11, 124, 32, 32);
constexpr QRect ProductLabelGeometry(49, 122, 290, 40);
constexpr QRect OkButtonGeometry(49, 224, 122, 33);
constexpr QRect InfoButtonGeometry(177, 224, 122, 33);
constexpr QRect HomePageLinkGeometry(1, 266, 348, 22);
// The hidden panel is only sized here; fillContent centres it in the window at ((446 - 324) / 2,
// (374 - 220) / 2) = (61, 77).
constexpr QSize HiddenPanelSize(324, 220);
constexpr QRect HiddenPictureGeometry(2, 3, 320, 214); // inside the hidden panel
constexpr int ContentFontPixels = 16;
constexpr QColor LinkColor(0, 255, 0);

// One rain step per tick. The slide adds SlideStep to the panel's x each tick, so starting at 48
// it takes 80 ticks to exceed the window width of 446 (48 + 5 × 80 = 448).
constexpr std::chrono::milliseconds RainInterval = 50ms;
constexpr std::chrono::milliseconds SlideInterval = 5ms;
constexpr int SlideStep = 5;

// The parent owns the new label; loadPictures gives it a pixmap afterwards.
QLabel *
makePicture(QWidget *parent, const QString &name, const QRect &geometry, const QString &accessibleName)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    picture->setAccessibleName(accessibleName);
    return picture;
}

// Captions are set in fillContent; the parent owns the button.
QPushButton *makeButton(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

} // namespace

namespace about
{

// With CustomizeWindowHint only the listed hints apply, so the tool window shows a title and a
// close button and nothing more.
AboutBox::AboutBox(const shell::Identity &identity, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_rain(u"zel"_s)
    , m_programFolder(QCoreApplication::applicationDirPath())
    , m_identity(identity)
{
    setObjectName(u"AboutBox"_s);
    setFixedSize(ClientSize);
    // paintEvent covers every pixel with the rain's surface.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // connectHandlers and fillContent work on the objects createControls makes, so the order is
    // fixed.
    createControls();
    connectHandlers();
    fillContent();

    // Uses the parent's screen, or the primary one without a parent, and skips moving if there is
    // none. rect().center() of a 446 × 374 window is (222, 186), which is subtracted so the
    // window's middle meets the available area's middle.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

AboutBox::~AboutBox() = default;

void AboutBox::createControls()
{
    // All children inherit this palette; the two panels fill with the black Window colour and so
    // hide the rain beneath them.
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

    // Only the product label and both buttons use the 16-pixel font.
    QFont contentFont = font();
    contentFont.setPixelSize(ContentFontPixels);

    // Created first, so that it lies beneath the content panel.
    m_hiddenPanel = new QFrame(this);
    m_hiddenPanel->setObjectName(u"hiddenPanel"_s);
    m_hiddenPanel->setAccessibleName(tr("Hidden picture"));
    m_hiddenPanel->setFrameShape(QFrame::NoFrame);
    m_hiddenPanel->setAutoFillBackground(true);
    m_hiddenPanel->resize(HiddenPanelSize);
    m_hiddenPanel->hide();
    m_hiddenPicture = makePicture(
        m_hiddenPanel, u"hiddenPicture"_s, HiddenPictureGeometry, tr("A cat peeking over a laptop"));

    m_contentPanel = new QFrame(this);
    m_contentPanel->setObjectName(u"contentPanel"_s);
    m_contentPanel->setAccessibleName(tr("Program information"));
    m_contentPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_contentPanel->setLineWidth(1);
    m_contentPanel->setAutoFillBackground(true);
    m_contentPanel->setGeometry(ContentPanelGeometry);

    m_logo = makePicture(m_contentPanel, u"logo"_s, LogoGeometry, tr("ZELMORA logo"));

    m_iconFrame = new QFrame(m_contentPanel);
    m_iconFrame->setObjectName(u"iconFrame"_s);
    m_iconFrame->setAccessibleName(tr("Icon frame"));
    m_iconFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_iconFrame->setLineWidth(1);
    m_iconFrame->setGeometry(IconFrameGeometry);
    m_icon = makePicture(m_contentPanel, u"icon"_s, IconGeometry, tr("Program icon"));

    m_productLabel = new QLabel(m_contentPanel);
    m_productLabel->setObjectName(u"productLabel"_s);
    m_productLabel->setGeometry(ProductLabelGeometry);
    m_productLabel->setFont(contentFont);
    m_productLabel->setWordWrap(true);
    m_productLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_okButton = makeButton(m_contentPanel, u"okButton"_s, OkButtonGeometry);
    m_okButton->setFont(contentFont);
    m_infoButton = makeButton(m_contentPanel, u"infoButton"_s, InfoButtonGeometry);
    m_infoButton->setFont(contentFont);
    // Puts the arrow at the right of the caption.
    m_infoButton->setLayoutDirection(Qt::RightToLeft);
    m_infoButton->setIcon(resources::icon(u"arrow"_s));
    m_infoButton->setIconSize(QSize(16, 16));
    // Tab goes from OK to Info; fillContent gives OK the initial focus.
    setTabOrder(m_okButton, m_infoButton);

    m_homePageLink = new QLabel(m_contentPanel);
    m_homePageLink->setObjectName(u"homePageLink"_s);
    m_homePageLink->setGeometry(HomePageLinkGeometry);
    m_homePageLink->setAlignment(Qt::AlignCenter);
    // The label becomes a link by look alone (underline, colour, cursor); eventFilter handles its
    // clicks.
    QFont linkFont = m_homePageLink->font();
    linkFont.setUnderline(true);
    m_homePageLink->setFont(linkFont);
    QPalette link = m_homePageLink->palette();
    link.setColor(QPalette::WindowText, LinkColor);
    m_homePageLink->setPalette(link);
    m_homePageLink->setCursor(Qt::PointingHandCursor);

    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(u"infoMenu"_s);
    m_infoMenu->setAccessibleName(tr("Info"));
    // Captions stay empty until fillContent sets translated text.
    m_creditsAction = m_infoMenu->addAction(QString());
    m_creditsAction->setObjectName(u"creditsAction"_s);
    m_uninstallAction = m_infoMenu->addAction(QString());
    m_uninstallAction->setObjectName(u"uninstallAction"_s);
    m_licenseAction = m_infoMenu->addAction(QString());
    m_licenseAction->setObjectName(u"licenseAction"_s);
    // showInfoMenu pops the menu up through this object, which ties the menu to the Info button.
    m_infoMenuPopup = std::make_unique<MenuUnderButton>(m_infoButton, m_infoMenu);

    m_rainTimer = new QTimer(this);
    m_rainTimer->setObjectName(u"rainTimer"_s);
    m_slideTimer = new QTimer(this);
    m_slideTimer->setObjectName(u"slideTimer"_s);
    // The rain timer's interval is set in startRain; the slide timer runs only during a slide.
    m_slideTimer->setInterval(SlideInterval);

    // The buttons are watched for Escape only; their mouse events pass through, so they still
    // click.
    const QList<QWidget *> watched{this,
                                   m_contentPanel,
                                   m_icon,
                                   m_logo,
                                   m_productLabel,
                                   m_hiddenPicture,
                                   m_homePageLink,
                                   m_okButton,
                                   m_infoButton};
    for (QWidget *widget : watched)
        widget->installEventFilter(this);
}

void AboutBox::connectHandlers()
{
    connect(m_rainTimer, &QTimer::timeout, this, &AboutBox::advanceRain);
    connect(m_slideTimer, &QTimer::timeout, this, &AboutBox::slideContentAway);
    // OK closes the dialog directly, with no handler of its own.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_infoButton, &QPushButton::clicked, this, &AboutBox::showInfoMenu);
    connect(m_creditsAction, &QAction::triggered, this, &AboutBox::openCreditsPage);
    connect(m_uninstallAction, &QAction::triggered, this, &AboutBox::openUninstallPage);
    connect(m_licenseAction, &QAction::triggered, this, &AboutBox::openLicense);
}

void AboutBox::fillContent()
{
    // The rain starts first, so its timer is already running when the box is first shown.
    startRain();
    setWindowTitle(tr("About %1").arg(m_identity.product));
    // Product and version are joined by a single space; the label wraps inside its 290 × 40 box.
    m_productLabel->setText(m_identity.product + u' ' + m_identity.version);
    m_okButton->setText(tr("OK"));
    m_infoButton->setText(tr("Info"));
    m_creditsAction->setText(tr("Acknowledgements..."));
    m_uninstallAction->setText(tr("How to uninstall..."));
    m_licenseAction->setText(tr("License..."));
    // The visible text is the bare domain; the tooltip and the click use the full home page
    // address.
    m_homePageLink->setText(shell::addresses::webDomain());
    m_homePageLink->setToolTip(shell::addresses::homePage());
    m_homePageLink->setAccessibleName(tr("Home page: %1").arg(shell::addresses::webDomain()));
    // Drawn for the ratio known before showing; showEvent checks it again once the window is on a
    // screen.
    loadPictures();
    // Centred while still hidden, so the panel is already in place when the slide uncovers it.
    m_hiddenPanel->move((width() - m_hiddenPanel->width()) / 2, (height() - m_hiddenPanel->height()) / 2);
    // With focus on OK, Escape reaches closeOnEscape through the event filter.
    m_okButton->setFocus();
}

// Read only by later openLicense calls; the folder is not validated here.
void AboutBox::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

// Each picture is requested at its label's size and the current ratio; m_artworkRatio remembers
// that ratio so followScreenScale reloads only on a change.
void AboutBox::loadPictures()
{
    const qreal ratio = devicePixelRatioF();
    m_logo->setPixmap(resources::pixmap(u"logo"_s, m_logo->size(), ratio));
    m_hiddenPicture->setPixmap(resources::pixmap(u"cat"_s, m_hiddenPicture->size(), ratio));
    m_icon->setPixmap(resources::pixmap(u"trawlix"_s, m_icon->size(), ratio));
    m_artworkRatio = ratio;
}

// A single screen change can reach this from showEvent, screenChanged and the ratio event; the two
// comparisons make extra calls do nothing.
void AboutBox::followScreenScale()
{
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_artworkRatio)
        loadPictures();
    // A move to a screen of another scale resizes the window in pixels, and a resize
    // starts the rain afresh.
    if (ratio != m_rain.surface().devicePixelRatio())
        resetRain();
}

// The rain --------------------------------------------------------------------------------

void AboutBox::startRain()
{
    // The rain starts for the current size, ratio and font, and the panel areas are cleared before
    // the first paint.
    m_rain.start(size(), devicePixelRatioF(), font());
    keepRainOffPanels();
    update();
    m_rainTimer->setInterval(RainInterval);
    m_rainTimer->start();
}

void AboutBox::resetRain()
{
    // The surface starts again while the rain timer keeps running; only startRain starts the
    // timer.
    m_rain.reset(size(), devicePixelRatioF(), font());
    keepRainOffPanels();
    update();
}

void AboutBox::keepRainOffPanels()
{
    // Only panels visible to the dialog count, so a hidden panel's area gets rain; both are direct
    // children, so their geometry is already in window coordinates.
    QList<QRect> panels;
    for (const QWidget *panel : {m_hiddenPanel, m_contentPanel}) {
        if (panel->isVisibleTo(this))
            panels.append(panel->geometry());
    }
    m_rain.keepClear(panels);
}

void AboutBox::advanceRain()
{
    // update() repaints the whole window each tick because paintEvent draws the entire surface.
    m_rain.step();
    update();
}

void AboutBox::paintEvent(QPaintEvent *)
{
    // WA_OpaquePaintEvent means no background is cleared first, so the surface drawn at the origin
    // has to cover the window.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_rain.surface());
}

void AboutBox::resizeEvent(QResizeEvent *event)
{
    // Base handling first, then the rain restarts at the new size.
    QDialog::resizeEvent(event);
    resetRain();
}

void AboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // windowHandle() can be null until the window is created, so the connection is made on a show;
    // m_watchingScreen keeps repeated shows from connecting it again.
    if (!m_watchingScreen && windowHandle()) {
        connect(windowHandle(), &QWindow::screenChanged, this, &AboutBox::followScreenScale);
        m_watchingScreen = true;
    }
    // Runs on each show, catching a scale change that happened while the box was hidden.
    followScreenScale();
}

bool AboutBox::event(QEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Before Qt 6.6 this event is absent, and screenChanged alone reports a move to another scale.
    if (event->type() == QEvent::DevicePixelRatioChange)
        followScreenScale();
#endif
    // The event always goes on to QDialog; this override only observes it.
    return QDialog::event(event);
}

// The hidden picture ----------------------------------------------------------------------

void AboutBox::revealHiddenPicture()
{
    // Ignored during a slide, so a second double-click does not restart the timer halfway.
    if (m_slideTimer->isActive())
        return;
    // Lying beneath the content panel, the hidden panel shows only as the content panel moves off
    // it.
    m_hiddenPanel->show();
    keepRainOffPanels();
    m_slideTimer->start();
}

void AboutBox::slideContentAway()
{
    // The check uses the new x, so the slide ends once the panel's left edge passes the window's
    // right edge, at x = 448 from 48.
    m_contentPanel->move(m_contentPanel->x() + SlideStep, m_contentPanel->y());
    if (width() < m_contentPanel->x())
        m_slideTimer->stop();
    // The cleared areas are updated on every tick so the rain follows the moving panel.
    keepRainOffPanels();
}

void AboutBox::coverHiddenPicture()
{
    // Also ignored during a slide; otherwise the next tick would push the re-centred panel away
    // again.
    if (m_slideTimer->isActive())
        return;
    m_hiddenPanel->hide();
    // (446 - 350) / 2 = 48 returns the panel to its starting x; y was never changed.
    m_contentPanel->move((width() - m_contentPanel->width()) / 2, m_contentPanel->y());
    keepRainOffPanels();
}

// Dragging, keys and clicks ---------------------------------------------------------------

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Escape on either button closes the box; closeOnEscape returns false for other keys, so
        // they proceed normally.
        if (watched == m_okButton || watched == m_infoButton)
            return closeOnEscape(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The link takes every mouse event, so it never drags the window. It opens the page only
        // on a left release inside its own rectangle, so moving off before releasing cancels.
        if (watched == m_homePageLink) {
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
                && m_homePageLink->rect().contains(mouse->position().toPoint()))
                openHomePage();
            return true;
        }
        // Breaking out leaves button mouse events unconsumed, so pressing and clicking work as
        // usual.
        if (watched == m_okButton || watched == m_infoButton)
            break;
        // The window, the content panel and the pictures and text on it drag the window. They take
        // the event, so that it does not reach their parents as a second drag step.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_drag.press(this, mouse);
        else if (event->type() == QEvent::MouseMove)
            m_drag.move(this, mouse);
        else
            m_drag.release();
        // A double-click has already been counted as a drag press; a left double-click on the icon
        // starts the slide, and one on the hidden picture undoes it.
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            if (watched == m_icon)
                revealHiddenPicture();
            else if (watched == m_hiddenPicture)
                coverHiddenPicture();
        }
        // Returning true keeps mouse events on the window, panel and pictures from reaching their
        // parents.
        return true;
    }
    default:
        break;
    }
    // Keys on other widgets and all other event types continue unchanged.
    return QDialog::eventFilter(watched, event);
}

// Returns true only when the key was Escape and the box was closed, which tells eventFilter that
// the key was used.
bool AboutBox::closeOnEscape(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void AboutBox::showInfoMenu()
{
    // The popup itself is handled by the MenuUnderButton object made in createControls.
    m_infoMenuPopup->popUp();
}

void AboutBox::openHomePage()
{
    // Opens the full home page rather than the domain text the label shows.
    shell::openWebAddress(shell::addresses::homePage());
}

void AboutBox::openCreditsPage()
{
    shell::openWebAddress(shell::addresses::creditsPage());
}

void AboutBox::openUninstallPage()
{
    shell::openWebAddress(shell::addresses::uninstallPage());
}

void AboutBox::openLicense()
{
    // Beside the program first, where a build folder and a copied program keep it; then
    // where an install puts it, found from the program's folder so that any prefix works.
    const QDir programFolder(m_programFolder);
    // The first candidate that is a regular file is opened; the rest are not checked.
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

} // namespace about
