#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QFileDialog;
class QWidget;

namespace app
{

class FetchReportModel;
class UrlListModel;
class UrlListView;

// What the main window does with its URL lists and its fetch report: copies the selected
// entry, opens it in the web browser, or exports a whole list to a text file chosen in a
// save dialog that both list exports share; exports the report as CSV and the sitemap as
// XML, each through a save dialog of its own. Window thread; the main window owns it.
// Tested by: tst_lists, tst_fetchreportwindow
class ListActions : public QObject
{
    Q_OBJECT

public:
    // WINDOW is the parent of the save dialogs and of the error boxes.
    explicit ListActions(QWidget *window);

    // The selected entry (its text in COLUMN) goes to the clipboard; nothing happens when
    // none is selected or the cell is empty.
    void copySelected(const UrlListView *view, int column = 0) const;
    // The selected entry (its text in COLUMN) opens in the desktop's browser when it is an
    // http or https address.
    void openSelected(const UrlListView *view, int column = 0) const;
    // Asks for a file (proposing the name last chosen by either export; ".txt" added to a
    // name without a suffix) and writes every entry of MODEL's list there, those the view has
    // not shown yet included. A file that cannot be written shows the error box.
    void exportList(const UrlListModel *model);
    // Asks for a file (proposing the name last chosen; ".csv" added to a name without a
    // suffix) and writes every row of MODEL's report there, as the CSV of trawlix-crawl
    // --report. A file that cannot be written shows the error box.
    void exportReport(const FetchReportModel *model);
    // Asks for a file (proposing the name last chosen; ".xml" added to a name without a
    // suffix) and writes the sitemap of MODEL's report there, as trawlix-crawl --sitemap
    // does: split into numbered files beside it, with an index at its name, when the pages
    // do not fit in one. A file that cannot be written shows the error box.
    void exportSitemap(const FetchReportModel *model);

private:
    // A save dialog and the file last chosen in it.
    struct SaveDialog
    {
        QFileDialog *dialog = nullptr;
        QString lastFile;
    };
    SaveDialog makeSaveDialog(const QString &name, const QString &suffix, const QString &filter);
    // The file chosen in DIALOG, with its suffix added to a name without one; empty when the
    // user cancelled.
    static QString chooseFile(SaveDialog &dialog);
    // Runs WRITE under the busy pointer; what it throws goes to the error box.
    template <typename Write> void writeFile(Write &&write);

    QPointer<QWidget> m_window;
    SaveDialog m_listDialog;
    SaveDialog m_reportDialog;
    SaveDialog m_sitemapDialog;
};

} // namespace app
