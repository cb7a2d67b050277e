// The zone check's wait for its reply, on a real broker, with a short limit. Every case here waits the limit out.
#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "protocol/Topics.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"

#include "support/BrokerPeer.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace joyra;
using joyra::test::BrokerPeer;
using joyra::test::launch;
using Status = ExchangeOutcome::Status;

namespace {

const QString uuid = QStringLiteral("1234567890123456");
// Short enough to wait out in each test, and the lower bound that the late-reply test measures
// against.
constexpr std::chrono::milliseconds limit{300};

// Records the connection's comings and goings.
void trace(BrokerConnection& connection, QStringList& lines)
{
    // The lambdas keep a reference to the list, so it has to outlive the connection.
    QObject::connect(&connection, &BrokerConnection::connected, [&lines] { lines << QStringLiteral("connected"); });
    QObject::connect(&connection, &BrokerConnection::disconnected,
                     [&lines] { lines << QStringLiteral("disconnected"); });
}

} // namespace

class TestReplyTimeLimit : public QObject
{
    Q_OBJECT

private slots:
    // One broker serves all the tests, so its log carries over from one to the next. Each test
    // uses a serial of its own, which keeps its log searches apart from the others.
    void initTestCase() { QVERIFY2(_broker.start(), qPrintable(_broker.errorString())); }
    void cleanup() { setConsoleTap({}); }

    void replyAfterTheLimitIsNotTaken()
    {
        const QString serial = QStringLiteral("LATE");
        BrokerPeer peer;
        QVERIFY(peer.start(_broker.endpoint(), serverTopic(serial, uuid)));
        // The answer is due 300 + 500 = 800 ms after the request, well past the 300 ms limit.
        peer.answerWith(replyTopic(serial, uuid), {QStringLiteral("Z/1/1/1")}, int(limit.count()) + 500);
        // Counted with the peer already connected, so returning to this number means that the
        // check's own socket is closed.
        const int sockets = joyra::test::openSocketCount();

        QStringList heard;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = launch(requestAndReply(zoneCheck(serial, heard)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::NoReply);
        // Rules out a NoReply that came from an early failure instead of the limit.
        QVERIFY2(clock.elapsed() >= limit.count(), qPrintable(QString::number(clock.elapsed())));
        // The request did reach the peer, and once only, so what was missing is a reply in time.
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
        QCOMPARE(outcome->value().status, Status::NoReply);
        // Waiting for the DISCONNECT first makes the next two checks conclusive: a SUBSCRIBE or
        // PUBLISH on that connection would have been logged before it.
        QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from AB+C")));
        QVERIFY(!_broker.logContains(QStringLiteral("Received SUBSCRIBE from AB+C")));
        QVERIFY(!_broker.logContains(QStringLiteral("Received PUBLISH from AB+C")));
        QTRY_COMPARE(joyra::test::openSocketCount(), sockets);
    }

    void checkClosedByTheBrokerEndsAtTheLimit()
    {
        // A newer connection with the same identifier takes over: the waiting check loses its connection, keeps
        // waiting and fails at its limit. Its trace shows both closes. The limit is long enough for the takeover to
        // happen while the check waits.
        const QString serial = QStringLiteral("DROPPED");
        QStringList lines;
        QStringList heard;
        RequestReply ex = zoneCheck(serial, heard);
        ex.timings.zoneCheckReplyLimit = std::chrono::milliseconds(1500);
        // The exchange makes its own connection, so this hook is where the test can attach to its
        // signals, early enough to record "connected".
        ex.prepare = [&lines](BrokerConnection& connection) { trace(connection, lines); };
        const auto outcome = launch(requestAndReply(ex));
        // The takeover must not start before the check has connected and subscribed, or the trace
        // would begin differently.
        QTRY_VERIFY(_broker.logContains(QStringLiteral("Received SUBSCRIBE from DROPPED")));

        const auto newer = createConnection(ConnectionKind::List, _broker.endpoint(), serial, uuid);
        const auto connected = launch(newer->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QTRY_COMPARE(lines, (QStringList{QStringLiteral("connected"), QStringLiteral("disconnected")}));
        // Losing the connection alone must not finish the exchange.
        QVERIFY(!outcome->has_value());

        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::NoReply);
        QCOMPARE(lines, (QStringList{QStringLiteral("connected"), QStringLiteral("disconnected"),
                                     QStringLiteral("disconnected")}));
        // A check that had reconnected under the shared identifier would have pushed this
        // connection out in turn.
        QVERIFY(newer->isConnected());
        newer->disconnectFromBroker();
    }

private:
    // Builds the request that the tests share. The listener holds a reference to the caller's
    // list, so that list has to live until the exchange is over. A caller may still change the
    // timings before launching, as the takeover test does.
    RequestReply zoneCheck(const QString& serial, QStringList& heard)
    {
        RequestReply ex;
        ex.kind = ConnectionKind::ZoneCheck;
        ex.endpoint = _broker.endpoint();
        ex.zoneSerial = serial;
        ex.appUuid16 = uuid;
        ex.request = QStringLiteral("CHECK");
        ex.timings.zoneCheckReplyLimit = limit;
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
