#include "messaging/PlatformSocket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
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
    return poll(&entry, 1, timeoutMs) > 0;
}

#ifdef TCP_QUICKACK
bool acknowledgePromptly(SocketHandle socket)
{
    const int on = 1;
    return setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on) == 0;
}

std::optional<bool> acknowledgesPromptly(SocketHandle socket)
{
    int on = 0;
    socklen_t length = sizeof on;
    if (getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, &length) != 0)
        return std::nullopt;
    return on != 0;
}
#else
// Systems without TCP_QUICKACK (the BSDs, macOS) have no per-socket switch for delayed ACKs.
bool acknowledgePromptly(SocketHandle)
{
    return false;
}

std::optional<bool> acknowledgesPromptly(SocketHandle)
{
    return std::nullopt;
}
#endif

std::string socketErrorText(int error)
{
    return std::strerror(error);
}

} // namespace joyra::platform
