// The connection kinds and exchanges against a real mosquitto broker.
#include "messaging/ConnectionKinds.h"
#include "messaging/Exchanges.h"
#include "protocol/Topics.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"

#include "support/BrokerPeer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using joyra::test::BrokerPeer;
using joyra::test::launch;
using Status = ExchangeOutcome::Status;

namespace {

// Shared by every test here, so tests on the one broker are kept apart by their zone serials, not
// by this value.
const QString uuid = QStringLiteral("1234567890123456");

} // namespace

// Checks connection kinds and exchanges against one mosquitto broker that is started once and
// shared by all the tests. Each test works on its own zone serial, because the serial is part of
// the topics and, for every kind but settings, also the client identifier: reusing one while its
// connection is open would make the broker drop the older client. The tests compare what the
// client reports with what the broker or a scripted peer saw, and most end by waiting for the
// socket count to fall back to its starting level.
class TestExchangesBroker : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the test functions, so none of them runs without a
    // broker.
    void initTestCase() { QVERIFY2(_broker.start(), qPrintable(_broker.errorString())); }
    // Runs before each data row too, so every row is measured against its own baseline.
    void init() { _socketsBefore = joyra::test::openSocketCount(); }

    void eachKindPresentsItsIdentifier_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::addColumn<QString>("createdUnder");
        QTest::addColumn<QString>("onWire");
        QTest::addColumn<bool>("diagnostics");
        // Patterns: the zone serial and the installation ID are literal, <ms> is 13 digits.
        QTest::newRow("zone check") << ConnectionKind::ZoneCheck << uuid << "ZONE-A" << true;
        QTest::newRow("list") << ConnectionKind::List << "ZONE-A"
                              << "ZONE-A" << false;
        // Created under one identifier but presenting another, as the zone check does; only the
        // settings kind puts its timestamped identifier on the wire.
        QTest::newRow("memo") << ConnectionKind::Memo << "remark_client_\\d{13}"
                              << "ZONE-A" << false;
        QTest::newRow("settings") << ConnectionKind::Settings << "edit_client_\\d{13}"
                                  << "edit_client_\\d{13}" << true;
    }
    void eachKindPresentsItsIdentifier()
    {
        QFETCH(ConnectionKind, kind);
        QFETCH(QString, createdUnder);
        QFETCH(QString, onWire);
        QFETCH(bool, diagnostics);
        // The log switch is static, so it is first set to the opposite of the expected value. For
        // memo it starts true and must be false after createConnection, which a leftover value
        // could not fake.
        BrokerConnection::setDiagnosticLog(!diagnostics);
        const auto connection = createConnection(kind, _broker.endpoint(), QStringLiteral("ZONE-A"), uuid);
        QCOMPARE(BrokerConnection::diagnosticLog(), diagnostics);
        // Anchoring makes the pattern cover the whole identifier; unanchored, "ZONE-A" would also
        // match inside "ZONE-A2".
        const auto whole = [](const QString& pattern) {
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        };
        QVERIFY2(whole(createdUnder).match(connection->createdUnder()).hasMatch(),
                 qPrintable(connection->createdUnder()));

        const auto connected = launch(connection->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QVERIFY2(connected->value().ok(), qPrintable(connected->value().error));
        // Waits for the broker's own view to show the client, which also keeps last() off an empty
        // list.
        QTRY_VERIFY(!_broker.connectedClientIds().isEmpty());
        const QString id = _broker.connectedClientIds().last();
        QVERIFY2(whole(onWire).match(id).hasMatch(), qPrintable(id));
        // 12 characters of "edit_client_" plus 13 digits make 25, more than the 23 that MQTT 3.1
        // allows; the connect above shows that this broker takes it.
        if (kind == ConnectionKind::Settings)
            QCOMPARE(id.size(), 25);
        // MQTT 3.1, clean session, keep-alive 20.
        QCOMPARE(_broker.connectionDetails(id), QStringLiteral("p1, c1, k20"));
        connection->disconnectFromBroker();
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void requestAndReplyRoundTrip_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::newRow("zone check") << ConnectionKind::ZoneCheck << "CHECK"
                                    << "Z/1/0/1";
        QTest::newRow("list") << ConnectionKind::List << "LOAD_DEVICE_LIST/2/1"
                              << "G/1/x|G/2/y";
    }
    void requestAndReplyRoundTrip()
    {
        QFETCH(ConnectionKind, kind);
        QFETCH(QString, request);
        QFETCH(QString, reply);
        // The kind's number gives each row its own topics and client identifier.
        const QString serial = QStringLiteral("ROUND-TRIP-%1").arg(int(kind));
        BrokerPeer peer;
        // The peer has to be in place before the exchange starts: a broker discards a request that
        // has no subscriber, and no reply would follow.
        QVERIFY(peer.start(_broker.endpoint(), serverTopic(serial, uuid)));
        peer.answerWith(replyTopic(serial, uuid), {reply});
        // Counted with the peer connected, since its socket stays open until the test returns and
        // _socketsBefore would not be reached.
        const int socketsWithPeer = joyra::test::openSocketCount();

        QStringList heard;
        const auto outcome = launch(requestAndReply(exchange(kind, serial, request, heard)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(heard, QStringList{reply});
        QCOMPARE(peer.requests(), QByteArrayList{request.toLatin1()});
        QTRY_COMPARE(joyra::test::openSocketCount(), socketsWithPeer);
    }

    void retainedMessageIsTakenAsTheReply()
    {
        const QString serial = QStringLiteral("RETAINED");
        // The last argument sets the retain flag, so the broker delivers this as soon as the
        // exchange subscribes. No peer runs here, which leaves it as the only possible reply.
        QVERIFY(_broker.publish(replyTopic(serial, uuid), "R/1/1/1", true));
        QStringList heard;
        const auto outcome = launch(requestAndReply(exchange(ConnectionKind::ZoneCheck, serial, "CHECK", heard)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(heard, QStringList{"R/1/1/1"});
        // An empty retained payload deletes the stored message, so it does not linger on the
        // shared broker.
        QVERIFY(_broker.publish(replyTopic(serial, uuid), {}, true));
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void replyThatIsNotUtf8IsIgnored()
    {
        const QString serial = QStringLiteral("NOT-UTF8");
        BrokerPeer peer;
        QVERIFY(peer.start(_broker.endpoint(), serverTopic(serial, uuid)));
        // "é" travels as the single byte E9, which is not UTF-8.
        peer.answerWith(replyTopic(serial, uuid), {QStringLiteral("é/1/1/1"), QStringLiteral("Z/0/0/0")});
        QStringList heard;
        const auto outcome = launch(requestAndReply(exchange(ConnectionKind::ZoneCheck, serial, "CHECK", heard)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        // The listener settles on the first text it is given, so had the malformed reply reached
        // it, that text would stand here instead.
        QCOMPARE(heard, QStringList{"Z/0/0/0"});
    }

    void newerConnectionWithTheSameIdentifierClosesTheOlder()
    {
        const QString serial = QStringLiteral("TAKEOVER");
        const auto older = createConnection(ConnectionKind::List, _broker.endpoint(), serial, uuid);
        QSignalSpy olderClosed(older.get(), &BrokerConnection::disconnected);
        auto connected = launch(older->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QVERIFY(older->isConnected());

        // List and memo both present the zone serial, so this connect reuses the identifier of the
        // open connection and the broker closes the older one.
        const auto newer = createConnection(ConnectionKind::Memo, _broker.endpoint(), serial, uuid);
        QSignalSpy newerClosed(newer.get(), &BrokerConnection::disconnected);
        connected = launch(newer->connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QVERIFY(connected->value().ok());

        QTRY_COMPARE(olderClosed.count(), 1);
        QCOMPARE(older->state(), BrokerConnection::State::Disconnected);
        QVERIFY(!older->publish(serverTopic(serial, uuid), QStringLiteral("x")).ok());
        QVERIFY(newer->isConnected());
        // The takeover goes one way: the older connection does not reconnect and push the newer
        // one out in turn.
        QCOMPARE(newerClosed.count(), 0);
        QVERIFY(_broker.logContains(QStringLiteral("Client TAKEOVER already connected, closing old connection.")));
        older->disconnectFromBroker();
        newer->disconnectFromBroker();
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

private:
    RequestReply exchange(ConnectionKind kind, const QString& serial, const QString& request, QStringList& heard)
    {
        RequestReply ex;
        ex.kind = kind;
        ex.endpoint = _broker.endpoint();
        ex.zoneSerial = serial;
        ex.appUuid16 = uuid;
        ex.request = request;
        // Returning true ends the exchange at the first message. The list is captured by
        // reference, so the caller's variable must outlive the exchange.
        ex.listener = [&heard](const QString& text) {
            heard << text;
            return true;
        };
        return ex;
    }

    joyra::test::MosquittoBroker _broker;
    int _socketsBefore = 0;
};

QTEST_GUILESS_MAIN(TestExchangesBroker)
#include "tst_exchanges_broker.moc"
