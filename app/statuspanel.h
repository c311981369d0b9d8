#pragma once

#include <QFrame>
#include <QString>

namespace app
{

// One panel of the status bar: a line of plain text, cut with "..." where it is too long.
// Changing the text repaints the panel and nothing else, so the progress of a crawl can be
// shown many times a second without laying out the window again.
class StatusPanel : public QFrame
{
    Q_OBJECT

public:
    explicit StatusPanel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText({}); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace app
