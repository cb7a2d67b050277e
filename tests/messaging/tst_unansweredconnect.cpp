// A broker address whose TCP handshake is never answered (SYNs dropped, as behind a firewall): each attempt ends
// at the CONNACK wait, as for a broker that takes the connection and stays silent, rather than at the operating
// system's connect limit. Run with a short wait, and once more, for its first case only, with the product's 5 s
// (JOYRA_REAL_LIMITS), which only the slow run waits out.
#include "messaging/BrokerConnection.h"
#include "messaging/Exchanges.h"
#include "support/Launch.h"
#include "support/OpenSockets.h"
#include "support/TestVariant.h"
#include "support/UnansweredPort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using joyra::test::launch;
using namespace std::chrono_literals;

const std::chrono::milliseconds connackWait = joyra::test::realLimits() ? BrokerConnection::defaultConnackWait : 300ms;

class TestUnansweredConnect : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _port = std::make_unique<joyra::test::UnansweredPort>();
        QVERIFY2(_port->start(), qPrintable(_port->errorString()));
        _socketsBefore = joyra::test::openSocketCount();
    }
    void cleanup() { _port.reset(); }

    void threeAttemptsOfOneWaitEach()
    {
        BrokerConnection c(_port->endpoint(), QStringLiteral("ZONE"));
        if (!joyra::test::realLimits())
            c.setConnackWait(connackWait);
        QSignalSpy connected(&c, &BrokerConnection::connected);
        QElapsedTimer clock;
        clock.start();
        const auto result = launch(c.connectToBroker());
        // The operating system would keep each connect pending for minutes; the attempts end long before.
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 6);
        const qint64 took = clock.elapsed();

        QVERIFY(!result->value().ok());
        const QString error = result->value().error;
        QVERIFY2(error.contains(QLatin1String("Maximum number of connection attempts (3)")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("no TCP connection was answered")), qPrintable(error));
        // Told apart from a broker that cannot be reached at all: something is there, and it does not answer.
        QCOMPARE(result->value().trouble, ConnectionTrouble::Silent);
        QCOMPARE(c.state(), BrokerConnection::State::Faulted);
        QCOMPARE(connected.count(), 0);
        // Three whole waits, one per attempt (a coarse timer may be 5 % early).
        QVERIFY2(took >= 3 * connackWait.count() - connackWait.count() / 50, qPrintable(QString::number(took)));
        // No attempt's socket is left behind.
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void saveToAnUnansweredBrokerFailsAsSilent()
    {
        // What the settings page and a memo save see: a failed connect with the silent broker's trouble, nothing
        // counted as sent.
        SendOnly exchange;
        exchange.kind = ConnectionKind::Settings;
        exchange.endpoint = _port->endpoint();
        exchange.zoneSerial = QStringLiteral("JOYRA-DEMO-0001");
        exchange.messages = {{QStringLiteral("toDevice/AA:BB"), QStringLiteral("serial/volume 35/")}};
        exchange.timings.connackWait = connackWait;
        const auto outcome = launch(sendOnly(exchange));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), int(connackWait.count()) * 6);
        QCOMPARE(outcome->value().status, ExchangeOutcome::Status::ConnectFailed);
        QCOMPARE(outcome->value().trouble, ConnectionTrouble::Silent);
        QCOMPARE(outcome->value().acknowledgedCount(), 0);
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

private:
    std::unique_ptr<joyra::test::UnansweredPort> _port;
    int _socketsBefore = 0;
};

QTEST_GUILESS_MAIN(TestUnansweredConnect)
#include "tst_unansweredconnect.moc"
