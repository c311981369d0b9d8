#include "app/listactions.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/backgroundexport.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/exportfile.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{

ListActions::ListActions(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_exportDialog(new QFileDialog(window))
    , m_export(new BackgroundExport(this))
{
    m_exportDialog->setObjectName(u"exportDialog"_s);
    m_exportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_exportDialog->setFileMode(QFileDialog::AnyFile);
    m_exportDialog->setDefaultSuffix(u"txt"_s);
    m_exportDialog->setNameFilter(tr("Text File (*.txt)"));
    m_exportDialog->setSizeGripEnabled(true);
    connect(m_export, &BackgroundExport::progressed, this, &ListActions::exportProgressed);
    connect(m_export, &BackgroundExport::finished, this, &ListActions::reportExportEnd);
}

void ListActions::copySelected(const UrlListView *view) const
{
    if (const QString url = view->selectedText(); !url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}

void ListActions::openSelected(const UrlListView *view) const
{
    // An entry comes from a page: only a web address is handed to the desktop.
    if (const QString url = view->selectedText(); !url.isEmpty())
        shell::openWebAddress(url);
}

void ListActions::exportList(const UrlListModel *model)
{
    if (m_export->isRunning())
        return;
    if (!m_lastExportFile.isEmpty())
        m_exportDialog->selectFile(m_lastExportFile);
    if (shell::execDialog(m_exportDialog) != QDialog::Accepted || m_exportDialog->selectedFiles().isEmpty())
        return;
    QString path = m_exportDialog->selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += u".txt"_s;
    m_lastExportFile = path;
    // The entries present now, including those the list view has not taken yet. The writer
    // holds the list, so a new run may replace it in the window meanwhile.
    std::shared_ptr<const crawl::UrlList> list = model->list();
    m_export->start([path, list = std::move(list)](const crawl::ExportProgress &progress) {
        crawl::writeExportFile(path, *list, progress);
    });
    emit exportStarted();
}

bool ListActions::isExporting() const
{
    return m_export->isRunning();
}

void ListActions::reportExportEnd(const QString &error)
{
    if (!error.isEmpty())
        shell::showErrorBox(m_window, error);
    emit exportFinished(error.isEmpty());
}

} // namespace app
