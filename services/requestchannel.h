#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The host (and optional port) of the maker's web service that the build sets, without scheme.
QString defaultServiceHost();
// Where the update check posts, without scheme: SERVICEHOST + "/php/check2.php".
QString checkServiceLocation(const QString &serviceHost);
// Where the feedback dialog posts, without scheme: SERVICEHOST + "/php/feedback.php".
QString feedbackServiceLocation(const QString &serviceHost);

// The longest reply of the maker's service that postForm takes, in bytes (1 MiB).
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
QString postForm(const QString &url,
                 const QStringList &fields,
                 std::chrono::milliseconds timeout,
                 const std::atomic<bool> *cancel = nullptr);

// What callService brought back: the reply of the first attempt that succeeded (empty when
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
ServiceReply callService(const QString &location,
                         const QStringList &fields,
                         std::chrono::milliseconds timeout,
                         const std::atomic<bool> *cancel = nullptr);

// Adds the certificate authorities in PEM to those the secure path trusts, for every later
// post; an empty text removes them again. Only the tests call it, so that they can reach
// their own self-signed servers; the program trusts the system's authorities alone.
void setExtraCertificateAuthorities(const QByteArray &pem);

} // namespace services
