#include "app/fetchreportproxy.h"

#include <algorithm>
#include <atomic>

#include <QThread>
#include <QTimer>

#include "app/fetchreportmodel.h"

namespace app
{
namespace
{

// A sort of this many rows or fewer takes a few milliseconds: it is done at once.
constexpr int RowsSortedAtOnce = 4096;
// New rows that take their places in a sorted table in one turn of the event loop.
constexpr int RowsMergedPerStep = 2048;

// Thrown from a comparison to end a sort that no longer counts.
struct SortAbandoned
{
};

// Whether report row LEFT stands above report row RIGHT when sorted by COLUMN (-1: the
// visiting order) in ORDER; rows that tie keep their visiting order.
bool rowIsAbove(const crawl::FetchReport &report, int column, Qt::SortOrder order, int left, int right)
{
    if (column >= 0) {
        const int compared = report.compareRows(left, right, crawl::ReportColumn(column));
        if (compared != 0)
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    }
    return left < right;
}

} // namespace

// What the table is to show: the order and the rows, and the rows arranged so.
struct FetchReportProxy::SortJob
{
    std::shared_ptr<const crawl::FetchReport> report; // kept alive while the sort runs
    int rows = 0;                                     // the report's rows 0 .. rows - 1
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool brokenOnly = false;
    std::atomic<bool> abandoned{false};
    std::vector<int> arranged;

    // Fills ARRANGED; throws SortAbandoned once ABANDONED is set.
    void arrange()
    {
        arranged.reserve(size_t(rows));
        for (int row = 0; row < rows; ++row) {
            if (!brokenOnly || report->isBroken(row))
                arranged.push_back(row);
        }
        if (column < 0)
            return;
        std::sort(arranged.begin(), arranged.end(), [this](int left, int right) {
            if (abandoned.load(std::memory_order_relaxed))
                throw SortAbandoned();
            return rowIsAbove(*report, column, order, left, right);
        });
    }
};

FetchReportProxy::FetchReportProxy(FetchReportModel *report, QObject *parent)
    : QAbstractProxyModel(parent)
    , m_report(report)
    , m_mergeTimer(new QTimer(this))
{
    setSourceModel(report);
    m_mergeTimer->setSingleShot(true);
    m_mergeTimer->setInterval(0);
    connect(m_mergeTimer, &QTimer::timeout, this, &FetchReportProxy::takeNewRows);
    connect(report, &QAbstractItemModel::rowsInserted, this, &FetchReportProxy::takeNewRows);
    connect(report, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        abandonSort();
    });
    connect(report, &QAbstractItemModel::modelReset, this, &FetchReportProxy::takeRowsOfNewReport);
    takeNewRows();
}

FetchReportProxy::~FetchReportProxy()
{
    abandonSort();
    for (QThread *thread : std::as_const(m_abandonedThreads)) {
        thread->wait();
        delete thread;
    }
}

bool FetchReportProxy::showsEveryRowInOrder() const
{
    return m_sortColumn < 0 && !m_brokenOnly && !isSorting() && m_shownColumn < 0 && !m_shownBrokenOnly
           && m_taken == m_report->rowCount();
}

bool FetchReportProxy::isAbove(int left, int right) const
{
    return rowIsAbove(*m_report->report(), m_shownColumn, m_shownOrder, left, right);
}

bool FetchReportProxy::accepts(int row) const
{
    return !m_shownBrokenOnly || m_report->isBroken(row);
}

void FetchReportProxy::setBrokenOnly(bool brokenOnly)
{
    if (brokenOnly == m_brokenOnly)
        return;
    m_brokenOnly = brokenOnly;
    // Taking rows out keeps the order of the others: no sort is needed.
    if (brokenOnly && !isSorting() && m_shownColumn == m_sortColumn && m_shownOrder == m_sortOrder) {
        std::vector<int> broken;
        std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(broken), [this](int row) {
            return m_report->isBroken(row);
        });
        showRows(std::move(broken), m_sortColumn, m_sortOrder, true);
        return;
    }
    arrangeAll();
}

void FetchReportProxy::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column >= 0 && column < m_report->columnCount() ? column : -1;
    m_sortOrder = order;
    arrangeAll();
}

void FetchReportProxy::arrangeAll()
{
    abandonSort();
    m_mergeTimer->stop();
    auto job = std::make_shared<SortJob>();
    job->report = m_report->report();
    job->rows = m_report->rowCount();
    job->column = m_sortColumn;
    job->order = m_sortOrder;
    job->brokenOnly = m_brokenOnly;
    if (job->column < 0 || job->rows <= RowsSortedAtOnce) {
        job->arrange();
        m_taken = job->rows;
        showRows(std::move(job->arranged), job->column, job->order, job->brokenOnly);
        emit sortFinished();
        return;
    }
    // The table shows the rows as they were until the sort is done.
    m_sortJob = job;
    m_sortThread = QThread::create([job] {
        try {
            job->arrange();
        } catch (const SortAbandoned &) {
            job->arranged.clear();
        }
    });
    QThread *thread = m_sortThread;
    connect(thread, &QThread::finished, this, [this, thread, job] { endSortThread(thread, job); });
    thread->start(QThread::LowPriority);
}

void FetchReportProxy::endSortThread(QThread *thread, const std::shared_ptr<SortJob> &job)
{
    thread->wait();
    delete thread;
    m_abandonedThreads.removeOne(thread);
    if (job != m_sortJob)
        return;
    m_sortThread = nullptr;
    m_sortJob.reset();
    m_taken = job->rows;
    showRows(std::move(job->arranged), job->column, job->order, job->brokenOnly);
    emit sortFinished();
    takeNewRows(); // those that came while it sorted
}

void FetchReportProxy::abandonSort()
{
    if (!m_sortJob)
        return;
    m_sortJob->abandoned = true;
    m_abandonedThreads.append(m_sortThread);
    m_sortThread = nullptr;
    m_sortJob.reset();
}

void FetchReportProxy::showRows(std::vector<int> rows, int column, Qt::SortOrder order, bool brokenOnly)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> reportRows;
    for (const QModelIndex &index : before)
        reportRows.append(index.isValid() ? m_rows[size_t(index.row())] : -1);
    m_rows = std::move(rows);
    m_shownColumn = column;
    m_shownOrder = order;
    m_shownBrokenOnly = brokenOnly;
    // The selection stays with its row, wherever that now stands.
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QModelIndex index = reportRows[i] < 0
                                      ? QModelIndex()
                                      : mapFromSource(m_report->index(reportRows[i], before[i].column()));
        after.append(index);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FetchReportProxy::takeNewRows()
{
    if (isSorting())
        return; // the sort under way takes them when it is done
    const int available = m_report->rowCount();
    if (available <= m_taken)
        return;
    if (m_shownColumn < 0) {
        // In visiting order, new rows go below the others.
        std::vector<int> added;
        for (int row = m_taken; row < available; ++row) {
            if (accepts(row))
                added.push_back(row);
        }
        m_taken = available;
        if (added.empty())
            return;
        const int first = rowCount();
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
        return;
    }
    // In a sorted table, each new row is placed by a binary search, a step at a time.
    const int end = std::min(available, m_taken + RowsMergedPerStep);
    std::vector<int> added;
    for (int row = m_taken; row < end; ++row) {
        if (accepts(row))
            added.push_back(row);
    }
    m_taken = end;
    if (m_taken < available)
        m_mergeTimer->start();
    if (added.empty())
        return;
    const auto above = [this](int left, int right) { return isAbove(left, right); };
    std::sort(added.begin(), added.end(), above);
    std::vector<int> merged;
    merged.reserve(m_rows.size() + added.size());
    auto from = m_rows.cbegin();
    for (const int row : added) {
        const auto at = std::upper_bound(from, m_rows.cend(), row, above);
        merged.insert(merged.end(), from, at);
        merged.push_back(row);
        from = at;
    }
    merged.insert(merged.end(), from, m_rows.cend());
    showRows(std::move(merged), m_shownColumn, m_shownOrder, m_shownBrokenOnly);
}

void FetchReportProxy::takeRowsOfNewReport()
{
    m_rows.clear();
    m_taken = 0;
    m_mergeTimer->stop();
    // No rows are in any order: the new ones take the order chosen as they come.
    m_shownColumn = m_sortColumn;
    m_shownOrder = m_sortOrder;
    m_shownBrokenOnly = m_brokenOnly;
    endResetModel();
    takeNewRows();
}

QModelIndex FetchReportProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FetchReportProxy::parent(const QModelIndex &) const
{
    return {};
}

int FetchReportProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FetchReportProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_report->columnCount();
}

QModelIndex FetchReportProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount())
        return {};
    return m_report->index(m_rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex FetchReportProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = sourceIndex.row();
    const auto at = std::lower_bound(
        m_rows.cbegin(), m_rows.cend(), row, [this](int left, int right) { return isAbove(left, right); });
    if (at == m_rows.cend() || *at != row)
        return {};
    return createIndex(int(at - m_rows.cbegin()), sourceIndex.column());
}

QVariant FetchReportProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the report's, whether rows are shown or not.
    if (orientation == Qt::Horizontal)
        return m_report->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

} // namespace app
