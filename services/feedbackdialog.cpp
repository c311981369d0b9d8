/*
 * Collects a like or dislike choice, a feedback text and an optional e-mail address, and posts
 * them on a helper thread. The constructor builds the controls and then sets their texts. send()
 * checks the input, builds the post's fields and sets the busy state: the Sending state, a busy
 * pointer and an application-wide event filter. It then starts the thread. The thread writes
 * m_reply. Its finished signal brings finishSending() onto the window thread, which joins the
 * thread, clears the busy state, reports the outcome and emits sendFinished(). The destructor
 * raises m_abandonPost so that a pending post can end early.
 */
#include "services/feedbackdialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QThread>

#include "base/text.h"
#include "resources/artwork.h"
#include "services/choicepanel.h"
#include "services/requestchannel.h"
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
// Counted as feedbackTextLength counts, so each line break uses two of these characters.
constexpr int FeedbackTextLimit = 10000;
constexpr int EmailLimit = 100;
// Handed to callService as the timeout for each attempt.
constexpr std::chrono::milliseconds PostTimeout{3000};

QFont pixelFont(const QFont &base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The feedback text's length as the post counts it: every line break is CR LF.
int feedbackTextLength(const QTextDocument *document)
{
    // characterCount() includes one separator after every block, the last one too. For "ab\ncd": 6
    // - 1 + 2 - 1 = 6, the length of "ab\r\ncd".
    return document->characterCount() - 1 + document->blockCount() - 1;
}

// Whether an event of TYPE is the user's input, which a busy dialog does not take.
bool isUserInput(QEvent::Type type)
{
    // These are the event types eventFilter drops while a post is under way. Paint, resize and
    // timer events still pass, so the dialog keeps drawing.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace services
{

bool isValidEmail(const QString &text)
{
    static const QRegularExpression address(
        u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"_s);
    return address.match(text).hasMatch();
}

// CustomizeWindowHint with only the title, system-menu and close hints leaves out the minimize and
// maximize buttons.
FeedbackDialog::FeedbackDialog(const shell::Identity &identity, const QString &serviceHost, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_identity(identity)
    , m_serviceHost(serviceHost)
{
    setObjectName(u"FeedbackDialog"_s);
    createControls();
    fillContent();
}

FeedbackDialog::~FeedbackDialog()
{
    // A live m_poster means finishSending has not run yet. The destructor therefore undoes the
    // event filter and the override cursor itself, after the thread has returned.
    if (!m_poster)
        return;
    // callService gets a pointer to this flag, so the waiting thread can stop early.
    m_abandonPost = true;
    m_poster->wait();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

void FeedbackDialog::createControls()
{
    // Both layout levels have zero margins and spacing, so the 525-pixel width splits exactly. The
    // dislike panel takes 256 and the stretching like panel takes 269.
    setFixedSize(ClientSize);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto *choiceRow = new QHBoxLayout;
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(0);
    m_likeChoice = new ChoicePanel(u"smile"_s, tr("I like it!"), this);
    m_likeChoice->setObjectName(u"likeChoice"_s);
    m_likeChoice->setFixedHeight(ChoiceRowHeight);
    m_likeChoice->image()->setObjectName(u"likeImage"_s);
    m_dislikeChoice = new ChoicePanel(u"frown"_s, tr("I dislike it!"), this);
    m_dislikeChoice->setObjectName(u"dislikeChoice"_s);
    m_dislikeChoice->setFixedSize(RightChoiceWidth, ChoiceRowHeight);
    m_dislikeChoice->image()->setObjectName(u"dislikeImage"_s);
    choiceRow->addWidget(m_likeChoice, 1);
    choiceRow->addWidget(m_dislikeChoice);
    rows->addLayout(choiceRow);

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(8, 8, 8, 4);
    middle->setSpacing(4);
    m_appealLabel = new QLabel(this);
    m_appealLabel->setObjectName(u"appealLabel"_s);
    m_appealLabel->setFont(pixelFont(font(), 16));
    middle->addWidget(m_appealLabel);
    m_questionLabel = new QLabel(this);
    m_questionLabel->setObjectName(u"questionLabel"_s);
    m_questionLabel->setFont(pixelFont(font(), 13, true));
    middle->addWidget(m_questionLabel);
    m_feedbackEdit = new QPlainTextEdit(this);
    m_feedbackEdit->setObjectName(u"feedbackEdit"_s);
    m_feedbackEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With this set, Tab moves on to the e-mail field rather than inserting a tab into the text.
    m_feedbackEdit->setTabChangesFocus(true);
    m_questionLabel->setBuddy(m_feedbackEdit);
    middle->addWidget(m_feedbackEdit, 1);
    rows->addLayout(middle, 1);

    auto *emailRow = new QHBoxLayout;
    emailRow->setContentsMargins(8, 0, 8, 0);
    m_emailLabel = new QLabel(this);
    m_emailLabel->setObjectName(u"emailLabel"_s);
    emailRow->addWidget(m_emailLabel);
    m_emailEdit = new QLineEdit(this);
    m_emailEdit->setObjectName(u"emailEdit"_s);
    m_emailEdit->setMaxLength(EmailLimit);
    m_emailLabel->setBuddy(m_emailEdit);
    emailRow->addWidget(m_emailEdit, 1);
    // The e-mail row's height is fixed on a wrapping widget, because a layout alone cannot be
    // given a fixed height.
    auto *emailStrip = new QWidget(this);
    emailStrip->setFixedHeight(EmailRowHeight);
    emailStrip->setLayout(emailRow);
    rows->addWidget(emailStrip);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(8, 3, 8, 3);
    buttonRow->addStretch(1);
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName(u"sendButton"_s);
    m_sendButton->setFixedSize(SendButtonSize);
    QFont sendFont = m_sendButton->font();
    sendFont.setBold(true);
    m_sendButton->setFont(sendFont);
    m_sendButton->setIcon(resources::icon(u"envelope"_s));
    m_sendButton->setIconSize(QSize(16, 16));
    buttonRow->addWidget(m_sendButton);
    auto *buttonStrip = new QWidget(this);
    buttonStrip->setFixedHeight(ButtonRowHeight);
    buttonStrip->setLayout(buttonRow);
    rows->addWidget(buttonStrip);

    // The feedback text comes first: it has the focus when the dialog opens.
    setTabOrder(m_feedbackEdit, m_emailEdit);
    setTabOrder(m_emailEdit, m_sendButton);
    setTabOrder(m_sendButton, m_likeChoice);
    setTabOrder(m_likeChoice, m_dislikeChoice);
    m_feedbackEdit->setFocus();

    connect(m_likeChoice, &ChoicePanel::clicked, this, &FeedbackDialog::chooseLike);
    connect(m_dislikeChoice, &ChoicePanel::clicked, this, &FeedbackDialog::chooseDislike);
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackDialog::send);
    // The document is changed back only once its edit is complete, hence the two signals.
    connect(m_feedbackEdit->document(),
            &QTextDocument::contentsChange,
            this,
            [this](int position, int, int added) {
                // contentsChange arrives first and gives the start of the edit and how many
                // characters it inserted. These are kept for the textChanged handler below.
                m_lastEditPosition = position;
                m_lastEditAdded = added;
            });
    connect(m_feedbackEdit, &QPlainTextEdit::textChanged, this, [this] {
        limitFeedbackText(m_lastEditPosition, m_lastEditAdded);
    });
}

void FeedbackDialog::fillContent()
{
    // For example, the product name followed by " feedback".
    setWindowTitle(m_identity.product + u' ' + tr("feedback"));
    m_appealLabel->setText(tr("We would really appreciate your feedback."));
    m_questionLabel->setText(tr("What did you like or dislike?"));
    m_emailLabel->setText(tr("Include my e-mail:"));
    showSendState();
    m_feedbackEdit->setAccessibleName(m_questionLabel->text());
    m_emailEdit->setAccessibleName(m_emailLabel->text());

    // The dialog is centred on its parent's screen, or on the primary screen when it has no
    // parent. With no screen at all it keeps its position.
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FeedbackDialog::showSendState()
{
    // The button says that the post is under way until its answer comes.
    m_sendButton->setText(m_state == State::Sending ? tr("Sending...") : tr("Send"));
    m_sendButton->setAccessibleName(m_sendButton->text());
}

void FeedbackDialog::chooseLike()
{
    // Each panel is touched only when its state differs. After either click exactly one panel is
    // selected.
    if (!m_likeChoice->isSelected())
        m_likeChoice->setSelected(true);
    if (m_dislikeChoice->isSelected())
        m_dislikeChoice->setSelected(false);
}

void FeedbackDialog::chooseDislike()
{
    if (!m_dislikeChoice->isSelected())
        m_dislikeChoice->setSelected(true);
    if (m_likeChoice->isSelected())
        m_likeChoice->setSelected(false);
}

void FeedbackDialog::limitFeedbackText(int position, int added)
{
    // removeSelectedText below fires the same signals again, and the flag stops that nested call.
    // Edits that insert nothing cannot push the text over the limit.
    if (m_limitingFeedbackText || added <= 0)
        return;
    const int excess = feedbackTextLength(m_feedbackEdit->document()) - FeedbackTextLimit;
    if (excess <= 0)
        return;
    m_limitingFeedbackText = true;
    QTextCursor cursor(m_feedbackEdit->document());
    // The cut comes off the end of the inserted run. With the text at 9998 characters, pasting
    // "abcde" at position 100 makes the excess 3. Positions 102 to 105 are then removed, which
    // keeps "ab".
    cursor.setPosition(position + added - std::min(excess, added));
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limitingFeedbackText = false;
}

void FeedbackDialog::send()
{
    // A second click while a post is under way does nothing.
    if (m_state == State::Sending)
        return;
    QString feedback;
    // The caption of the selected panel leads the text. With neither selected, only the text is
    // sent.
    if (m_likeChoice->isSelected())
        feedback = u"I like it!\r"_s;
    else if (m_dislikeChoice->isSelected())
        feedback = u"I dislike it!\r"_s;
    // The text box breaks lines with LF; the text sent breaks them with CR LF.
    const QString text = base::trimBlanks(m_feedbackEdit->toPlainText()).replace(u'\n', u"\r\n"_s);
    feedback += text;
    // Only the text is checked here, so a choice alone is refused: the dialog beeps and focuses
    // the text box.
    if (text.isEmpty()) {
        m_feedbackEdit->setFocus();
        shell::beep();
        return;
    }

    const QString email = base::trimBlanks(m_emailEdit->text());
    // An empty address passes this check and is left out of the fields below.
    if (!email.isEmpty() && !isValidEmail(email)) {
        m_emailEdit->setFocus();
        shell::showMessage(this, tr("Invalid e-mail address!"), tr("Failure"), shell::MessageIcon::Error);
        return;
    }

    QStringList fields{
        u"cmd=feedback"_s,
        u"appname="_s + m_identity.title(),
        u"version="_s + m_identity.version,
        u"feedback="_s + feedback,
    };
    if (!email.isEmpty())
        fields.append(u"email="_s + email);

    // The post takes up to twice the timeouts for each attempt. The dialog stays painted and
    // busy meanwhile: a busy pointer over it, and none of its input taken.
    m_state = State::Sending;
    showSendState();
    // The filter is installed on the whole application so that events aimed at child widgets are
    // caught too.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
    m_reply.clear();
    // location and fields are copied into the lambda, but m_reply is written through this.
    // finishSending only reads it after the thread has finished.
    m_poster.reset(QThread::create([this, location = feedbackServiceLocation(m_serviceHost), fields] {
        try {
            m_reply = callService(location, fields, PostTimeout, &m_abandonPost).text;
        } catch (const std::exception &) {
            // An exception leaves the reply empty, so the send counts as a failure and the dialog
            // stays open with its input intact.
            m_reply.clear(); // no reply is a failed send
        }
    }));
    // m_poster is a separate thread object, so this connection is queued. finishSending therefore
    // runs on the window thread.
    connect(m_poster.get(), &QThread::finished, this, &FeedbackDialog::finishSending);
    m_poster->start();
}

void FeedbackDialog::finishSending()
{
    // The wait confirms the thread has fully returned before the QThread object is deleted.
    m_poster->wait();
    m_poster.reset();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    // The state returns to Editing before any message is shown. Otherwise the close() after a
    // delivery would be ignored by closeEvent.
    m_state = State::Editing;
    showSendState();

    QString replyText;
    // The reply's lines are joined again with CR LF. It counts as delivered only when what remains
    // after trimBlanks is exactly "OK".
    for (const QString &line : base::splitLines(m_reply))
        replyText += line + u"\r\n"_s;
    const bool delivered = base::trimBlanks(replyText) == u"OK";
    if (delivered) {
        shell::showMessage(this,
                           tr("Your feedback is received.") + u"\r\r"_s + tr("Thank you!"),
                           tr("Success"),
                           shell::MessageIcon::Information);
        close();
    } else {
        shell::showMessage(this,
                           tr("Something went wrong. Your feedback could not be delivered.") + u"\r\r"_s
                               + tr("Please try again later."),
                           tr("Failure"),
                           shell::MessageIcon::Error);
    }
    // This is emitted only after the message box returns, and after a delivered send has closed
    // the dialog.
    emit sendFinished(delivered);
}

bool FeedbackDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Input is swallowed only while sending, and only when it is aimed at this dialog or one of
    // its descendants. Other windows keep their input.
    if (m_state == State::Sending && isUserInput(event->type()) && watched->isWidgetType()
        && (watched == this || isAncestorOf(static_cast<QWidget *>(watched))))
        return true;
    return QDialog::eventFilter(watched, event);
}

void FeedbackDialog::closeEvent(QCloseEvent *event)
{
    // Closing by the title bar while a post is under way would pull the dialog away from
    // under its own send.
    if (m_state == State::Sending) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace services
