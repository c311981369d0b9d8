/*
 * Exposes a shared, growing UrlList as rows: m_rows counts the rows already announced to views,
 * setList resets it to zero, and refresh announces every row that arrived since in one insert.
 */
#include "app/urllistmodel.h"

namespace app
{

UrlListModel::UrlListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_list(std::make_shared<const crawl::UrlList>())
{
}

void UrlListModel::setList(std::shared_ptr<const crawl::UrlList> list)
{
    beginResetModel();
    m_list = std::move(list);
    m_rows = 0;
    endResetModel();
    // Refreshing right after the reset shows the rows a list already holds at once.
    refresh();
}

void UrlListModel::refresh()
{
    // A view addresses rows with an int; a list longer than that shows its first rows.
    const int available = int(std::min<qsizetype>(m_list->size(), std::numeric_limits<int>::max()));
    // No new rows means no signal: e.g. 40 taken and 40 available returns here.
    if (available <= m_rows)
        return;
    beginInsertRows({}, m_rows, available - 1);
    m_rows = available;
    endInsertRows();
}

int UrlListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant UrlListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // Rows the list holds beyond m_rows are not read until refresh announces them.
    return m_list->at(index.row());
}

} // namespace app
