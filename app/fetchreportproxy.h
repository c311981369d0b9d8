#pragma once

#include <memory>
#include <vector>

#include <QAbstractProxyModel>
#include <QList>

class QThread;
class QTimer;

namespace app
{

class FetchReportModel;

// The fetch report as its table shows it: sorted by the column the user chose (visiting
// order until then), and with "Broken only" just the rows that show a failure or a status
// from 400 to 599. The window never waits on a sort: a sort of many rows runs on a thread of
// its own while the table goes on showing the rows as they were, and rows that the run adds
// to a sorted table take their places a few thousand at a time. Sorting and the filter read
// the report's numbers straight from the model, without building cell texts. Window thread;
// the report view owns it. sortFinished() tells when the rows show the order chosen. Rows are
// kept by their report row ids; the visiting order shows the pages, then the checks.
// Tested by: tst_fetchreportwindow
class FetchReportProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit FetchReportProxy(FetchReportModel *report, QObject *parent = nullptr);
    // Abandons a sort under way and waits for its thread.
    ~FetchReportProxy() override;

    FetchReportModel *report() const { return m_report; }

    bool isBrokenOnly() const { return m_brokenOnly; }
    void setBrokenOnly(bool brokenOnly);
    // The column the rows are sorted by, -1 for the visiting order, and the direction.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Whether the rows do not show the order chosen yet.
    bool isSorting() const { return m_sortThread != nullptr; }
    // The report's rows (their ids) that the table shows, top to bottom.
    const std::vector<qsizetype> &shownRows() const { return m_rows; }
    // Whether the table shows every row the model has, in visiting order.
    bool showsEveryRowInOrder() const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void sortFinished();

private:
    struct SortJob;

    // Whether report row LEFT stands above report row RIGHT in the order shown: a total
    // order, rows that tie keeping their visiting order.
    bool isAbove(qsizetype left, qsizetype right) const;
    // Whether report row ID is shown by the filter of the rows shown.
    bool accepts(qsizetype id) const;
    // Where report row ID stands in the table; -1 when it is not shown.
    int shownRowOf(qsizetype id) const;
    // Arranges every row of the model anew as chosen: at once for a few rows or the visiting
    // order, else on a thread of its own.
    void arrangeAll();
    // Shows ROWS, sorted by COLUMN in ORDER and filtered by BROKENONLY, in place of the rows
    // shown; the selection stays with its row.
    void showRows(std::vector<qsizetype> rows, int column, Qt::SortOrder order, bool brokenOnly);
    // Takes the rows the model has added: in visiting order the pages below the other pages
    // and the checks below everything, else in their places, RowsMergedPerStep at a time.
    void takeNewRows();
    // Inserts ADDED, rows in visiting order, at row AT of the table.
    void insertRows(int at, const std::vector<qsizetype> &added);
    // Tells that COLUMNS of every row shown changed, as the model tells it of its rows.
    void
    showChangedColumns(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void takeRowsOfNewReport();
    void endSortThread(QThread *thread, const std::shared_ptr<SortJob> &job);
    void abandonSort();

    FetchReportModel *m_report;
    // As chosen.
    bool m_brokenOnly = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // As shown: differs from the choice while a sort runs.
    std::vector<qsizetype> m_rows; // the report's rows shown (their ids), top to bottom
    int m_shownColumn = -1;
    Qt::SortOrder m_shownOrder = Qt::AscendingOrder;
    bool m_shownBrokenOnly = false;
    // Page and check rows of the model that m_rows accounts for, shown or filtered out.
    int m_takenPages = 0;
    int m_takenChecks = 0;
    QThread *m_sortThread = nullptr;
    std::shared_ptr<SortJob> m_sortJob;
    QList<QThread *> m_abandonedThreads; // sorts that no longer count, still ending
    QTimer *m_mergeTimer;                // takes the next new rows into a sorted table
};

} // namespace app
