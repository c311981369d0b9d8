/*
 * Paints one line of text in a sunken panel, cut at the right edge on each paint; setText stores
 * the text, mirrors it as the accessible name and asks for a repaint, while the size hint stays
 * one line of the font high.
 */
#include "app/statuspanel.h"

#include <QAccessible>
#include <QPainter>

namespace app
{

StatusPanel::StatusPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(1);
}

void StatusPanel::setText(const QString &text)
{
    // The same text again returns here, so repeated progress updates with unchanged words cost no
    // repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

QSize StatusPanel::sizeHint() const
{
    // Not the text's width: the panel's size never depends on what it shows.
    const int frame = 2 * frameWidth();
    return {frame + 4, fontMetrics().height() + frame + 2};
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Two pixels of padding on each side; the elision width is taken from this inset area, not the
    // whole panel.
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    painter.drawText(area,
                     Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
}

} // namespace app
