/*
 * A left-button drag resizes the row: the press records the global pointer y and the row's height,
 * each move fixes the row at that height plus the pointer's travel, and the release emits
 * heightChosen() if the height changed.
 */
#include "app/rowsplitter.h"

#include <QMouseEvent>

namespace app
{

RowSplitter::RowSplitter(QWidget *row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    setCursor(Qt::SizeVerCursor);
}

void RowSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressY = qRound(event->globalPosition().y());
    m_pressHeight = m_row->height();
}

void RowSplitter::mouseMoveEvent(QMouseEvent *event)
{
    // Example: pressed at y 300 with height 80, a move to y 250 gives 30, and a move to y 200 is
    // clamped to 1.
    if (m_dragging)
        m_row->setFixedHeight(std::max(1, m_pressHeight + qRound(event->globalPosition().y()) - m_pressY));
}

void RowSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // The height set last; the row takes it at the next layout.
    if (m_row->minimumHeight() != m_pressHeight)
        emit heightChosen(m_row->minimumHeight());
}

} // namespace app
