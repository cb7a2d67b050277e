#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace joyra {

enum class LinkKind
{
    WiFi,
    Ethernet,
    Mobile,
    Vpn,
    Bluetooth,
    Other,
    None,
};

// The kind of the active link as the platform reports it; no backend, or a kind it cannot tell, is Other.
LinkKind platformLinkKind();

// Waits for internet reachability on a Wi-Fi link: TCP connections to port 53 of a few public resolvers, all started
// at once, each bounded. On any other kind of link it answers at once. The answer is true unless a Wi-Fi link's
// test failed.
class ConnectivityProbe
{
public:
    // Starts one connection attempt and reports its outcome through `done` at most once. Destroying the returned
    // object abandons the attempt.
    using Connector =
        std::function<std::unique_ptr<QObject>(const QHostAddress&, quint16, std::function<void(bool)> done)>;

    struct Options
    {
        std::function<LinkKind()> linkKind = platformLinkKind;
        QList<QHostAddress> targets = compiledInTargets();
        quint16 port = 53;
        std::chrono::milliseconds bound{10'000};
        Connector connector = tcpConnector;
    };

    static QList<QHostAddress> compiledInTargets();
    static std::unique_ptr<QObject> tcpConnector(const QHostAddress& address, quint16 port,
                                                 std::function<void(bool)> done);

    static QCoro::Task<bool> run(Options options);
    static QCoro::Task<bool> run() { return run(Options{}); }
};

} // namespace joyra
