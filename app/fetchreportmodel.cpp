/*
 * Presents a crawl's FetchReport as a flat table model, with page rows first and check rows after
 * them. setReport() resets the model to a new report, or to an empty one when given none, and then
 * takes its rows. Each refresh() call then inserts only the rows appended since the last call, in
 * two batches, and keeps the total within an int. Cells are read from the report each time they
 * are asked for. Tooltips on the Final URL and Redirects columns show the redirect chain built by
 * redirectChainText().
 */
#include "app/fetchreportmodel.h"

#include <limits>

#include <QStringList>

#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The report a model shows before the first run: empty, with the list it refers to.
struct EmptyReport
{
    // Declared before the report because the report is built from it, and members are constructed
    // in declaration order.
    crawl::UrlList full{0};
    crawl::FetchReport report{full};
};

std::shared_ptr<const crawl::FetchReport> emptyReport()
{
    auto empty = std::make_shared<const EmptyReport>();
    // The aliasing constructor points at the report but owns the whole EmptyReport, so the list
    // the report refers to lives as long as the pointer does.
    return {empty, &empty->report};
}

} // namespace

FetchReportModel::FetchReportModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_report(emptyReport())
{
}

void FetchReportModel::setReport(std::shared_ptr<const crawl::FetchReport> report, const QString &startUrl)
{
    beginResetModel();
    // A null report falls back to an empty one, so m_report is never null and the cell readers can
    // dereference it freely.
    m_report = report ? std::move(report) : emptyReport();
    m_startUrl = startUrl;
    // The counts are cleared inside the reset, so the view sees zero rows; the refresh() below
    // then inserts every row of the new report.
    m_pages = 0;
    m_checks = 0;
    m_pagesLinked = 0;
    endResetModel();
    refresh();
}

void FetchReportModel::refresh()
{
    // A view addresses rows with an int; a longer report shows its first rows.
    constexpr qsizetype MaxRows = std::numeric_limits<int>::max();
    // Pages get whatever room the checks already taken leave. For example, with 10 checks taken,
    // at most INT_MAX - 10 pages are shown, so m_pages + m_checks never overflows int.
    const int pages = int(std::min(m_report->size(), MaxRows - m_checks));
    if (pages > m_pages) {
        // Pages stand before the checks.
        beginInsertRows({}, m_pages, pages - 1);
        m_pages = pages;
        endInsertRows();
    }
    // This uses m_pages as just updated, so the checks are capped by the room the pages leave.
    const int checks = int(std::min(m_report->checkCount(), MaxRows - m_pages));
    if (checks > m_checks) {
        // Checks sit after all the pages. For example, with 5 pages and 2 checks taken, 3 new
        // checks become rows 7 to 9.
        beginInsertRows({}, m_pages + m_checks, m_pages + checks - 1);
        m_checks = checks;
        endInsertRows();
    }
    // A page visited adds to the Referrers of rows shown before: the views repaint the
    // column's cells in sight.
    const qsizetype pagesLinked = m_report->links().pages();
    if (pagesLinked != m_pagesLinked) {
        m_pagesLinked = pagesLinked;
        // On an empty model, index(0, …) would be invalid, so no change is announced.
        if (rowCount() > 0)
            emit dataChanged(
                index(0, ReferrersColumn), index(rowCount() - 1, ReferrersColumn), {Qt::DisplayRole});
    }
}

int FetchReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_pages + m_checks;
}

int FetchReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FetchReportModel::text(qsizetype id, int column) const
{
    switch (column) {
    case UrlColumn:
        return m_report->url(id);
    case StatusColumn:
        return m_report->row(id).statusText();
    case FinalUrlColumn:
        return m_report->finalUrl(id);
    case ContentTypeColumn:
        return m_report->contentType(id);
    case ReferrerColumn: {
        const qsizetype referrer = m_report->row(id).referrer;
        // A negative referrer means the row has none, such as the start page, and the cell stays
        // empty.
        return referrer < 0 ? QString() : m_report->fullList().at(referrer);
    }
    case BytesColumn:
        return QString::number(m_report->row(id).bodyBytes);
    case DepthColumn:
        return QString::number(m_report->row(id).depth);
    case MillisecondsColumn:
        return QString::number(m_report->row(id).milliseconds);
    case CertificateColumn:
        return crawl::certificateWord(m_report->row(id).certificate);
    case KindColumn:
        return crawl::kindWord(m_report->row(id).kind);
    case RedirectsColumn:
        return QString::number(m_report->row(id).redirects);
    case ReferrersColumn:
        return QString::number(m_report->referrerCount(id));
    default:
        return {};
    }
}

QVariant FetchReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return text(rowId(index.row()), column);
    case Qt::ToolTipRole: {
        // Where redirects led, and through which responses.
        const qsizetype id = rowId(index.row());
        if (column == FinalUrlColumn || column == RedirectsColumn) {
            // When no redirect was followed, the tooltip falls back to the cell's own text.
            if (const QString chain = redirectChainText(*m_report, id); !chain.isEmpty())
                return chain;
        }
        return text(id, column);
    }
    case Qt::TextAlignmentRole: {
        const bool isNumber = column == BytesColumn || column == DepthColumn || column == MillisecondsColumn
                              || column == RedirectsColumn || column == ReferrersColumn;
        return QVariant::fromValue(Qt::AlignVCenter | (isNumber ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant FetchReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles keep the base class's default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case UrlColumn:
        return tr("URL");
    case StatusColumn:
        return tr("Status");
    case FinalUrlColumn:
        return tr("Final URL");
    case ContentTypeColumn:
        return tr("Content Type");
    case BytesColumn:
        return tr("Bytes");
    case DepthColumn:
        return tr("Depth");
    case ReferrerColumn:
        return tr("Referrer");
    case MillisecondsColumn:
        return tr("Milliseconds");
    case CertificateColumn:
        return tr("Certificate");
    case KindColumn:
        return tr("Kind");
    case RedirectsColumn:
        return tr("Redirects");
    case ReferrersColumn:
        return tr("Referrers");
    default:
        return {};
    }
}

QString redirectChainText(const crawl::FetchReport &report, qsizetype id)
{
    const std::vector<crawl::PageFetcher::Hop> hops = report.redirects(id);
    if (hops.empty())
        return {};
    QStringList steps;
    for (const crawl::PageFetcher::Hop &hop : hops)
        steps.append(QString::number(hop.status) + u' ' + hop.url);
    // The final URL closes the chain without a status of its own; the hops before it carry theirs.
    steps.append(report.finalUrl(id));
    return steps.join(u" → "_s);
}

} // namespace app
