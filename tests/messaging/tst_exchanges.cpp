// The exchange shapes against a scripted broker: the order of packets on the wire, what the listener sees, and that
// every path closes its connection.
#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "protocol/Topics.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/OpenSockets.h"

#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::launch;
using joyra::test::MqttPacket;
using Status = ExchangeOutcome::Status;

namespace {

const QString serial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
const QString uuid = QStringLiteral("1234567890123456");

QStringList packetTrace(const FakeBroker::Connection& c)
{
    QStringList out;
    for (const QString& step : c.trace) {
        if (step.startsWith(QLatin1Char('<')) || step.startsWith(QLatin1Char('>')))
            out << step;
    }
    return out;
}

} // namespace

class TestExchanges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _broker = std::make_unique<FakeBroker>();
        QVERIFY(_broker->listen());
        _socketsBefore = joyra::test::openSocketCount();
        _heard.clear();
    }
    void cleanup()
    {
        _broker.reset();
        setConsoleTap({});
    }

    void listRequestLeavesRightBehindTheSubscribe()
    {
        // The SUBACK is held back until the request is in: a list exchange must not wait for it.
        _broker->script.subackDelayMs = -1;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type != MqttPacket::Publish)
                return;
            _broker->send(c, FakeBroker::suback(_broker->packets(MqttPacket::Subscribe).at(0).packetId()));
            _broker->send(c, FakeBroker::publishPacket(replyTopic(serial, uuid).toLatin1(), "a|b/c"));
        };
        const auto outcome = launch(requestAndReply(exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/0/0")));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(_heard, QStringList{"a|b/c"});

        const auto& c = _broker->connection(0);
        QCOMPARE(packetTrace(c), (QStringList{"<CONNECT", ">CONNACK", "<SUBSCRIBE", "<PUBLISH", ">PUBACK", ">SUBACK",
                                              ">PUBLISH", "<DISCONNECT"}));
        QCOMPARE(c.packets.at(1).topic(), replyTopic(serial, uuid).toLatin1());
        QCOMPARE(c.packets.at(2).topic(), serverTopic(serial, uuid).toLatin1());
        QCOMPARE(c.packets.at(2).payload(), QByteArray("LOAD_DEVICE_LIST/0/0"));
        // The list connection presents the zone serial.
        QCOMPARE(c.packets.at(0).clientId(), serial.toLatin1());
        expectEverythingClosed();
    }

    void zoneCheckRequestWaitsForTheSuback()
    {
        _broker->script.subackDelayMs = 300;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->send(c, FakeBroker::publishPacket(replyTopic(serial, uuid).toLatin1(), "Z/1/0/1"));
        };
        const auto outcome = launch(requestAndReply(exchange(ConnectionKind::ZoneCheck, "CHECK")));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(_heard, QStringList{"Z/1/0/1"});

        const auto& c = _broker->connection(0);
        QCOMPARE(packetTrace(c), (QStringList{"<CONNECT", ">CONNACK", "<SUBSCRIBE", ">SUBACK", "<PUBLISH", ">PUBACK",
                                              ">PUBLISH", "<DISCONNECT"}));
        QCOMPARE(c.packets.at(2).topic(), serverTopic(serial, uuid).toLatin1());
        QCOMPARE(c.packets.at(2).payload(), QByteArray("CHECK"));
        // The zone-check connection presents the zone serial, not the installation ID it was created under.
        QCOMPARE(c.packets.at(0).clientId(), serial.toLatin1());
        expectEverythingClosed();
    }

    void listenerSeesEveryMessageUntilListeningStops()
    {
        // Three replies in one burst: the first settles, the listener still sees the others, and the non-UTF-8
        // one in between never reaches it.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type != MqttPacket::Publish)
                return;
            const QByteArray topic = replyTopic(serial, uuid).toLatin1();
            _broker->send(c, FakeBroker::publishPacket(topic, "first/1/1/1") +
                                 FakeBroker::publishPacket(topic, QByteArray("\xc3\x28", 2)) +
                                 FakeBroker::publishPacket("some/other/topic", "second/0/0/0"));
        };
        int settledAfter = -1;
        RequestReply ex = exchange(ConnectionKind::ZoneCheck, "CHECK");
        ex.listener = [this, &settledAfter](const QString& text) {
            _heard << text;
            if (settledAfter < 0)
                settledAfter = static_cast<int>(_heard.size());
            return true;
        };
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(settledAfter, 1);
        QCOMPARE(_heard, (QStringList{"first/1/1/1", "second/0/0/0"}));
        expectEverythingClosed();
    }

    void listenerThatDoesNotSettleKeepsTheListWaiting()
    {
        // A list load has no time limit: it waits through replies its listener does not take until it is cancelled.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->send(c, FakeBroker::publishPacket(replyTopic(serial, uuid).toLatin1(), "not yet"));
        };
        auto cancel = std::make_shared<ExchangeCancel>();
        RequestReply ex = exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/1/2");
        ex.listener = [this](const QString& text) {
            _heard << text;
            return false;
        };
        ex.cancel = cancel;
        const auto outcome = launch(requestAndReply(ex));
        QTRY_COMPARE(_heard, QStringList{"not yet"});
        QVERIFY(!outcome->has_value());
        QVERIFY(_broker->connection(0).isOpen());
        cancel->cancel();
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Cancelled);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 1);
        expectEverythingClosed();
    }

    void listEndsWhenTheBrokerDropsIt()
    {
        // The broker drops the connection after the request: no reply can come on it, so the load ends at once
        // rather than waiting for its owner to give up on it, with nothing left open.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->close(c);
        };
        int closes = 0;
        RequestReply ex = exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/0/0");
        ex.prepare = [&closes](BrokerConnection& connection) {
            QObject::connect(&connection, &BrokerConnection::disconnected, [&closes] { ++closes; });
        };
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectionLost);
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(closes, 2);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
        QVERIFY(_heard.isEmpty());
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void listEndsWhenItsRequestCannotBePublished()
    {
        // A serial with a wildcard beside other characters makes topics that can be neither subscribed to nor
        // published to: the load ends with the publish's error instead of waiting for a reply.
        RequestReply ex = exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/0/0");
        ex.zoneSerial = QStringLiteral("AB+C");
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectionLost);
        QVERIFY2(outcome->value().error.contains(QLatin1String("wildcard")), qPrintable(outcome->value().error));
        QCOMPARE(_broker->packets(MqttPacket::Subscribe).size(), 0);
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 0);
        expectEverythingClosed();
    }

    void listWithLimitEndsAtIt()
    {
        // A broker that carries no reply: the load ends at its limit and closes its connection.
        RequestReply ex = exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/0/0");
        ex.timings.listReplyLimit = std::chrono::milliseconds(200);
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::NoReply);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 1);
        expectEverythingClosed();
    }

    void zoneCheckWithoutSubackSendsNoRequestAndTimesOut()
    {
        _broker->script.subackDelayMs = -1;
        const auto outcome = launch(requestAndReply(exchange(ConnectionKind::ZoneCheck, "CHECK")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::NoReply);
        QCOMPARE(packetTrace(_broker->connection(0)),
                 (QStringList{"<CONNECT", ">CONNACK", "<SUBSCRIBE", "<DISCONNECT"}));
        expectEverythingClosed();
    }

    void cancellingGivesUpAConnectUnderWay()
    {
        _broker->script.onConnect = FakeBroker::OnConnect::Silent;
        auto cancel = std::make_shared<ExchangeCancel>();
        RequestReply ex = exchange(ConnectionKind::List, "LOAD_DEVICE_LIST/0/0");
        ex.cancel = cancel;
        const auto outcome = launch(requestAndReply(ex));
        QTRY_COMPARE(_broker->packets(MqttPacket::Connect).size(), 1);
        cancel->cancel();
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Cancelled);
        QCOMPARE(_broker->connectionCount(), 1);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
        expectEverythingClosed();
        // Too late to matter.
        cancel->cancel();
    }

    void failedConnectEndsEveryKindWithoutDisconnect_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::newRow("zone check") << ConnectionKind::ZoneCheck;
        QTest::newRow("list") << ConnectionKind::List;
        QTest::newRow("memo") << ConnectionKind::Memo;
        QTest::newRow("settings") << ConnectionKind::Settings;
    }
    void failedConnectEndsEveryKindWithoutDisconnect()
    {
        QFETCH(ConnectionKind, kind);
        _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
        _broker->script.refuseCode = 3;
        QString error;
        if (kind == ConnectionKind::ZoneCheck || kind == ConnectionKind::List) {
            const auto outcome = launch(requestAndReply(exchange(kind, "CHECK")));
            QTRY_VERIFY(outcome->has_value());
            QCOMPARE(outcome->value().status, Status::ConnectFailed);
            error = outcome->value().error;
        } else {
            const auto outcome =
                launch(sendOnly(sending(kind, {{serverTopic(serial, uuid), "DB_SET/munto/m/memo/x"}})));
            QTRY_VERIFY(outcome->has_value());
            QCOMPARE(outcome->value().status, Status::ConnectFailed);
            QCOMPARE(outcome->value().acknowledgedCount(), 0);
            error = outcome->value().error;
        }
        QVERIFY2(error.contains(QLatin1String("return code 3")), qPrintable(error));
        QCOMPARE(_broker->connectionCount(), 3);
        QCOMPARE(_broker->packets(MqttPacket::Subscribe).size(), 0);
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 0);
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
        expectEverythingClosed(false);
    }

    void settingsMessagesLeaveInOrderWithPausesThenDisconnect()
    {
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/degree 1/")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/hopmat_vexa/AA:BB/volume/35")},
        };
        QStringList lines;
        setConsoleTap([&lines](const QString& line) { lines << line; });
        const auto outcome = launch(sendOnly(sending(ConnectionKind::Settings, messages)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(outcome->value().acknowledgedCount(), 3);

        const auto& c = _broker->connection(0);
        QCOMPARE(packetTrace(c).filter(QLatin1String("<")),
                 (QStringList{"<CONNECT", "<PUBLISH", "<PUBLISH", "<PUBLISH", "<DISCONNECT"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(c.packets.at(i + 1).topic(), messages.at(i).topic.toLatin1());
            QCOMPARE(c.packets.at(i + 1).payload(), messages.at(i).text.toLatin1());
        }
        // A pause of 25 ms follows each message, the last one included. Counted from the CONNACK the broker sent, a
        // message cannot arrive before the pauses ahead of it are over (a coarse timer may be 5 % early).
        const qint64 connackAt = c.traceAtMs.at(c.trace.indexOf(QStringLiteral(">CONNACK")));
        for (int i = 1; i <= 4; ++i) {
            const qint64 after = c.packetAtMs.at(i) - connackAt;
            QVERIFY2(after >= (i - 1) * 23, qPrintable(QStringLiteral("packet %1 after %2 ms").arg(i).arg(after)));
        }
        // The settings connection is created under "edit_client_<ms>" and presents it; it switches the trace on.
        const QByteArray id = c.packets.at(0).clientId();
        QVERIFY2(QRegularExpression(QStringLiteral("^edit_client_\\d{13}$")).match(QString::fromLatin1(id)).hasMatch(),
                 id.constData());
        QVERIFY(BrokerConnection::diagnosticLog());
        QVERIFY(!lines.filter(QLatin1String("sending PUBLISH")).isEmpty());
        expectEverythingClosed();
    }

    void memoIsOneMessageThenDisconnect()
    {
        BrokerConnection::setDiagnosticLog(true);
        QStringList lines;
        setConsoleTap([&lines](const QString& line) { lines << line; });
        const auto outcome = launch(sendOnly(
            sending(ConnectionKind::Memo, {{serverTopic(serial, uuid), "DB_SET/munto/AA:BB/memo/North%201%2F2"}})));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        const auto& c = _broker->connection(0);
        QCOMPARE(packetTrace(c).filter(QLatin1String("<")), (QStringList{"<CONNECT", "<PUBLISH", "<DISCONNECT"}));
        QCOMPARE(c.packets.at(1).payload(), QByteArray("DB_SET/munto/AA:BB/memo/North%201%2F2"));
        // The memo connection presents the zone serial and turns the library's trace off.
        QCOMPARE(c.packets.at(0).clientId(), serial.toLatin1());
        QVERIFY(!BrokerConnection::diagnosticLog());
        QVERIFY(lines.isEmpty());
        expectEverythingClosed();
    }

    void publishFailureStopsTheSequence()
    {
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {deviceTopic(QStringLiteral("조이라")), QStringLiteral("serial/degree 1/")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/hopmat_vexa/AA:BB/volume/35")},
        };
        const auto outcome = launch(sendOnly(sending(ConnectionKind::Settings, messages)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::PublishFailed);
        // One message was handed over; whether its PUBACK made it in before the exchange ended is not this test's
        // business.
        QCOMPARE(outcome->value().acknowledged.size(), 1);
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(packetTrace(_broker->connection(0)).filter(QLatin1String("<")),
                 (QStringList{"<CONNECT", "<PUBLISH", "<DISCONNECT"}));
        expectEverythingClosed();
    }

    void brokerClosingDuringPausesEndsAsLost()
    {
        // The broker acknowledges the first message and drops the connection: the second is never handed over, and the
        // exchange ends as lost with the first one counted.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->close(c);
        };
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/degree 1/")},
        };
        const auto outcome = launch(sendOnly(sending(ConnectionKind::Settings, messages)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectionLost);
        QCOMPARE(outcome->value().acknowledged, QList<bool>{true});
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 1);
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void sendWithoutPubackEndsNotAcknowledged_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::addColumn<int>("messages");
        QTest::newRow("memo") << ConnectionKind::Memo << 1;
        QTest::newRow("settings") << ConnectionKind::Settings << 5;
    }
    void sendWithoutPubackEndsNotAcknowledged()
    {
        // A peer that takes the CONNECT and then holds every packet: nothing was acknowledged, so nothing counts as
        // sent. Every message still leaves with its pause; the exchange waits out its limit after the last pause and
        // then closes its connection.
        QFETCH(ConnectionKind, kind);
        QFETCH(int, messages);
        _broker->script.ackPublish = false;
        QList<OutgoingMessage> outgoing;
        for (int i = 0; i < messages; ++i)
            outgoing << OutgoingMessage{serverTopic(serial, uuid), QStringLiteral("DB_SET/munto/AA:BB/memo/%1").arg(i)};
        SendOnly ex = sending(kind, outgoing);
        ex.timings.ackLimit = std::chrono::milliseconds(300);
        const auto outcome = launch(sendOnly(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::NotAcknowledged);
        QCOMPARE(outcome->value().acknowledged, QList<bool>(messages, false));
        QVERIFY(!outcome->value().error.isEmpty());

        const auto& c = _broker->connection(0);
        QStringList expected{"<CONNECT", ">CONNACK"};
        for (int i = 0; i < messages; ++i)
            expected << "<PUBLISH";
        expected << "<DISCONNECT";
        QTRY_COMPARE(packetTrace(c), expected);
        // The settings pause after each message (the last one too) is not shortened by the missing PUBACKs, and the
        // limit is waited out behind the last one. Counted from the CONNACK the broker sent, as the pauses test does:
        // a packet cannot arrive before the pauses (and the limit) ahead of it are over.
        const qint64 pause = kind == ConnectionKind::Settings ? 23 : 0;
        const qint64 connackAt = c.traceAtMs.at(c.trace.indexOf(QStringLiteral(">CONNACK")));
        for (int i = 1; i <= messages + 1; ++i) {
            const qint64 after = c.packetAtMs.at(i) - connackAt;
            const qint64 least = (i - 1) * pause + (i == messages + 1 ? 290 : 0);
            QVERIFY2(after >= least, qPrintable(QStringLiteral("packet %1 after %2 ms").arg(i).arg(after)));
        }
        expectEverythingClosed();
    }

    void someAcknowledgedIsNotEnough()
    {
        // The broker acknowledges the first and the third of four messages: the outcome names exactly those.
        _broker->script.ackPublish = false;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type != MqttPacket::Publish)
                return;
            const qsizetype number = _broker->packets(MqttPacket::Publish).size();
            if (number == 1 || number == 3)
                _broker->send(c, FakeBroker::puback(packet.packetId()));
        };
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/degree 1/")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/hopmat_vexa/AA:BB/volume/35")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/hopmat_vexa/AA:BB/degree/1")},
        };
        SendOnly ex = sending(ConnectionKind::Settings, messages);
        ex.timings.ackLimit = std::chrono::milliseconds(300);
        const auto outcome = launch(sendOnly(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::NotAcknowledged);
        QCOMPARE(outcome->value().acknowledged, (QList<bool>{true, false, true, false}));
        QCOMPARE(outcome->value().acknowledgedCount(), 2);
        QVERIFY2(outcome->value().error.contains(QLatin1String("2 of 4")), qPrintable(outcome->value().error));
        expectEverythingClosed();
    }

    void latePubacksWithinTheLimitCompleteTheSend()
    {
        // The broker holds its PUBACKs and sends them all, in reverse order, well after the last pause: the send
        // waits for them and only then disconnects.
        _broker->script.ackPublish = false;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type != MqttPacket::Publish || _broker->packets(MqttPacket::Publish).size() != 3)
                return;
            QTimer::singleShot(200, _broker.get(), [this, c] {
                const QList<MqttPacket> published = _broker->packets(MqttPacket::Publish);
                for (qsizetype i = published.size() - 1; i >= 0; --i)
                    _broker->send(c, FakeBroker::puback(published.at(i).packetId()));
            });
        };
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/degree 1/")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/hopmat_vexa/AA:BB/volume/35")},
        };
        SendOnly ex = sending(ConnectionKind::Settings, messages);
        ex.timings.ackLimit = std::chrono::milliseconds(3000);
        const auto outcome = launch(sendOnly(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(outcome->value().acknowledged, (QList<bool>{true, true, true}));
        QTRY_COMPARE(packetTrace(_broker->connection(0)),
                     (QStringList{"<CONNECT", ">CONNACK", "<PUBLISH", "<PUBLISH", "<PUBLISH", ">PUBACK", ">PUBACK",
                                  ">PUBACK", "<DISCONNECT"}));
        expectEverythingClosed();
    }

    void connectionLostWhileAwaitingPubacksEndsAtOnce()
    {
        // No PUBACK, and the broker drops the connection after the last message: the send ends as lost when the
        // connection goes, not at its limit (far beyond the wait below).
        _broker->script.ackPublish = false;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish && _broker->packets(MqttPacket::Publish).size() == 2)
                QTimer::singleShot(100, _broker.get(), [this, c] { _broker->close(c); });
        };
        const QList<OutgoingMessage> messages{
            {deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
            {serverTopic(serial, uuid), QStringLiteral("DB_SET/munto/AA:BB/volume/35")},
        };
        SendOnly ex = sending(ConnectionKind::Settings, messages);
        ex.timings.ackLimit = std::chrono::minutes(5);
        const auto outcome = launch(sendOnly(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectionLost);
        QCOMPARE(outcome->value().acknowledged, (QList<bool>{false, false}));
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(_broker->packets(MqttPacket::Disconnect).size(), 0);
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void preparedReactionsSeeTheWholeConnection()
    {
        // The caller's own reactions are in place before the connect, so they see it connect and close.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->send(c, FakeBroker::publishPacket(replyTopic(serial, uuid).toLatin1(), "Z/1/1/1"));
        };
        QStringList lines;
        RequestReply ex = exchange(ConnectionKind::ZoneCheck, "CHECK");
        ex.prepare = [&lines](BrokerConnection& connection) {
            QObject::connect(&connection, &BrokerConnection::connected,
                             [&lines] { lines << QStringLiteral("connected"); });
            QObject::connect(&connection, &BrokerConnection::disconnected,
                             [&lines] { lines << QStringLiteral("disconnected"); });
        };
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(lines, (QStringList{QStringLiteral("connected"), QStringLiteral("disconnected")}));
        expectEverythingClosed();
    }

    void zoneCheckWithNonAsciiSerialSendsNothing()
    {
        RequestReply ex = exchange(ConnectionKind::ZoneCheck, "CHECK");
        ex.zoneSerial = QStringLiteral("조이라");
        const auto outcome = launch(requestAndReply(ex));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectFailed);
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(_broker->connectionCount(), 0);
        QCOMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

private:
    RequestReply exchange(ConnectionKind kind, const char* request)
    {
        RequestReply ex;
        ex.kind = kind;
        ex.endpoint = _broker->endpoint();
        ex.zoneSerial = serial;
        ex.appUuid16 = uuid;
        ex.request = QString::fromLatin1(request);
        ex.listener = [this](const QString& text) {
            _heard << text;
            return true;
        };
        return ex;
    }

    SendOnly sending(ConnectionKind kind, const QList<OutgoingMessage>& messages)
    {
        SendOnly ex;
        ex.kind = kind;
        ex.endpoint = _broker->endpoint();
        ex.zoneSerial = serial;
        ex.messages = messages;
        return ex;
    }

    // The client closed every connection it opened (or saw the broker close it), and nothing of them is left open in
    // this process.
    void expectEverythingClosed(bool byClient = true)
    {
        QTRY_VERIFY(_broker->allClosed());
        if (byClient)
            QVERIFY(_broker->allClosedByPeer());
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    std::unique_ptr<FakeBroker> _broker;
    int _socketsBefore = 0;
    QStringList _heard;
};

QTEST_GUILESS_MAIN(TestExchanges)
#include "tst_exchanges.moc"
