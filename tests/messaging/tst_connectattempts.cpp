// A broker that takes the TCP connection but never accepts the CONNECT: three attempts of 5 s each. Built twice,
// once for a broker that stays silent and once for one that closes the connection without a CONNACK; both wait out
// the full 15 s, so they run as executables of their own.
#include "messaging/BrokerConnection.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::MqttPacket;

class TestConnectAttempts : public QObject
{
    Q_OBJECT

private slots:
    void threeAttemptsOfFiveSecondsEach()
    {
        FakeBroker broker;
        QVERIFY(broker.listen());
        broker.script.onConnect = FakeBroker::OnConnect::JOYRA_ON_CONNECT;
        BrokerConnection c(broker.endpoint(), QStringLiteral("ZONE"));
        QSignalSpy connected(&c, &BrokerConnection::connected);

        QElapsedTimer clock;
        clock.start();
        const qint64 startedAt = broker.elapsedMs();
        const auto result = joyra::test::launch(c.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
        const qint64 took = clock.elapsed();

        QVERIFY(!result->value().ok());
        const QString error = result->value().error;
        QVERIFY2(error.contains(QLatin1String("Maximum number of connection attempts")), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("return code")), qPrintable(error));
        QCOMPARE(connected.count(), 0);

        // Three CONNECTs, each on a TCP connection of its own, opened 5 s apart.
        QCOMPARE(broker.connectionCount(), 3);
        qint64 previous = startedAt;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(broker.connection(i).packets.size(), 1);
            QCOMPARE(broker.connection(i).packets.at(0).type, int(MqttPacket::Connect));
            const qint64 opened = broker.connection(i).acceptedAtMs;
            // Both ends of a gap are seen by this process's event loop, which may notice the first one late; the
            // whole connect, timed from the caller's side, is held to the full 15 s below.
            if (i > 0)
                QVERIFY2(opened - previous >= 4500, qPrintable(QString::number(opened - previous)));
            previous = opened;
        }
        QVERIFY2(took >= 14900, qPrintable(QString::number(took)));

        // Every abandoned attempt was closed by the client, without DISCONNECT.
        c.disconnectFromBroker();
        QTRY_VERIFY(broker.allClosed());
        for (int i = 0; i < 3; ++i)
            QVERIFY(broker.connection(i).closedByPeer || broker.connection(i).closedByBroker);
        QCOMPARE(broker.packets(MqttPacket::Disconnect).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConnectAttempts)
#include "tst_connectattempts.moc"
