#pragma once

#include <QWidget>

namespace app
{

// A horizontal bar that changes the height of the row above it as the mouse drags it,
// redrawing as it goes. The row never becomes lower than one pixel. heightChosen() tells
// the height a drag left it at.
class RowSplitter : public QWidget
{
    Q_OBJECT

public:
    explicit RowSplitter(QWidget *row, QWidget *parent = nullptr);

signals:
    void heightChosen(int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_row;
    int m_pressY = 0;
    int m_pressHeight = 0;
    bool m_dragging = false;
};

} // namespace app
