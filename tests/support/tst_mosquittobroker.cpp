#include "messaging/BrokerConnection.h"
#include "support/MosquittoBroker.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace joyra;

// The broker the tests and the demo run refuses messages far larger than any reply, as a production broker should:
// the application holds a whole message in memory, so an unbounded one could take all of it.
class TestMosquittoBroker : public QObject
{
    Q_OBJECT
private slots:
    void logNamesEachClientAndOutlivesTheBroker();
    void oversizedMessagesAreNotDelivered();
};

// The log is what many tests read to see how the application spoke to the broker; it lives in a file, so a broker
// that has stopped can still be asked.
void TestMosquittoBroker::logNamesEachClientAndOutlivesTheBroker()
{
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    BrokerConnection client(broker.endpoint(), QStringLiteral("log-watch"));
    QVERIFY(QCoro::waitFor(client.connectToBroker()).ok());
    QTRY_VERIFY(broker.connectedClientIds().contains(QStringLiteral("log-watch")));
    QVERIFY2(broker.connectionDetails(QStringLiteral("log-watch")).startsWith(QStringLiteral("p1,")),
             qPrintable(broker.connectionDetails(QStringLiteral("log-watch"))));
    client.disconnectFromBroker();
    QTRY_VERIFY(broker.logContains(QStringLiteral("Client log-watch disconnected")));

    broker.stop();
    QVERIFY(!broker.isRunning());
    QCOMPARE(broker.connectedClientIds(), QStringList{QStringLiteral("log-watch")});
    QVERIFY(broker.logContains(QStringLiteral("Client log-watch disconnected")));
}

void TestMosquittoBroker::oversizedMessagesAreNotDelivered()
{
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    BrokerConnection subscriber(broker.endpoint(), QStringLiteral("size-watch"));
    QSignalSpy received(&subscriber, &BrokerConnection::messageReceived);
    QSignalSpy subscribed(&subscriber, &BrokerConnection::subscribed);
    QVERIFY(QCoro::waitFor(subscriber.connectToBroker()).ok());
    subscriber.subscribe(QStringLiteral("size/#"));
    QTRY_COMPARE(subscribed.size(), 1);

    // The largest reply the tests send, then one far beyond any reply, then a marker. Each publish has been taken
    // by the broker before the next starts, and the broker forwards in order: once the marker is here, a forwarded
    // oversized message would be here too.
    const QByteArray largestReply(1 << 20, 'r');
    const QByteArray oversized(16 << 20, 'x');
    QVERIFY(broker.publish(QStringLiteral("size/largest"), largestReply));
    broker.publish(QStringLiteral("size/oversized"), oversized);
    QVERIFY(broker.publish(QStringLiteral("size/marker"), "end"));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last().at(0).toString() == QStringLiteral("size/marker"),
                             30'000);
    QStringList topics;
    for (const QList<QVariant>& message : received)
        topics << message.at(0).toString();
    QCOMPARE(topics, (QStringList{QStringLiteral("size/largest"), QStringLiteral("size/marker")}));
    QCOMPARE(received.first().at(1).toByteArray().size(), largestReply.size());
    subscriber.disconnectFromBroker();
}

QTEST_GUILESS_MAIN(TestMosquittoBroker)
#include "tst_mosquittobroker.moc"
