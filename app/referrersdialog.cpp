/*
 * Builds the Referrers dialog for one fetch report row: a read-only URL box, a list of the pages
 * that link to it and, when its fetch was redirected, a list of every hop followed by the final
 * address. Both lists use a small model that calls two functions per row, one for its text and one
 * for the address it opens, so rows are produced only when a view asks for them. Activating a row
 * in either list hands its address to the Open callback.
 */
#include "app/referrersdialog.h"

#include <limits>

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/urllistview.h"
#include "crawl/fetchreport.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The role under which a row gives the address that opening it opens.
constexpr int AddressRole = Qt::UserRole;

// A list of addresses, each row read when it is shown: its text, and the address it opens.
class AddressListModel : public QAbstractListModel
{
public:
    using Text = std::function<QString(int row)>;

    // Qt models count rows in int, so a larger count is clamped to the int maximum.
    AddressListModel(qsizetype rows, Text text, Text address, QObject *parent)
        : QAbstractListModel(parent)
        , m_rows(int(std::min<qsizetype>(rows, std::numeric_limits<int>::max())))
        , m_text(std::move(text))
        , m_address(std::move(address))
    {
    }

    // A flat list: no row has children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        // The tooltip repeats the text so that an address cut off by the list's width can still be
        // read in full.
        case Qt::ToolTipRole:
            return m_text(index.row());
        case AddressRole:
            return m_address(index.row());
        default:
            return {};
        }
    }

private:
    int m_rows;
    Text m_text;
    Text m_address;
};

// A label with a mnemonic that names CONTROL for keyboard users and screen readers.
QLabel *addRow(QFormLayout *form, const QString &name, const QString &text, QWidget *control)
{
    // The label shares the control's parent; the form layout adopts both.
    auto *label = new QLabel(text, control->parentWidget());
    label->setObjectName(name);
    label->setBuddy(control);
    // The mnemonic marker is dropped for screen readers, so "&URL:" is read as "URL:".
    control->setAccessibleName(QString(text).remove(u'&'));
    form->addRow(label, control);
    return label;
}

} // namespace

ReferrersDialog::ReferrersDialog(std::shared_ptr<const crawl::FetchReport> report,
                                 qsizetype id,
                                 Open open,
                                 QWidget *parent)
    : QDialog(parent)
    , m_report(std::move(report))
    , m_open(std::move(open))
    , m_urlEdit(new QLineEdit(m_report->url(id), this))
    , m_referrersView(new UrlListView(this))
    , m_redirectsView(new UrlListView(this))
{
    setObjectName(u"referrersDialog"_s);
    setWindowTitle(tr("Referrers"));
    setSizeGripEnabled(true);
    m_urlEdit->setObjectName(u"urlEdit"_s);
    m_urlEdit->setReadOnly(true);
    // Shows the start of a long URL, its scheme and host, rather than its end.
    m_urlEdit->setCursorPosition(0);
    m_referrersView->setObjectName(u"referrersView"_s);
    m_redirectsView->setObjectName(u"redirectsView"_s);

    // The pages, in list order: their entries, read as the rows are shown.
    auto pages = std::make_shared<const std::vector<qsizetype>>(m_report->referrers(id));
    const crawl::UrlList *full = &m_report->fullList();
    // Each row is an index into the full list; the shared vector keeps those indices alive as long
    // as the model's functions are, and m_report keeps the full list alive. Text and address are
    // the same URL.
    const auto page = [full, pages](int row) { return full->at((*pages)[size_t(row)]); };
    m_referrersView->setModel(new AddressListModel(qsizetype(pages->size()), page, page, m_referrersView));

    // Each response that redirected, then the one its redirects led to.
    const std::vector<crawl::PageFetcher::Hop> hops = m_report->redirects(id);
    QStringList texts;
    QStringList addresses;
    for (const crawl::PageFetcher::Hop &hop : hops) {
        texts.append(QString::number(hop.status) + u' ' + hop.url);
        addresses.append(hop.url);
    }
    // The last row is the final response: with hops 301 to a and 302 to b, the list reads "301 a",
    // "302 b", then the row's status text and the final URL, which is also the address that row
    // opens.
    if (!hops.empty()) {
        addresses.append(m_report->finalUrl(id));
        texts.append(m_report->row(id).statusText() + u' ' + addresses.last());
    }
    m_redirectsView->setModel(new AddressListModel(
        texts.size(),
        [texts](int row) { return texts[row]; },
        [addresses](int row) { return addresses[row]; },
        m_redirectsView));

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    addRow(form, u"urlLabel"_s, tr("&URL:"), m_urlEdit);
    addRow(form, u"referrersLabel"_s, tr("&Referrers (%1):").arg(pages->size()), m_referrersView);
    QLabel *redirectsLabel =
        addRow(form, u"redirectsLabel"_s, tr("Re&directs (%1):").arg(hops.size()), m_redirectsView);
    redirectsLabel->setVisible(!hops.empty());
    m_redirectsView->setVisible(!hops.empty());
    // At most six rows high: each row as the font's height plus two pixels, plus the frame above
    // and below.
    m_redirectsView->setMaximumHeight((m_redirectsView->fontMetrics().height() + 2) * 6
                                      + 2 * m_redirectsView->frameWidth());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(u"buttons"_s);
    // Enter opens the address in the list; it is no reason to close.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);

    for (UrlListView *view : {m_referrersView, m_redirectsView}) {
        // Enter or a double click opens the address stored under AddressRole, which for a redirect
        // row is that hop's URL.
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &row) {
            m_open(row.data(AddressRole).toString());
        });
        // The keyboard starts on the first address.
        if (view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 0));
    }
    // Tab goes from the URL to the referrers, the redirects and then Close.
    setTabOrder(m_urlEdit, m_referrersView);
    setTabOrder(m_referrersView, m_redirectsView);
    setTabOrder(m_redirectsView, buttons->button(QDialogButtonBox::Close));
    // Focus starts on the referrers so that Enter opens the first page at once.
    m_referrersView->setFocus();
    resize(640, 400);
}

} // namespace app
