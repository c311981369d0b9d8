#pragma once

#include <memory>

#include <QAbstractTableModel>
#include <QString>

#include "crawl/fetchreport.h"

namespace app
{

// Shows a crawl's fetch report in a table: a row for every page the run fetched, in
// visiting order, with the report's columns. The run appends on its own thread; the model
// takes the rows that arrived since the last refresh() in one batch and reads each cell
// straight from the report when it is shown, so no row is copied. Window thread.
// Tested by: tst_fetchreportwindow
class FetchReportModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The report's columns, in the engine's order.
    enum Column
    {
        UrlColumn = int(crawl::ReportColumn::Url),
        StatusColumn = int(crawl::ReportColumn::Status),
        FinalUrlColumn = int(crawl::ReportColumn::FinalUrl),
        ContentTypeColumn = int(crawl::ReportColumn::ContentType),
        BytesColumn = int(crawl::ReportColumn::Bytes),
        DepthColumn = int(crawl::ReportColumn::Depth),
        ReferrerColumn = int(crawl::ReportColumn::Referrer),
        MillisecondsColumn = int(crawl::ReportColumn::Milliseconds),
        CertificateColumn = int(crawl::ReportColumn::Certificate),
        ColumnCount
    };
    explicit FetchReportModel(QObject *parent = nullptr);

    // Shows REPORT, of a run from START_URL, from its first row; the model keeps it alive.
    void setReport(std::shared_ptr<const crawl::FetchReport> report, const QString &startUrl);
    const std::shared_ptr<const crawl::FetchReport> &report() const { return m_report; }
    // The start URL of the run whose report is shown; empty before the first run.
    const QString &startUrl() const { return m_startUrl; }

    // Takes the rows appended since the last call.
    void refresh();

    // Whether ROW shows a failure or a status from 400 to 599.
    bool isBroken(int row) const { return m_report->isBroken(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(int row, int column) const;

    std::shared_ptr<const crawl::FetchReport> m_report;
    QString m_startUrl;
    int m_rows = 0;
};

} // namespace app
