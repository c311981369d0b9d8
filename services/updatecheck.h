#pragma once

#include <atomic>
#include <memory>

#include <QDate>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>

#include "shell/identity.h"

class QWidget;

namespace services
{

// The value of element NAME on line LINENUMBER (from 1) of LINES: what stands between "<NAME>"
// at the line's start and "</NAME>" at its end, taken as it is. Empty for a missing line or
// a line of any other form; tags are compared case-sensitively.
// Tested by: tst_updatecheck
QString replyElement(const QStringList &lines, int lineNumber, const QString &name);

// The date the update check counts its replies by, in the user's short date format. Tests
// set another day with setCheckDate; an invalid date returns to the system's clock.
QString todayText();
void setCheckDate(const QDate &date);

// Opens the update check's per-user store: "~/.config/ZELMORA/Trawlix.conf" here, group
// "Settings" with "ShowUpdate", "LastUpdateCheck" and "LastUpdateCheckCount".
std::unique_ptr<QSettings> openUpdateStore();

// Writes VALUE into "ShowUpdate" at once, through UpdateStore (opened when the check has not
// opened it). Throws std::runtime_error when the store cannot be written.
void storeShowUpdate(int value);

} // namespace services

// What the update check found. The check thread writes them all, then sets CheckerDone with
// release semantics as its last step; the window thread reads them, and uses UpdateStore,
// only after it has read CheckerDone set with acquire semantics.
inline bool CheckerStarted = false; // window thread only: the check was started in this run
inline std::atomic<bool> CheckerDone{false};
inline bool UpdateAvailable = false;
inline int ShowUpdateSetting = 0;
inline QString ReportedVersion;
inline QString DownloadURL;
inline std::unique_ptr<QSettings> UpdateStore;

// The update check: asks the maker's web service once for the current version, keeps the
// daily bookkeeping and publishes what it found (see above). Starts running when created and
// deletes itself when done. Created by the main window's first TimerChecker tick; when that
// window goes away first, the check is abandoned: it stops at its next step or within its
// next progress call, and the window waits briefly for it.
class UpdateCheck final : public QThread
{
    Q_OBJECT

public:
    // SERVICEHOST is the maker's web-service host (and optional port), without scheme.
    // WINDOW owns the IMPORTANT box and bounds the check's life.
    // IDENTITY is what the check sends and compares the reported version with.
    UpdateCheck(const shell::Identity &identity, const QString &serviceHost, QWidget *window);

protected:
    void run() override;

private:
    // The check, step by step; every step catches its own failures.
    void check();
    // Opens the service's IMPORTANT box on the window thread, which it does not block, and
    // waits until the box is closed.
    void showImportant(const QString &text);

    class Link;

    const shell::Identity m_identity;
    const QString m_location;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_abandoned{false};
};
