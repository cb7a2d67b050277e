/*
 * Tests ZoneSession directly, without ZoneCheckFixture: its identity and administrator state, its
 * default waits, and whether changed waits take effect in a zone check. The two timing tests set
 * the timings before validateSerial() and use a FakeBroker that holds back the answer in question.
 * launch() starts a coroutine and returns a holder for its result, which the QTRY macros watch
 * while the event loop runs. The last test leaves the session aside and traces a bare connection
 * to a real Mosquitto.
 */
#include "zone/ZoneSession.h"

#include "JoyraConfig.h"
#include "core/Console.h"
#include "messaging/ConnectionKinds.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "zone/ConsoleTrace.h"

#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::MqttPacket;
using namespace std::chrono_literals;

namespace {
const QString uuid16 = QStringLiteral("0000000000000042");
} // namespace

// The zone session: what it knows of the zone, and that the waits it is given reach every connection it opens. It
// links no widgets.
class TestZoneSession : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test, even one that a failed check cut short, so the tap set by
    // pingResponsesAreTraced is removed in any case.
    void cleanup() { setConsoleTap({}); }

    void identityAndAdministratorMode_data();
    void identityAndAdministratorMode();
    void connackWaitReachesTheZoneCheck();
    void replyLimitReachesTheZoneCheck();
    void pingResponsesAreTraced();

private:
    // Started only by pingResponsesAreTraced; the other tests need no real broker.
    joyra::test::MosquittoBroker _broker;
};

void TestZoneSession::identityAndAdministratorMode_data()
{
    QTest::addColumn<std::optional<QString>>("serial");
    QTest::addColumn<bool>("admin");
    QTest::newRow("absent") << std::optional<QString>() << false;
    QTest::newRow("other zone") << std::optional<QString>(QStringLiteral("JOYRA-DEMO-0001")) << false;
    // The match is exact: the rows below change only the case or add one blank, and neither may
    // give administrator mode.
    QTest::newRow("administrator serial") << std::optional<QString>(config::adminSerial()) << true;
    QTest::newRow("lower case is another serial") << std::optional<QString>(config::adminSerial().toLower()) << false;
    QTest::newRow("padded is another serial")
        << std::optional<QString>(config::adminSerial() + QLatin1Char(' ')) << false;
}

void TestZoneSession::identityAndAdministratorMode()
{
    QFETCH(std::optional<QString>, serial);
    QFETCH(bool, admin);
    ZoneSession session({QStringLiteral("127.0.0.1"), 1883});
    session.setZoneSerial(serial);
    session.setAppUuid16(QStringLiteral("9345879113937468"));
    // The sixteen digits are shown in four groups of four, joined by hyphens.
    QCOMPARE(session.appUuidDisplay(), QStringLiteral("9345-8791-1393-7468"));
    QCOMPARE(session.adminSerial(), QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK"));
    QCOMPARE(session.isAdmin(), admin);
    // The product's waits unless told otherwise.
    QCOMPARE(session.timings().zoneCheckReplyLimit, 5000ms);
    QCOMPARE(session.timings().connackWait, 5000ms);
    QCOMPARE(session.timings().noticeDuration, 4000ms);
    QCOMPARE(session.timings().settingsPause, 25ms);
}

void TestZoneSession::connackWaitReachesTheZoneCheck()
{
    // A broker that never answers the CONNECT: three attempts of the session's wait, far below the product's 15 s.
    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.script.onConnect = FakeBroker::OnConnect::Silent;
    ZoneSession session(broker.endpoint());
    session.setZoneSerial(QStringLiteral("ZONE-T"));
    session.setAppUuid16(uuid16);
    ZoneTimings timings;
    // Three attempts of 150 ms take about 450 ms. With the default of five seconds they would need
    // 15 s and miss the 4000 ms bound below, so the bound proves that the setting arrived.
    timings.connackWait = 150ms;
    session.setTimings(timings);
    const auto answer = joyra::test::launch(session.validateSerial());
    QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 4000);
    QCOMPARE((**answer).accepted, false);
    QCOMPARE((**answer).trouble, ConnectionTrouble::Silent);
    // Each attempt opens a connection of its own, so three connections mean three attempts.
    QCOMPARE(broker.connectionCount(), 3);
    QTRY_VERIFY(broker.allClosed());
}

void TestZoneSession::replyLimitReachesTheZoneCheck()
{
    // A broker that accepts and acknowledges but carries no reply: the check ends at the session's limit.
    FakeBroker broker;
    QVERIFY(broker.listen());
    ZoneSession session(broker.endpoint());
    session.setZoneSerial(QStringLiteral("ZONE-T"));
    session.setAppUuid16(uuid16);
    ZoneTimings timings;
    // The default limit of five seconds would overrun the 3000 ms bound below.
    timings.zoneCheckReplyLimit = 200ms;
    session.setTimings(timings);
    const auto answer = joyra::test::launch(session.validateSerial());
    QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 3000);
    QCOMPARE((**answer).accepted, false);
    QCOMPARE((**answer).trouble, ConnectionTrouble::Silent);
    // The CHECK is sent once and not repeated while the reply is awaited.
    QCOMPARE(broker.packets(MqttPacket::Publish).size(), 1);
    QTRY_VERIFY(broker.allClosedByPeer());
    QCOMPARE(broker.packets(MqttPacket::Disconnect).size(), 1);
}

void TestZoneSession::pingResponsesAreTraced()
{
    // The library pings once the keep-alive period has passed without traffic; 5 s is the shortest it takes.
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    auto connection = createConnection(ConnectionKind::ZoneCheck, _broker.endpoint(), QStringLiteral("PING"), uuid16);
    // The keep-alive travels in the CONNECT packet, so it has to be set before connecting.
    connection->setKeepAlive(5);
    QStringList lines;
    // Keeps only lines with the trace marker, so other console output does not mix in.
    setConsoleTap([&lines](const QString& line) {
        if (line.startsWith(QStringLiteral("▶")))
            lines << line;
    });
    traceConnectionOnConsole(*connection);
    QSignalSpy pings(connection.get(), &BrokerConnection::pingResponse);
    const auto connected = joyra::test::launch(connection->connectToBroker());
    QTRY_VERIFY(connected->has_value());
    QVERIFY(connected->value().ok());
    // 15 s leaves room for three keep-alive periods.
    QTRY_VERIFY_WITH_TIMEOUT(pings.count() >= 1, 15000);
    // The broker's log confirms the ping from its side; PING is the client identifier given above.
    QVERIFY(_broker.logContains(QStringLiteral("Received PINGREQ from PING")));
    QVERIFY(lines.contains(QStringLiteral("▶ Ping 응답 받음")));
    QVERIFY(connection->isConnected());
    connection->disconnectFromBroker();
}

QTEST_GUILESS_MAIN(TestZoneSession)
#include "tst_zonesession.moc"
