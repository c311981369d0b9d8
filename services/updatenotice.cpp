/*
 * Shows a frameless, always-on-top notice window that announces a newer version and opens its
 * download when its link is clicked. The constructor builds the controls, places the window and
 * starts three timers: an open timer that grows the window from its centre and then stops itself,
 * a one-second countdown that shrinks and closes it, and a 100 ms poll that colours the link under
 * the pointer. One geometry animation serves both opening and closing, so each use stops it first.
 * Presses on the window's body drag it through m_drag, and an event filter sends presses on the
 * heading to the same drag while those on the text panel and link never start one.
 */
#include "services/updatenotice.h"

#include <QBoxLayout>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "resources/artwork.h"
#include "shell/addresses.h"
#include "shell/desktop.h"
#include "shell/windowdrag.h"

using namespace Qt::StringLiterals;

namespace
{

constexpr QSize NoticeSize(320, 68);
constexpr int ScreenMargin = 5;
constexpr int ImageSize = 60;
constexpr int IconSize = 48;
constexpr int CloseColumnWidth = 22;
// The opening is deferred to the event loop, after the constructor has returned, rather than run
// inside it.
constexpr std::chrono::milliseconds StartDelay{1};
constexpr std::chrono::milliseconds CountdownTick{1000};
constexpr std::chrono::milliseconds LinkHoverTick{100};
constexpr std::chrono::milliseconds AnimationDuration{100};

QFont noticeFont(const QFont &base, bool bold, bool underline)
{
    QFont font = base;
    font.setPointSize(10);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// A rectangle of almost no size at the centre of AREA: where the animations start and end.
QRect centreOf(const QRect &area)
{
    return QRect(area.center(), QSize(1, 1));
}

} // namespace

namespace services
{

UpdateNotice::UpdateNotice(const shell::Identity &identity,
                           const QString &version,
                           const QString &downloadUrl,
                           QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_identity(identity)
    , m_version(version)
    , m_downloadUrl(downloadUrl)
    , m_mainWindow(mainWindow)
    , m_animation(new QPropertyAnimation(this, "geometry", this))
{
    setObjectName(u"UpdateNotice"_s);
    // Showing the notice does not take the focus from whatever window is active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_animation->setDuration(int(AnimationDuration.count()));
    createControls();

    m_openTimer = new QTimer(this);
    m_openTimer->setObjectName(u"openTimer"_s);
    m_openTimer->setInterval(StartDelay);
    connect(m_openTimer, &QTimer::timeout, this, &UpdateNotice::openAnimated);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(u"closeTimer"_s);
    m_closeTimer->setInterval(CountdownTick);
    connect(m_closeTimer, &QTimer::timeout, this, &UpdateNotice::countDown);
    m_linkHoverTimer = new QTimer(this);
    m_linkHoverTimer->setObjectName(u"linkHoverTimer"_s);
    m_linkHoverTimer->setInterval(LinkHoverTick);
    connect(m_linkHoverTimer, &QTimer::timeout, this, &UpdateNotice::showLinkHover);
    connect(m_closeButton, &QToolButton::clicked, this, &UpdateNotice::closeNow);

    // Must come before the timers start: openAnimated grows the window towards m_placement, which
    // fillContent sets.
    fillContent();
    m_openTimer->start();
    m_closeTimer->start();
    m_linkHoverTimer->start();
}

void UpdateNotice::createControls()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The animations take the window below the size its controls ask for.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    m_framePanel = new QFrame(this);
    m_framePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_framePanel->setObjectName(u"framePanel"_s);
    outer->addWidget(m_framePanel);
    auto *row = new QHBoxLayout(m_framePanel);
    row->setContentsMargins(3, 3, 1, 1);
    row->setSpacing(2);

    m_icon = new QLabel(m_framePanel);
    m_icon->setObjectName(u"icon"_s);
    m_icon->setFixedSize(ImageSize, ImageSize);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    m_textPanel = new QWidget(m_framePanel);
    m_textPanel->setObjectName(u"textPanel"_s);
    row->addWidget(m_textPanel, 1);
    auto *labels = new QVBoxLayout(m_textPanel);
    labels->setContentsMargins(0, 3, 0, 0);
    labels->setSpacing(0);
    m_heading = new QLabel(m_textPanel);
    m_heading->setObjectName(u"heading"_s);
    m_heading->setFont(noticeFont(font(), true, false));
    m_heading->setAlignment(Qt::AlignCenter);
    labels->addWidget(m_heading);
    m_downloadLink = new QLabel(m_textPanel);
    m_downloadLink->setObjectName(u"downloadLink"_s);
    m_downloadLink->setFont(noticeFont(font(), false, true));
    m_downloadLink->setAlignment(Qt::AlignCenter);
    m_downloadLink->setWordWrap(true);
    m_downloadLink->setCursor(Qt::PointingHandCursor);
    labels->addWidget(m_downloadLink, 1);

    m_closeColumn = new QWidget(m_framePanel);
    m_closeColumn->setObjectName(u"closeColumn"_s);
    m_closeColumn->setFixedWidth(CloseColumnWidth);
    row->addWidget(m_closeColumn);
    auto *closeColumn = new QVBoxLayout(m_closeColumn);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    m_closeButton = new QToolButton(m_closeColumn);
    m_closeButton->setObjectName(u"closeButton"_s);
    m_closeButton->setFixedSize(CloseColumnWidth, CloseColumnWidth);
    m_closeButton->setIcon(resources::icon(u"close"_s));
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    closeColumn->addWidget(m_closeButton);
    closeColumn->addStretch();

    // Presses on the link and around it never start a drag, while the heading above the link
    // drags as the rest of the window does; the close button keeps its presses to itself.
    m_textPanel->installEventFilter(this);
    m_heading->installEventFilter(this);
    m_downloadLink->installEventFilter(this);
}

void UpdateNotice::fillContent()
{
    m_icon->setPixmap(resources::pixmap(u"trawlix"_s, QSize(IconSize, IconSize), devicePixelRatioF()));
    // On a 1920-pixel-wide primary screen at (0, 0) this gives x = 1920 - 320 - 5 = 1595 and y =
    // 5, so the notice ends 5 pixels from the right edge and 5 from the top.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_placement = QRect(QPoint(screen.left() + screen.width() - NoticeSize.width() - ScreenMargin,
                               screen.top() + ScreenMargin),
                        NoticeSize);
    setGeometry(m_placement);
    m_heading->setText(tr("UPDATE AVAILABLE"));
    m_downloadLink->setText(tr("Click to download") + u' ' + m_identity.product + u' ' + m_version);
    m_downloadLink->setAccessibleName(m_downloadLink->text());
    setWindowTitle(m_heading->text());
}

void UpdateNotice::animateOpening()
{
    m_animation->stop();
    // The window is shrunk to its centre before show(), so it never appears at full size before
    // the animation begins.
    setGeometry(centreOf(m_placement));
    show();
    m_animation->setStartValue(centreOf(m_placement));
    m_animation->setEndValue(m_placement);
    m_animation->start();
}

void UpdateNotice::animateClosing()
{
    // A notice already closed by its button or link has nothing to shrink.
    if (isHidden())
        return;
    m_animation->stop();
    // Shrinks from where the window is now, not from m_placement, because the user may have
    // dragged it elsewhere.
    m_animation->setStartValue(geometry());
    m_animation->setEndValue(centreOf(geometry()));
    // The single-shot connection removes itself once it fires, so a later run of the shared
    // animation, such as an opening, does not close the window again.
    connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::close, Qt::SingleShotConnection);
    m_animation->start();
}

void UpdateNotice::openAnimated()
{
    m_openTimer->stop();
    animateOpening();
    // The notice never takes the focus, and this hands it back to the main window; the QPointer is
    // null when the main window is already gone.
    if (m_mainWindow)
        m_mainWindow->activateWindow();
}

void UpdateNotice::countDown()
{
    // Starting from CloseAfterTicks = 11, the eleventh tick brings the count to 0, stops the timer
    // and starts the closing; only the tick that reaches exactly 0 does so.
    --m_ticksLeft;
    if (m_ticksLeft == 0) {
        m_closeTimer->stop();
        animateClosing();
    }
}

void UpdateNotice::showLinkHover()
{
    // The pointer's position is polled and mapped into the link's coordinates rather than tracked
    // through enter and leave events.
    const bool hovered = m_downloadLink->rect().contains(m_downloadLink->mapFromGlobal(QCursor::pos()));
    QPalette linkPalette = m_downloadLink->palette();
    // The colour comes from the notice's own palette: Highlight while hovered, WindowText
    // otherwise.
    linkPalette.setColor(QPalette::WindowText,
                         palette().color(hovered ? QPalette::Highlight : QPalette::WindowText));
    m_downloadLink->setPalette(linkPalette);
}

void UpdateNotice::openDownload()
{
    // Falls back to the home page when there is no download address or opening it fails; the
    // notice closes in either case.
    if (m_downloadUrl.isEmpty() || !shell::openWebAddress(m_downloadUrl))
        shell::openWebAddress(shell::addresses::homePage());
    closeNow();
}

void UpdateNotice::closeNow()
{
    m_animation->stop();
    close();
}

void UpdateNotice::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the window itself start a drag; m_drag keeps its state between press,
    // move and release.
    m_drag.press(this, event);
}

void UpdateNotice::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void UpdateNotice::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

bool UpdateNotice::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Events other than mouse events are handled as usual.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched == m_heading) {
        // The heading stands on the text panel, which keeps its presses, so it drags the window directly.
        if (type == QEvent::MouseButtonPress)
            m_drag.press(this, mouse);
        else if (type == QEvent::MouseMove)
            m_drag.move(this, mouse);
        else if (type == QEvent::MouseButtonRelease)
            m_drag.release();
        // The heading's mouse events are consumed here, so they do not reach the text panel's
        // filter path as well.
        event->accept();
        return true;
    }
    // Moves over the text panel and the link are not filtered; only their presses, releases and
    // double clicks are consumed below, which keeps them from reaching the window's drag handlers.
    if (type == QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    // The download opens only on a left-button release that is still inside the link, so a press
    // that is dragged off the link and released outside does nothing.
    if (watched == m_downloadLink && type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
        && m_downloadLink->rect().contains(mouse->position().toPoint()))
        openDownload();
    event->accept();
    return true;
}

} // namespace services
