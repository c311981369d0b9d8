/*
 * Shows the update notice: a framed row of the program's icon, a bold heading over an underlined
 * download link, and a close button, placed near the top-right corner of the primary screen. Three
 * timers drive it. The start timer fires once to grow the window into place and hand the focus
 * back to the main window. The close timer counts the shared CloseCountdown down once a second and
 * shrinks the window away at zero. The link timer polls the cursor to colour the link. Presses on
 * the window itself drag it through m_drag, and eventFilter decides which child presses drag,
 * click the link or are swallowed.
 */
#include "services/newversion.h"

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
// A timer fires only from the event loop, so the opening runs after the constructor and its caller
// have returned.
constexpr std::chrono::milliseconds StartDelay{1};
constexpr std::chrono::milliseconds CountdownTick{1000};
constexpr std::chrono::milliseconds LinkHoverTick{100};
constexpr std::chrono::milliseconds AnimationDuration{100};

// Every notice font is the window's own font at a fixed 10 points; only its weight and underline
// differ.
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
    // For the notice at (1595, 5) sized 320×68, center() is (1754, 38), so this gives a 1×1
    // rectangle there.
    return QRect(area.center(), QSize(1, 1));
}

} // namespace

TNewVer::TNewVer(const shell::Identity &identity,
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
    setObjectName(u"NewVer"_s);
    // Showing the notice leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_animation->setDuration(int(AnimationDuration.count()));
    createControls();

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(u"TimerStart"_s);
    TimerStart->setInterval(StartDelay);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(u"TimerClose"_s);
    TimerClose->setInterval(CountdownTick);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(u"TimerLink"_s);
    TimerLink->setInterval(LinkHoverTick);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

    // FormCreate fills the labels and the image, so it must come after createControls. The timers
    // start only once their slots are connected.
    FormCreate();
    TimerStart->start();
    // One tick a second from 11 closes the notice on the eleventh tick.
    TimerClose->start();
    TimerLink->start();
}

void TNewVer::createControls()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The animations take the window below the size its controls ask for.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    auto *panel1 = new QFrame(this);
    panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1 = panel1;
    Panel1->setObjectName(u"Panel1"_s);
    outer->addWidget(Panel1);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(3, 3, 1, 1);
    row->setSpacing(2);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(u"Image1"_s);
    Image1->setFixedSize(ImageSize, ImageSize);
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(Image1, 0, Qt::AlignTop);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(u"Panel2"_s);
    row->addWidget(Panel2, 1);
    auto *labels = new QVBoxLayout(Panel2);
    labels->setContentsMargins(0, 3, 0, 0);
    labels->setSpacing(0);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(u"Label1"_s);
    Label1->setFont(noticeFont(font(), true, false));
    Label1->setAlignment(Qt::AlignCenter);
    labels->addWidget(Label1);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(u"Label2"_s);
    Label2->setFont(noticeFont(font(), false, true));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    labels->addWidget(Label2, 1);

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setFixedWidth(CloseColumnWidth);
    row->addWidget(Panel3);
    auto *closeColumn = new QVBoxLayout(Panel3);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(u"Button1"_s);
    Button1->setFixedSize(CloseColumnWidth, CloseColumnWidth);
    Button1->setIcon(artwork::icon(u"close"_s));
    Button1->setIconSize(QSize(16, 16));
    Button1->setAutoRaise(true);
    Button1->setCursor(Qt::PointingHandCursor);
    // Clicking the close button leaves the focus where it was.
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setToolTip(tr("Close"));
    Button1->setAccessibleName(tr("Close"));
    closeColumn->addWidget(Button1);
    closeColumn->addStretch();

    // Presses on the link and around it never start a drag, while the heading above the link
    // drags as the rest of the window does; the close button keeps its presses to itself.
    Panel2->installEventFilter(this);
    Label1->installEventFilter(this);
    Label2->installEventFilter(this);
}

void TNewVer::FormCreate()
{
    // The pixmap is made at the window's device pixel ratio, so the 48-pixel icon stays sharp on
    // scaled screens.
    Image1->setPixmap(artwork::pixmap(u"trawlix"_s, QSize(IconSize, IconSize), devicePixelRatioF()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The notice sits ScreenMargin pixels in from the top and right edges. On a 1920-wide screen
    // at the origin it lands at x = 1920 − 320 − 5 = 1595, y = 5.
    m_placement = QRect(QPoint(screen.left() + screen.width() - NoticeSize.width() - ScreenMargin,
                               screen.top() + ScreenMargin),
                        NoticeSize);
    setGeometry(m_placement);
    Label1->setText(tr("UPDATE AVAILABLE"));
    Label2->setText(tr("Click to download") + u' ' + m_identity.product + u' ' + m_version);
    Label2->setAccessibleName(Label2->text());
    setWindowTitle(Label1->text());
}

void TNewVer::animateOpening()
{
    m_animation->stop();
    // The window is shrunk before show(), so its first frame is not drawn at full size.
    setGeometry(centreOf(m_placement));
    show();
    m_animation->setStartValue(centreOf(m_placement));
    m_animation->setEndValue(m_placement);
    m_animation->start();
}

void TNewVer::animateClosing()
{
    // Closing a hidden notice starts no animation and attaches no second close.
    if (isHidden())
        return;
    m_animation->stop();
    m_animation->setStartValue(geometry());
    // The window shrinks toward the centre of where it is now, so a dragged notice closes in its
    // new place.
    m_animation->setEndValue(centreOf(geometry()));
    // The connection drops after its first finish, so a later animation's end cannot close the
    // window again.
    connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::close, Qt::SingleShotConnection);
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    // Stopping the timer keeps the opening to a single run.
    TimerStart->stop();
    animateOpening();
    if (m_mainWindow)
        m_mainWindow->activateWindow();
}

void TNewVer::TimerCloseTimer()
{
    // The notice closes only on the tick that brings the count exactly to zero.
    --CloseCountdown;
    if (CloseCountdown == 0) {
        TimerClose->stop();
        animateClosing();
    }
}

void TNewVer::TimerLinkTimer()
{
    // The cursor is mapped into Label2's own coordinates, so hovering means being inside the
    // label's rectangle.
    const bool hovered = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette linkPalette = Label2->palette();
    linkPalette.setColor(QPalette::WindowText,
                         palette().color(hovered ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(linkPalette);
}

void TNewVer::Label2Click()
{
    // The home page opens when no address was given or the given one fails to open. An empty
    // address is never passed to openWebAddress.
    if (m_downloadUrl.isEmpty() || !shell::openWebAddress(m_downloadUrl))
        shell::openWebAddress(shell::addresses::homePage());
    Button1Click();
}

void TNewVer::Button1Click()
{
    // Stopping the animation first keeps a running opening from resizing the window after it is
    // closed.
    m_animation->stop();
    close();
}

void TNewVer::FormMouseDown(QMouseEvent *event)
{
    m_drag.press(this, event);
}

void TNewVer::FormMouseMove(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void TNewVer::FormMouseUp(QMouseEvent *)
{
    m_drag.release();
}

void TNewVer::mousePressEvent(QMouseEvent *event)
{
    FormMouseDown(event);
}

void TNewVer::mouseMoveEvent(QMouseEvent *event)
{
    FormMouseMove(event);
}

void TNewVer::mouseReleaseEvent(QMouseEvent *event)
{
    FormMouseUp(event);
}

bool TNewVer::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse events are handled here; every other event goes on as usual.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched == Label1) {
        // Label1 stands on Panel2, which keeps its presses, so it drags the window directly.
        if (type == QEvent::MouseButtonPress)
            FormMouseDown(mouse);
        else if (type == QEvent::MouseMove)
            FormMouseMove(mouse);
        else if (type == QEvent::MouseButtonRelease)
            FormMouseUp(mouse);
        event->accept();
        return true;
    }
    // Moves over Panel2 and Label2 are not filtered. Their presses never reach FormMouseDown, so
    // no drag follows them.
    if (type == QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    // The link fires on a left release still inside the label, so pressing and then sliding off
    // does nothing.
    if (watched == Label2 && type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
        && Label2->rect().contains(mouse->position().toPoint()))
        Label2Click();
    // Presses, releases and double-clicks on Panel2 and Label2 stop here. They never reach this
    // window's mousePressEvent, so they start no drag.
    event->accept();
    return true;
}
