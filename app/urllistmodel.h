#pragma once

#include <memory>

#include <QAbstractListModel>

#include "crawl/urllist.h"

namespace app
{

// Shows a crawl's URL list in a list view. The crawl appends on its own thread; the model
// takes the rows that arrived since the last refresh() in one batch, so the window never
// waits on the crawl and the crawl never waits on painting.
// Tested by: tst_lists
class UrlListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit UrlListModel(QObject *parent = nullptr);

    // Shows LIST from its first row; the model keeps it alive.
    void setList(std::shared_ptr<const crawl::UrlList> list);
    const std::shared_ptr<const crawl::UrlList> &list() const { return m_list; }

    // Takes the rows appended since the last call.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const crawl::UrlList> m_list;
    int m_rows = 0;
};

} // namespace app
