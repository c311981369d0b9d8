/*
 * Gives an item view a pop-up menu for its rows. Event filters on the view and its viewport turn
 * right clicks, Shift+F10 and the Menu key into popUp, which selects the row concerned, refreshes
 * the row actions and places the menu. Row actions are enabled from the text of their column in
 * the first selected row, and refreshed whenever an action is added, the selection changes or the
 * model resets. Activation selects the activated row and then triggers the open action.
 */
#include "app/rowmenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace app
{

RowMenu::RowMenu(QAbstractItemView *view, QMenu *menu, QAction *openAction)
    : QObject(view)
    , m_view(view)
    , m_menu(menu)
    , m_openAction(openAction)
    , m_viewport(view->viewport())
{
    // The view gets the key presses; mouse context menu requests arrive at the viewport.
    view->installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RowMenu::updateRowActions);
    // A new run's rows clear the selection without a word.
    connect(view->model(), &QAbstractItemModel::modelReset, this, &RowMenu::updateRowActions);
    // The row is selected first, so the selection names the activated row when the open action is
    // triggered.
    connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &row) {
        m_view->selectionModel()->setCurrentIndex(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_openAction->trigger();
    });
}

void RowMenu::addRowAction(QAction *action, int column)
{
    m_rowActions.append({action, column});
    updateRowActions();
}

bool RowMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The Menu key, where the platform does not make it a menu request itself, and Shift+F10.
    if (event->type() == QEvent::KeyPress && watched == m_view) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, so a Menu or F10 key sent with it still matches.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            // A keyboard request carries no position; popUp places the menu below the current row
            // instead.
            const QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint(), modifiers);
            popUp(&request, m_view);
            // Consumed, so the view does not also handle the key.
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && (watched == m_view || watched == m_viewport)) {
        auto *request = static_cast<QContextMenuEvent *>(event);
        popUp(request, static_cast<QWidget *>(watched));
        // Accepted and consumed, so the view's own context menu handling does not run as well.
        request->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void RowMenu::popUp(const QContextMenuEvent *event, const QWidget *receiver)
{
    QWidget *viewport = m_view->viewport();
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    QModelIndex row;
    if (byKeyboard) {
        row = m_view->currentIndex();
    } else {
        // Positions that the view itself received are mapped into viewport coordinates, where
        // indexAt expects them.
        row =
            m_view->indexAt(receiver == viewport ? event->pos() : viewport->mapFrom(receiver, event->pos()));
    }
    if (row.isValid()) {
        m_view->selectionModel()->setCurrentIndex(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(row);
    } else {
        // A click where no row stands leaves nothing selected, which disables every row action.
        m_view->selectionModel()->clear();
    }
    updateRowActions();

    QPoint at = event->globalPos();
    if (byKeyboard) {
        // Below the row the menu is for, within the list.
        const QRect shown = viewport->rect();
        const QRect rowRect = row.isValid() ? m_view->visualRect(row) : QRect();
        QPoint corner = rowRect.isValid() ? rowRect.bottomLeft() : shown.topLeft();
        // The y coordinate is clamped to the viewport, so when the row's bottom lies below the
        // visible area the menu still opens within the list.
        corner.setY(std::clamp(corner.y(), shown.top(), shown.bottom()));
        at = viewport->mapToGlobal(corner);
    }
    m_menu->popup(at);
}

void RowMenu::updateRowActions()
{
    const QItemSelectionModel *selection = m_view->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    for (const auto &[action, column] : std::as_const(m_rowActions)) {
        // An action is enabled only when a row is selected and that row's text in the action's
        // column is not empty; when several rows are selected, the first one decides.
        action->setEnabled(!rows.isEmpty()
                           && !rows.first().siblingAtColumn(column).data().toString().isEmpty());
    }
}

} // namespace app
