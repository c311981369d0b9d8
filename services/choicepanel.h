#pragma once

#include <QFrame>

class QLabel;

namespace services
{

// One of the feedback dialog's two choices: a raised panel with a picture and a caption that a
// click, or Space or Enter while it has the focus, selects. Selected, it takes the highlight
// colours and a lowered bevel. Emits clicked(); the dialog decides what a click selects.
// Tested by: tst_feedbackdialog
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
