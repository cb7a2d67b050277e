#pragma once

#include "core/BrokerEndpoint.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace joyra::test {

// An aedes broker (Node.js, tests/support/aedes, installed by scripts/setup) on a free loopback port, for the lifetime
// of the object. Unlike mosquitto it keeps MQTT 3.1's 23-character limit on client identifiers unless told otherwise.
// Its lines (listening, each CONNACK, each accepted client with its protocol level) can be read by the test.
class AedesBroker
{
public:
    struct Options
    {
        // aedes's own maxClientsIdLength; absent keeps aedes's default (23).
        std::optional<int> maxClientIdLength;
    };

    AedesBroker() = default;
    ~AedesBroker();
    AedesBroker(const AedesBroker&) = delete;
    AedesBroker& operator=(const AedesBroker&) = delete;

    // The node program: JOYRA_NODE, else "node" on the PATH; empty when there is none.
    static QString nodeProgram();

    // Starts aedes and waits until it listens. False with errorString() when it cannot be started.
    bool start(const Options& options = {});
    void stop();
    QString errorString() const { return _error; }

    quint16 port() const { return _port; }
    // 127.0.0.1 on the port, plain TCP, no login, MQTT 3.1.
    BrokerEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), _port}; }

    // Everything aedes has printed so far, one entry per line.
    QStringList lines();
    // "<id> v<level>" of each client accepted so far, in order.
    QStringList acceptedClients();

private:
    QProcess _process;
    QString _output;
    quint16 _port = 0;
    QString _error;
};

} // namespace joyra::test
