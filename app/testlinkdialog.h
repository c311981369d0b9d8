#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;

namespace app
{

// "Test a Link": tells how the crawl's link rules treat a link found on a page, with the
// window's options, as trawlix-crawl --explain does. The explanation follows the link and
// the page as they are typed. Window thread; opened modally by the main window.
// Tested by: tst_fetchreportwindow
class TestLinkDialog : public QDialog
{
    Q_OBJECT

public:
    // The lines that explain LINK found on PAGE.
    using Explain = std::function<QStringList(const QString &link, const QString &page)>;

    // PAGE is the page proposed (the window's Start URL box).
    TestLinkDialog(Explain explain, const QString &page, QWidget *parent = nullptr);

    QLineEdit *linkEdit() const { return m_linkEdit; }
    QLineEdit *pageEdit() const { return m_pageEdit; }
    QPlainTextEdit *explanationText() const { return m_explanationText; }

private:
    void explain();

    Explain m_explain;
    QLineEdit *m_linkEdit;
    QLineEdit *m_pageEdit;
    QPlainTextEdit *m_explanationText;
};

} // namespace app
