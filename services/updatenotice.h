#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "shell/identity.h"
#include "shell/windowdrag.h"

class QFrame;
class QLabel;
class QMouseEvent;
class QPropertyAnimation;
class QTimer;
class QToolButton;

namespace services
{

// The update notice: a small borderless window at the top-right corner of the primary screen
// that says another version is available and links to its download. Created once by the main
// window when the update check reports another version, it opens with an animation right away
// and is closed (hidden, never deleted) by its button, by its link or, eleven seconds after its
// creation, by itself. Window thread only; the main window owns it.
// Tested by: tst_updatenotice
class UpdateNotice : public QWidget
{
    Q_OBJECT

public:
    // One-second ticks from the notice's creation until it closes itself.
    static constexpr int CloseAfterTicks = 11;

    // IDENTITY names the product in the link. VERSION is the version the service reported;
    // DOWNLOADURL is where the link leads (the maker's home page when it is empty or not an
    // http or https address). MAINWINDOW gets the focus back when the notice opens and owns it.
    UpdateNotice(const shell::Identity &identity,
                 const QString &version,
                 const QString &downloadUrl,
                 QWidget *mainWindow);

    QLabel *heading() const { return m_heading; }
    QLabel *downloadLink() const { return m_downloadLink; }
    QLabel *icon() const { return m_icon; }
    QToolButton *closeButton() const { return m_closeButton; }
    QTimer *closeTimer() const { return m_closeTimer; }
    QTimer *linkHoverTimer() const { return m_linkHoverTimer; }

    // Ticks left before the notice closes itself.
    int ticksLeft() const { return m_ticksLeft; }
    // One tick of the closing countdown; the last one closes the notice with its animation.
    void countDown();
    // Shows the link in the highlight colour while the pointer is over it.
    void showLinkHover();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void createControls();
    void fillContent();
    void openAnimated();
    void openDownload();
    void closeNow();
    // The window grows from its centre to its place, or shrinks to its centre and closes.
    void animateOpening();
    void animateClosing();

    QFrame *m_framePanel;
    QLabel *m_icon;
    QWidget *m_textPanel;
    QLabel *m_heading;
    QLabel *m_downloadLink;
    QWidget *m_closeColumn;
    QToolButton *m_closeButton;
    QTimer *m_openTimer;
    QTimer *m_closeTimer;
    QTimer *m_linkHoverTimer;

    shell::WindowDrag m_drag; // dragging the notice by its content
    const shell::Identity m_identity;
    QString m_version;
    QString m_downloadUrl;
    QPointer<QWidget> m_mainWindow;
    QRect m_placement;
    QPropertyAnimation *m_animation;
    int m_ticksLeft = CloseAfterTicks;
};

} // namespace services
