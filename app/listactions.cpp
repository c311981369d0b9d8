#include "app/listactions.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>

#include "app/fetchreportmodel.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/exportfile.h"
#include "crawl/linkrules.h"
#include "crawl/reportcsv.h"
#include "crawl/sitemap.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{

ListActions::ListActions(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_listDialog(makeSaveDialog(u"exportDialog"_s, u"txt"_s, tr("Text File (*.txt)")))
    , m_reportDialog(makeSaveDialog(u"exportReportDialog"_s, u"csv"_s, tr("CSV File (*.csv)")))
    , m_sitemapDialog(makeSaveDialog(u"exportSitemapDialog"_s, u"xml"_s, tr("XML File (*.xml)")))
{
}

ListActions::SaveDialog
ListActions::makeSaveDialog(const QString &name, const QString &suffix, const QString &filter)
{
    auto *dialog = new QFileDialog(m_window);
    dialog->setObjectName(name);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setNameFilter(filter);
    dialog->setSizeGripEnabled(true);
    return {dialog, QString()};
}

QString ListActions::chooseFile(SaveDialog &save)
{
    if (!save.lastFile.isEmpty())
        save.dialog->selectFile(save.lastFile);
    if (shell::execDialog(save.dialog) != QDialog::Accepted || save.dialog->selectedFiles().isEmpty())
        return {};
    QString path = save.dialog->selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + save.dialog->defaultSuffix();
    save.lastFile = path;
    return path;
}

template <typename Write> void ListActions::writeFile(Write &&write)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shell::guarded(m_window, std::forward<Write>(write));
    QApplication::restoreOverrideCursor();
}

void ListActions::copySelected(const UrlListView *view, int column) const
{
    if (const QString url = view->selectedText(column); !url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}

void ListActions::openSelected(const UrlListView *view, int column) const
{
    // An entry comes from a page: only a web address is handed to the desktop.
    if (const QString url = view->selectedText(column); !url.isEmpty())
        shell::openWebAddress(url);
}

void ListActions::exportList(const UrlListModel *model)
{
    const QString path = chooseFile(m_listDialog);
    if (path.isEmpty())
        return;
    // The entries present now, including those the list view has not taken yet.
    const std::shared_ptr<const crawl::UrlList> list = model->list();
    writeFile([&] { crawl::writeExportFile(path, *list); });
}

void ListActions::exportReport(const FetchReportModel *model)
{
    const QString path = chooseFile(m_reportDialog);
    if (path.isEmpty())
        return;
    // The rows present now, including those the table has not taken yet.
    const std::shared_ptr<const crawl::FetchReport> report = model->report();
    writeFile([&] { crawl::writeReportFile(path, *report); });
}

void ListActions::exportSitemap(const FetchReportModel *model)
{
    const QString path = chooseFile(m_sitemapDialog);
    if (path.isEmpty())
        return;
    const std::shared_ptr<const crawl::FetchReport> report = model->report();
    const QString siteRoot = crawl::siteRoot(model->startUrl());
    writeFile([&] { crawl::writeSitemap(path, *report, siteRoot); });
}

} // namespace app
