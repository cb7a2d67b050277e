// The broker adapter against a scripted broker: what goes on the wire, and how it meets faults.
#include "core/Console.h"
#include "messaging/BrokerConnection.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::launch;
using joyra::test::MqttPacket;

namespace {

// QByteArray::fromHex turns each pair of digits into one byte, so "e000" becomes the two bytes E0
// 00. Expected packets can therefore be written in pieces, one literal per protocol field.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Keeps one entry per packet in arrival order, so comparing the result with an expected list
// checks the count and the sequence together with the topics.
QByteArrayList topicsOf(const QList<MqttPacket>& packets)
{
    QByteArrayList out;
    for (const MqttPacket& p : packets)
        out << p.topic();
    return out;
}

} // namespace

// Each test sets the script of a FakeBroker, drives a BrokerConnection against it and compares
// three views: the packets the broker recorded, the signals counted by QSignalSpy, and the
// returned BrokerResult. Most connections come from make() and are opened with connectNow(). What
// crosses the socket is awaited with the QTRY macros, while state and signals that must change
// within a call are checked directly after it. To show that something was not written, a test
// sends a later marker or waits for the close, then counts packets.
class TestBrokerConnection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again for each data row, so packet and
    // connection counts start at zero and a script set by one row does not reach the next.
    void init()
    {
        _broker = std::make_unique<FakeBroker>();
        QVERIFY(_broker->listen());
    }
    // Runs even when a test returned early from a failed check. The connection goes first, while
    // its broker still exists to take the close. The console tap and the diagnostic switch belong
    // to no single connection, so they are put back here or they would leak into later tests.
    void cleanup()
    {
        _connection.reset();
        _broker.reset();
        setConsoleTap({});
        BrokerConnection::setDiagnosticLog(false);
    }

    void connectWritesMqtt31ConnectAndDisconnectWritesE000()
    {
        auto& c = make(QStringLiteral("1234567890123456"), QStringLiteral("ZONE-1"));
        QSignalSpy connected(&c, &BrokerConnection::connected);
        QSignalSpy disconnected(&c, &BrokerConnection::disconnected);
        QVERIFY(connectNow(c).ok());
        QCOMPARE(c.state(), BrokerConnection::State::Connected);
        QCOMPARE(connected.count(), 1);

        QCOMPARE(_broker->connectionCount(), 1);
        // The expected length byte 0x14 is 20: 2+6 for the protocol name, 1 for the level, 1 for
        // the flags, 2 for the keep-alive (0x0014, also 20) and 2+6 for "ZONE-1". A different
        // identifier in make() changes both this byte and the last line of the hex.
        const MqttPacket connect = _broker->connection(0).packets.value(0);
        QCOMPARE(connect.type, int(MqttPacket::Connect));
        // MQTT 3.1: "MQIsdp", level 3, clean session only, keep-alive 20, no will, user name or password.
        QCOMPARE(connect.raw, hex("1014"
                                  "00064d514973647003"
                                  "02"
                                  "0014"
                                  "00065a4f4e452d31"));

        c.disconnectFromBroker();
        QCOMPARE(c.state(), BrokerConnection::State::Disconnected);
        QCOMPARE(disconnected.count(), 1);
        // The broker sees the close later than the caller does. Only after it is the recorded list
        // complete, so that last() really is the final packet.
        QTRY_VERIFY(_broker->connection(0).closedByPeer);
        QCOMPARE(_broker->connection(0).packets.last().raw, hex("e000"));

        // Again: reported again, but nothing more on the wire, and the connection is never used a second time.
        c.disconnectFromBroker();
        QCOMPARE(disconnected.count(), 2);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 1);
        // A connection is good for one use: this connect must fail by itself, and the count of 1
        // below shows that it opened no second TCP connection.
        const BrokerResult again = connectNow(c);
        QVERIFY(!again.ok());
        QCOMPARE(_broker->connectionCount(), 1);
    }

    void clientIdentifierOnTheWire_data()
    {
        QTest::addColumn<QString>("createdUnder");
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<QByteArray>("onWire");
        QTest::newRow("prepared replaces the name") << "1234567890123456"
                                                    << "SERIAL" << QByteArray("SERIAL");
        QTest::newRow("empty prepared keeps the name") << "1234567890123456"
                                                       << "" << QByteArray("1234567890123456");
        // MQTT 3.1 limits identifiers to 23 characters. This one has 12 + 13 = 25 and must still
        // go out uncut.
        QTest::newRow("25 characters") << "edit_client_1700000000000"
                                       << "" << QByteArray("edit_client_1700000000000");
    }
    void clientIdentifierOnTheWire()
    {
        QFETCH(QString, createdUnder);
        QFETCH(QString, prepared);
        QFETCH(QByteArray, onWire);
        auto& c = make(createdUnder, prepared);
        // The effective identifier is already settled before connecting: the prepared one if it is
        // not empty, otherwise the name given at construction.
        QCOMPARE(c.clientId(), QString::fromLatin1(onWire));
        QVERIFY(connectNow(c).ok());
        QCOMPARE(_broker->connection(0).packets.value(0).clientId(), onWire);
        c.disconnectFromBroker();
    }

    void identifierOutsideAsciiFailsWithoutTcp_data()
    {
        QTest::addColumn<QString>("createdUnder");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("hangul in the prepared identifier") << "1234567890123456"
                                                           << "조이라";
        // "é" fits in one Latin-1 byte but lies above 127, so this row pins the limit at ASCII and
        // not at Latin-1.
        QTest::newRow("latin-1 in the name") << "zoné"
                                             << "";
    }
    void identifierOutsideAsciiFailsWithoutTcp()
    {
        QFETCH(QString, createdUnder);
        QFETCH(QString, prepared);
        auto& c = make(createdUnder, prepared);
        QSignalSpy connected(&c, &BrokerConnection::connected);
        const BrokerResult result = connectNow(c);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(QLatin1String("ASCII")), qPrintable(result.error));
        QVERIFY(!c.isConnected());
        QCOMPARE(connected.count(), 0);

        // A connection made afterwards is the first one the broker ever sees.
        auto& next = make(QStringLiteral("NEXT"), {});
        QVERIFY(connectNow(next).ok());
        // Had the rejected identifier led to a TCP connection, it would be counted here and the
        // total would be 2.
        QCOMPARE(_broker->connectionCount(), 1);
        QCOMPARE(_broker->connection(0).packets.value(0).clientId(), QByteArray("NEXT"));
        next.disconnectFromBroker();
    }

    void refusedThreeTimesNamesTheReturnCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("identifier rejected") << 2 << "identifier rejected";
        QTest::newRow("not authorised") << 5 << "not authorised";
    }
    // A refusal is retried until the attempts are used up, and the final error must carry both the
    // general text and the last cause. For code 5 it has to contain "return code 5" as well as
    // "not authorised".
    void refusedThreeTimesNamesTheReturnCode()
    {
        QFETCH(int, code);
        QFETCH(QString, meaning);
        _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
        _broker->script.refuseCode = code;
        auto& c = make(QStringLiteral("ZONE"), {});
        QSignalSpy connected(&c, &BrokerConnection::connected);
        const BrokerResult result = connectNow(c);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(QLatin1String("Maximum number of connection attempts")),
                 qPrintable(result.error));
        QVERIFY2(result.error.contains(QStringLiteral("return code %1").arg(code)), qPrintable(result.error));
        QVERIFY2(result.error.contains(meaning), qPrintable(result.error));
        QCOMPARE(connected.count(), 0);
        QCOMPARE(c.state(), BrokerConnection::State::Faulted);

        // Three attempts, each a CONNECT on a TCP connection of its own.
        QCOMPARE(_broker->connectionCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // One packet per connection also means that a refused attempt is dropped without a
            // DISCONNECT.
            QCOMPARE(_broker->connection(i).packets.size(), 1);
            QCOMPARE(_broker->connection(i).packets.at(0).type, int(MqttPacket::Connect));
        }

        // Disconnecting after the failure is reported, and writes nothing.
        QSignalSpy disconnected(&c, &BrokerConnection::disconnected);
        // Faulted is not an end state for the owner: disconnecting moves it on to Disconnected and
        // emits the signal, just as after a working connection.
        c.disconnectFromBroker();
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(c.state(), BrokerConnection::State::Disconnected);
        QTRY_VERIFY(_broker->allClosed());
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
    }

    void closedPortFailsAtOnceWithTheNetworkError()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the probe leaves a number on which
        // nothing listens, so the connect below is refused without relying on a fixed port.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();

        // Built directly, because make() would point the connection at the fake broker's endpoint.
        BrokerConnection c({QStringLiteral("127.0.0.1"), closedPort}, QStringLiteral("ZONE"));
        const BrokerResult result = connectNow(c);
        QVERIFY(!result.ok());
        // The network's own text, not the one for exhausted attempts.
        QCOMPARE(result.error, QString::fromLocal8Bit(strerror(ECONNREFUSED)));
        QCOMPARE(c.state(), BrokerConnection::State::Faulted);
        c.disconnectFromBroker();
    }

    void hostThatCannotBeLookedUpFails()
    {
        // An empty host name fails inside the lookup, without asking any name server.
        BrokerConnection c({QString(), 1883}, QStringLiteral("ZONE"));
        const BrokerResult result = connectNow(c);
        QVERIFY(!result.ok());
        QVERIFY(!result.error.isEmpty());
        // The text for exhausted attempts contains "Maximum", so its absence shows that the lookup
        // failure was reported as itself.
        QVERIFY2(!result.error.contains(QLatin1String("Maximum")), qPrintable(result.error));
    }

    // A wildcard must fill a whole level, and # must also be the last one: "toDevice/+/x" passes,
    // "toDevice/ZO+NE/x" does not. Characters outside ASCII, an empty topic and a NUL are refused
    // as well.
    void subscribeWritesOnlyAllowedTopics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << "toDevice/ZONE/1234567890123456" << true;
        QTest::newRow("single-level wildcard as a level") << "toDevice/+/x" << true;
        QTest::newRow("multi-level wildcard last") << "toDevice/#" << true;
        QTest::newRow("only #") << "#" << true;
        QTest::newRow("+ inside a level") << "toDevice/ZO+NE/x" << false;
        QTest::newRow("# inside a level") << "toDevice/ZONE#/x" << false;
        QTest::newRow("# not last") << "toDevice/#/x" << false;
        QTest::newRow("hangul") << "toDevice/조이라/x" << false;
        QTest::newRow("latin-1") << "toDevice/é/x" << false;
        QTest::newRow("empty") << "" << false;
        // The NUL is inserted at run time because a plain C string in the row would end at it,
        // leaving "toDevice/a", which is an allowed topic.
        QTest::newRow("NUL") << QStringLiteral("toDevice/a%1b").arg(QChar(0)) << false;
    }
    // A refused topic shows only by its absence, since the test gets no result from subscribe().
    // The sentinel goes out behind it on the same ordered stream, so once its acknowledgement is
    // in, a topic wrongly written before it would be in the broker's list too.
    void subscribeWritesOnlyAllowedTopics()
    {
        QFETCH(QString, topic);
        QFETCH(bool, allowed);
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        QSignalSpy subscribed(&c, &BrokerConnection::subscribed);
        c.subscribe(topic);
        // A topic that is surely written, behind the one under test.
        c.subscribe(QStringLiteral("sentinel"));
        QTRY_COMPARE(subscribed.count(), allowed ? 2 : 1);

        const QByteArrayList onWire = topicsOf(_broker->packets(MqttPacket::Subscribe));
        // toLatin1() loses nothing here, because the allowed rows are pure ASCII.
        const QByteArrayList expected =
            allowed ? QByteArrayList{topic.toLatin1(), "sentinel"} : QByteArrayList{"sentinel"};
        QCOMPARE(onWire, expected);
        QCOMPARE(subscribed.last().at(0).toString(), QStringLiteral("sentinel"));
        if (allowed)
            QCOMPARE(subscribed.first().at(0).toString(), topic);
        // QoS 0 requested.
        QCOMPARE(_broker->packets(MqttPacket::Subscribe).last().body.back(), '\0');
        // Refusing a topic is a local matter and must not cost the connection.
        QVERIFY(c.isConnected());
        c.disconnectFromBroker();
    }

    void subscribedNamesEachTopicByItsAcknowledgement()
    {
        // SUBACKs in the reverse order of the SUBSCRIBEs still give each its own topic.
        _broker->script.subackDelayMs = -1;
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        QSignalSpy subscribed(&c, &BrokerConnection::subscribed);
        c.subscribe(QStringLiteral("first"));
        c.subscribe(QStringLiteral("second"));
        // Both SUBSCRIBEs must have arrived before the replies are built, because the packet
        // identifiers are taken from them.
        QTRY_COMPARE(_broker->packets(MqttPacket::Subscribe).size(), 2);
        const auto subscribes = _broker->packets(MqttPacket::Subscribe);
        _broker->send(0, FakeBroker::suback(subscribes.at(1).packetId()));
        _broker->send(0, FakeBroker::suback(subscribes.at(0).packetId()));
        QTRY_COMPARE(subscribed.count(), 2);
        QCOMPARE(subscribed.at(0).at(0).toString(), QStringLiteral("second"));
        QCOMPARE(subscribed.at(1).at(0).toString(), QStringLiteral("first"));
        c.disconnectFromBroker();
    }

    // Publishing is stricter than subscribing: + and # are refused even where a subscription may
    // use them, as in "toServer/+/x".
    void publishRefusesTopicsNotAllowed_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("+") << "toServer/+/x";
        QTest::newRow("#") << "toServer/#";
        QTest::newRow("+ inside a level") << "toServer/A+B/x";
        QTest::newRow("hangul") << "toServer/조이라/x";
        QTest::newRow("empty") << "";
    }
    void publishRefusesTopicsNotAllowed()
    {
        QFETCH(QString, topic);
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        const BrokerResult result = c.publish(topic, QStringLiteral("CHECK"));
        QVERIFY(!result.ok());
        QVERIFY(!result.error.isEmpty());
        // This allowed message follows the refused one on the same stream. When it is the only
        // PUBLISH the broker holds, the refused topic never reached the wire.
        QVERIFY(c.publish(QStringLiteral("sentinel"), QStringLiteral("x")).ok());
        QTRY_COMPARE(_broker->packets(MqttPacket::Publish).size(), 1);
        QCOMPARE(_broker->packets(MqttPacket::Publish).at(0).topic(), QByteArray("sentinel"));
        c.disconnectFromBroker();
    }

    // The payload is not UTF-8. "é" is U+00E9 and goes out as the single byte e9, where UTF-8
    // would need two; "가" is U+AC00 and goes out as 00 ac.
    void publishBytesOnTheWire_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("CHECK") << "CHECK" << hex("434845434b");
        QTest::newRow("e acute is one byte") << "é" << hex("e9");
        QTest::newRow("hangul is low byte then high byte") << "가" << hex("00ac");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void publishBytesOnTheWire()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        // An empty text is a valid message: publish() must succeed and the broker must see a
        // PUBLISH with a payload of zero bytes.
        QVERIFY(c.publish(QStringLiteral("toServer/ZONE/1"), text).ok());
        QTRY_COMPARE(_broker->packets(MqttPacket::Publish).size(), 1);
        const MqttPacket publish = _broker->packets(MqttPacket::Publish).at(0);
        // QoS 1, retain and duplicate clear.
        QCOMPARE(publish.flags, 0x02);
        QCOMPARE(publish.topic(), QByteArray("toServer/ZONE/1"));
        QCOMPARE(publish.payload(), payload);
        c.disconnectFromBroker();
    }

    void eachPubackNamesItsMessage()
    {
        // PUBACKs in the reverse order of the PUBLISHes, one for a message never sent among them: each real one is
        // reported once, with the identifier its publish gave; the stray one is not.
        _broker->script.ackPublish = false;
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        QSignalSpy acknowledged(&c, &BrokerConnection::acknowledged);
        int first = 0;
        int second = 0;
        // The third argument receives the packet identifier given to the message, which is what
        // the acknowledged signal later carries. The checks below compare it with the identifier
        // on the wire.
        QVERIFY(c.publish(QStringLiteral("a"), QStringLiteral("1"), &first).ok());
        QVERIFY(c.publish(QStringLiteral("b"), QStringLiteral("2"), &second).ok());
        QVERIFY(first != second);
        QTRY_COMPARE(_broker->packets(MqttPacket::Publish).size(), 2);
        const auto published = _broker->packets(MqttPacket::Publish);
        QCOMPARE(published.at(0).packetId(), first);
        QCOMPARE(published.at(1).packetId(), second);
        _broker->send(0, FakeBroker::puback(second));
        // The sum plus 100 is larger than either real identifier, so it matches neither; with 1
        // and 2 it would be 103. It is sent between the real ones, so it has been handled by the
        // time the second signal is counted.
        _broker->send(0, FakeBroker::puback(second + first + 100));
        _broker->send(0, FakeBroker::puback(first));
        QTRY_COMPARE(acknowledged.count(), 2);
        QCOMPARE(acknowledged.at(0).at(0).toInt(), second);
        QCOMPARE(acknowledged.at(1).at(0).toInt(), first);
        // Still connected: a stray PUBACK is no protocol error worth a close.
        QVERIFY(c.isConnected());
        c.disconnectFromBroker();
    }

    // Publishing must fail with a result both before the first connect and after a disconnect;
    // nothing is queued for later.
    void publishFailsWhenNotConnected()
    {
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(!c.publish(QStringLiteral("t"), QStringLiteral("x")).ok());
        QVERIFY(connectNow(c).ok());
        c.disconnectFromBroker();
        const BrokerResult after = c.publish(QStringLiteral("t"), QStringLiteral("x"));
        QVERIFY(!after.ok());
        QVERIFY(!after.error.isEmpty());
        // Waiting for the close gives any stray PUBLISH time to arrive before the packets are
        // counted.
        QTRY_VERIFY(_broker->allClosed());
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 0);
    }

    void brokerClosingTheConnectionIsReported()
    {
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        QSignalSpy disconnected(&c, &BrokerConnection::disconnected);
        _broker->close(0);
        QTRY_COMPARE(disconnected.count(), 1);
        // A close from the broker's side ends in Disconnected, not in Faulted, which the failed
        // connects above lead to.
        QCOMPARE(c.state(), BrokerConnection::State::Disconnected);

        const BrokerResult result = c.publish(QStringLiteral("toServer/ZONE/1"), QStringLiteral("x"));
        QVERIFY(!result.ok());
        QVERIFY(!result.error.isEmpty());
        c.subscribe(QStringLiteral("toDevice/ZONE/1"));

        // The owner's own disconnect is reported once more, and writes nothing.
        c.disconnectFromBroker();
        QCOMPARE(disconnected.count(), 2);
        // The single packet is the CONNECT; the publish, the subscribe and the disconnect after
        // the loss added nothing.
        QCOMPARE(_broker->connection(0).packets.size(), 1);
    }

    // No subscription is made here, yet both messages must be handed on: the connection does not
    // filter by topic. The second payload, ff fe, is not valid UTF-8 and has to come through as
    // raw bytes.
    void messagesArriveInOrderWhateverTheirTopic()
    {
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        QSignalSpy received(&c, &BrokerConnection::messageReceived);
        // Both in one write: one burst of incoming data.
        _broker->send(0, FakeBroker::publishPacket("toDevice/ZONE/1", "first") +
                             FakeBroker::publishPacket("elsewhere", QByteArray("\xff\xfe", 2)));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("toDevice/ZONE/1"));
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("first"));
        QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("elsewhere"));
        QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray("\xff\xfe", 2));
        c.disconnectFromBroker();
    }

    void hugeIncomingPayloadArrivesWholeOrNotAtAll_data()
    {
        QTest::addColumn<int>("overLimit");
        QTest::newRow("at the limit") << 0;
        QTest::newRow("one byte over") << 1;
    }
    // The limit is inclusive and counts the payload alone. Row 0 allows 16777216 bytes for a
    // payload of exactly that size, although topic and header make the packet larger; row 1 allows
    // 16777215 and must refuse it.
    void hugeIncomingPayloadArrivesWholeOrNotAtAll()
    {
        // A payload far larger than one read: within the limit it is handed on whole; over it, it is refused with
        // its size and the connection goes on with the next message.
        QFETCH(int, overLimit);
        auto& c = make(QStringLiteral("ZONE"), {});
        QByteArray payload(16 * 1024 * 1024, 'x');
        // Distinct first and last bytes make a shifted or cut payload differ from the expected
        // one.
        payload[0] = 'A';
        payload[payload.size() - 1] = 'Z';
        c.setMaxMessageBytes(payload.size() - overLimit);
        QVERIFY(connectNow(c).ok());
        QSignalSpy received(&c, &BrokerConnection::messageReceived);
        QSignalSpy refused(&c, &BrokerConnection::messageRefused);
        _broker->send(0, FakeBroker::publishPacket("toDevice/ZONE/1", payload));
        _broker->send(0, FakeBroker::publishPacket("toDevice/ZONE/1", "after"));
        // Messages are handled in order, so once "after" has arrived the large one has been either
        // delivered or refused, and the refusal count can be read without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), overLimit ? 1 : 2, 30000);
        if (overLimit) {
            QCOMPARE(refused.count(), 1);
            QCOMPARE(refused.at(0).at(1).value<qsizetype>(), payload.size());
        } else {
            QCOMPARE(refused.count(), 0);
            QCOMPARE(received.at(0).at(1).toByteArray(), payload);
        }
        QCOMPARE(received.last().at(1).toByteArray(), QByteArray("after"));
        QVERIFY(c.isConnected());
        c.disconnectFromBroker();
    }

    void closingWithAFullSendBufferStillDeliversInOrder_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disconnected") << false;
        QTest::newRow("destroyed") << true;
    }
    void closingWithAFullSendBufferStillDeliversInOrder()
    {
        // The broker reads nothing, so a large PUBLISH cannot leave at once; the DISCONNECT has to wait behind it,
        // written in the background on the connection's own socket, whichever way the owner let it go.
        QFETCH(bool, destroy);
        // Qt warns about socket notifiers when they are handled from the wrong thread. This turns
        // such a warning into a test failure, as the bytes could still arrive correctly despite
        // it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]ocket notifier")));
        auto& c = make(QStringLiteral("ZONE"), {});
        // Gives the leftover bytes up to 20 seconds to drain after the owner has let go, which
        // stays below the 30 seconds the test waits for the close.
        c.setDisconnectLinger(std::chrono::seconds(20));
        QVERIFY(connectNow(c).ok());
        const QString big(24 * 1024 * 1024, QLatin1Char('m'));
        QTcpSocket* brokerSide = _broker->connection(0).socket;
        // A QTcpSocket without a read limit keeps emptying the system's buffer into its own
        // memory, even if nobody reads from it. With a limit of one byte the system buffers fill
        // up and the sender is really held back.
        brokerSide->setReadBufferSize(1);
        _broker->script.stalled = true;
        QVERIFY(c.publish(QStringLiteral("toServer/ZONE/1"), big).ok());
        if (destroy) {
            // From here on c refers to a destroyed object, so only the broker's side is examined
            // in this branch.
            _connection.reset();
        } else {
            QSignalSpy disconnected(&c, &BrokerConnection::disconnected);
            c.disconnectFromBroker();
            // The owner sees the end at once, although the PUBLISH and the DISCONNECT are still
            // waiting to be written.
            QCOMPARE(c.state(), BrokerConnection::State::Disconnected);
            QCOMPARE(disconnected.count(), 1);
        }

        _broker->resume();
        QTRY_VERIFY_WITH_TIMEOUT(_broker->connection(0).closedByPeer, 30000);
        const auto& packets = _broker->connection(0).packets;
        // CONNECT, the whole PUBLISH, then DISCONNECT. Each 'm' is one byte on the wire, so the
        // payload size equals the length of the text.
        QCOMPARE(packets.size(), 3);
        QCOMPARE(packets.at(1).type, int(MqttPacket::Publish));
        QCOMPARE(packets.at(1).payload().size(), big.size());
        QCOMPARE(packets.at(2).raw, hex("e000"));
    }

    void disconnectWhileConnectingEndsTheConnect()
    {
        _broker->script.onConnect = FakeBroker::OnConnect::Silent;
        auto& c = make(QStringLiteral("ZONE"), {});
        QSignalSpy disconnected(&c, &BrokerConnection::disconnected);
        const auto connecting = launch(c.connectToBroker());
        // Once the CONNECT has arrived, TCP is up and the attempt is waiting for an answer that
        // the silent broker does not give. Disconnecting earlier would test a different stage.
        QTRY_COMPARE(_broker->packets(MqttPacket::Connect).size(), 1);
        QCOMPARE(c.state(), BrokerConnection::State::Connecting);
        c.disconnectFromBroker();
        QCOMPARE(disconnected.count(), 1);
        // The pending connect must finish with a failure and not stay suspended. The single
        // connection below shows that no further attempt was started.
        QTRY_VERIFY(connecting->has_value());
        QVERIFY(!connecting->value().ok());
        QTRY_VERIFY(_broker->connection(0).closedByPeer);
        QCOMPARE(_broker->connectionCount(), 1);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
    }

    void destroyingTheConnectionClosesIt_data()
    {
        QTest::addColumn<bool>("connectedFirst");
        QTest::newRow("while connecting") << false;
        QTest::newRow("while connected") << true;
    }
    void destroyingTheConnectionClosesIt()
    {
        QFETCH(bool, connectedFirst);
        _broker->script.onConnect = connectedFirst ? FakeBroker::OnConnect::Accept : FakeBroker::OnConnect::Silent;
        auto& c = make(QStringLiteral("ZONE"), {});
        const auto connecting = launch(c.connectToBroker());
        if (connectedFirst)
            QTRY_VERIFY(connecting->has_value());
        else
            QTRY_COMPARE(_broker->packets(MqttPacket::Connect).size(), 1);
        // Destroys the object while its connect may still be suspended. The result is held outside
        // the connection, so it can be checked afterwards: failed for a waiting attempt, unchanged
        // for one that had succeeded.
        _connection.reset();
        QTRY_VERIFY(_broker->connection(0).closedByPeer);
        // A connected one leaves with DISCONNECT; an attempt is dropped without one. A waiting connect ends failed.
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), connectedFirst ? 1 : 0);
        QTRY_VERIFY(connecting->has_value());
        QCOMPARE(connecting->value().ok(), connectedFirst);
    }

    void diagnosticSwitchDecidesOnTraceLines_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void diagnosticSwitchDecidesOnTraceLines()
    {
        QFETCH(bool, on);
        QStringList lines;
        // Collects every console line, not just traces, so the "off" row demands that a full
        // connect, subscribe and disconnect print nothing.
        setConsoleTap([&lines](const QString& line) { lines << line; });
        BrokerConnection::setDiagnosticLog(on);
        QCOMPARE(BrokerConnection::diagnosticLog(), on);
        auto& c = make(QStringLiteral("ZONE"), {});
        QVERIFY(connectNow(c).ok());
        c.subscribe(QStringLiteral("toDevice/ZONE/1"));
        QTRY_COMPARE(_broker->packets(MqttPacket::Subscribe).size(), 1);
        c.disconnectFromBroker();
        const auto traced = [&lines](const char* what) {
            return std::any_of(lines.cbegin(), lines.cend(),
                               [what](const QString& line) { return line.contains(QLatin1String(what)); });
        };
        if (on) {
            QTRY_VERIFY(traced("sending SUBSCRIBE"));
            QVERIFY(traced("sending CONNECT"));
            QVERIFY(traced("received CONNACK"));
            QVERIFY(traced("sending DISCONNECT"));
        } else {
            QVERIFY(lines.isEmpty());
        }
    }

private:
    // Replaces the current connection and so destroys it: a reference from an earlier call is
    // invalid afterwards. An empty prepared identifier leaves createdUnder in force.
    BrokerConnection& make(const QString& createdUnder, const QString& prepared)
    {
        _connection = std::make_unique<BrokerConnection>(_broker->endpoint(), createdUnder);
        _connection->setPreparedClientId(prepared);
        return *_connection;
    }

    // The whole connect, as its owner would await it.
    static BrokerResult connectNow(BrokerConnection& c)
    {
        const auto result = launch(c.connectToBroker());
        // qWaitFor keeps the event loop running, which the sockets need to make progress. After 20
        // seconds the wait becomes an ordinary failure, so a stuck connect fails the calling test
        // instead of hanging the run.
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 20000))
            return BrokerResult::failure(QStringLiteral("test: connect did not finish"));
        return **result;
    }

    // Members are destroyed in reverse order, so declaring the broker first lets the connection go
    // before it, as cleanup() does.
    std::unique_ptr<FakeBroker> _broker;
    std::unique_ptr<BrokerConnection> _connection;
};

// Provides a main with a QCoreApplication, enough for sockets and signals without needing a
// display.
QTEST_GUILESS_MAIN(TestBrokerConnection)
#include "tst_brokerconnection.moc"
