// The zone check's 5 s wait for its reply, on a real broker. Every case here waits the limit out.
#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "messaging/Topics.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"

#include "support/BrokerPeer.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace joyra;
using joyra::test::BrokerPeer;
using joyra::test::launch;
using Status = RequestOutcome::Status;

namespace {

const QString uuid = QStringLiteral("1234567890123456");

} // namespace

class TestReplyTimeLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(_broker.start(), qPrintable(_broker.errorString())); }
    void cleanup() { setConsoleTap({}); }

    void replyAfterTheLimitIsNotTaken()
    {
        const QString serial = QStringLiteral("LATE");
        BrokerPeer peer;
        QVERIFY(peer.start(_broker.endpoint(), serverTopic(serial, uuid)));
        peer.answerWith(replyTopic(serial, uuid), {QStringLiteral("Z/1/1/1")}, 5500);
        const int sockets = joyra::test::openSocketCount();

        QStringList heard;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = launch(requestAndReply(zoneCheck(serial, heard)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::TimedOut);
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(peer.requests(), QByteArrayList{"CHECK"});
        QVERIFY(heard.isEmpty());
        QTRY_COMPARE(joyra::test::openSocketCount(), sockets);
    }

    void serialWithAWildcardSendsNothingAndTimesOut()
    {
        // "+" beside other characters makes the reply topic one that cannot be subscribed to.
        const QString serial = QStringLiteral("AB+C");
        QStringList heard;
        const int sockets = joyra::test::openSocketCount();
        const auto outcome = launch(requestAndReply(zoneCheck(serial, heard)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::TimedOut);
        QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from AB+C")));
        QVERIFY(!_broker.logContains(QStringLiteral("Received SUBSCRIBE from AB+C")));
        QVERIFY(!_broker.logContains(QStringLiteral("Received PUBLISH from AB+C")));
        QTRY_COMPARE(joyra::test::openSocketCount(), sockets);
    }

    void checkClosedByTheBrokerEndsAtTheLimit()
    {
        // A newer connection with the same identifier takes over: the waiting check loses its connection, keeps
        // waiting and fails at its limit. Its trace shows both closes.
        const QString serial = QStringLiteral("DROPPED");
        QStringList lines;
        setConsoleTap([&lines](const QString& line) {
            if (line.startsWith(QStringLiteral("▶")))
                lines << line;
        });
        QStringList heard;
        RequestReply ex = zoneCheck(serial, heard);
        ex.prepare = [](BrokerConnection& connection) { traceConnectionOnConsole(connection); };
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(_broker.logContains(QStringLiteral("Received SUBSCRIBE from DROPPED")));

        const auto newer = createConnection(ConnectionKind::List, _broker.endpoint(), serial, uuid);
        const auto connected = launch(newer->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QTRY_COMPARE(lines, (QStringList{QStringLiteral("▶ MQTT 연결됨"), QStringLiteral("▶ MQTT 끊김")}));
        QVERIFY(!outcome->has_value());

        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::TimedOut);
        QCOMPARE(lines, (QStringList{QStringLiteral("▶ MQTT 연결됨"), QStringLiteral("▶ MQTT 끊김"),
                                     QStringLiteral("▶ MQTT 끊김")}));
        QVERIFY(newer->isConnected());
        newer->disconnectFromBroker();
    }

    void pingResponsesAreReported()
    {
        // The library pings once the keep-alive period has passed without traffic; 5 s is the shortest it takes.
        auto connection = createConnection(ConnectionKind::ZoneCheck, _broker.endpoint(), QStringLiteral("PING"), uuid);
        connection->setKeepAlive(5);
        QStringList lines;
        setConsoleTap([&lines](const QString& line) {
            if (line.startsWith(QStringLiteral("▶")))
                lines << line;
        });
        traceConnectionOnConsole(*connection);
        QSignalSpy pings(connection.get(), &BrokerConnection::pingResponse);
        const auto connected = launch(connection->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QVERIFY(connected->value().ok());
        QTRY_VERIFY_WITH_TIMEOUT(pings.count() >= 1, 15000);
        QVERIFY(_broker.logContains(QStringLiteral("Received PINGREQ from PING")));
        QVERIFY(lines.contains(QStringLiteral("▶ Ping 응답 받음")));
        QVERIFY(connection->isConnected());
        connection->disconnectFromBroker();
    }

private:
    RequestReply zoneCheck(const QString& serial, QStringList& heard)
    {
        RequestReply ex;
        ex.kind = ConnectionKind::ZoneCheck;
        ex.endpoint = _broker.endpoint();
        ex.zoneSerial = serial;
        ex.appUuid16 = uuid;
        ex.request = QStringLiteral("CHECK");
        ex.listener = [&heard](const QString& text) {
            heard << text;
            return true;
        };
        return ex;
    }

    joyra::test::MosquittoBroker _broker;
};

QTEST_GUILESS_MAIN(TestReplyTimeLimit)
#include "tst_replytimelimit.moc"
