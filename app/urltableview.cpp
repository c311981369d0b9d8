/*
 * Sets up a read-only table that selects one whole row at a time, with hidden headers, no grid, no
 * word wrap and rows of one fixed height taken from the font. Rows are resized again whenever the
 * widget's font changes, so a font set after construction still fits.
 */
#include "app/urltableview.h"

#include <QEvent>
#include <QHeaderView>

namespace app
{

UrlTableView::UrlTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // Wide columns scroll into sight smoothly, not a whole column at a time.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are two pixels taller than the font's line height: a font 15 pixels high gives rows 17
    // pixels high.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

void UrlTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The same height rule as the constructor, so the rows follow a font that is set or inherited
    // after the view was made.
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

} // namespace app
