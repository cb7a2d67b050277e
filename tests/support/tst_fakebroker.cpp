#include "support/FakeBroker.h"

#include <QTcpSocket>
#include <QTest>

using namespace joyra;

// The scripted broker is read by the tests right after a client's operation has ended. By then the client has
// written everything, but this process's event loop may not have turned to the broker's sockets yet: what the
// broker reports must already include it, or a check on the last packets fails whenever the machine is busy.
class TestFakeBroker : public QObject
{
    Q_OBJECT
private slots:
    void reportsWhatWasWrittenBeforeTheEventLoopTurns();
};

namespace {

QByteArray withLength(quint8 header, const QByteArray& body)
{
    return QByteArray(1, char(header)) + char(body.size()) + body;
}

QByteArray lengthPrefixed(const QByteArray& bytes)
{
    return QByteArray(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xff) + bytes;
}

} // namespace

void TestFakeBroker::reportsWhatWasWrittenBeforeTheEventLoopTurns()
{
    test::FakeBroker broker;
    QVERIFY(broker.listen());
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), broker.port());
    QVERIFY(client.waitForConnected(5000));
    // MQTT 3.1: CONNECT (clean session, keep-alive 20 s), one QoS 0 PUBLISH, DISCONNECT; then the client closes.
    const QByteArray connect = withLength(0x10, lengthPrefixed("MQIsdp") + char(3) + char(0x02) + char(0) + char(20) +
                                                    lengthPrefixed("probe"));
    const QByteArray publish = withLength(0x30, lengthPrefixed("toServer/x") + QByteArray("DB_SET/memo"));
    client.write(connect + publish + withLength(0xe0, QByteArray()));
    QVERIFY(client.waitForBytesWritten(5000));
    client.disconnectFromHost();

    // No event processing in between.
    QCOMPARE(broker.connectionCount(), 1);
    const auto& c = broker.connection(0);
    QCOMPARE(c.trace.filter(QStringLiteral("<")),
             (QStringList{QStringLiteral("<CONNECT"), QStringLiteral("<PUBLISH"), QStringLiteral("<DISCONNECT")}));
    QCOMPARE(broker.packets(test::MqttPacket::Publish).constFirst().payload(), QByteArray("DB_SET/memo"));
    QTRY_VERIFY(broker.allClosedByPeer());
}

QTEST_GUILESS_MAIN(TestFakeBroker)
#include "tst_fakebroker.moc"
