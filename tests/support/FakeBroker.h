#pragma once

#include "core/BrokerEndpoint.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace joyra::test {

// One MQTT control packet as it came off the wire.
struct MqttPacket
{
    enum Type
    {
        Connect = 1,
        Connack = 2,
        Publish = 3,
        Puback = 4,
        Subscribe = 8,
        Suback = 9,
        Pingreq = 12,
        Pingresp = 13,
        Disconnect = 14,
    };

    int type = 0;
    int flags = 0;
    QByteArray body;
    QByteArray raw;

    static QString typeName(int type);

    // CONNECT fields.
    QByteArray protocolName() const;
    int protocolLevel() const;
    int connectFlags() const;
    int keepAlive() const;
    QByteArray clientId() const;
    // The packet identifier of PUBLISH (QoS > 0), SUBSCRIBE and PUBACK.
    int packetId() const;
    // The topic of a PUBLISH, or the first topic of a SUBSCRIBE.
    QByteArray topic() const;
    QByteArray payload() const;
    int qos() const { return (flags >> 1) & 3; }
    bool retain() const { return flags & 1; }
};

// A scripted MQTT broker on a loopback port, for faults a real broker will not make. It records every TCP connection,
// every byte and every packet in both directions, and answers as its script says.
class FakeBroker : public QObject
{
    Q_OBJECT
public:
    enum class OnConnect
    {
        Accept,
        // CONNACK with refuseCode, then close, as a broker does.
        Refuse,
        // Keep the TCP connection open and never answer.
        Silent,
        // Close the TCP connection without a CONNACK.
        Close,
    };

    struct Script
    {
        OnConnect onConnect = OnConnect::Accept;
        int refuseCode = 2;
        // SUBACK after this many milliseconds; negative means never.
        int subackDelayMs = 0;
        // PUBACK for every QoS 1 PUBLISH at once; false holds them all (onPacket may still send some).
        bool ackPublish = true;
        bool answerPing = true;
        // Stop reading from the clients: whatever they write piles up in the socket buffers. Takes effect for
        // connections accepted after it is set.
        bool stalled = false;
    };

    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        QList<MqttPacket> packets;
        // When each packet was complete, in milliseconds of elapsedMs().
        QList<qint64> packetAtMs;
        // Packets in wire order as "<NAME" (from the client) and ">NAME" (to it), then "closed by peer" or
        // "closed by broker".
        QStringList trace;
        // When each trace entry was made, in milliseconds of elapsedMs().
        QList<qint64> traceAtMs;
        qint64 acceptedAtMs = 0;
        bool closedByPeer = false;
        bool closedByBroker = false;
        bool isOpen() const { return socket != nullptr; }

        // Bytes received but not yet a complete packet.
        QByteArray unparsed;
    };

    explicit FakeBroker(QObject* parent = nullptr);
    ~FakeBroker() override;

    bool listen();
    quint16 port() const { return _server.serverPort(); }
    BrokerEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), port()}; }

    Script script;
    // Runs for each packet from a client, after the script's own reaction.
    std::function<void(int connection, const MqttPacket& packet)> onPacket;

    // What the clients sent so far. Each of these first takes in what is already waiting in the sockets, so a check
    // made as soon as a client's operation has ended sees everything the client wrote before it ended.
    int connectionCount() const;
    const Connection& connection(int index) const;
    QList<MqttPacket> packets(int type) const;
    // Whether every connection so far has been closed by its client.
    bool allClosedByPeer() const;
    // Whether every connection so far is closed, by either side.
    bool allClosed() const;
    qint64 elapsedMs() const { return _clock.elapsed(); }

    void send(int connection, const QByteArray& bytes);
    // Closes from the broker's side.
    void close(int connection);
    // Starts reading again after a stall.
    void resume();

    static QByteArray connack(int returnCode);
    static QByteArray suback(int packetId);
    static QByteArray puback(int packetId);
    static QByteArray publishPacket(const QByteArray& topic, const QByteArray& payload, bool retain = false);
    static QByteArray pingresp();

signals:
    void packetReceived(int connection, int type);
    void closedByPeer(int connection);

private:
    void accept();
    void read(int index);
    void drain() const;
    void react(int index, const MqttPacket& packet);

    QTcpServer _server;
    QElapsedTimer _clock;
    QList<Connection*> _connections;
    bool _reading = false;
};

} // namespace joyra::test
