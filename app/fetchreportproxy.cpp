#include "app/fetchreportproxy.h"

#include "app/fetchreportmodel.h"

namespace app
{

FetchReportProxy::FetchReportProxy(FetchReportModel *report, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_report(report)
{
    setSourceModel(report);
}

void FetchReportProxy::setBrokenOnly(bool brokenOnly)
{
    if (brokenOnly == m_brokenOnly)
        return;
    m_brokenOnly = brokenOnly;
    // Filtered and sorted anew at once: taking out or putting back the rows one stretch at a
    // time, as invalidateRowsFilter() does, costs a move of the mapping for every stretch.
    invalidate();
}

bool FetchReportProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !m_brokenOnly || m_report->isBroken(sourceRow);
}

bool FetchReportProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return m_report->sortsBefore(left.row(), right.row(), left.column());
}

} // namespace app
