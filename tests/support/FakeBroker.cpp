/*
 * Plays an MQTT broker over loopback TCP and keeps a record of what passes. accept() makes one
 * Connection per client, read() collects its bytes, takePacket() cuts them into packets, and
 * react() answers by the script before the signal and onPacket see the packet. Records stay in
 * _connections after their socket has closed, so an index remains valid for the broker's lifetime.
 * The query methods call drain() first, which pulls in waiting connections and bytes without the
 * event loop. listen() must come first, since it also starts the clock behind the recorded times.
 */
#include "support/FakeBroker.h"

#include <QScopeGuard>
#include <QTimer>

namespace joyra::test {

namespace {

// An MQTT string: a 16-bit length, high byte first, then the bytes, so "a/b" becomes 00 03 and
// three characters. Only the low 16 bits of the size are written, which limits the input to 65535
// bytes.
QByteArray lengthPrefixed(const QByteArray& bytes)
{
    QByteArray out;
    out.append(static_cast<char>((bytes.size() >> 8) & 0xFF));
    out.append(static_cast<char>(bytes.size() & 0xFF));
    return out + bytes;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 321 is 65 + 2 * 128
// and gives C1 02. The do-while makes a length of 0 still yield one byte.
QByteArray remainingLength(qsizetype length)
{
    QByteArray out;
    do {
        char digit = static_cast<char>(length % 128);
        length /= 128;
        if (length > 0)
            digit = static_cast<char>(digit | 0x80);
        out.append(digit);
    } while (length > 0);
    return out;
}

int u16(const QByteArray& bytes, qsizetype at)
{
    if (at + 1 >= bytes.size())
        return -1;
    return (static_cast<quint8>(bytes.at(at)) << 8) | static_cast<quint8>(bytes.at(at + 1));
}

// Empty when the length itself is incomplete; mid() cuts the text short when the body ends before
// the stated length.
QByteArray string16(const QByteArray& bytes, qsizetype at)
{
    const int length = u16(bytes, at);
    return length < 0 ? QByteArray() : bytes.mid(at + 2, length);
}

// A complete packet at the front of the buffer, removed from it; nullopt while more bytes are needed.
std::optional<MqttPacket> takePacket(QByteArray& buffer)
{
    if (buffer.size() < 2)
        return std::nullopt;
    // Decodes what remainingLength() encodes, starting after the type byte: C1 02 gives 65 + (2 <<
    // 7) = 321. Until the whole packet is there the buffer is left untouched, so the next call
    // starts again from the front.
    qsizetype length = 0;
    qsizetype at = 1;
    int shift = 0;
    for (;;) {
        if (at >= buffer.size())
            return std::nullopt;
        const auto digit = static_cast<quint8>(buffer.at(at++));
        length += static_cast<qsizetype>(digit & 0x7F) << shift;
        shift += 7;
        if (!(digit & 0x80))
            break;
    }
    if (buffer.size() < at + length)
        return std::nullopt;
    MqttPacket packet;
    // The first byte holds the type in its high half and the flags in its low half: 0x32 is type
    // 3, PUBLISH, with flags 2, which qos() reads as 1.
    packet.type = static_cast<quint8>(buffer.at(0)) >> 4;
    packet.flags = static_cast<quint8>(buffer.at(0)) & 0x0F;
    packet.body = buffer.mid(at, length);
    packet.raw = buffer.left(at + length);
    buffer.remove(0, at + length);
    return packet;
}

} // namespace

QString MqttPacket::typeName(int type)
{
    switch (type) {
    case Connect:
        return QStringLiteral("CONNECT");
    case Connack:
        return QStringLiteral("CONNACK");
    case Publish:
        return QStringLiteral("PUBLISH");
    case Puback:
        return QStringLiteral("PUBACK");
    case Subscribe:
        return QStringLiteral("SUBSCRIBE");
    case Suback:
        return QStringLiteral("SUBACK");
    case Pingreq:
        return QStringLiteral("PINGREQ");
    case Pingresp:
        return QStringLiteral("PINGRESP");
    case Disconnect:
        return QStringLiteral("DISCONNECT");
    default:
        return QStringLiteral("TYPE%1").arg(type);
    }
}

QByteArray MqttPacket::protocolName() const
{
    return string16(body, 0);
}

int MqttPacket::protocolLevel() const
{
    // A CONNECT body is the length-prefixed protocol name, level, flags, two bytes of keep-alive,
    // then the client id. With the name "MQTT" they sit at 6, 7, 8 and 10; this method and the
    // next three count from the name's size.
    const qsizetype at = 2 + protocolName().size();
    return at < body.size() ? static_cast<quint8>(body.at(at)) : -1;
}

int MqttPacket::connectFlags() const
{
    const qsizetype at = 3 + protocolName().size();
    return at < body.size() ? static_cast<quint8>(body.at(at)) : -1;
}

int MqttPacket::keepAlive() const
{
    return u16(body, 4 + protocolName().size());
}

QByteArray MqttPacket::clientId() const
{
    return string16(body, 6 + protocolName().size());
}

int MqttPacket::packetId() const
{
    switch (type) {
    case Publish:
        // A QoS 0 PUBLISH carries no identifier, hence -1.
        return qos() > 0 ? u16(body, 2 + topic().size()) : -1;
    case Subscribe:
    case Puback:
    case Suback:
        return u16(body, 0);
    default:
        return -1;
    }
}

QByteArray MqttPacket::topic() const
{
    if (type == Publish)
        return string16(body, 0);
    if (type == Subscribe)
        return string16(body, 2);
    return {};
}

QByteArray MqttPacket::payload() const
{
    if (type != Publish)
        return {};
    // With topic "a/b" the payload starts at 5 for QoS 0 and at 7 for QoS 1, behind the packet
    // identifier.
    return body.mid(2 + topic().size() + (qos() > 0 ? 2 : 0));
}

FakeBroker::FakeBroker(QObject* parent) : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, &FakeBroker::accept);
}

FakeBroker::~FakeBroker()
{
    // abort() can run the disconnected handler, which looks the record up by index, so the record
    // is deleted only afterwards.
    for (Connection* c : std::as_const(_connections)) {
        if (c->socket)
            c->socket->abort();
        delete c;
    }
}

bool FakeBroker::listen()
{
    _clock.start();
    // Port 0 lets the system choose a free port; port() reports it from here on.
    return _server.listen(QHostAddress::LocalHost, 0);
}

int FakeBroker::connectionCount() const
{
    drain();
    return static_cast<int>(_connections.size());
}

const FakeBroker::Connection& FakeBroker::connection(int index) const
{
    drain();
    // The record lives on the heap, so the reference survives new connections being added to the
    // list.
    return *_connections.at(index);
}

void FakeBroker::drain() const
{
    // Not from inside a packet's handling, where the socket is being read already.
    if (_reading)
        return;
    // The zero waits below do not block, but their signals run accept() and read(), which change
    // the records even though the queries are const.
    auto* self = const_cast<FakeBroker*>(this);
    // A connection the kernel has accepted, and bytes a client has written, are already here: the event loop has
    // only not turned to them yet.
    self->_server.waitForNewConnection(0);
    // Counts by index and asks for the size each time, because a handler may add a connection
    // while the loop runs.
    for (qsizetype i = 0; i < _connections.size(); ++i) {
        QTcpSocket* socket = _connections.at(i)->socket;
        if (socket && socket->readBufferSize() != 1)
            socket->waitForReadyRead(0);
    }
}

QList<MqttPacket> FakeBroker::packets(int type) const
{
    drain();
    QList<MqttPacket> out;
    for (const Connection* c : _connections) {
        for (const MqttPacket& p : c->packets) {
            if (p.type == type)
                out << p;
        }
    }
    return out;
}

// Also true when nobody has connected, so a test that expects a client has to check
// connectionCount() as well.
bool FakeBroker::allClosedByPeer() const
{
    drain();
    for (const Connection* c : _connections) {
        if (!c->closedByPeer)
            return false;
    }
    return true;
}

bool FakeBroker::allClosed() const
{
    drain();
    for (const Connection* c : _connections) {
        // The socket is cleared in the disconnected handler, so a close() still under way counts
        // as open.
        if (c->isOpen())
            return false;
    }
    return true;
}

void FakeBroker::accept()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        // The handlers capture the index; entries are not removed, so it keeps naming the same
        // record.
        const int index = int(_connections.size());
        auto* c = new Connection;
        c->socket = socket;
        c->acceptedAtMs = _clock.elapsed();
        _connections << c;
        socket->setParent(this);
        // Qt then buffers one byte at most and the rest stays in the kernel, where flow control in
        // the end holds the client back. The value 1 is also the mark by which read() and drain()
        // recognise a stalled connection.
        if (script.stalled)
            socket->setReadBufferSize(1);
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { read(index); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            Connection* c = _connections.at(index);
            if (!c->socket)
                return;
            // Anything still buffered belongs to the record before the close.
            read(index);
            // This signal comes for either side's close; close() sets its flag beforehand so that
            // the two can be told apart.
            if (!c->closedByBroker) {
                c->closedByPeer = true;
                c->trace << QStringLiteral("closed by peer");
                c->traceAtMs << _clock.elapsed();
            }
            // The socket is still emitting its signal, so it must not be deleted on the spot.
            c->socket->deleteLater();
            c->socket = nullptr;
            if (c->closedByPeer)
                emit closedByPeer(index);
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // ones.
        read(index);
    }
}

void FakeBroker::resume()
{
    script.stalled = false;
    for (int i = 0; i < int(_connections.size()); ++i) {
        // For Qt 0 means no limit. The read() that follows takes in what was buffered during the
        // stall, for which no new readyRead may come.
        if (QTcpSocket* socket = _connections.at(i)->socket)
            socket->setReadBufferSize(0);
        read(i);
    }
}

void FakeBroker::read(int index)
{
    Connection* c = _connections.at(index);
    if (!c->socket || !c->socket->isReadable() || c->socket->readBufferSize() == 1)
        return;
    const QByteArray bytes = c->socket->readAll();
    c->received += bytes;
    c->unparsed += bytes;
    // read() can be entered again from within react(), when a close makes the disconnected handler
    // run. Restoring the earlier value keeps the flag set until the outermost call ends.
    // takePacket() has already removed the current packet, so the inner call goes on with the next
    // one.
    const bool wasReading = _reading;
    _reading = true;
    const auto done = qScopeGuard([this, wasReading] { _reading = wasReading; });
    while (auto packet = takePacket(c->unparsed)) {
        c->packets << *packet;
        c->packetAtMs << _clock.elapsed();
        c->trace << QLatin1Char('<') + MqttPacket::typeName(packet->type);
        c->traceAtMs << _clock.elapsed();
        // Recorded before it is answered, so the trace shows a request ahead of its reply.
        react(index, *packet);
        emit packetReceived(index, packet->type);
        if (onPacket)
            onPacket(index, *packet);
    }
}

void FakeBroker::react(int index, const MqttPacket& packet)
{
    switch (packet.type) {
    case MqttPacket::Connect:
        switch (script.onConnect) {
        case OnConnect::Accept:
            send(index, connack(0));
            break;
        case OnConnect::Refuse:
            send(index, connack(script.refuseCode));
            close(index);
            break;
        case OnConnect::Silent:
            break;
        case OnConnect::Close:
            close(index);
            break;
        }
        break;
    case MqttPacket::Subscribe:
        if (script.subackDelayMs == 0) {
            send(index, suback(packet.packetId()));
        } else if (script.subackDelayMs > 0) {
            const int id = packet.packetId();
            // Keeps only the index and the identifier; should the client be gone when the timer
            // fires, send() does nothing.
            QTimer::singleShot(script.subackDelayMs, this, [this, index, id] { send(index, suback(id)); });
        }
        break;
    case MqttPacket::Publish:
        if (script.ackPublish && packet.qos() == 1)
            send(index, puback(packet.packetId()));
        break;
    case MqttPacket::Pingreq:
        if (script.answerPing)
            send(index, pingresp());
        break;
    default:
        break;
    }
}

void FakeBroker::send(int index, const QByteArray& bytes)
{
    Connection* c = _connections.at(index);
    if (!c->socket)
        return;
    // The name comes from the first byte, so bytes must not be empty.
    c->trace << QLatin1Char('>') + MqttPacket::typeName(static_cast<quint8>(bytes.at(0)) >> 4);
    c->traceAtMs << _clock.elapsed();
    c->socket->write(bytes);
    c->socket->flush();
}

void FakeBroker::close(int index)
{
    Connection* c = _connections.at(index);
    if (!c->socket)
        return;
    c->trace << QStringLiteral("closed by broker");
    c->traceAtMs << _clock.elapsed();
    // Set before disconnecting, as the disconnected signal may come from within that call.
    // disconnectFromHost() still sends pending data first, so a refusing CONNACK goes out ahead of
    // the close.
    c->closedByBroker = true;
    c->socket->disconnectFromHost();
}

QByteArray FakeBroker::connack(int returnCode)
{
    // The explicit size is needed because the literal contains a zero byte, at which a plain
    // string would end.
    QByteArray out("\x20\x02\x00", 3);
    out.append(static_cast<char>(returnCode));
    return out;
}

QByteArray FakeBroker::suback(int packetId)
{
    QByteArray out("\x90\x03", 2);
    out.append(static_cast<char>((packetId >> 8) & 0xFF));
    out.append(static_cast<char>(packetId & 0xFF));
    // One return code, 0, granting QoS 0, however many topics were asked for.
    out.append('\0');
    return out;
}

QByteArray FakeBroker::puback(int packetId)
{
    QByteArray out("\x40\x02", 2);
    out.append(static_cast<char>((packetId >> 8) & 0xFF));
    out.append(static_cast<char>(packetId & 0xFF));
    return out;
}

QByteArray FakeBroker::publishPacket(const QByteArray& topic, const QByteArray& payload, bool retain)
{
    // QoS 0, so no packet identifier: "a/b" with payload "hi" is 30 07, then 00 03, the topic and
    // the payload; retained, it starts with 31.
    const QByteArray body = lengthPrefixed(topic) + payload;
    QByteArray out;
    out.append(static_cast<char>(0x30 | (retain ? 1 : 0)));
    return out + remainingLength(body.size()) + body;
}

QByteArray FakeBroker::pingresp()
{
    return QByteArray("\xD0\x00", 2);
}

} // namespace joyra::test
