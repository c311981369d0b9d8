#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "crawl/exportfile.h"

class QAbstractItemView;
class QFileDialog;
class QWidget;

namespace app
{

class BackgroundExport;
class FetchReportModel;
class FetchReportProxy;
class UrlListModel;

// The text in COLUMN of VIEW's selected row, or an empty text when none is selected.
QString selectedText(const QAbstractItemView *view, int column = 0);

// What the main window does with its URL lists, its fetch report and its crawl: copies the
// selected entry, opens it in the web browser, or exports a whole list to a text file chosen
// in a save dialog that both list exports share; exports the report as CSV or JSON Lines, the
// sitemap as XML and a copy of the crawl file, each through a save dialog of its own. Files
// are written off the window's thread, one at a time: exportStarted(), exportProgressed() and
// exportFinished() let the window show it.
// Window thread; the main window owns it.
// Tested by: tst_lists, tst_fetchreportwindow
class ListActions : public QObject
{
    Q_OBJECT

public:
    // WINDOW is the parent of the save dialogs and of the error boxes.
    explicit ListActions(QWidget *window);

    // The selected entry (its text in COLUMN) goes to the clipboard; nothing happens when
    // none is selected or the cell is empty.
    void copySelected(const QAbstractItemView *view, int column = 0) const;
    // The selected entry (its text in COLUMN) opens in the desktop's browser, as
    // openAddress() opens it.
    void openSelected(const QAbstractItemView *view, int column = 0) const;
    // Opens ADDRESS in the desktop's browser when it is an http or https address. Says so
    // in a message box when it is none, or when the desktop has no program to open it.
    void openAddress(const QString &address) const;
    // Asks for a file (proposing the name last chosen by either export; ".txt" added to a
    // name without a suffix) and writes every entry of MODEL's list there, those the view has
    // not shown yet included. A file that cannot be written shows the error box.
    void exportList(const UrlListModel *model);
    // Asks for a file (proposing the name last chosen; the title says which rows it takes)
    // and writes the rows that TABLE shows there, in its order, as trawlix-crawl --report
    // does: while it shows every row in visiting order, every row of the report, those the
    // table has not taken yet included. A name ending in ".csv" or ".jsonl" gets that format;
    // any other, the type chosen in the dialog, CSV or JSON Lines, whose suffix a name without
    // one takes. A file that cannot be written shows the error box.
    void exportReport(const FetchReportProxy *table);
    // Asks for a file (proposing the name last chosen; ".xml" added to a name without a
    // suffix) and writes the sitemap of MODEL's report there, as trawlix-crawl --sitemap
    // does: split into numbered files beside it, with an index at its name, when the pages
    // do not fit in one. A file that cannot be written shows the error box.
    void exportSitemap(const FetchReportModel *model);
    // Asks for a file (proposing the name last chosen; ".trawlix" added to a name without a
    // suffix) and copies the crawl file CRAWLFILE there as it stands now, also while a run
    // records into it (crawlfile::copyCrawlFile). A file that a run of Trawlix records into is
    // refused, and a copy that fails leaves what stood there; both show the error box.
    void saveCrawl(const QString &crawlFile);
    // Whether a file is being written; the exports do nothing meanwhile.
    bool isExporting() const;

signals:
    void exportStarted();
    // The share of the file written so far, 0 to 100.
    void exportProgressed(int percent);
    // The export has ended, WRITTEN or not (its error box closed by then).
    void exportFinished(bool written);

private:
    // A save dialog and the file last chosen in it.
    struct SaveDialog
    {
        QFileDialog *dialog = nullptr;
        QString lastFile;
    };
    // A save dialog of FILTERS, each "Name (*.suffix)", the first chosen at first; a name
    // without a suffix takes the one of the filter chosen.
    SaveDialog makeSaveDialog(const QString &name, const QStringList &filters);
    // The file chosen in DIALOG, with its suffix added to a name without one; empty when the
    // user cancelled.
    static QString chooseFile(SaveDialog &dialog);
    // Starts WRITER off the window's thread; what it throws goes to the error box.
    void writeFile(std::function<void(const crawl::ExportProgress &progress)> writer);
    void reportExportEnd(const QString &error);

    QPointer<QWidget> m_window;
    SaveDialog m_listDialog;
    SaveDialog m_reportDialog;
    SaveDialog m_sitemapDialog;
    SaveDialog m_crawlDialog;
    BackgroundExport *m_export;
};

} // namespace app
