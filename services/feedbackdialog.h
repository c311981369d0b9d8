#pragma once

#include <QDialog>

#include "shell/identity.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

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
// only; the post runs on a helper thread while the dialog waits for it, painted but taking
// no input.
// Tested by: tst_feedbackdialog
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    // IDENTITY names the program in the title and in the post. SERVICEHOST is the maker's
    // web-service host (and optional port), without scheme.
    FeedbackDialog(const shell::Identity &identity, const QString &serviceHost, QWidget *parent = nullptr);

    ChoicePanel *likeChoice() const { return m_likeChoice; }
    ChoicePanel *dislikeChoice() const { return m_dislikeChoice; }
    QLabel *appealLabel() const { return m_appealLabel; }
    QLabel *questionLabel() const { return m_questionLabel; }
    QPlainTextEdit *feedbackEdit() const { return m_feedbackEdit; }
    QLabel *emailLabel() const { return m_emailLabel; }
    QLineEdit *emailEdit() const { return m_emailEdit; }
    QPushButton *sendButton() const { return m_sendButton; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void fillContent();
    void chooseLike();
    void chooseDislike();
    // Checks what was entered and posts it; reports the outcome in a message box.
    void send();
    // Keeps the feedback text within its limit: what an edit adds beyond it is taken out again.
    void limitFeedbackText(int position, int added);
    // Posts FIELDS as callService does (https first, http only when no secure connection could
    // be made); the reply, empty when no attempt brought one.
    QString postFeedback(const QStringList &fields);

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
    bool m_sending = false;
    bool m_limitingFeedbackText = false;
    int m_lastEditPosition = 0;
    int m_lastEditAdded = 0;
};

} // namespace services
