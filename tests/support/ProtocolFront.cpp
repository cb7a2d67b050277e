#include "support/ProtocolFront.h"

#include <QTcpSocket>

#include <memory>
#include <utility>

namespace joyra::test {

namespace {

// The protocol name of the CONNECT at the start of `bytes`, once the whole packet is in; empty until then.
QByteArray connectProtocolName(const QByteArray& bytes)
{
    qsizetype at = 1;
    qsizetype remaining = 0;
    int shift = 0;
    while (true) {
        if (at >= bytes.size() || shift > 21)
            return {};
        const auto digit = quint8(bytes.at(at++));
        remaining |= qsizetype(digit & 0x7f) << shift;
        shift += 7;
        if (!(digit & 0x80))
            break;
    }
    if (bytes.size() < at + remaining || remaining < 2)
        return {};
    const qsizetype length = (qsizetype(quint8(bytes.at(at))) << 8) | quint8(bytes.at(at + 1));
    return bytes.mid(at + 2, length);
}

} // namespace

bool ProtocolFront::listen(quint16 brokerPort)
{
    _brokerPort = brokerPort;
    connect(&_server, &QTcpServer::newConnection, this, &ProtocolFront::accept, Qt::UniqueConnection);
    return _server.listen(QHostAddress::LocalHost, 0);
}

void ProtocolFront::accept()
{
    while (QTcpSocket* in = _server.nextPendingConnection()) {
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        // Everything the client writes until the CONNECT is whole, and until the broker behind has answered the TCP
        // connect, waits here.
        auto pending = std::make_shared<QByteArray>();
        auto decided = std::make_shared<bool>(false);
        auto* out = new QTcpSocket(in);
        connect(in, &QTcpSocket::readyRead, this, [this, in, out, pending, decided] {
            pending->append(in->readAll());
            if (!*decided) {
                const QByteArray name = connectProtocolName(*pending);
                if (name.isEmpty())
                    return;
                *decided = true;
                if (name == "MQIsdp") {
                    ++_refused;
                    in->write(QByteArray::fromHex("20020001"));
                    in->disconnectFromHost();
                    return;
                }
                out->connectToHost(QHostAddress::LocalHost, _brokerPort);
            }
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(std::exchange(*pending, {}));
        });
        connect(out, &QTcpSocket::connected, in, [out, pending] { out->write(std::exchange(*pending, {})); });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        connect(out, &QTcpSocket::errorOccurred, in, [in] { in->disconnectFromHost(); });
        connect(in, &QTcpSocket::disconnected, out, [out] {
            out->flush();
            out->disconnectFromHost();
        });
    }
}

} // namespace joyra::test
