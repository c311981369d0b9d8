#pragma once

#include <QAbstractItemView>

namespace app
{

// A list of URLs, one per row, that stays quick with millions of rows: every row has the
// same height, so the view keeps nothing per row and finds any row by arithmetic; appending
// rows only moves the scroll bar's end, and only the rows in sight are read from the model.
// One selected entry at most; Home and End go to the first and the last entry. Screen
// readers see a list whose items are its rows (UrlListAccessible). Lives on the window
// thread.
// Tested by: tst_lists
class UrlListView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit UrlListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // Typing does not search: every entry begins with its scheme, so a typed prefix finds
    // nothing useful, and a search that finds nothing would read millions of rows.
    void keyboardSearch(const QString &) override {}

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int first, int last) override;
    void paintEvent(QPaintEvent *event) override;
    // Tell screen readers which row has the focus and which is selected.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    int rowHeight() const;
    int rowCount() const;
    int firstShownRow() const;
    // Rows that fit in the viewport whole; at least one.
    int wholeRowsShown() const;
    QModelIndex rowIndex(int row) const;
};

} // namespace app
