#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace app
{

class UrlListView;

// What a screen reader sees of a UrlListView: a list, named as its tab, with a list item for
// every row whose name is the row's URL. An item's interface is made only when a reader
// asks for that row and is kept until the list is replaced, so a list of millions costs
// nothing until it is read. Window thread; made by the accessibility factory that
// installAccessibleUrlLists() installs, and deleted by Qt with the view.
// Tested by: tst_lists
class UrlListAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit UrlListAccessible(UrlListView *view);
    ~UrlListAccessible() override;

    // QAccessibleInterface
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column, a row for each URL, no headers.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    UrlListView *view() const;
    void forgetRows();

    mutable QHash<int, QAccessible::Id> m_rows; // the rows asked for so far
};

// Makes the accessibility of every UrlListView a UrlListAccessible. Once per program; later
// calls do nothing.
void installAccessibleUrlLists();

} // namespace app
