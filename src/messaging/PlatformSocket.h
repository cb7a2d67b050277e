#pragma once

// The few socket calls the broker adapter makes itself, on a socket the MQTT library opened. Everything else about
// the socket belongs to the library. One implementation per platform: PlatformSocketPosix.cpp, PlatformSocketWin.cpp.
// This header includes no platform header (no winsock2.h, no poll.h), so what includes it compiles the same everywhere.

#include <cstdint>
#include <optional>
#include <string>

namespace joyra::platform {

// Wide enough for a POSIX descriptor and for a Winsock SOCKET.
using SocketHandle = std::intptr_t;

// Makes the socket layer usable in this process. Winsock needs it before any socket exists; elsewhere it does
// nothing. Safe to call any number of times, from any thread: only the first call does the work, and the layer stays
// up until the process exits.
void startSockets();

// Whether the socket has finished opening: a non-blocking connect that is still under way has no peer yet.
bool hasPeer(SocketHandle socket);

// The error a non-blocking connect ended with (0 when none), as the platform numbers it: ECONNREFUSED here is
// WSAECONNREFUSED on Windows.
int pendingSocketError(SocketHandle socket);

// A socket whose peer has closed it, or that has failed: nothing more will come on it. Leaves what is waiting to be
// read where it is.
bool peerHasClosed(SocketHandle socket);

enum class Readiness
{
    Read,
    Write
};

// Whether the socket turns ready for `readiness` within `timeoutMs` milliseconds (0: only looks, negative: waits for
// ever). A socket that has failed or whose peer hung up counts as ready: the next call on it tells what happened.
bool waitReady(SocketHandle socket, Readiness readiness, int timeoutMs);

inline bool hasDataToRead(SocketHandle socket)
{
    return waitReady(socket, Readiness::Read, 0);
}

// Asks the system to acknowledge what arrives on the socket at once instead of holding the ACK for its delayed-ACK
// timer (~40 ms). A broker with Nagle on holds its next small packet until its last one is acknowledged, so every
// request and reply would otherwise wait out that timer. Linux (TCP_QUICKACK) forgets the request by itself as soon
// as the connection looks interactive again: call it after every read, which also sends an ACK that is due at once.
// Windows (an ACK frequency of 1) keeps it for the socket's life. False when the system refused; the connection works
// on as before, only slower.
bool acknowledgePromptly(SocketHandle socket);

// Whether the socket acknowledges promptly right now; nullopt where the system cannot be asked (Windows has no query
// for the ACK frequency).
std::optional<bool> acknowledgesPromptly(SocketHandle socket);

// The platform's text for an error number of the socket layer (errno, or a Winsock error on Windows).
std::string socketErrorText(int error);

} // namespace joyra::platform
