/*
 * Pops a menu under its button's bottom-left corner and swallows the click that closes it by
 * pressing the button again. popUp records the moment the menu closed, and a call that comes
 * within 100 ms of it only clears that record and returns. Function-local static hooks let tests
 * replace the menu display and the clock; when a hook is empty, QMenu::exec and steady_clock are
 * used.
 */
#include "about/menuunderbutton.h"

#include <QAbstractButton>
#include <QMenu>

using namespace std::chrono_literals;

namespace about
{
namespace
{

constexpr std::chrono::milliseconds PopupReopenGuard = 100ms;

std::function<void(QMenu *, const QPoint &)> &popupHook()
{
    static std::function<void(QMenu *, const QPoint &)> hook;
    return hook;
}

std::function<std::chrono::milliseconds()> &clockHook()
{
    static std::function<std::chrono::milliseconds()> hook;
    return hook;
}

std::chrono::milliseconds monotonicNow()
{
    if (clockHook())
        return clockHook()();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

MenuUnderButton::MenuUnderButton(QAbstractButton *button, QMenu *menu)
    : m_button(button)
    , m_menu(menu)
{
}

void MenuUnderButton::popUp()
{
    if (!m_button || !m_menu)
        return;
    // The record is cleared here, so only the one click right after a close is swallowed and the
    // next click opens the menu again.
    if (m_closedAt && monotonicNow() - *m_closedAt < PopupReopenGuard) {
        m_closedAt.reset();
        return;
    }
    const QPoint at = m_button->mapToGlobal(QPoint(0, m_button->height()));
    if (popupHook())
        popupHook()(m_menu, at);
    else
        m_menu->exec(at);
    // Taken after exec returns, so this is when the menu closed.
    m_closedAt = monotonicNow();
}

void setPopupHook(std::function<void(QMenu *, const QPoint &)> popup)
{
    popupHook() = std::move(popup);
}

void setClockHook(std::function<std::chrono::milliseconds()> clock)
{
    clockHook() = std::move(clock);
}

} // namespace about
