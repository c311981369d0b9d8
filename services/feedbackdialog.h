#pragma once

#include <atomic>
#include <memory>

#include <QDialog>

#include "shell/identity.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;

namespace services
{

class ChoicePanel;

// Whether TEXT as a whole is an acceptable e-mail address: a local part of ASCII letters,
// digits, "_", ".", "+" and "-"; one "@"; a first domain label of letters, digits and "-";
// a dot; any run of letters, digits, "-" and "."; and a last letter or digit. Case matters
// nowhere; nothing is trimmed.
// Tested by: tst_feedbackdialog
bool isValidEmail(const QString &text);

// The feedback dialog: a like or dislike choice, a text and an optional e-mail address,
// posted to the maker's web service ("/php/feedback.php", https first; http only when no
// secure connection could be made). Created afresh for every opening, shown modally and
// deleted when closed; stays open after a failed send with everything entered. Window thread
// only; the post runs on a helper thread and reports back to the window thread, and while it
// is under way the dialog is busy: it shows the busy pointer, takes no input and does not
// close, and its Send button reads "Sending...". sendFinished() tells when a send's outcome
// has been reported.
// Tested by: tst_feedbackdialog
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    // IDENTITY names the program in the title and in the post. SERVICEHOST is the maker's
    // web-service host (and optional port), without scheme.
    FeedbackDialog(const shell::Identity &identity, const QString &serviceHost, QWidget *parent = nullptr);
    // Abandons a post under way and waits for its thread.
    ~FeedbackDialog() override;

    ChoicePanel *likeChoice() const { return m_likeChoice; }
    ChoicePanel *dislikeChoice() const { return m_dislikeChoice; }
    QLabel *appealLabel() const { return m_appealLabel; }
    QLabel *questionLabel() const { return m_questionLabel; }
    QPlainTextEdit *feedbackEdit() const { return m_feedbackEdit; }
    QLabel *emailLabel() const { return m_emailLabel; }
    QLineEdit *emailEdit() const { return m_emailEdit; }
    QPushButton *sendButton() const { return m_sendButton; }

    // Whether a post is under way.
    bool isSending() const { return m_state == State::Sending; }

signals:
    // A send's outcome has been shown; when it was delivered the dialog has closed, too.
    void sendFinished(bool delivered);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void fillContent();
    void chooseLike();
    void chooseDislike();
    enum class State
    {
        Editing,
        Sending, // a post is under way
    };

    // Checks what was entered and starts its post; finishSending() reports the outcome.
    void send();
    void finishSending();
    // The Send button: "Send", or "Sending..." while a post is under way.
    void showSendState();
    // Keeps the feedback text within its limit: what an edit adds beyond it is taken out again.
    void limitFeedbackText(int position, int added);

    ChoicePanel *m_likeChoice;
    ChoicePanel *m_dislikeChoice;
    QLabel *m_appealLabel;
    QLabel *m_questionLabel;
    QPlainTextEdit *m_feedbackEdit;
    QLabel *m_emailLabel;
    QLineEdit *m_emailEdit;
    QPushButton *m_sendButton;

    const shell::Identity m_identity;
    QString m_serviceHost;
    State m_state = State::Editing;
    std::unique_ptr<QThread> m_poster;      // the post under way
    std::atomic<bool> m_abandonPost{false}; // set when the dialog goes away during a post
    QString m_reply;                        // the post's reply, written by its thread before it finishes
    bool m_limitingFeedbackText = false;
    int m_lastEditPosition = 0;
    int m_lastEditAdded = 0;
};

} // namespace services
