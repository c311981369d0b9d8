#include "app/listactions.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>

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
{
    m_exportDialog->setObjectName(u"exportDialog"_s);
    m_exportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_exportDialog->setFileMode(QFileDialog::AnyFile);
    m_exportDialog->setDefaultSuffix(u"txt"_s);
    m_exportDialog->setNameFilter(tr("Text File (*.txt)"));
    m_exportDialog->setSizeGripEnabled(true);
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
    if (!m_lastExportFile.isEmpty())
        m_exportDialog->selectFile(m_lastExportFile);
    if (shell::execDialog(m_exportDialog) != QDialog::Accepted || m_exportDialog->selectedFiles().isEmpty())
        return;
    QString path = m_exportDialog->selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += u".txt"_s;
    m_lastExportFile = path;
    // The entries present now, including those the list view has not taken yet.
    const std::shared_ptr<const crawl::UrlList> list = model->list();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shell::guarded(m_window, [&] { crawl::writeExportFile(path, *list); });
    QApplication::restoreOverrideCursor();
}

} // namespace app
