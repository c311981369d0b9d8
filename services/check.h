#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>

#include "shell/identity.h"

class QWidget;

namespace services
{

// A post to the maker's web service that brought no reply; what() is the reason.
class PostFormError : public std::runtime_error
{
public:
    explicit PostFormError(const std::string &reason, bool connectionFailure = false)
        : std::runtime_error(reason)
        , m_connectionFailure(connectionFailure)
    {
    }

    // Whether no connection could be made at all: the name did not resolve, the connection
    // was refused or the host unreachable, or connecting (a TLS handshake included) did not
    // finish in time. A certificate or a handshake that was rejected is not such a failure,
    // and neither is anything that went wrong once the connection stood.
    bool isConnectionFailure() const { return m_connectionFailure; }

private:
    bool m_connectionFailure;
};

// The machine identifier could not be read although it is there.
class MachineIdError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The host (and optional port) of the maker's web service that the build sets, without scheme.
QString defaultServiceHost();
// Where the update check posts, without scheme: SERVICEHOST + "/php/check2.php".
QString CheckServiceLocation(const QString &serviceHost);
// Where the feedback dialog posts, without scheme: SERVICEHOST + "/php/feedback.php".
QString feedbackServiceLocation(const QString &serviceHost);

// The longest reply of the maker's service that PostForm takes, in bytes (1 MiB).
inline constexpr qsizetype ReplyLimit = qsizetype(1) << 20;

// Posts FIELDS ("name=value" lines, in order; the name ends at the first "=") as a form
// to URL and returns the reply body as text. Blocks the calling thread; any thread may call.
//
// A URL that starts with "https://" in any letter case takes the secure path: headers
// "Content-Type: application/x-www-form-urlencoded; charset=utf-8" and "Connection: close",
// the server's certificate verified against the system's trusted authorities, and the reply
// returned whatever its HTTP status. Any other URL takes the plain path over http, where a
// status outside 2xx is a failure. Names and values are sent UTF-8 percent-encoded, space as
// "+"; an empty list sends an empty body. The reply is decoded by the charset it declares,
// UTF-8 when it declares none. Redirects are not followed.
//
// TIMEOUT bounds the connection (TLS handshake included), then every wait for data, and the
// whole request at twice TIMEOUT, so that a server that trickles its reply cannot hold the
// caller. A TIMEOUT of zero or less leaves no time: the request fails at once, unsent.
// A reply longer than ReplyLimit bytes is a failure; nothing beyond the limit is kept.
// CANCEL, when given and set, ends the request at its next progress call.
// Throws PostFormError with the reason on a refused connection, an unknown host, a TLS or
// certificate failure, a timeout, a reply over the limit, a cancellation or (plain path) an
// error status.
// Tested by: tst_requestchannel
QString PostForm(const QString &url,
                 const QStringList &fields,
                 std::chrono::milliseconds timeout,
                 const std::atomic<bool> *cancel = nullptr);

// What CallService brought back: the reply of the first attempt that succeeded (empty when
// none did) and the reason of each attempt that failed. When the secure attempt failed and
// the plain one was not made, plainFailure says why.
struct ServiceReply
{
    QString text;
    std::optional<QString> secureFailure;
    std::optional<QString> plainFailure;

    bool succeeded() const { return !plainFailure; }
};

// Posts FIELDS to "https://" + LOCATION and, only when that attempt could make no connection
// at all (PostFormError::isConnectionFailure: a service without HTTPS), to "http://" +
// LOCATION. After a secure attempt that reached a server and failed (a rejected certificate
// or handshake, someone in between) nothing is sent in the clear; nor after a cancellation.
// Tested by: tst_requestchannel
ServiceReply CallService(const QString &location,
                         const QStringList &fields,
                         std::chrono::milliseconds timeout,
                         const std::atomic<bool> *cancel = nullptr);

// Adds the certificate authorities in PEM to those the secure path trusts, for every later
// post; an empty text removes them again. Only the tests call it, so that they can reach
// their own self-signed servers; the program trusts the system's authorities alone.
void setExtraCertificateAuthorities(const QByteArray &pem);

// The identifier of this machine as the maker's service receives it: an application-specific
// keyed hash of the machine id in MACHINEIDPATH, written as a GUID (lower case, no braces),
// so the machine id itself never leaves the machine. Empty when the file is missing or holds
// no machine id; throws MachineIdError when the file is there but cannot be read.
// Tested by: tst_requestchannel
QString ReadMachineGuid(const QString &machineIdPath = QStringLiteral("/etc/machine-id"));

// LOCALE as language-COUNTRY ("en-US", "pt-BR"); "xx" for the C locale or when the language
// or the country has no code.
// Tested by: tst_requestchannel
QString UserLocaleName(const QLocale &locale = QLocale::system());

// The operating system in one line: its name, the kernel's version numbers and whether it is
// a 64-bit or a 32-bit system, e.g.
// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)".
QString OsDescription();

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
class TChecker final : public QThread
{
    Q_OBJECT

public:
    // SERVICEHOST is the maker's web-service host (and optional port), without scheme.
    // WINDOW owns the IMPORTANT box and bounds the check's life.
    // IDENTITY is what the check sends and compares the reported version with.
    TChecker(const shell::Identity &identity, const QString &serviceHost, QWidget *window);

protected:
    void run() override;

private:
    // The check, step by step; every step catches its own failures.
    void Execute();
    // Opens the service's IMPORTANT box on the window thread, which it does not block, and
    // waits until the box is closed.
    void showImportant(const QString &text);

    class Link;

    const shell::Identity m_identity;
    const QString m_location;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_abandoned{false};
};
