#pragma once

class QMouseEvent;
class QWidget;

namespace shell
{

// Moves a window as the mouse drags its content: a press of any button but the right one
// starts a drag, each move shifts the window by the pointer's travel since the last one,
// and a release of any button ends it. Where a program cannot place its own window
// (Wayland), the press hands the move to the compositor instead.
class WindowDrag
{
public:
    void press(QWidget *window, const QMouseEvent *event);
    void move(QWidget *window, const QMouseEvent *event);
    void release() { m_dragging = false; }

private:
    bool m_dragging = false;
    int m_lastX = 0; // screen position of the pointer at the last drag step
    int m_lastY = 0;
};

} // namespace shell
