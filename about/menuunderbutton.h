#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QPointer>

class QAbstractButton;
class QMenu;
class QPoint;

namespace about
{

// Pops a menu up under its button's bottom-left corner, as a drop-down button does. The click
// that closes the menu by pressing the button again reaches the button as a new click within
// 100 ms; that click only ends the popup and does not open the menu again. GUI thread; the
// window that holds the button owns it.
// Tested by: tst_about
class MenuUnderButton
{
public:
    MenuUnderButton(QAbstractButton *button, QMenu *menu);

    // Shows the menu and returns when it has closed.
    void popUp();

private:
    QPointer<QAbstractButton> m_button;
    QPointer<QMenu> m_menu;
    std::optional<std::chrono::milliseconds> m_closedAt; // when the last popup closed
};

// Test seams of MenuUnderButton. POPUP stands in for showing the menu at a screen point and
// waiting until it closes; CLOCK for the monotonic millisecond clock. An empty function
// restores the real one.
void setPopupHook(std::function<void(QMenu *menu, const QPoint &at)> popup);
void setClockHook(std::function<std::chrono::milliseconds()> clock);

} // namespace about
