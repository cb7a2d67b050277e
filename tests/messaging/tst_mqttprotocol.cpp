// The protocol setting and the refusals of a broker, against a scripted broker: what MQTT 3.1.1 puts on the wire
// (only the CONNECT differs from 3.1), what each refusing CONNACK is reported as and told to the operator, the
// connection check's identifier, and a list or memo connection that the broker closes while it waits.
#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "protocol/Topics.h"
#include "support/ConsoleLines.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "zone/TroubleText.h"

#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::launch;
using joyra::test::MqttPacket;
using Status = ExchangeOutcome::Status;

namespace {

const QString serial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
const QString uuid = QStringLiteral("1234567890123456");

BrokerEndpoint speaking(BrokerEndpoint endpoint, MqttProtocol protocol)
{
    endpoint.protocol = protocol;
    return endpoint;
}

ExchangeTimings shortTimings()
{
    ExchangeTimings timings;
    timings.connackWait = std::chrono::milliseconds(200);
    timings.ackLimit = std::chrono::milliseconds(500);
    return timings;
}

} // namespace

class TestMqttProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _broker = std::make_unique<FakeBroker>();
        QVERIFY(_broker->listen());
    }
    void cleanup()
    {
        _broker.reset();
        BrokerConnection::setDiagnosticLog(false);
    }

    void mqtt311ConnectIsByteExact()
    {
        BrokerConnection c(speaking(_broker->endpoint(), MqttProtocol::V311), QStringLiteral("1234567890123456"));
        c.setKeepAlive(BrokerConnection::defaultKeepAliveSeconds);
        c.setPreparedClientId(QStringLiteral("ZONE-1"));
        const auto connected = launch(c.connectToBroker());
        QTRY_VERIFY(connected->has_value());
        QVERIFY(connected->value().ok());
        // "MQTT", level 4, clean session only, keep-alive 20, no will, user name or password.
        QCOMPARE(_broker->connection(0).packets.value(0).raw, QByteArray::fromHex("1012"
                                                                                  "00044d51545404"
                                                                                  "02"
                                                                                  "0014"
                                                                                  "00065a4f4e452d31"));
        c.disconnectFromBroker();
        QTRY_VERIFY(_broker->allClosedByPeer());
        QCOMPARE(_broker->connection(0).packets.last().raw, QByteArray::fromHex("e000"));
    }

    // Everything after the CONNECT is the same under either protocol: identifiers, topics, QoS, flags and order.
    void onlyTheConnectDiffersBetweenTheProtocols_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::newRow("list") << ConnectionKind::List;
        QTest::newRow("zone check") << ConnectionKind::ZoneCheck;
        QTest::newRow("memo") << ConnectionKind::Memo;
        QTest::newRow("settings") << ConnectionKind::Settings;
    }
    void onlyTheConnectDiffersBetweenTheProtocols()
    {
        QFETCH(ConnectionKind, kind);
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish && packet.topic() == serverTopic(serial, uuid).toLatin1())
                _broker->send(c, FakeBroker::publishPacket(replyTopic(serial, uuid).toLatin1(), "Z/1/0/1"));
        };
        for (const MqttProtocol protocol : {MqttProtocol::V31, MqttProtocol::V311}) {
            const BrokerEndpoint endpoint = speaking(_broker->endpoint(), protocol);
            if (kind == ConnectionKind::List || kind == ConnectionKind::ZoneCheck) {
                RequestReply exchange;
                exchange.kind = kind;
                exchange.endpoint = endpoint;
                exchange.zoneSerial = serial;
                exchange.appUuid16 = uuid;
                exchange.request =
                    kind == ConnectionKind::List ? QStringLiteral("LOAD_DEVICE_LIST/0/0") : QStringLiteral("CHECK");
                exchange.listener = [](const QString&) { return true; };
                exchange.timings = shortTimings();
                const auto outcome = launch(requestAndReply(std::move(exchange)));
                QTRY_VERIFY(outcome->has_value());
                QCOMPARE(outcome->value().status, Status::Done);
            } else {
                SendOnly exchange;
                exchange.kind = kind;
                exchange.endpoint = endpoint;
                exchange.zoneSerial = serial;
                exchange.messages = {{deviceTopic(QStringLiteral("AA:BB")), QStringLiteral("serial/volume 35/")},
                                     {serverTopic(serial, uuid), QStringLiteral("DB_SET/munto/AA:BB/volume/35")}};
                exchange.timings = shortTimings();
                const auto outcome = launch(sendOnly(std::move(exchange)));
                QTRY_VERIFY(outcome->has_value());
                QCOMPARE(outcome->value().status, Status::Done);
            }
            QTRY_VERIFY(_broker->allClosedByPeer());
        }
        QCOMPARE(_broker->connectionCount(), 2);
        const auto& v31 = _broker->connection(0);
        const auto& v311 = _broker->connection(1);
        QCOMPARE(v31.packets.at(0).protocolName(), QByteArray("MQIsdp"));
        QCOMPARE(v31.packets.at(0).protocolLevel(), 3);
        QCOMPARE(v311.packets.at(0).protocolName(), QByteArray("MQTT"));
        QCOMPARE(v311.packets.at(0).protocolLevel(), 4);
        for (const auto* c : {&v31, &v311}) {
            QCOMPARE(c->packets.at(0).connectFlags(), 0x02);
            QCOMPARE(c->packets.at(0).keepAlive(), BrokerConnection::defaultKeepAliveSeconds);
        }
        if (kind == ConnectionKind::Settings) {
            // "edit_client_<ms>" in both; only the milliseconds may differ.
            QCOMPARE(v311.packets.at(0).clientId().size(), 25);
            QVERIFY(v311.packets.at(0).clientId().startsWith("edit_client_"));
        } else {
            QCOMPARE(v31.packets.at(0).clientId(), serial.toLatin1());
            QCOMPARE(v311.packets.at(0).clientId(), serial.toLatin1());
        }
        QCOMPARE(v311.trace, v31.trace);
        QCOMPARE(v311.packets.size(), v31.packets.size());
        for (qsizetype i = 1; i < v31.packets.size(); ++i)
            QCOMPARE(v311.packets.at(i).raw, v31.packets.at(i).raw);
    }

    // What the operator reads for each refusing CONNACK, through the one failure text every screen uses, and that
    // the identifier's length is named only where MQTT 3.1's limit is why.
    void refusalsAreSaidAsTheyAre_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<MqttProtocol>("protocol");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<ConnectionTrouble>("trouble");
        QTest::addColumn<int>("idLength");
        QTest::addColumn<QString>("text");
        const QString id25 = QStringLiteral("edit_client_1700000000000");
        const QString id20 = serial;
        QTest::newRow("1 under 3.1") << 1 << MqttProtocol::V31 << id20 << ConnectionTrouble::ProtocolRefused << 0
                                     << QStringLiteral("서버가 이 MQTT 버전을 받지 않습니다");
        QTest::newRow("2, 25 characters under 3.1")
            << 2 << MqttProtocol::V31 << id25 << ConnectionTrouble::IdentifierRejected << 25
            << QStringLiteral("서버가 클라이언트 ID를 거부했습니다: 25자로, MQTT 3.1의 한도인 23자를 넘습니다");
        QTest::newRow("2, 20 characters under 3.1")
            << 2 << MqttProtocol::V31 << id20 << ConnectionTrouble::IdentifierRejected << 0
            << QStringLiteral("서버가 클라이언트 ID를 거부했습니다");
        QTest::newRow("2, 25 characters under 3.1.1")
            << 2 << MqttProtocol::V311 << id25 << ConnectionTrouble::IdentifierRejected << 0
            << QStringLiteral("서버가 클라이언트 ID를 거부했습니다");
        QTest::newRow("3 under 3.1.1") << 3 << MqttProtocol::V311 << id20 << ConnectionTrouble::ServerUnavailable << 0
                                       << QStringLiteral("서버를 지금 사용할 수 없습니다");
    }
    void refusalsAreSaidAsTheyAre()
    {
        QFETCH(int, code);
        QFETCH(MqttProtocol, protocol);
        QFETCH(QString, clientId);
        QFETCH(ConnectionTrouble, trouble);
        QFETCH(int, idLength);
        QFETCH(QString, text);
        _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
        _broker->script.refuseCode = code;
        BrokerConnection c(speaking(_broker->endpoint(), protocol), clientId);
        c.setConnackWait(std::chrono::milliseconds(200));
        const auto connected = launch(c.connectToBroker());
        QTRY_VERIFY(connected->has_value());
        const BrokerResult result = connected->value();
        QVERIFY(!result.ok());
        QCOMPARE(result.trouble, trouble);
        QCOMPARE(result.refusedIdLength, idLength);
        // The library's side keeps the code, for the console.
        QVERIFY2(result.error.contains(QStringLiteral("return code %1").arg(code)), qPrintable(result.error));
        QCOMPARE(failureText(ExchangeOutcome::connectFailed(result)), text);
        QCOMPARE(_broker->connectionCount(), BrokerConnection::maxAttempts);
        c.disconnectFromBroker();
    }

    void connectionCheckFitsEveryBrokerAndLogsItsFailure()
    {
        const auto accepted = launch(checkConnection(_broker->endpoint(), shortTimings()));
        QTRY_VERIFY(accepted->has_value());
        QCOMPARE(accepted->value().status, Status::Done);
        const QByteArray id = _broker->connection(0).packets.at(0).clientId();
        QVERIFY2(id.size() <= BrokerConnection::maxV31ClientIdLength, id.constData());
        QVERIFY2(id.startsWith("joyra_chk_"), id.constData());

        _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
        _broker->script.refuseCode = 1;
        const test::ConsoleLines console;
        const auto refused = launch(checkConnection(_broker->endpoint(), shortTimings()));
        QTRY_VERIFY(refused->has_value());
        QCOMPARE(refused->value().trouble, ConnectionTrouble::ProtocolRefused);
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Connection check failed: ") + refused->value().error});
    }

    // A broker closes the older of two connections with one identifier: for the kinds that present the zone serial,
    // that is most likely another console of the zone, and the operator is told so.
    void closedWhileWaitingUnderTheZoneSerial_data()
    {
        QTest::addColumn<ConnectionKind>("kind");
        QTest::addColumn<ConnectionTrouble>("trouble");
        QTest::newRow("list") << ConnectionKind::List << ConnectionTrouble::IdentifierTakenOver;
        QTest::newRow("memo") << ConnectionKind::Memo << ConnectionTrouble::IdentifierTakenOver;
        // Its identifier is its own.
        QTest::newRow("settings") << ConnectionKind::Settings << ConnectionTrouble::None;
    }
    void closedWhileWaitingUnderTheZoneSerial()
    {
        QFETCH(ConnectionKind, kind);
        QFETCH(ConnectionTrouble, trouble);
        _broker->script.ackPublish = false;
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish)
                _broker->close(c);
        };
        ExchangeOutcome outcome;
        if (kind == ConnectionKind::List) {
            RequestReply exchange;
            exchange.kind = kind;
            exchange.endpoint = _broker->endpoint();
            exchange.zoneSerial = serial;
            exchange.appUuid16 = uuid;
            exchange.request = QStringLiteral("LOAD_DEVICE_LIST/0/0");
            exchange.listener = [](const QString&) { return true; };
            exchange.timings = shortTimings();
            const auto result = launch(requestAndReply(std::move(exchange)));
            QTRY_VERIFY(result->has_value());
            outcome = result->value();
        } else {
            SendOnly exchange;
            exchange.kind = kind;
            exchange.endpoint = _broker->endpoint();
            exchange.zoneSerial = serial;
            exchange.messages = {{serverTopic(serial, uuid), QStringLiteral("DB_SET/munto/AA:BB/memo/x")}};
            exchange.timings = shortTimings();
            const auto result = launch(sendOnly(std::move(exchange)));
            QTRY_VERIFY(result->has_value());
            outcome = result->value();
        }
        QCOMPARE(outcome.status, Status::ConnectionLost);
        QCOMPARE(outcome.trouble, trouble);
        QCOMPARE(failureText(outcome), trouble == ConnectionTrouble::IdentifierTakenOver
                                           ? QStringLiteral("같은 시리얼로 로그인한 다른 조이라 매니저가 연결을 "
                                                            "가져갔을 수 있습니다")
                                           : QStringLiteral("서버와의 연결이 끊어졌습니다"));
    }

private:
    std::unique_ptr<FakeBroker> _broker;
};

QTEST_MAIN(TestMqttProtocol)
#include "tst_mqttprotocol.moc"
