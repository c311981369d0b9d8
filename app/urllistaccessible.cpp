/*
 * Gives a UrlListView an accessibility tree as a one-column table: UrlListAccessible answers for
 * the view, and makes a UrlRowAccessible for a row only when that row is asked for, registering it
 * with QAccessible and keeping its id by row number. Row items hold the view through a QPointer
 * and read their name, rect, selection and focus from the view and model on each call, so they
 * report invalid once the view is gone or the row is past the end. The kept ids are dropped on a
 * model reset and on destruction.
 */
#include "app/urllistaccessible.h"

#include <QPointer>
#include <QWindow>

#include "app/urllistview.h"

namespace app
{
namespace
{

// A null view or model counts as no rows; rows are those under the view's root index.
int rowsOf(const QAbstractItemView *view)
{
    return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

// One row of a URL list as a list item: its name is the row's URL, read from the model each
// time it is asked for, so that it never goes stale.
class UrlRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // VIEW is not owned; ROW is fixed for the life of the item.
    UrlRowAccessible(UrlListView *view, int row)
        : m_view(view)
        , m_row(row)
    {
    }

    // A row beyond the current count, e.g. row 5 after the list was replaced by one of 3 rows, is
    // invalid, and the getters below then return empty values.
    bool isValid() const override { return m_view && m_row < rowsOf(m_view); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text type) const override
    {
        // Only Name has text, the row's display data; every other text type stays empty.
        return isValid() && type == QAccessible::Name ? index().data().toString() : QString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Clipped to the viewport, so a row partly scrolled out reports its visible part, and a
        // row out of sight an empty rect that state() turns into invisible and offscreen.
        const QRect shown = m_view->visualRect(index()).intersected(m_view->viewport()->rect());
        return shown.isEmpty() ? QRect() : shown.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        // Focused only while the view itself has focus and this row is current, as focusChild
        // reports it.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index();
        if (rect().isEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the table-cell interface is offered; indexOfChild reaches rowIndex through it.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this)
                                                       : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Column 0 under the root index; callers check isValid first, since m_view may be null by
    // then.
    QModelIndex index() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }

    QPointer<UrlListView> m_view;
    const int m_row;
};

QAccessibleInterface *urlListFactory(const QString &className, QObject *object)
{
    // Only widgets are accepted, since UrlListAccessible is a QAccessibleWidget built on the view.
    if (className == QLatin1String(UrlListView::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new UrlListAccessible(static_cast<UrlListView *>(object));
    return nullptr;
}

} // namespace

UrlListAccessible::UrlListAccessible(UrlListView *view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

UrlListAccessible::~UrlListAccessible()
{
    // Row items are owned by QAccessible once registered, so they are removed by id rather than
    // deleted directly.
    forgetRows();
}

UrlListView *UrlListAccessible::view() const
{
    return static_cast<UrlListView *>(widget());
}

void UrlListAccessible::forgetRows()
{
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}

int UrlListAccessible::childCount() const
{
    return rowCount();
}

QAccessibleInterface *UrlListAccessible::child(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    // A row asked for again gets the same interface, so its id stays stable for a screen reader.
    if (const auto known = m_rows.constFind(index); known != m_rows.cend())
        return QAccessible::accessibleInterface(*known);
    auto *row = new UrlRowAccessible(view(), index);
    // Registering hands the item to QAccessible; m_rows keeps only its id, and is mutable because
    // child() is const.
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int UrlListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Only items whose parent is this list count; a row's parent() queries the view's interface,
    // which resolves to this list.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    const QAccessibleTableCellInterface *cell =
        const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    return cell ? cell->rowIndex() : -1;
}

QAccessibleInterface *UrlListAccessible::childAt(int x, int y) const
{
    const QWidget *viewport = view()->viewport();
    // X and Y are screen coordinates; a point outside the viewport, such as on the scroll bar, has
    // no child.
    const QPoint at = viewport->mapFromGlobal(QPoint(x, y));
    if (!viewport->rect().contains(at))
        return nullptr;
    const QModelIndex row = view()->indexAt(at);
    return row.isValid() ? child(row.row()) : nullptr;
}

QAccessibleInterface *UrlListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    // Null unless the view has focus, matching the focused state a row reports.
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

void *UrlListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *UrlListAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int UrlListAccessible::selectedCellCount() const
{
    return selectedRowCount();
}

QList<QAccessibleInterface *> UrlListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    // Each selected row gets its item made here if it was not asked for before.
    for (const int row : selectedRows())
        cells.append(child(row));
    return cells;
}

int UrlListAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

int UrlListAccessible::rowCount() const
{
    return rowsOf(view());
}

QList<int> UrlListAccessible::selectedRows() const
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view()->selectionModel()) {
        for (const QModelIndex &row : selection->selectedRows())
            rows.append(row.row());
    }
    return rows;
}

bool UrlListAccessible::isRowSelected(int row) const
{
    // Recomputed from the selection model on each call; with the view's single selection the list
    // holds at most one row.
    return selectedRows().contains(row);
}

bool UrlListAccessible::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // Selecting goes through the current index, as a click would, which under single selection
    // also drops the previous row.
    view()->setCurrentIndex(view()->model()->index(row, 0, view()->rootIndex()));
    return true;
}

bool UrlListAccessible::unselectRow(int row)
{
    if (!isRowSelected(row))
        return false;
    // Clears the whole selection, which under single selection is just this row.
    view()->selectionModel()->clearSelection();
    return true;
}

void UrlListAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Rows are only ever appended, so the items made so far stay right until the list is
    // replaced.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset)
        forgetRows();
}

void installAccessibleUrlLists()
{
    // The static's initializer runs the installation on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(urlListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace app
