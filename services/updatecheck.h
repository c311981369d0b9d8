#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <QDate>
#include <QMetaType>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>

#include "shell/identity.h"

class QWidget;

namespace services
{

struct ServiceReply;

// The value of element NAME on line LINENUMBER (from 1) of LINES: what stands between "<NAME>"
// at the line's start and "</NAME>" at its end, taken as it is. Empty for a missing line or
// a line of any other form; tags are compared case-sensitively.
// Tested by: tst_updatecheck
QString replyElement(const QStringList &lines, int lineNumber, const QString &name);

// What the update check keeps between runs in its per-user store.
struct UpdateBookkeeping
{
    int showUpdate = 1; // "ShowUpdate": 0 switches the check off; not a number reads as 1
    QString lastDate;   // "LastUpdateCheck": the day of the last counted reply (short date format)
    int count = 0;      // "LastUpdateCheckCount": the replies counted that day; not a number is 0
};

// The most replies the check counts in a day; once there, it asks no more that day.
inline constexpr int DailyUpdateCheckLimit = 5;

// Whether the check asks the service at all: not when ShowUpdate is 0, nor when DailyUpdateCheckLimit
// replies were counted on TODAY (compared as text, so another date format is another day).
// Tested by: tst_updatecheck
bool shouldAskForUpdate(const UpdateBookkeeping &stored, const QString &today);

// What the check makes of the service's reply.
struct UpdateDecision
{
    bool failed = true;  // no valid reply: nothing is counted or announced
    int count = 0;       // the day's count to store with TODAY, when not failed
    QString version;     // line 1, <version>
    QString downloadUrl; // line 2, <url>
    QString important;   // line 6, <important>: shown in the IMPORTANT box unless blank
    bool updateAvailable = false;
};

// Judges REPLY. FAILEDBEFORE tells that the machine id or the store could not be read, which
// makes a failed check, as does a failed post, a reply that starts with "ERROR", or one
// whose line 4 <result> is neither 0 nor 1. A valid reply is counted (1 on another day than the last, one
// more on the same) and announces an update when its version differs from RUNNINGVERSION, is a whole number
// once its dots are taken out, ShowUpdate is 1, and the count stays below the limit or the day is a new one.
// Tested by: tst_updatecheck
UpdateDecision judgeUpdateReply(const UpdateBookkeeping &stored,
                                const QString &today,
                                const ServiceReply &reply,
                                bool failedBefore,
                                const QString &runningVersion);

// What the update check reports to the window when it is done.
struct UpdateCheckResult
{
    bool notificationsOn = false; // ShowUpdate is not 0; off too when the store was never read
    bool updateAvailable = false;
    QString version;     // the version the service reported
    QString downloadUrl; // where the service says it can be downloaded
};

// The date the update check counts its replies by, in the user's short date format. Tests
// set another day with setCheckDate; an invalid date returns to the system's clock.
QString todayText();
void setCheckDate(const QDate &date);

// Opens the update check's per-user store: "~/.config/ZELMORA/Trawlix.conf" here, group
// "Settings" with "ShowUpdate", "LastUpdateCheck" and "LastUpdateCheckCount".
std::unique_ptr<QSettings> openUpdateStore();

// Writes VALUE into "ShowUpdate" at once. Throws std::runtime_error when the store cannot be
// written.
void storeShowUpdate(int value);

// The update check: asks the maker's web service once for the current version, keeps the
// daily bookkeeping and reports what it found with checked(), from its own thread, so that a
// receiver on the window thread gets it queued. Runs once start() is called and deletes
// itself when done. When WINDOW goes away first, the check is abandoned: it stops at its next
// step or within its next progress call, reports nothing, and the window waits briefly for it.
// Tested by: tst_updatecheck
class UpdateCheck final : public QThread
{
    Q_OBJECT

public:
    // How long the check waits for the service to connect, and then for each part of its reply.
    static constexpr std::chrono::milliseconds DefaultTimeout{10000};

    // IDENTITY is what the check sends and compares the reported version with. SERVICEHOST is
    // the maker's web-service host (and optional port), without scheme. WINDOW owns the
    // IMPORTANT box and bounds the check's life. TIMEOUT bounds each wait for the service.
    UpdateCheck(const shell::Identity &identity,
                const QString &serviceHost,
                QWidget *window,
                std::chrono::milliseconds timeout = DefaultTimeout);

signals:
    void checked(const services::UpdateCheckResult &result);

protected:
    void run() override;

private:
    // The check, step by step; every step catches its own failures.
    UpdateCheckResult check();
    // Opens the service's IMPORTANT box on the window thread, which it does not block, and
    // waits until the box is closed.
    void showImportant(const QString &text);

    class Link;

    const shell::Identity m_identity;
    const QString m_location;
    const std::chrono::milliseconds m_timeout;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_abandoned{false};
};

} // namespace services

Q_DECLARE_METATYPE(services::UpdateCheckResult)
