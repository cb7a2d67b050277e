#pragma once

#include "core/BrokerEndpoint.h"

#include <QObject>
#include <QTcpServer>

namespace joyra::test {

// A loopback port in front of a broker, standing for a broker that takes MQTT 3.1.1 and 5 only: a CONNECT of MQTT
// 3.1 ("MQIsdp") is answered with CONNACK 1 and closed, as such brokers do; any other connection is passed on to the
// broker behind, byte for byte, both ways.
class ProtocolFront : public QObject
{
    Q_OBJECT
public:
    bool listen(quint16 brokerPort);
    BrokerEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), _server.serverPort()}; }
    // How many CONNECTs of MQTT 3.1 it has turned away.
    int refused() const { return _refused; }

private:
    void accept();

    QTcpServer _server;
    quint16 _brokerPort = 0;
    int _refused = 0;
};

} // namespace joyra::test
