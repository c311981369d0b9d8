#pragma once

#include <QTableView>

namespace app
{

// A list of URLs, one per row (or a table whose rows begin with one, as the fetch report's),
// that stays quick with millions of rows: rows have one fixed height, so appending rows
// costs nothing for the rows already there. One selected entry
// at most; a right click opens the entry menu without moving the selection (the menu acts
// on the selected entry, not on the one under the pointer).
class UrlListView : public QTableView
{
    Q_OBJECT

public:
    explicit UrlListView(QWidget *parent = nullptr);

    // The selected entry's text (in COLUMN, for a table of several), or an empty text when
    // none is selected.
    QString selectedText(int column = 0) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace app
