#pragma once

#include <functional>
#include <memory>

#include <QDialog>

class QLineEdit;

namespace crawl
{
class FetchReport;
}

namespace app
{

class UrlListView;

// "Show Referrers": every page on which a fetch report row's link stands, in list order, and
// the redirects that its fetch followed, the response of each with its status. Enter or a
// double click on an address opens it in the web browser. Window thread; opened modally by
// the main window.
// Tested by: tst_fetchreportwindow
class ReferrersDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens ADDRESS as the lists open theirs.
    using Open = std::function<void(const QString &address)>;

    // The row ID of REPORT, which the dialog keeps alive.
    ReferrersDialog(std::shared_ptr<const crawl::FetchReport> report,
                    qsizetype id,
                    Open open,
                    QWidget *parent = nullptr);

    QLineEdit *urlEdit() const { return m_urlEdit; }
    UrlListView *referrersView() const { return m_referrersView; }
    // Hidden when no redirect was followed.
    UrlListView *redirectsView() const { return m_redirectsView; }

private:
    std::shared_ptr<const crawl::FetchReport> m_report;
    Open m_open;
    QLineEdit *m_urlEdit;
    UrlListView *m_referrersView;
    UrlListView *m_redirectsView;
};

} // namespace app
