#pragma once

#include <QList>
#include <QObject>

class QAbstractItemView;
class QAction;
class QContextMenuEvent;
class QMenu;
class QWidget;

namespace app
{

// The pop-up menu of a view whose rows are URLs, as desktop lists have it: a right click
// selects the row under the pointer and opens the menu on it (a click below the rows selects
// nothing); Shift+F10 and the Menu key open it on the current row, selected first; a
// double click or Enter on a row triggers the open action. The menu's row actions act on the
// selected row and are enabled only while it has a text in their column. Window thread; the
// view owns it.
// Tested by: tst_lists, tst_fetchreportwindow
class RowMenu : public QObject
{
    Q_OBJECT

public:
    // MENU pops up over VIEW; OPENACTION is the action that a double click or Enter triggers.
    RowMenu(QAbstractItemView *view, QMenu *menu, QAction *openAction);

    // ACTION acts on the text in COLUMN of the selected row.
    void addRowAction(QAction *action, int column = 0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Pops the menu up as EVENT, which RECEIVER (the view or its viewport) got, asks.
    void popUp(const QContextMenuEvent *event, const QWidget *receiver);
    void updateRowActions();

    QAbstractItemView *m_view;
    QMenu *m_menu;
    QAction *m_openAction;
    QWidget *m_viewport;
    QList<std::pair<QAction *, int>> m_rowActions;
};

} // namespace app
