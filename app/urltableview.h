#pragma once

#include <QTableView>

namespace app
{

// A table whose rows begin with a URL, as the fetch report's: rows have one fixed height, so
// appending rows costs little for the rows already there, and the rows grow with the font.
// One selected row at most. Lives on the window thread.
class UrlTableView : public QTableView
{
    Q_OBJECT

public:
    explicit UrlTableView(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace app
