#pragma once

#include <QDialog>
#include <QFrame>

#include "shell/identity.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace services
{

// Whether TEXT as a whole is an acceptable e-mail address: a local part of ASCII letters,
// digits, "_", ".", "+" and "-"; one "@"; a first domain label of letters, digits and "-";
// a dot; any run of letters, digits, "-" and "."; and a last letter or digit. Case matters
// nowhere; nothing is trimmed.
// Tested by: tst_feedback
bool IsValidEmail(const QString &text);

// One of the feedback dialog's two choices: a raised panel with a picture and a caption that a
// click, or Space or Enter while it has the focus, selects. Selected, it takes the highlight
// colours and a lowered bevel. Emits clicked(); the dialog decides what a click selects.
class ChoicePanel : public QFrame
{
    Q_OBJECT

public:
    ChoicePanel(const QString &picture, const QString &text, QWidget *parent);

    QLabel *image() const { return m_image; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_image;
    QLabel *m_caption;
    bool m_selected = false;
};

} // namespace services

// The feedback dialog: a like or dislike choice, a text and an optional e-mail address,
// posted to the maker's web service ("/php/feedback.php", https first; http only when no
// secure connection could be made). Created afresh for every opening, shown modally and
// deleted when closed; stays open after a failed send with everything entered. Window thread
// only; the post runs on a helper thread while the dialog waits for it, painted but taking
// no input.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    // SERVICEHOST is the maker's web-service host (and optional port), without scheme.
    // IDENTITY names the program in the title and in the post.
    TFeedbackForm(const shell::Identity &identity, const QString &serviceHost, QWidget *parent = nullptr);

    services::ChoicePanel *Panel4;
    QLabel *Image1;
    services::ChoicePanel *Panel5;
    QLabel *Image2;
    QLabel *Label1;
    QLabel *Label2;
    QPlainTextEdit *Memo1;
    QLabel *Label3;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;

    void FormCreate();
    void Panel4Click();
    void Panel5Click();
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    // Keeps the memo within its limit: what an edit adds beyond it is taken out again.
    void limitMemo(int position, int added);
    // Posts FIELDS as CallService does (https first, http only when no secure connection could
    // be made); the reply, empty when no attempt brought one.
    QString postFeedback(const QStringList &fields);

    const shell::Identity m_identity;
    QString m_serviceHost;
    bool m_sending = false;
    bool m_limitingMemo = false;
    int m_lastEditPosition = 0;
    int m_lastEditAdded = 0;
};
