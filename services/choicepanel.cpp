/*
 * Builds one clickable choice: a raised frame holding a fixed-size picture and a centred caption.
 * A left-button release inside the frame, or Space, Return or Enter while it has focus, emits
 * clicked(). setSelected() shows the state through highlight colours and a sunken bevel.
 * paintEvent adds a focus rectangle over the frame's own drawing.
 */
#include "services/choicepanel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "resources/artwork.h"

namespace services
{
namespace
{

// Used both to render the pixmap and to fix the label's size, so the layout reserves exactly this
// square.
constexpr QSize FaceSize(32, 32);

} // namespace

ChoicePanel::ChoicePanel(const QString &picture, const QString &text, QWidget *parent)
    : QFrame(parent)
    , m_image(new QLabel(this))
    , m_caption(new QLabel(text, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont captionFont = font();
    captionFont.setPixelSize(16);
    setFont(captionFont);
    setAccessibleName(text);

    m_image->setPixmap(resources::pixmap(picture, FaceSize, devicePixelRatioF()));
    m_image->setFixedSize(FaceSize);
    m_caption->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    // The right margin adds the picture's width to balance the picture on the left, so the caption
    // sits centred on the whole panel: 6 + 32 on each side.
    layout->setContentsMargins(6, 4, 6 + FaceSize.width(), 4);
    layout->addWidget(m_image);
    layout->addWidget(m_caption, 1);
    setSelected(false);
}

void ChoicePanel::setSelected(bool selected)
{
    m_selected = selected;
    // Colours are taken from the application palette, not from palette(), because palette()
    // already holds the colours of the last selection.
    const QPalette standard = QApplication::palette(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, standard.color(selected ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     standard.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(colours);
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
    setAccessibleDescription(selected ? tr("Selected") : QString());
}

void ChoicePanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ChoicePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The click fires on release and only inside the panel, so dragging off before releasing
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ChoicePanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit clicked();
        break;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ChoicePanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Inset 2 pixels inside the frame and drawn over the current window colour, so the rectangle
    // stays visible on the highlight colour too.
    option.rect = contentsRect().adjusted(2, 2, -2, -2);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace services
