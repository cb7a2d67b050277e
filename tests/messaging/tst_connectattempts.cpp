// A broker that takes the TCP connection but never accepts the CONNECT: three attempts, each waiting the CONNACK
// wait. Built for a broker that stays silent and for one that closes the connection without a CONNACK, with a short
// wait; and once more with the product's 5 s (JOYRA_REAL_LIMITS), which only the slow run waits out. One program:
// JOYRA_ON_CONNECT=Silent|Close in its environment says which broker.
#include "messaging/BrokerConnection.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/TestVariant.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::MqttPacket;
using namespace std::chrono_literals;

const std::chrono::milliseconds connackWait = joyra::test::realLimits() ? BrokerConnection::defaultConnackWait : 300ms;

class TestConnectAttempts : public QObject
{
    Q_OBJECT

private slots:
    void threeAttemptsOfOneWaitEach()
    {
        const QByteArray onConnect = joyra::test::variant("JOYRA_ON_CONNECT");
        QVERIFY2(onConnect == "Silent" || onConnect == "Close", "JOYRA_ON_CONNECT must say Silent or Close");
        FakeBroker broker;
        QVERIFY(broker.listen());
        broker.script.onConnect = onConnect == "Close" ? FakeBroker::OnConnect::Close : FakeBroker::OnConnect::Silent;
        BrokerConnection c(broker.endpoint(), QStringLiteral("ZONE"));
        if (!joyra::test::realLimits())
            c.setConnackWait(connackWait);
        QSignalSpy connected(&c, &BrokerConnection::connected);

        QElapsedTimer clock;
        clock.start();
        const qint64 startedAt = broker.elapsedMs();
        const auto result = joyra::test::launch(c.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 6);
        const qint64 took = clock.elapsed();

        QVERIFY(!result->value().ok());
        const QString error = result->value().error;
        QVERIFY2(error.contains(QLatin1String("Maximum number of connection attempts")), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("return code")), qPrintable(error));
        QCOMPARE(connected.count(), 0);

        // Three CONNECTs, each on a TCP connection of its own, opened one wait apart.
        QCOMPARE(broker.connectionCount(), 3);
        qint64 previous = startedAt;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(broker.connection(i).packets.size(), 1);
            QCOMPARE(broker.connection(i).packets.at(0).type, int(MqttPacket::Connect));
            const qint64 opened = broker.connection(i).acceptedAtMs;
            // Both ends of a gap are seen by this process's event loop, which may notice the first one late; the
            // whole connect, timed from the caller's side, is held to the full three waits below.
            if (i > 0)
                QVERIFY2(opened - previous >= connackWait.count() * 9 / 10,
                         qPrintable(QString::number(opened - previous)));
            previous = opened;
        }
        QVERIFY2(took >= 3 * connackWait.count() - connackWait.count() / 50, qPrintable(QString::number(took)));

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
