/*
 * Carries out the main window's list actions: reading the selected cell, handing web addresses to
 * the desktop, and exporting a URL list, the fetch report, the sitemap or the crawl file. Each
 * export returns at once while another runs, asks for a path through its own save dialog, then
 * gives BackgroundExport a writer closure to run off the window's thread; its progressed signal is
 * passed on as exportProgressed and its finished signal ends in reportExportEnd. The closures
 * capture the path, the list or report handle and any row ids, so they need no access to the
 * window's models while they run.
 */
#include "app/listactions.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include "app/backgroundexport.h"
#include "app/crawlfilelock.h"
#include "app/fetchreportmodel.h"
#include "app/fetchreportproxy.h"
#include "app/urllistmodel.h"
#include "crawl/exportfile.h"
#include "crawl/reportcsv.h"
#include "crawl/reportjsonl.h"
#include "crawl/sitemap.h"
#include "crawlfile/crawlfile.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The suffix of a name filter "Name (*.suffix)".
QString suffixOf(const QString &filter)
{
    // Takes what follows the last "*." up to the closing bracket: "Text File (*.txt)" gives "txt".
    // A filter without "*." gives an empty suffix.
    const qsizetype dot = filter.lastIndexOf(u"*."_s);
    return dot < 0 ? QString() : filter.sliced(dot + 2).chopped(1);
}

} // namespace

QString selectedText(const QAbstractItemView *view, int column)
{
    // selectedRows(column) lists only fully selected rows, so a view without a selection model, or
    // with no whole row selected, gives an empty text; with several rows, the first one listed
    // counts.
    const QModelIndexList rows =
        view->selectionModel() ? view->selectionModel()->selectedRows(column) : QModelIndexList();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

ListActions::ListActions(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_listDialog(makeSaveDialog(u"exportDialog"_s, {tr("Text File (*.txt)")}))
    , m_reportDialog(
          makeSaveDialog(u"exportReportDialog"_s, {tr("CSV File (*.csv)"), tr("JSON Lines File (*.jsonl)")}))
    , m_sitemapDialog(makeSaveDialog(u"exportSitemapDialog"_s, {tr("XML File (*.xml)")}))
    , m_crawlDialog(makeSaveDialog(u"saveCrawlDialog"_s, {tr("Trawlix Crawl (*.trawlix)")}))
    , m_export(new BackgroundExport(this))
{
    connect(m_export, &BackgroundExport::progressed, this, &ListActions::exportProgressed);
    connect(m_export, &BackgroundExport::finished, this, &ListActions::reportExportEnd);
}

ListActions::SaveDialog ListActions::makeSaveDialog(const QString &name, const QStringList &filters)
{
    auto *dialog = new QFileDialog(m_window);
    dialog->setObjectName(name);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    // The first filter is the one chosen at first, so its suffix is the default until the user
    // picks another filter.
    dialog->setDefaultSuffix(suffixOf(filters.first()));
    // The dialog is the connection's context, so the connection goes with the dialog.
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &filter) {
        dialog->setDefaultSuffix(suffixOf(filter));
    });
    dialog->setSizeGripEnabled(true);
    return {dialog, QString()};
}

QString ListActions::chooseFile(SaveDialog &save)
{
    // Proposes the file last chosen in this same dialog, so each export remembers its own name.
    if (!save.lastFile.isEmpty())
        save.dialog->selectFile(save.lastFile);
    if (shell::execDialog(save.dialog) != QDialog::Accepted || save.dialog->selectedFiles().isEmpty())
        return {};
    QString path = save.dialog->selectedFiles().first();
    // Adds the default suffix when the chosen name still has none, e.g. "report" with the JSON
    // Lines filter becomes "report.jsonl".
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + save.dialog->defaultSuffix();
    save.lastFile = path;
    return path;
}

void ListActions::writeFile(std::function<void(const crawl::ExportProgress &progress)> writer)
{
    m_export->start(std::move(writer));
    emit exportStarted();
}

bool ListActions::isExporting() const
{
    return m_export->isRunning();
}

void ListActions::reportExportEnd(const QString &error)
{
    // An empty error means the file was written; the box is modal, so exportFinished follows its
    // closing.
    if (!error.isEmpty())
        shell::showErrorBox(m_window, error);
    emit exportFinished(error.isEmpty());
}

void ListActions::copySelected(const QAbstractItemView *view, int column) const
{
    if (const QString url = selectedText(view, column); !url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}

void ListActions::openSelected(const QAbstractItemView *view, int column) const
{
    if (const QString url = selectedText(view, column); !url.isEmpty())
        openAddress(url);
}

void ListActions::openAddress(const QString &address) const
{
    // An entry comes from a page: only a web address is handed to the desktop.
    if (!shell::isWebAddress(address)) {
        shell::showMessage(m_window,
                           tr("%1 is no web address. Only http and https addresses are opened in the web "
                              "browser.")
                               .arg(address),
                           tr("Warning"),
                           shell::MessageIcon::Warning);
        return;
    }
    if (!shell::openWebAddress(address)) {
        shell::showMessage(m_window,
                           tr("No program of this desktop could open %1.").arg(address) + u"\n\n"_s
                               + tr("Install a web browser, or choose the desktop's default one, and try "
                                    "again."),
                           tr("Warning"),
                           shell::MessageIcon::Warning);
    }
}

void ListActions::exportList(const UrlListModel *model)
{
    if (isExporting())
        return;
    const QString path = chooseFile(m_listDialog);
    if (path.isEmpty())
        return;
    // The entries present now, including those the list view has not taken yet. The writer
    // holds the list, so a new run may replace it in the window meanwhile.
    writeFile([path, list = model->list()](const crawl::ExportProgress &progress) {
        crawl::writeExportFile(path, *list, progress);
    });
}

void ListActions::exportReport(const FetchReportProxy *table)
{
    if (isExporting())
        return;
    const FetchReportModel *model = table->report();
    // The dialog's title says which rows the file takes: those the table shows.
    QString shownRows = table->isBrokenOnly() ? tr("the broken rows") : tr("all rows");
    // E.g. broken rows sorted descending give the title "the broken rows, sorted by <header>,
    // descending", the header text taken from the model.
    if (table->sortColumn() >= 0) {
        shownRows = (table->sortOrder() == Qt::AscendingOrder ? tr("%1, sorted by %2")
                                                              : tr("%1, sorted by %2, descending"))
                        .arg(shownRows, model->headerData(table->sortColumn(), Qt::Horizontal).toString());
    }
    m_reportDialog.dialog->setWindowTitle(tr("Export Report: %1").arg(shownRows));
    const QString path = chooseFile(m_reportDialog);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The name's own suffix wins: "a.csv" is CSV whatever the filter, "a.jsonl" is JSON Lines, and
    // any other suffix follows the filter chosen.
    const bool jsonLines =
        suffix == u"jsonl"
        || (suffix != u"csv" && suffixOf(m_reportDialog.dialog->selectedNameFilter()) == u"jsonl");
    using AppendRows = void (*)(const crawl::FetchReport &, qsizetype, qsizetype, QByteArray &);
    const AppendRows append = jsonLines ? &crawl::appendReportJsonLines : &crawl::appendReportCsv;
    // Only CSV starts with a header line; JSON Lines has none.
    const QByteArray head = jsonLines ? QByteArray() : crawl::reportCsvHeader();
    // While the table shows every row in visiting order, every row present now, including
    // those the table has not taken yet: the pages, then the checks.
    std::vector<qsizetype> shown;
    // The row ids are copied only for a sorted or filtered table; in visiting order the writer
    // reads the report itself, so rows the table has not taken yet are included.
    if (!table->showsEveryRowInOrder())
        shown = table->shownRows();
    const bool allRows = table->showsEveryRowInOrder();
    writeFile([path, report = model->report(), append, head, allRows, shown = std::move(shown)](
                  const crawl::ExportProgress &progress) {
        // Sizes are read when the writer runs. With 3 pages and 2 checks, rows 0 to 2 are ids 0 to
        // 2, and rows 3 and 4 are checkRow(0) and checkRow(1).
        const qsizetype pages = allRows ? report->size() : 0;
        const qsizetype rows = allRows ? pages + report->checkCount() : qsizetype(shown.size());
        const auto appendRows = [&](qsizetype row, QByteArray &chunk) {
            // Appends one row at a time until the chunk reaches ExportChunkSize or the rows run
            // out, and returns the row to resume from.
            for (; row < rows && chunk.size() < crawl::ExportChunkSize; ++row) {
                const qsizetype id = !allRows      ? shown[size_t(row)]
                                     : row < pages ? row
                                                   : crawl::FetchReport::checkRow(row - pages);
                append(*report, id, id + 1, chunk);
            }
            return row;
        };
        crawl::writeRowsInChunks(path, rows, head, appendRows, progress);
    });
}

void ListActions::exportSitemap(const FetchReportModel *model)
{
    if (isExporting())
        return;
    const QString path = chooseFile(m_sitemapDialog);
    if (path.isEmpty())
        return;
    writeFile([path, report = model->report()](const crawl::ExportProgress &progress) {
        crawl::writeSitemap(path, *report, {}, progress);
    });
}

void ListActions::saveCrawl(const QString &crawlFile)
{
    if (isExporting() || crawlFile.isEmpty())
        return;
    const QString path = chooseFile(m_crawlDialog);
    if (path.isEmpty())
        return;
    // A file a run is recording into is refused before anything is written.
    if (isCrawlFileInUse(path)) {
        shell::showErrorBox(
            m_window, tr("'%1' is being recorded by a crawl of Trawlix: choose another file.").arg(path));
        return;
    }
    // The file itself holds the crawl already.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(crawlFile).absoluteFilePath())
        return;
    writeFile([crawlFile, path](const crawl::ExportProgress &progress) {
        crawlfile::copyCrawlFile(crawlFile, path);
        // The copy reports no progress of its own, so the whole share is reported once it returns.
        progress(1, 1);
    });
}

} // namespace app
