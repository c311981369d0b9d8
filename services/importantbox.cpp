#include "services/importantbox.h"

#include <algorithm>

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace
{

constexpr int MinimumTextWidth = 240;
constexpr int MaximumTextWidth = 560;
// How much of a long text is measured to size the box: more than fills it either way.
constexpr qsizetype MeasuredLength = 8000;

bool isBidiControl(QChar c)
{
    return (c >= QChar(0x202A) && c <= QChar(0x202E)) || (c >= QChar(0x2066) && c <= QChar(0x2069));
}

// TEXT with every control of bidirectional text written out as its code ("[U+202E]"): in
// effect, it would show the characters behind it in another order, so that
// "rtl\u202Eevil.exe" read "rtlexe.live".
QString withVisibleBidiControls(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), isBidiControl))
        return text;
    QString shown;
    shown.reserve(text.size() + 32);
    for (const QChar c : text) {
        if (isBidiControl(c))
            shown += u"[U+%1]"_s.arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace

namespace services
{

ImportantBox::ImportantBox(const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_icon(new QLabel(this))
    , m_text(new QPlainTextEdit(this))
    , m_ok(nullptr)
{
    setObjectName(u"ImportantBox"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(tr("IMPORTANT"));

    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // A read-only plain-text view never interprets markup, and its text can be selected and
    // copied but never followed.
    m_text->setObjectName(u"importantText"_s);
    QString shown = text;
    if (shown.size() > ShownLength) {
        qsizetype end = ShownLength;
        if (shown.at(end - 1).isHighSurrogate())
            --end; // a character is never cut in two
        shown.truncate(end);
        shown += u'…';
    }
    shown = withVisibleBidiControls(shown);
    m_text->setPlainText(shown);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setBackgroundVisible(false);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAccessibleName(windowTitle());
    fitText(shown);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *message = new QHBoxLayout;
    message->setSpacing(12);
    message->addWidget(m_icon, 0, Qt::AlignTop);
    message->addWidget(m_text, 1);
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(message, 1);
    rows->addWidget(buttons);
    rows->setSizeConstraint(QLayout::SetFixedSize);
    m_ok->setFocus();
}

void ImportantBox::fitText(const QString &text)
{
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int widest = std::clamp(available.width() / 2, MinimumTextWidth, MaximumTextWidth);
    const int tallest = std::max(available.height() / 2, m_text->fontMetrics().lineSpacing());

    const int margins = 2 * int(m_text->document()->documentMargin()) + 2 * m_text->frameWidth();
    const QRect needed = m_text->fontMetrics().boundingRect(QRect(0, 0, widest - margins, tallest),
                                                            Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                            text.left(MeasuredLength));
    // A text that fits shows whole; a longer one scrolls, beside room for its scroll bar.
    const bool scrolls = needed.height() + margins > tallest;
    const int scrollBar = scrolls ? m_text->verticalScrollBar()->sizeHint().width() : 0;
    const int width = std::clamp(needed.width() + margins, MinimumTextWidth, widest) + scrollBar;
    const int height = scrolls ? tallest : needed.height() + margins + m_text->fontMetrics().descent();
    m_text->setFixedSize(width, height);
}

} // namespace services
