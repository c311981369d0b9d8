/*
 * Builds a form with a link box, a page box and a read-only explanation box; every edit of either
 * box calls the Explain function given at construction and shows the lines it returns, one per
 * line. The page box starts with the page passed in, and focus starts on the link box.
 */
#include "app/testlinkdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// A label with a mnemonic that names CONTROL for keyboard users and screen readers.
void addRow(QFormLayout *form, const QString &name, const QString &text, QWidget *control)
{
    // The label takes CONTROL's parent, which for every row here is the dialog, since the boxes
    // are made as its children.
    auto *label = new QLabel(text, control->parentWidget());
    label->setObjectName(name);
    label->setBuddy(control);
    // The accessible name drops the mnemonic ampersand, so "&Link:" is read as "Link:".
    control->setAccessibleName(QString(text).remove(u'&'));
    form->addRow(label, control);
}

} // namespace

TestLinkDialog::TestLinkDialog(Explain explain, const QString &page, QWidget *parent)
    : QDialog(parent)
    , m_explain(std::move(explain))
    , m_linkEdit(new QLineEdit(this))
    , m_pageEdit(new QLineEdit(page, this))
    , m_explanationText(new QPlainTextEdit(this))
{
    setObjectName(u"testLinkDialog"_s);
    setWindowTitle(tr("Test a Link"));
    setSizeGripEnabled(true);
    m_linkEdit->setObjectName(u"linkEdit"_s);
    m_linkEdit->setPlaceholderText(tr("A link as a page holds it, e.g. /files/report.pdf"));
    m_pageEdit->setObjectName(u"pageEdit"_s);
    m_explanationText->setObjectName(u"explanationText"_s);
    m_explanationText->setReadOnly(true);
    m_explanationText->setTabChangesFocus(true);
    m_explanationText->setPlaceholderText(
        tr("Each rule of the crawl in its order, with what it makes of the link, then the verdict."));

    auto *form = new QFormLayout;
    addRow(form, u"linkLabel"_s, tr("&Link:"), m_linkEdit);
    addRow(form, u"pageLabel"_s, tr("&Page:"), m_pageEdit);
    addRow(form, u"explanationLabel"_s, tr("&Explanation:"), m_explanationText);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(u"buttons"_s);
    // Enter in a box is no reason to close: the explanation is there already.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);

    // Both boxes trigger explain, so a change of page explains the same link again against the new
    // page.
    connect(m_linkEdit, &QLineEdit::textChanged, this, &TestLinkDialog::explain);
    connect(m_pageEdit, &QLineEdit::textChanged, this, &TestLinkDialog::explain);
    m_linkEdit->setFocus();
    resize(640, 360);
}

void TestLinkDialog::explain()
{
    // An empty link clears the box and shows its placeholder instead of calling Explain; an empty
    // page is passed on as it stands.
    if (m_linkEdit->text().isEmpty()) {
        m_explanationText->clear();
        return;
    }
    // Explain runs directly on each keystroke, on the window thread, and its lines replace the
    // whole text.
    m_explanationText->setPlainText(m_explain(m_linkEdit->text(), m_pageEdit->text()).join(u'\n'));
}

} // namespace app
