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
    using std::runtime_error::runtime_error;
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
// The machine's id, its system, the user's locale and the feedback's text go to the service
// over https only: a URL that does not start with "https://" (in any letter case) is
// refused before anything is sent. The post carries the headers "Content-Type:
// application/x-www-form-urlencoded; charset=utf-8" and "Connection: close", the server's
// certificate is verified against the system's trusted authorities, and the reply is
// returned whatever its HTTP status. Names and values are sent UTF-8 percent-encoded, space
// as "+"; an empty list sends an empty body. The reply is decoded as decodeReply() says.
// Redirects are not followed.
//
// TIMEOUT bounds the connection (TLS handshake included), then every wait for data, and the
// whole request at twice TIMEOUT, so that a server that trickles its reply cannot hold the
// caller. A TIMEOUT of zero or less leaves no time: the request fails at once, unsent.
// A reply longer than ReplyLimit bytes is a failure; nothing beyond the limit is kept.
// CANCEL, when given and set, ends the request at its next progress call.
// Throws PostFormError with the reason on a URL that is not https, a refused connection, an
// unknown host, a TLS or certificate failure, a timeout, a reply over the limit or a
// cancellation.
// Tested by: tst_requestchannel
QString postForm(const QString &url,
                 const QStringList &fields,
                 std::chrono::milliseconds timeout,
                 const std::atomic<bool> *cancel = nullptr);

// The text of a reply BODY of the service: decoded by the charset that its CONTENTTYPE
// declares (quoted or not, any letter case), and as UTF-8 when it declares none or one
// that is not known.
// Tested by: tst_requestchannel
QString decodeReply(const QByteArray &body, QByteArrayView contentType);

// What callService brought back: the reply (empty when the post failed) or why it failed.
struct ServiceReply
{
    QString text;
    std::optional<QString> failure;

    bool succeeded() const { return !failure; }
};

// Posts FIELDS to "https://" + LOCATION. There is no second attempt in the clear: whoever
// can refuse or drop the secure connection on the way could otherwise read the fields and
// answer in the service's place.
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
