#pragma once

#include <chrono>

#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/identity.h"

class QAction;
class QTimer;
class QWidget;

namespace services
{
class UpdateCheck;
struct UpdateCheckResult;
class UpdateNotice;
} // namespace services

namespace app
{

// The main window's side of the update check: starts the check once, about a second after
// the window is made; when it reports, enables the Update Notifications menu item with the
// stored choice and opens the update notice when another version is out; stores the item's
// toggles for the next start. In a build without the update check (TRAWLIX_UPDATE_CHECK
// off) it never starts one and hides the menu item. Window thread; the main window owns it.
// Tested by: tst_updatecheck
class UpdateNotifications : public QObject
{
    Q_OBJECT

public:
    // IDENTITY and SERVICEHOST go to the check; MENUITEM is the Update Notifications item;
    // WINDOW bounds the check's life and owns the notice.
    UpdateNotifications(const shell::Identity &identity,
                        const QString &serviceHost,
                        QAction *menuItem,
                        QWidget *window);

    // Fires once, a second after the window was made, and starts the check.
    QTimer *startTimer() const { return m_startTimer; }
    // Starts the check now, unless it has started already or the build has none.
    void startCheck();
    // How long the check waits for the service (UpdateCheck::DefaultTimeout unless set), for
    // a check that has not started yet.
    void setCheckTimeout(std::chrono::milliseconds timeout) { m_checkTimeout = timeout; }

    // The check while it runs.
    services::UpdateCheck *check() const;
    // Whether the check has reported and the window has acted on it.
    bool isDone() const { return m_done; }
    // The notice, once the check has reported another version.
    services::UpdateNotice *notice() const { return m_notice; }

signals:
    // The check has reported and the window has acted on what it found.
    void done();

private:
    void showResult(const services::UpdateCheckResult &result);
    // Stores the menu item's check mark for the next start.
    void storeChoice();

    const shell::Identity m_identity;
    const QString m_serviceHost;
    QAction *m_menuItem;
    QPointer<QWidget> m_window;
    QTimer *m_startTimer;
    std::chrono::milliseconds m_checkTimeout;
    QPointer<services::UpdateCheck> m_check;
    bool m_started = false;
    bool m_done = false;
    services::UpdateNotice *m_notice = nullptr;
};

} // namespace app
