/*
 * Answers each question about a socket with one direct POSIX call, keeping no state between calls.
 */
#include "messaging/PlatformSocket.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace joyra::platform {

void startSockets()
{}

bool hasPeer(SocketHandle socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

int pendingSocketError(SocketHandle socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the caller must keep the result: asking again can give
    // 0.
    if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

bool peerHasClosed(SocketHandle socket)
{
    char byte = 0;
    const ssize_t got = recv(static_cast<int>(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero bytes means an orderly close; EAGAIN only means nothing has arrived yet.
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool waitReady(SocketHandle socket, Readiness readiness, int timeoutMs)
{
    pollfd entry{static_cast<int>(socket), static_cast<short>(readiness == Readiness::Read ? POLLIN : POLLOUT), 0};
    // poll reports POLLERR and POLLHUP unasked; a timeout (0) or an interrupted wait (-1) gives
    // false.
    return poll(&entry, 1, timeoutMs) > 0;
}

std::string socketErrorText(int error)
{
    return std::strerror(error);
}

} // namespace joyra::platform
