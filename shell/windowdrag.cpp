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
    dx = at.x();
    dy = at.y();
    dragging = true;
}

void WindowDrag::move(QWidget *window, const QMouseEvent *event)
{
    if (!dragging)
        return;
    const QPoint at = event->globalPosition().toPoint();
    window->move(window->x() + at.x() - dx, window->y() + at.y() - dy);
    dx = at.x();
    dy = at.y();
}

} // namespace shell
