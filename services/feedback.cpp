/*
 * Implements the feedback dialog: two choice panels, a memo, an optional e-mail field and a Send
 * button. Send builds form fields from the choice, the memo with CR LF line breaks and a checked
 * e-mail address. It posts them through CallService on a helper thread while a local event loop
 * keeps the dialog painted. Delivery counts only when the reply, trimmed, is exactly "OK". Each
 * over-long insertion into the memo is cut back to MemoLimit after the edit completes, and closing
 * is refused while a post runs.
 */
#include "services/feedback.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextBlock>
#include <QThread>

#include "base/text.h"
#include "resources/artwork.h"
#include "services/check.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace
{

constexpr QSize ClientSize(525, 326);
constexpr int ChoiceRowHeight = 46;
constexpr int RightChoiceWidth = 256;
constexpr int EmailRowHeight = 30;
constexpr int ButtonRowHeight = 40;
constexpr QSize SendButtonSize(180, 34);
constexpr QSize FaceSize(32, 32);
// Counted as memoLength counts, so each line break uses two of these characters.
constexpr int MemoLimit = 10000;
constexpr int EmailLimit = 100;
// Bounds each attempt CallService makes; a whole request may take up to twice this, and
// CallService may make a second, plain attempt.
constexpr std::chrono::milliseconds PostTimeout{3000};

QFont pixelFont(const QFont &base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The memo's length as the text that is sent counts it: every line break is CR LF.
int memoLength(const QTextDocument *document)
{
    // characterCount includes a final block separator, hence the first -1; each inner break is
    // already counted once, and blockCount - 1 adds its LF. Example: "ab" and "cd" on two lines
    // give 6 - 1 + 2 - 1 = 6, the length of "ab\r\ncd".
    return document->characterCount() - 1 + document->blockCount() - 1;
}

// Restores the arrow cursor however the send ends.
class BusyCursor
{
public:
    // Override cursors stack, so each constructor must be matched by exactly one restore, which
    // the destructor gives even when an exception leaves the scope.
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

namespace services
{

bool IsValidEmail(const QString &text)
{
    static const QRegularExpression address(
        u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"_s);
    return address.match(text).hasMatch();
}

ChoicePanel::ChoicePanel(const QString &picture, const QString &text, QWidget *parent)
    : QFrame(parent)
    , m_image(new QLabel(this))
    , m_caption(new QLabel(text, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(pixelFont(font(), 16));
    setAccessibleName(text);

    m_image->setPixmap(artwork::pixmap(picture, FaceSize, devicePixelRatioF()));
    m_image->setFixedSize(FaceSize);
    m_caption->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    // The extra right margin equal to the picture's width keeps the caption centred on the panel
    // as a whole.
    layout->setContentsMargins(6, 4, 6 + FaceSize.width(), 4);
    layout->addWidget(m_image);
    layout->addWidget(m_caption, 1);
    setSelected(false);
}

void ChoicePanel::setSelected(bool selected)
{
    m_selected = selected;
    const QPalette standard = QApplication::palette(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, standard.color(selected ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     standard.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(colours);
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
    setAccessibleDescription(selected ? tr("Selected") : QString());
}

void ChoicePanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ChoicePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ChoicePanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit clicked();
        break;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ChoicePanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect().adjusted(2, 2, -2, -2);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace services

// CustomizeWindowHint keeps only the listed title-bar parts, so the dialog has a title, system
// menu and close button but no minimise or maximise.
TFeedbackForm::TFeedbackForm(const shell::Identity &identity, const QString &serviceHost, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_identity(identity)
    , m_serviceHost(serviceHost)
{
    setObjectName(u"FeedbackForm"_s);
    // FormCreate sets texts on the widgets, so createControls must run first.
    createControls();
    FormCreate();
}

void TFeedbackForm::createControls()
{
    setFixedSize(ClientSize);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto *choiceRow = new QHBoxLayout;
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(0);
    // Panel4 stretches and Panel5 is fixed at 256, so with zero margins and spacing Panel4 gets
    // 525 - 256 = 269 pixels.
    Panel4 = new services::ChoicePanel(u"smile"_s, tr("I like it!"), this);
    Panel4->setObjectName(u"Panel4"_s);
    Panel4->setFixedHeight(ChoiceRowHeight);
    // The image labels belong to the panels; only their object names are set here.
    Image1 = Panel4->image();
    Image1->setObjectName(u"Image1"_s);
    Panel5 = new services::ChoicePanel(u"frown"_s, tr("I dislike it!"), this);
    Panel5->setObjectName(u"Panel5"_s);
    Panel5->setFixedSize(RightChoiceWidth, ChoiceRowHeight);
    Image2 = Panel5->image();
    Image2->setObjectName(u"Image2"_s);
    choiceRow->addWidget(Panel4, 1);
    choiceRow->addWidget(Panel5);
    rows->addLayout(choiceRow);

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(8, 8, 8, 4);
    middle->setSpacing(4);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setFont(pixelFont(font(), 16));
    middle->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setObjectName(u"Label2"_s);
    Label2->setFont(pixelFont(font(), 13, true));
    middle->addWidget(Label2);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of inserting a tab character, so the tab order below can leave the
    // memo.
    Memo1->setTabChangesFocus(true);
    Label2->setBuddy(Memo1);
    middle->addWidget(Memo1, 1);
    rows->addLayout(middle, 1);

    auto *emailRow = new QHBoxLayout;
    emailRow->setContentsMargins(8, 0, 8, 0);
    Label3 = new QLabel(this);
    Label3->setObjectName(u"Label3"_s);
    emailRow->addWidget(Label3);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setMaxLength(EmailLimit);
    Label3->setBuddy(Edit1);
    emailRow->addWidget(Edit1, 1);
    // The e-mail and button rows sit in fixed-height strips, so only the middle section takes up
    // the spare height of the fixed-size dialog.
    auto *emailStrip = new QWidget(this);
    emailStrip->setFixedHeight(EmailRowHeight);
    emailStrip->setLayout(emailRow);
    rows->addWidget(emailStrip);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(8, 3, 8, 3);
    buttonRow->addStretch(1);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setFixedSize(SendButtonSize);
    QFont sendFont = BitBtn1->font();
    sendFont.setBold(true);
    BitBtn1->setFont(sendFont);
    BitBtn1->setIcon(artwork::icon(u"envelope"_s));
    BitBtn1->setIconSize(QSize(16, 16));
    buttonRow->addWidget(BitBtn1);
    auto *buttonStrip = new QWidget(this);
    buttonStrip->setFixedHeight(ButtonRowHeight);
    buttonStrip->setLayout(buttonRow);
    rows->addWidget(buttonStrip);

    // The memo comes first: it has the focus when the dialog opens.
    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, Panel4);
    setTabOrder(Panel4, Panel5);
    Memo1->setFocus();

    // The panels only report clicks; these slots decide what gets selected.
    connect(Panel4, &services::ChoicePanel::clicked, this, &TFeedbackForm::Panel4Click);
    connect(Panel5, &services::ChoicePanel::clicked, this, &TFeedbackForm::Panel5Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    // The document is changed back only once its edit is complete, hence the two signals.
    connect(Memo1->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_lastEditPosition = position;
        m_lastEditAdded = added;
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        limitMemo(m_lastEditPosition, m_lastEditAdded);
    });
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(m_identity.product + u' ' + tr("feedback"));
    Label1->setText(tr("We would really appreciate your feedback."));
    Label2->setText(tr("What did you like or dislike?"));
    Label3->setText(tr("Include my e-mail:"));
    BitBtn1->setText(tr("Send"));
    // Accessible names follow the visible label texts, so they stay in step with the translations.
    Memo1->setAccessibleName(Label2->text());
    Edit1->setAccessibleName(Label3->text());
    BitBtn1->setAccessibleName(BitBtn1->text());

    // rect() is already the fixed client size, so this moves the dialog's centre onto the centre
    // of the available area of its parent's screen, or of the primary screen when it has no
    // parent.
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The two panels act as a radio pair: once a choice is made it can be switched but not cleared.
// The checks skip recolouring a panel that is already in the wanted state.
void TFeedbackForm::Panel4Click()
{
    if (!Panel4->isSelected())
        Panel4->setSelected(true);
    if (Panel5->isSelected())
        Panel5->setSelected(false);
}

void TFeedbackForm::Panel5Click()
{
    if (!Panel5->isSelected())
        Panel5->setSelected(true);
    if (Panel4->isSelected())
        Panel4->setSelected(false);
}

void TFeedbackForm::limitMemo(int position, int added)
{
    // removeSelectedText below changes the document and fires textChanged again, so the flag stops
    // that nested call; deletions (added of zero or less) never push the memo over the limit.
    if (m_limitingMemo || added <= 0)
        return;
    const int excess = memoLength(Memo1->document()) - MemoLimit;
    if (excess <= 0)
        return;
    m_limitingMemo = true;
    QTextCursor cursor(Memo1->document());
    // Only the tail of the latest insertion is removed, so text that was already there is never
    // cut. Example: at length 9,998, pasting 5 characters at position 100 gives excess 3, so
    // positions 102 to 105 go and 2 of the pasted characters stay.
    cursor.setPosition(position + added - std::min(excess, added));
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limitingMemo = false;
}

void TFeedbackForm::BitBtn1Click()
{
    QString feedback;
    // With no choice selected the feedback carries no choice line, only the memo.
    if (Panel4->isSelected())
        feedback = u"I like it!\r"_s;
    else if (Panel5->isSelected())
        feedback = u"I dislike it!\r"_s;
    // The memo breaks lines with LF; the text sent breaks them with CR LF.
    const QString memo = base::trimBlanks(Memo1->toPlainText()).replace(u'\n', u"\r\n"_s);
    feedback += memo;
    // Only the memo is required; an empty memo beeps and takes the focus back, even when a choice
    // was made.
    if (memo.isEmpty()) {
        Memo1->setFocus();
        shell::beep();
        return;
    }

    const QString email = base::trimBlanks(Edit1->text());
    // The e-mail is optional; only a non-empty address has to match IsValidEmail.
    if (!email.isEmpty() && !services::IsValidEmail(email)) {
        Edit1->setFocus();
        shell::showMessage(this, tr("Invalid e-mail address!"), tr("Failure"), shell::MessageIcon::Error);
        return;
    }

    bool delivered = false;
    try {
        QStringList fields{
            u"cmd=feedback"_s,
            u"appname="_s + m_identity.title(),
            u"version="_s + m_identity.version,
            u"feedback="_s + feedback,
        };
        // The e-mail field is sent only when one was given, and always after the feedback.
        if (!email.isEmpty())
            fields.append(u"email="_s + email);
        QString reply;
        {
            // The busy cursor's scope ends right after the post, so the arrow returns before any
            // message box appears, and also when the post throws.
            const BusyCursor busy;
            reply = postFeedback(fields);
        }
        QString replyText;
        // The reply is rebuilt line by line with CR LF endings, then trimmed and compared with
        // exactly "OK"; a failed post leaves empty text, which also counts as not delivered.
        for (const QString &line : base::splitLines(reply))
            replyText += line + u"\r\n"_s;
        delivered = base::trimBlanks(replyText) == u"OK";
    } catch (const std::exception &) {
        delivered = false;
    }

    if (delivered) {
        shell::showMessage(this,
                           tr("Your feedback is received.") + u"\r\r"_s + tr("Thank you!"),
                           tr("Success"),
                           shell::MessageIcon::Information);
        // The dialog closes only after success; after a failure it stays open with the text
        // intact, so the user can try again.
        close();
    } else {
        shell::showMessage(this,
                           tr("Something went wrong. Your feedback could not be delivered.") + u"\r\r"_s
                               + tr("Please try again later."),
                           tr("Failure"),
                           shell::MessageIcon::Error);
    }
}

QString TFeedbackForm::postFeedback(const QStringList &fields)
{
    // The post blocks for up to twice the timeouts. It runs on a helper thread while a local
    // event loop keeps the window painted and lets no input through, so the dialog waits as a
    // busy dialog does instead of looking dead.
    const QString location = services::feedbackServiceLocation(m_serviceHost);
    QString reply;
    // The lambda writes reply and reads location and fields by reference; the wait() below keeps
    // these locals alive until the thread has ended.
    const std::unique_ptr<QThread> poster(QThread::create(
        [&reply, &location, &fields] { reply = services::CallService(location, fields, PostTimeout).text; }));
    QEventLoop waiting;
    // finished is delivered to this thread's loop, which then stops exec().
    connect(poster.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    // The flag is set before the thread starts, so a close request during the post is refused by
    // closeEvent.
    m_sending = true;
    poster->start();
    // Paint and timer events still run, but keyboard and mouse input is held back until the loop
    // ends.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // Ensures the thread has fully ended before reply is read and before the unique_ptr destroys
    // the QThread, since destroying a running QThread is an error.
    poster->wait();
    m_sending = false;
    return reply;
}

void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    // Closing by the title bar while a post is under way would pull the dialog away from
    // under its own send.
    if (m_sending) {
        // Ignoring the event keeps the dialog open; the user can close it once the post has
        // returned.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
