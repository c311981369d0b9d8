/*
 * Holds a process-wide name by binding a Unix socket to it in the abstract namespace: bind fails
 * while any socket already holds the name, and the kernel frees it as soon as the socket is
 * closed, whether by the destructor or by the process ending.
 */
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/namedmutex.h"

namespace app
{

NamedMutex::NamedMutex(const QString &name)
{
    const QByteArray key = name.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace, which needs no file.
    const size_t length = std::min(key.size(), qsizetype(sizeof address.sun_path - 1));
    // Names longer than the path field allows are cut to fit, so only their first bytes count.
    std::memcpy(address.sun_path + 1, key.constData(), length);

    // SOCK_CLOEXEC keeps programs started with exec from inheriting the socket and holding the
    // name after this process ends.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    // An abstract name is measured by the address length, not by a terminating NUL, so the length
    // covers the leading NUL and the name's bytes exactly.
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
        ::close(socket);
        return;
    }
    m_handle = socket;
}

NamedMutex::~NamedMutex()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

} // namespace app
