#pragma once

#include <QSortFilterProxyModel>

namespace app
{

class FetchReportModel;

// The fetch report as its table shows it: sorted by the column the user chose (visiting
// order until then), and with "Broken only" just the rows that show a failure or a status
// from 400 to 599. Rows that the run adds take their place as they arrive. Sorting and the
// filter read the report's numbers straight from the model, without building cell texts.
// Window thread; the report view owns it.
// Tested by: tst_fetchreportwindow
class FetchReportProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FetchReportProxy(FetchReportModel *report, QObject *parent = nullptr);

    bool isBrokenOnly() const { return m_brokenOnly; }
    void setBrokenOnly(bool brokenOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FetchReportModel *m_report;
    bool m_brokenOnly = false;
};

} // namespace app
