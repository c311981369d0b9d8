/*
 * Shows a model's rows at one fixed height and scrolls by whole rows: the vertical scroll bar's
 * value is the first shown row, and every geometric method derives positions from it and
 * rowHeight, so no row is measured on its own. updateGeometries keeps the bar's range to the row
 * count less the rows that fit, paintEvent draws only rows inside the dirty rectangle, and
 * rowsInserted repaints only when new rows land in sight. Changes of the current row and the
 * selection are sent to accessibility with the row as child, the numbering UrlListAccessible uses.
 */
#include "app/urllistview.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollBar>

#include "app/urllistaccessible.h"

namespace app
{

UrlListView::UrlListView(QWidget *parent)
    : QAbstractItemView(parent)
{
    // The factory must be in place before a screen reader first asks for this view's interface.
    installAccessibleUrlLists();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // A long URL is cut with "..." at the right edge, as the list box shows it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

int UrlListView::rowHeight() const
{
    // Every row has this height: the font's line height plus two pixels.
    return fontMetrics().height() + 2;
}

int UrlListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UrlListView::firstShownRow() const
{
    return verticalScrollBar()->value();
}

int UrlListView::wholeRowsShown() const
{
    // At least one, so paging and scrolling still move when the viewport is shorter than a row;
    // e.g. 100 pixels with rows of 18 gives 5.
    return std::max(1, viewport()->height() / rowHeight());
}

QModelIndex UrlListView::rowIndex(int row) const
{
    // A row out of range gives an invalid index, which callers treat as no row.
    return model() && row >= 0 && row < rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QRect UrlListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    // A row far from the one on top lies beyond what a coordinate holds: it is placed as
    // far as one goes, out of sight either way.
    const qint64 top = qint64(index.row() - firstShownRow()) * rowHeight();
    constexpr qint64 Farthest = qint64(1) << 30;
    // E.g. row 1000 with row 990 on top and rows of 18 pixels gives a top of 180.
    return {0, int(std::clamp(top, -Farthest, Farthest)), viewport()->width(), rowHeight()};
}

void UrlListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int shown = wholeRowsShown();
    const int first = firstShownRow();
    switch (hint) {
    case EnsureVisible:
        // Scrolls only when needed: with 10 rows shown from row 100, row 115 makes 106 the first
        // so that 115 ends up at the bottom.
        if (row < first)
            verticalScrollBar()->setValue(row);
        else if (row >= first + shown)
            verticalScrollBar()->setValue(row - shown + 1);
        break;
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - shown + 1);
        break;
    case PositionAtCenter:
        // The scroll bar bounds values to its range, so rows near either end stay where they can.
        verticalScrollBar()->setValue(row - shown / 2);
        break;
    }
}

QModelIndex UrlListView::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    // E.g. y = 40 with rows of 18 and row 100 on top gives row 102; a point below the last row
    // gives an invalid index.
    return rowIndex(firstShownRow() + point.y() / rowHeight());
}

QModelIndex UrlListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current entry the first key press lands on the first one.
    if (!current.isValid())
        return rowIndex(action == MoveEnd ? rows - 1 : 0);
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= wholeRowsShown();
        break;
    case MovePageDown:
        row += wholeRowsShown();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Clamped into the list, so PageDown near the end stops on the last row; Left and Right leave
    // the row as it is.
    return rowIndex(std::clamp(row, 0, rows - 1));
}

int UrlListView::verticalOffset() const
{
    // In pixels, as QAbstractItemView expects, although the scroll bar counts rows.
    return firstShownRow() * rowHeight();
}

void UrlListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const int height = rowHeight();
    // Negative tops count as the first shown row, and the last row is capped at the end of the
    // list.
    const int first = firstShownRow() + std::max(0, area.top()) / height;
    const int last = std::min(rowCount() - 1, firstShownRow() + std::max(0, area.bottom()) / height);
    if (!model() || area.bottom() < 0 || first > last) {
        // An empty selection still goes through with COMMAND, so a clearing flag takes effect when
        // the area covers no row.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(rowIndex(first), rowIndex(last)), command);
}

QRegion UrlListView::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only the rows in sight: a selection far away has no region on the screen.
    const int first = firstShownRow();
    // One past the last whole row, which also covers a row partly shown at the bottom.
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (range.parent() == rootIndex() && top <= bottom)
            region += visualRect(rowIndex(top)).united(visualRect(rowIndex(bottom)));
    }
    return region;
}

void UrlListView::updateGeometries()
{
    const int shown = wholeRowsShown();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(shown);
    // The maximum leaves a full page at the end: e.g. 50 rows with 10 shown gives a range of 0 to
    // 40.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - shown));
    QAbstractItemView::updateGeometries();
}

void UrlListView::rowsInserted(const QModelIndex &parent, int first, int last)
{
    QAbstractItemView::rowsInserted(parent, first, last);
    // Rows that arrive below the ones in sight change the scroll bar only.
    updateGeometries();
    // FIRST is compared with one past the last whole row, so a row partly in sight also repaints.
    if (first <= firstShownRow() + wholeRowsShown())
        viewport()->update();
}

void UrlListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem rowOption;
    initViewItemOption(&rowOption);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() && current.isValid();
    const int height = rowHeight();
    const int rows = rowCount();
    const QRect dirty = event->rect();
    // Starts at the first row the dirty rectangle touches and stops at the first row below its
    // bottom.
    for (int row = firstShownRow() + std::max(0, dirty.top()) / height; row < rows; ++row) {
        const QModelIndex index = rowIndex(row);
        QStyleOptionViewItem option = rowOption;
        option.rect = visualRect(index);
        if (option.rect.top() > dirty.bottom())
            break;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void UrlListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // Sent only while the view has focus, matching focusChild.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
}

void UrlListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    // Removal is reported before addition, so a moved selection reads as leaving the old row, then
    // entering the new one.
    const std::pair<const QItemSelection &, QAccessible::Event> changes[] = {
        {deselected, QAccessible::SelectionRemove},
        {selected, QAccessible::SelectionAdd},
    };
    for (const auto &[rows, kind] : changes) {
        // Only the top row of the first range is reported; under single selection a change covers
        // one row.
        if (rows.isEmpty() || rows.first().top() < 0)
            continue;
        QAccessibleEvent event(this, kind);
        event.setChild(rows.first().top());
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace app
