#include "app/urltableview.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace app
{

UrlTableView::UrlTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

QString UrlTableView::selectedText(int column) const
{
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows(column) : QModelIndexList();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

void UrlTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

} // namespace app
