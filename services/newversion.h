#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "shell/identity.h"
#include "shell/windowdrag.h"

class QLabel;
class QMouseEvent;
class QPropertyAnimation;
class QTimer;
class QToolButton;

// One-second ticks left before the update notice closes itself. Starts at 11 when the program
// starts and is never reset: the one notice of a run counts it down.
inline int CloseCountdown = 11;

// The update notice: a small borderless window at the top-right corner of the primary screen
// that says another version is available and links to its download. Created once by the main
// window when the update check reports another version, it opens with an animation right away
// and is closed (hidden, never deleted) by its button, by its link or, eleven seconds after its
// creation, by itself. Window thread only; the main window owns it.
class TNewVer : public QWidget
{
    Q_OBJECT

public:
    // VERSION is the version the service reported; DOWNLOADURL is where the link leads (the
    // maker's home page when it is empty or not an http or https address). MAINWINDOW gets
    // the focus back when the notice opens and owns it.
    // IDENTITY names the product in the link.
    TNewVer(const shell::Identity &identity,
            const QString &version,
            const QString &downloadUrl,
            QWidget *mainWindow);

    QWidget *Panel1;
    QLabel *Image1;
    QWidget *Panel2;
    QLabel *Label1;
    QLabel *Label2;
    QWidget *Panel3;
    QToolButton *Button1;
    QTimer *TimerStart;
    QTimer *TimerClose;
    QTimer *TimerLink;

    void FormCreate();
    void FormMouseDown(QMouseEvent *event);
    void FormMouseMove(QMouseEvent *event);
    void FormMouseUp(QMouseEvent *event);
    void Label2Click();
    void Button1Click();
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void createControls();
    // The window grows from its centre to its place, or shrinks to its centre and closes.
    void animateOpening();
    void animateClosing();

    shell::WindowDrag m_drag; // dragging the notice by its content
    const shell::Identity m_identity;
    QString m_version;
    QString m_downloadUrl;
    QPointer<QWidget> m_mainWindow;
    QRect m_placement;
    QPropertyAnimation *m_animation;
};
