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
// visiting order) in ORDER; rows that tie keep their visiting order, pages before checks.
bool rowIsAbove(
    const crawl::FetchReport &report, int column, Qt::SortOrder order, qsizetype left, qsizetype right)
{
    if (column >= 0) {
        const int compared = report.compareRows(left, right, crawl::ReportColumn(column));
        if (compared != 0)
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    }
    return left < right;
}

// Sorts IDS as rowIsAbove() orders them, calling WATCH before each comparison. Referrers
// grow while a run goes on: they are read once, before the sort, which needs an order that
// stays the same while it works.
template <typename Watch>
void sortRows(const crawl::FetchReport &report,
              int column,
              Qt::SortOrder order,
              std::vector<qsizetype> &ids,
              Watch watch)
{
    if (column != FetchReportModel::ReferrersColumn) {
        std::sort(ids.begin(), ids.end(), [&](qsizetype left, qsizetype right) {
            watch();
            return rowIsAbove(report, column, order, left, right);
        });
        return;
    }
    std::vector<std::pair<quint32, qsizetype>> counted;
    counted.reserve(ids.size());
    for (const qsizetype id : ids)
        counted.emplace_back(report.referrerCount(id), id);
    std::sort(counted.begin(), counted.end(), [&](const auto &left, const auto &right) {
        watch();
        if (left.first != right.first)
            return order == Qt::AscendingOrder ? left.first < right.first : left.first > right.first;
        return left.second < right.second;
    });
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = counted[i].second;
}

// The ids of rows FIRST up to, not including, LAST of a kind, pages or checks.
template <typename Accept>
void appendIds(std::vector<qsizetype> &ids, bool checks, int first, int last, Accept accept)
{
    for (int n = first; n < last; ++n) {
        const qsizetype id = checks ? crawl::FetchReport::checkRow(n) : qsizetype(n);
        if (accept(id))
            ids.push_back(id);
    }
}

} // namespace

// What the table is to show: the order and the rows, and the rows arranged so.
struct FetchReportProxy::SortJob
{
    std::shared_ptr<const crawl::FetchReport> report; // kept alive while the sort runs
    int pages = 0;                                    // the report's page rows 0 .. pages - 1
    int checks = 0;                                   // and its check rows 0 .. checks - 1
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool brokenOnly = false;
    std::atomic<bool> abandoned{false};
    std::vector<qsizetype> arranged;

    // Fills ARRANGED; throws SortAbandoned once ABANDONED is set.
    void arrange()
    {
        arranged.reserve(size_t(pages) + size_t(checks));
        const auto accept = [this](qsizetype id) { return !brokenOnly || report->isBroken(id); };
        appendIds(arranged, false, 0, pages, accept);
        appendIds(arranged, true, 0, checks, accept);
        if (column < 0)
            return;
        sortRows(*report, column, order, arranged, [this] {
            if (abandoned.load(std::memory_order_relaxed))
                throw SortAbandoned();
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
    connect(report, &QAbstractItemModel::dataChanged, this, &FetchReportProxy::showChangedColumns);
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
           && m_takenPages == m_report->pageRows() && m_takenChecks == m_report->checkRows();
}

bool FetchReportProxy::isAbove(qsizetype left, qsizetype right) const
{
    return rowIsAbove(*m_report->report(), m_shownColumn, m_shownOrder, left, right);
}

bool FetchReportProxy::accepts(qsizetype id) const
{
    return !m_shownBrokenOnly || m_report->report()->isBroken(id);
}

int FetchReportProxy::shownRowOf(qsizetype id) const
{
    const auto above = [this](qsizetype left, qsizetype right) { return isAbove(left, right); };
    const auto at = std::lower_bound(m_rows.cbegin(), m_rows.cend(), id, above);
    if (at != m_rows.cend() && *at == id)
        return int(at - m_rows.cbegin());
    // Referrers grow while a run goes on: a table sorted by them is in the order they had.
    if (m_shownColumn == FetchReportModel::ReferrersColumn) {
        const auto found = std::find(m_rows.cbegin(), m_rows.cend(), id);
        if (found != m_rows.cend())
            return int(found - m_rows.cbegin());
    }
    return -1;
}

void FetchReportProxy::setBrokenOnly(bool brokenOnly)
{
    if (brokenOnly == m_brokenOnly)
        return;
    m_brokenOnly = brokenOnly;
    // Taking rows out keeps the order of the others: no sort is needed.
    if (brokenOnly && !isSorting() && m_shownColumn == m_sortColumn && m_shownOrder == m_sortOrder) {
        std::vector<qsizetype> broken;
        std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(broken), [this](qsizetype id) {
            return m_report->report()->isBroken(id);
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
    job->pages = m_report->pageRows();
    job->checks = m_report->checkRows();
    job->column = m_sortColumn;
    job->order = m_sortOrder;
    job->brokenOnly = m_brokenOnly;
    if (job->column < 0 || job->pages + job->checks <= RowsSortedAtOnce) {
        job->arrange();
        m_takenPages = job->pages;
        m_takenChecks = job->checks;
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
    m_takenPages = job->pages;
    m_takenChecks = job->checks;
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

void FetchReportProxy::showRows(std::vector<qsizetype> rows, int column, Qt::SortOrder order, bool brokenOnly)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<qsizetype> ids;
    for (const QModelIndex &index : before)
        ids.append(index.isValid() ? m_rows[size_t(index.row())] : -1);
    m_rows = std::move(rows);
    m_shownColumn = column;
    m_shownOrder = order;
    m_shownBrokenOnly = brokenOnly;
    // The selection stays with its row, wherever that now stands.
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = ids[i] < 0 ? -1 : shownRowOf(ids[i]);
        after.append(row < 0 ? QModelIndex() : createIndex(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FetchReportProxy::takeNewRows()
{
    if (isSorting())
        return; // the sort under way takes them when it is done
    const int pages = m_report->pageRows();
    const int checks = m_report->checkRows();
    if (pages <= m_takenPages && checks <= m_takenChecks)
        return;
    const auto accept = [this](qsizetype id) { return accepts(id); };
    if (m_shownColumn < 0) {
        // In visiting order, new pages go below the other pages, new checks below everything.
        std::vector<qsizetype> added;
        appendIds(added, false, m_takenPages, pages, accept);
        m_takenPages = pages;
        const auto firstCheck =
            std::lower_bound(m_rows.cbegin(), m_rows.cend(), crawl::FetchReport::CheckRows);
        insertRows(int(firstCheck - m_rows.cbegin()), added);
        added.clear();
        appendIds(added, true, m_takenChecks, checks, accept);
        m_takenChecks = checks;
        insertRows(rowCount(), added);
        return;
    }
    // In a sorted table, each new row is placed by a binary search, a step at a time.
    std::vector<qsizetype> added;
    const int pagesEnd = std::min(pages, m_takenPages + RowsMergedPerStep);
    appendIds(added, false, m_takenPages, pagesEnd, accept);
    const int checksEnd = std::min(checks, m_takenChecks + RowsMergedPerStep - (pagesEnd - m_takenPages));
    appendIds(added, true, m_takenChecks, checksEnd, accept);
    m_takenPages = pagesEnd;
    m_takenChecks = checksEnd;
    if (m_takenPages < pages || m_takenChecks < checks)
        m_mergeTimer->start();
    if (added.empty())
        return;
    sortRows(*m_report->report(), m_shownColumn, m_shownOrder, added, [] {});
    const auto above = [this](qsizetype left, qsizetype right) { return isAbove(left, right); };
    std::vector<qsizetype> merged;
    merged.reserve(m_rows.size() + added.size());
    auto from = m_rows.cbegin();
    for (const qsizetype id : added) {
        const auto at = std::upper_bound(from, m_rows.cend(), id, above);
        merged.insert(merged.end(), from, at);
        merged.push_back(id);
        from = at;
    }
    merged.insert(merged.end(), from, m_rows.cend());
    showRows(std::move(merged), m_shownColumn, m_shownOrder, m_shownBrokenOnly);
}

void FetchReportProxy::insertRows(int at, const std::vector<qsizetype> &added)
{
    if (added.empty())
        return;
    beginInsertRows({}, at, at + int(added.size()) - 1);
    m_rows.insert(m_rows.begin() + at, added.begin(), added.end());
    endInsertRows();
}

void FetchReportProxy::showChangedColumns(const QModelIndex &topLeft,
                                          const QModelIndex &bottomRight,
                                          const QList<int> &roles)
{
    if (rowCount() > 0)
        emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
}

void FetchReportProxy::takeRowsOfNewReport()
{
    m_rows.clear();
    m_takenPages = 0;
    m_takenChecks = 0;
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
    return m_report->index(m_report->rowOf(m_rows[size_t(proxyIndex.row())]), proxyIndex.column());
}

QModelIndex FetchReportProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = shownRowOf(m_report->rowId(sourceIndex.row()));
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant FetchReportProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the report's, whether rows are shown or not.
    if (orientation == Qt::Horizontal)
        return m_report->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

} // namespace app
