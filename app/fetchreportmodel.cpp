#include "app/fetchreportmodel.h"

#include <limits>

#include "crawl/urllist.h"

namespace app
{
namespace
{

// The report a model shows before the first run: empty, with the list it refers to.
struct EmptyReport
{
    crawl::UrlList full{0};
    crawl::FetchReport report{full};
};

std::shared_ptr<const crawl::FetchReport> emptyReport()
{
    auto empty = std::make_shared<const EmptyReport>();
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
    m_report = report ? std::move(report) : emptyReport();
    m_startUrl = startUrl;
    m_rows = 0;
    endResetModel();
    refresh();
}

void FetchReportModel::refresh()
{
    // A view addresses rows with an int; a longer report shows its first rows.
    const int available = int(std::min<qsizetype>(m_report->size(), std::numeric_limits<int>::max()));
    if (available <= m_rows)
        return;
    beginInsertRows({}, m_rows, available - 1);
    m_rows = available;
    endInsertRows();
}

int FetchReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int FetchReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FetchReportModel::text(int row, int column) const
{
    switch (column) {
    case UrlColumn:
        return m_report->url(row);
    case StatusColumn:
        return m_report->row(row).statusText();
    case FinalUrlColumn:
        return m_report->finalUrl(row);
    case ContentTypeColumn:
        return m_report->contentType(row);
    case ReferrerColumn: {
        const qsizetype referrer = m_report->referrerOf(row);
        return referrer < 0 ? QString() : m_report->fullList().at(referrer);
    }
    case BytesColumn:
        return QString::number(m_report->row(row).bodyBytes);
    case DepthColumn:
        return QString::number(m_report->row(row).depth);
    case MillisecondsColumn:
        return QString::number(m_report->row(row).milliseconds);
    case CertificateColumn:
        return crawl::certificateWord(m_report->row(row).certificate);
    default:
        return {};
    }
}

QVariant FetchReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const int column = index.column();
        const bool isNumber = column == BytesColumn || column == DepthColumn || column == MillisecondsColumn;
        return QVariant::fromValue(Qt::AlignVCenter | (isNumber ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant FetchReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    default:
        return {};
    }
}

} // namespace app
