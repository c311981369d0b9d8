#include "app/updatenotifications.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

#include "buildconfig.h"
#include "services/updatecheck.h"
#include "services/updatenotice.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The check waits this long after start, so that the window is up first.
constexpr std::chrono::milliseconds StartDelay{1000};

} // namespace

UpdateNotifications::UpdateNotifications(const shell::Identity &identity,
                                         const QString &serviceHost,
                                         QAction *menuItem,
                                         QWidget *window)
    : QObject(window)
    , m_identity(identity)
    , m_serviceHost(serviceHost)
    , m_menuItem(menuItem)
    , m_window(window)
    , m_startTimer(new QTimer(this))
    , m_checkTimeout(services::UpdateCheck::DefaultTimeout)
{
    m_startTimer->setObjectName(u"updateCheckTimer"_s);
    m_startTimer->setInterval(StartDelay);
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &UpdateNotifications::startCheck);
    // The item has toggled its check mark by the time it reports the click.
    connect(m_menuItem, &QAction::triggered, this, &UpdateNotifications::storeChoice);
    // A build without the update check has no switch for it either.
    m_menuItem->setVisible(TRAWLIX_UPDATE_CHECK);
    m_startTimer->start();
}

void UpdateNotifications::startCheck()
{
    m_startTimer->stop();
    if (m_started || !TRAWLIX_UPDATE_CHECK)
        return;
    m_started = true;
    // Deletes itself when done; should the window go first, it abandons the check.
    m_check = new services::UpdateCheck(m_identity, m_serviceHost, m_window, m_checkTimeout);
    connect(m_check, &services::UpdateCheck::checked, this, &UpdateNotifications::showResult);
    m_check->start();
}

services::UpdateCheck *UpdateNotifications::check() const
{
    return m_check;
}

void UpdateNotifications::showResult(const services::UpdateCheckResult &result)
{
    m_done = true;
    m_menuItem->setEnabled(true);
    if (!result.notificationsOn)
        m_menuItem->setChecked(false);
    if (result.updateAvailable && !m_notice)
        m_notice = new services::UpdateNotice(m_identity, result.version, result.downloadUrl, m_window);
    emit done();
}

void UpdateNotifications::storeChoice()
{
    shell::guarded(m_window, [this] { services::storeShowUpdate(m_menuItem->isChecked() ? 1 : 0); });
}

} // namespace app
