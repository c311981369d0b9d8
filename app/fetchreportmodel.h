#pragma once

#include <memory>

#include <QAbstractTableModel>
#include <QString>

#include "crawl/fetchreport.h"

namespace app
{

// Shows a crawl's fetch report in a table: a row for every page the run fetched, in
// visiting order, then a row for every link it checked (outside links, page resources), in
// the order they were found, with the report's columns. The run appends on its own thread;
// the model takes the rows that arrived since the last refresh() in one batch (new pages
// stand before the checks) and reads each cell straight from the report when it is shown,
// so no row is copied. Model row R is report row id R for a page, and
// FetchReport::checkRow(R - pageRows()) for a check. Window thread.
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
        KindColumn = int(crawl::ReportColumn::Kind),
        RedirectsColumn = int(crawl::ReportColumn::Redirects),
        ReferrersColumn = int(crawl::ReportColumn::Referrers),
        ColumnCount
    };
    explicit FetchReportModel(QObject *parent = nullptr);

    // Shows REPORT, of a run from START_URL, from its first row; the model keeps it alive.
    void setReport(std::shared_ptr<const crawl::FetchReport> report, const QString &startUrl);
    const std::shared_ptr<const crawl::FetchReport> &report() const { return m_report; }
    // The start URL of the run whose report is shown; empty before the first run.
    const QString &startUrl() const { return m_startUrl; }

    // Takes the rows appended since the last call, and tells that the Referrers of the rows
    // there grew when pages were visited meanwhile.
    void refresh();

    // The page rows and the check rows the model has taken.
    int pageRows() const { return m_pages; }
    int checkRows() const { return m_checks; }
    // The report's row id of model row ROW, and the model row of a row id it has taken.
    qsizetype rowId(int row) const
    {
        return row < m_pages ? qsizetype(row) : crawl::FetchReport::checkRow(row - m_pages);
    }
    int rowOf(qsizetype id) const
    {
        return crawl::FetchReport::isCheckRow(id) ? m_pages + int(id - crawl::FetchReport::CheckRows)
                                                  : int(id);
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(qsizetype id, int column) const;

    std::shared_ptr<const crawl::FetchReport> m_report;
    QString m_startUrl;
    int m_pages = 0;
    int m_checks = 0;
    qsizetype m_pagesLinked = 0; // pages whose links the Referrers shown count
};

// The redirects that row ID of REPORT followed, each response's status and URL, ending with
// the URL they led to: "301 http://a/ → 302 http://b/ → http://c/". Empty when none was followed.
QString redirectChainText(const crawl::FetchReport &report, qsizetype id);

} // namespace app
