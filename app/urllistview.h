#pragma once

#include <QListView>

namespace app
{

// A list of URLs: one selected entry at most, and a right click that opens the entry menu
// without moving the selection (the menu acts on the selected entry, not the one under
// the pointer).
class UrlListView : public QListView
{
    Q_OBJECT

public:
    explicit UrlListView(QWidget *parent = nullptr);

    // The selected entry's text, or an empty text when none is selected.
    QString selectedText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace app
