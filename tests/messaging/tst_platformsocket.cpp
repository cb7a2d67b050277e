// The broker adapter's own socket calls on real loopback sockets. Plain C++ with a main of its own: the same file
// builds with mingw-w64 and runs under Wine (scripts/wine-test), where there is no Qt.

#include "messaging/PlatformSocket.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using joyra::platform::Readiness;
using joyra::platform::SocketHandle;

namespace {

// Long enough for a loaded machine; a test that passes never waits it out.
constexpr int readyWithinMs = 10000;

int s_failures = 0;

bool check(bool ok, const char* what, const char* file, int line)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL %s:%d: %s\n", file, line, what);
        ++s_failures;
    }
    return ok;
}

#define CHECK(condition) check((condition), #condition, __FILE__, __LINE__)

// What the MQTT library does for the product: the test opens, connects and closes its sockets itself.
#ifdef _WIN32
constexpr int refusedError = WSAECONNREFUSED;
constexpr SocketHandle noSocket = static_cast<SocketHandle>(INVALID_SOCKET);

int lastError()
{
    return WSAGetLastError();
}

bool connectUnderWay(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

void closeNative(SocketHandle socket)
{
    closesocket(static_cast<SOCKET>(socket));
}

bool makeNonBlocking(SocketHandle socket)
{
    u_long on = 1;
    return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on) == 0;
}
#else
constexpr int refusedError = ECONNREFUSED;
constexpr SocketHandle noSocket = -1;

int lastError()
{
    return errno;
}

bool connectUnderWay(int error)
{
    return error == EINPROGRESS;
}

void closeNative(SocketHandle socket)
{
    ::close(static_cast<int>(socket));
}

bool makeNonBlocking(SocketHandle socket)
{
    const int flags = fcntl(static_cast<int>(socket), F_GETFL);
    return flags >= 0 && fcntl(static_cast<int>(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}
#endif

class Socket
{
public:
    explicit Socket(SocketHandle handle = noSocket) : _handle(handle) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    SocketHandle handle() const { return _handle; }
    bool isValid() const { return _handle != noSocket; }

    void close() { reset(noSocket); }

    void reset(SocketHandle handle)
    {
        if (isValid())
            closeNative(_handle);
        _handle = handle;
    }

    SocketHandle release()
    {
        const SocketHandle handle = _handle;
        _handle = noSocket;
        return handle;
    }

private:
    SocketHandle _handle;
};

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

NativeSocket native(const Socket& socket)
{
    return static_cast<NativeSocket>(socket.handle());
}

SocketHandle newTcpSocket()
{
    return static_cast<SocketHandle>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener on 127.0.0.1 at a port the system picks; 0 when it could not be opened.
std::uint16_t listenOnLoopback(Socket& listener)
{
    Socket opened(newTcpSocket());
    if (!opened.isValid())
        return 0;
    sockaddr_in address = loopback(0);
    if (bind(native(opened), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(native(opened), 4) != 0)
        return 0;
    socklen_t length = sizeof address;
    if (getsockname(native(opened), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    listener.reset(opened.release());
    return ntohs(address.sin_port);
}

// Starts a non-blocking connect to the loopback port: 0 when it is under way or done, else the error it failed with
// at once.
int startConnect(const Socket& socket, std::uint16_t port)
{
    if (!makeNonBlocking(socket.handle()))
        return lastError();
    const sockaddr_in address = loopback(port);
    if (connect(native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    const int error = lastError();
    return connectUnderWay(error) ? 0 : error;
}

void connectedSocketReportsItsStates()
{
    Socket listener;
    const std::uint16_t port = listenOnLoopback(listener);
    if (!CHECK(port != 0))
        return;
    Socket client(newTcpSocket());
    if (!CHECK(client.isValid()) || !CHECK(startConnect(client, port) == 0))
        return;

    CHECK(joyra::platform::waitReady(client.handle(), Readiness::Write, readyWithinMs));
    CHECK(joyra::platform::pendingSocketError(client.handle()) == 0);
    CHECK(joyra::platform::hasPeer(client.handle()));

    if (!CHECK(joyra::platform::waitReady(listener.handle(), Readiness::Read, readyWithinMs)))
        return;
    Socket server(static_cast<SocketHandle>(accept(native(listener), nullptr, nullptr)));
    if (!CHECK(server.isValid()))
        return;

    // An open connection with nothing sent: neither data nor an end.
    CHECK(!joyra::platform::hasDataToRead(client.handle()));
    CHECK(!joyra::platform::peerHasClosed(client.handle()));

    const char sent = 'J';
    if (!CHECK(send(native(server), &sent, 1, 0) == 1))
        return;
    CHECK(joyra::platform::waitReady(client.handle(), Readiness::Read, readyWithinMs));
    CHECK(joyra::platform::hasDataToRead(client.handle()));
    // A byte waiting is not an end, and looking at it leaves it for the reader.
    CHECK(!joyra::platform::peerHasClosed(client.handle()));
    char received = 0;
    CHECK(recv(native(client), &received, 1, 0) == 1);
    CHECK(received == sent);
    CHECK(!joyra::platform::hasDataToRead(client.handle()));

    server.close();
    CHECK(joyra::platform::waitReady(client.handle(), Readiness::Read, readyWithinMs));
    CHECK(joyra::platform::peerHasClosed(client.handle()));
}

// The switch that keeps a broker with Nagle on from holding its reply for our delayed ACK. Linux can be asked
// whether it is on; Windows cannot, and Wine may not know the control code at all: there the test says so and checks
// that the connection still carries data both ways, since the adapter goes on without the switch.
void connectedSocketAcknowledgesPromptly()
{
    Socket listener;
    const std::uint16_t port = listenOnLoopback(listener);
    if (!CHECK(port != 0))
        return;
    Socket client(newTcpSocket());
    if (!CHECK(client.isValid()) || !CHECK(startConnect(client, port) == 0))
        return;
    CHECK(joyra::platform::waitReady(client.handle(), Readiness::Write, readyWithinMs));
    if (!CHECK(joyra::platform::waitReady(listener.handle(), Readiness::Read, readyWithinMs)))
        return;
    Socket server(static_cast<SocketHandle>(accept(native(listener), nullptr, nullptr)));
    if (!CHECK(server.isValid()))
        return;

    // Each round as the adapter does it: the peer sends, the client reads, then asks again.
    for (int round = 0; round < 3; ++round) {
        const char sent = static_cast<char>('a' + round);
        if (!CHECK(send(native(server), &sent, 1, 0) == 1))
            return;
        CHECK(joyra::platform::waitReady(client.handle(), Readiness::Read, readyWithinMs));
        char received = 0;
        CHECK(recv(native(client), &received, 1, 0) == 1);
        CHECK(received == sent);
        const bool set = joyra::platform::acknowledgePromptly(client.handle());
        const std::optional<bool> state = joyra::platform::acknowledgesPromptly(client.handle());
#ifdef _WIN32
        // No query on Windows.
        CHECK(!state.has_value());
        if (!set && round == 0) {
            const int error = WSAGetLastError();
            std::printf("note: the ACK frequency was not set here (%d, \"%s\"); Windows sets it, this Wine does "
                        "not\n",
                        error, joyra::platform::socketErrorText(error).c_str());
        }
#else
        CHECK(set);
        CHECK(state.has_value() && *state);
#endif
        // Whatever the system made of the switch, the connection still carries data the other way.
        if (!CHECK(send(native(client), &sent, 1, 0) == 1))
            return;
        CHECK(joyra::platform::waitReady(server.handle(), Readiness::Read, readyWithinMs));
        CHECK(recv(native(server), &received, 1, 0) == 1);
        CHECK(received == sent);
    }

    // A socket the system never opened is refused, not taken for one.
    CHECK(!joyra::platform::acknowledgePromptly(noSocket));
}

void socketNeverConnectedHasNoPeer()
{
    Socket socket(newTcpSocket());
    if (!CHECK(socket.isValid()))
        return;
    CHECK(!joyra::platform::hasPeer(socket.handle()));
}

void refusedConnectLeavesItsError()
{
    std::uint16_t port = 0;
    {
        Socket listener;
        port = listenOnLoopback(listener);
    }
    if (!CHECK(port != 0))
        return;
    Socket client(newTcpSocket());
    if (!CHECK(client.isValid()))
        return;
    const int failedAtOnce = startConnect(client, port);
    if (failedAtOnce != 0) {
        // Some systems refuse a loopback connect inside the call; the adapter then learns it from the library.
        CHECK(failedAtOnce == refusedError);
        std::printf("note: the refused connect failed at once; its pending error was not read\n");
    } else {
        CHECK(joyra::platform::waitReady(client.handle(), Readiness::Write, readyWithinMs));
        const int error = joyra::platform::pendingSocketError(client.handle());
        if (!CHECK(error == refusedError))
            std::fprintf(stderr, "  pending error %d (%s)\n", error, joyra::platform::socketErrorText(error).c_str());
    }
    CHECK(!joyra::platform::hasPeer(client.handle()));
    const std::string text = joyra::platform::socketErrorText(refusedError);
    std::printf("refused: %d, \"%s\"\n", refusedError, text.c_str());
    CHECK(!text.empty());
}

} // namespace

int main()
{
    joyra::platform::startSockets();
    connectedSocketReportsItsStates();
    socketNeverConnectedHasNoPeer();
    refusedConnectLeavesItsError();
    connectedSocketAcknowledgesPromptly();
    if (s_failures != 0) {
        std::fprintf(stderr, "%d check(s) failed\n", s_failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
