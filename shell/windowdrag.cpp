/*
 * Moves a window by the pointer's travel, measured in screen coordinates from one move to the
 * next. On Wayland the press hands the move to the compositor and sets no drag state, so move()
 * then does nothing until a later press starts a drag of its own.
 */
#include "shell/windowdrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace shell
{

void WindowDrag::press(QWidget *window, const QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    if (QGuiApplication::platformName() == u"wayland" && window->windowHandle()) {
        window->windowHandle()->startSystemMove();
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    m_lastX = at.x();
    m_lastY = at.y();
    m_dragging = true;
}

void WindowDrag::move(QWidget *window, const QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint at = event->globalPosition().toPoint();
    window->move(window->x() + at.x() - m_lastX, window->y() + at.y() - m_lastY);
    m_lastX = at.x();
    m_lastY = at.y();
}

} // namespace shell
