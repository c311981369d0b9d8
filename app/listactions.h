#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QFileDialog;
class QWidget;

namespace app
{

class UrlListModel;
class UrlListView;

// What the main window does with its URL lists: copies the selected entry, opens it in the
// web browser, or exports a whole list to a text file chosen in a save dialog that both
// exports share. Window thread; the main window owns it.
// Tested by: tst_lists
class ListActions : public QObject
{
    Q_OBJECT

public:
    // WINDOW is the parent of the save dialog and of the error boxes.
    explicit ListActions(QWidget *window);

    // The selected entry goes to the clipboard; nothing happens when none is selected.
    void copySelected(const UrlListView *view) const;
    // The selected entry opens in the desktop's browser when it is an http or https address.
    void openSelected(const UrlListView *view) const;
    // Asks for a file (proposing the name last chosen by either export; ".txt" added to a
    // name without a suffix) and writes every entry of MODEL's list there, those the view has
    // not shown yet included. A file that cannot be written shows the error box.
    void exportList(const UrlListModel *model);

private:
    QPointer<QWidget> m_window;
    QFileDialog *m_exportDialog;
    QString m_lastExportFile;
};

} // namespace app
