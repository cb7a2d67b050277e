#include "messaging/PlatformSocket.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <mstcpip.h>
#include <ws2tcpip.h>

namespace joyra::platform {

namespace {

SOCKET native(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

void stopSockets()
{
    WSACleanup();
}

} // namespace

// Winsock counts its users: the MQTT library and Qt start it for themselves as well, and the layer stays up until
// the last of them has let go. Our share ends with the process.
void startSockets()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) == 0)
            std::atexit(stopSockets);
    });
}

bool hasPeer(SocketHandle socket)
{
    sockaddr_storage address{};
    int length = sizeof address;
    return getpeername(native(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

int pendingSocketError(SocketHandle socket)
{
    int error = 0;
    int length = sizeof error;
    if (getsockopt(native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}

bool peerHasClosed(SocketHandle socket)
{
    // Winsock's recv has no flag that keeps it from blocking: look first, so a blocking socket with nothing to read
    // answers at once, as it does elsewhere.
    if (!waitReady(socket, Readiness::Read, 0))
        return false;
    char byte = 0;
    const int got = recv(native(socket), &byte, 1, MSG_PEEK);
    if (got != SOCKET_ERROR)
        return got == 0;
    const int error = WSAGetLastError();
    return error != WSAEWOULDBLOCK && error != WSAEINTR;
}

bool waitReady(SocketHandle socket, Readiness readiness, int timeoutMs)
{
    WSAPOLLFD entry{};
    entry.fd = native(socket);
    entry.events = readiness == Readiness::Read ? POLLRDNORM : POLLWRNORM;
    return WSAPoll(&entry, 1, timeoutMs) > 0;
}

bool acknowledgePromptly(SocketHandle socket)
{
    // An ACK for every segment instead of every second one or the 200 ms timer. The setting stays with the socket, so
    // calling this again after each read costs a system call and changes nothing.
    DWORD frequency = 1;
    DWORD returned = 0;
    return WSAIoctl(native(socket), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned,
                    nullptr, nullptr) == 0;
}

std::optional<bool> acknowledgesPromptly(SocketHandle)
{
    return std::nullopt;
}

std::string socketErrorText(int error)
{
    // Below Winsock's range the number is the C library's errno, which the system's message table does not know.
    if (error < WSABASEERR)
        return std::strerror(error);
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return "Winsock error " + std::to_string(error);
    std::string result(text, length);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

} // namespace joyra::platform
