// Applying a device's settings as the zone session runs it, without a page: the
// exact packets, their order and the pauses between them as the broker sees them, and what reaches the record.
#include "messaging/BrokerConnection.h"
#include "protocol/DeviceRecord.h"
#include "protocol/Topics.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "zone/ZoneSession.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::launch;
using joyra::test::MqttPacket;
using Status = ExchangeOutcome::Status;

namespace {

// The broker-side topic below is spelled out from these two values, and init() hands the same two
// to the session. Change one of them and the server topic has to change with it, or the
// comparisons on that topic fail.
const QString serial = QStringLiteral("JOYRA-DEMO-0001");
const QString uuid = QStringLiteral("1234567890123456");
const QString server = QStringLiteral("toServer/JOYRA-DEMO-0001/1234567890123456");

// A record of `count` fields with type, MAC, rotation, volume and nickname where the record reaches them.
std::shared_ptr<DeviceRecord> makeRecord(const QString& type, const QString& mac, int count = 16,
                                         const QString& nickname = QString())
{
    // Each field starts as a distinct filler, "f0", "f1" and so on, so comparing whole records
    // shows a write to any field, not just to the five set below.
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields << QStringLiteral("f%1").arg(i);
    // An index past the end is skipped instead of growing the list, so the count a test asks for
    // is the count it gets. With 12 fields the nickname at index 12 is dropped; 13 is the smallest
    // record that holds one.
    const auto put = [&fields](int index, const QString& value) {
        if (index < fields.size())
            fields[index] = value;
    };
    put(1, type);
    put(2, mac);
    put(7, QStringLiteral("1"));
    put(8, QStringLiteral("35"));
    // Without a nickname argument this still replaces the filler "f12" with an empty string, so a
    // full record starts out with no nickname.
    put(12, nickname);
    return std::make_shared<DeviceRecord>(fields);
}

// The nickname has three states: nullopt leaves it alone and sends no nickname message, an empty
// string clears it, and text sets it. The record must not be null, since its MAC is read here; the
// case without a record builds its DeviceSettings directly.
DeviceSettings settingsFor(const std::shared_ptr<DeviceRecord>& record, int rotation, int percent,
                           std::optional<QString> nickname = std::nullopt)
{
    DeviceSettings s;
    s.record = record;
    // The MAC is trimmed here, before the session gets it, which is why a record holding "
    // AA:BB:CC:00:11:22 " leads to topics without spaces. The type gets no such treatment. Records
    // of fewer than three fields pass through here as well, so mac() has to cope with a missing
    // field.
    s.mac = record->mac().trimmed();
    s.rotation = rotation;
    s.volumePercent = percent;
    s.nickname = std::move(nickname);
    return s;
}

using Messages = QList<QPair<QByteArray, QByteArray>>;

// Keeps the order of arrival, which the tests rely on: the nickname message is looked up as the
// last one, and the packet hooks take the size of this list as the running number of the current
// message.
Messages publishedOn(const FakeBroker::Connection& c)
{
    Messages out;
    for (const MqttPacket& p : c.packets) {
        if (p.type == MqttPacket::Publish)
            out << qMakePair(p.topic(), p.payload());
    }
    return out;
}

// Port 0 lets the system choose a free port. The probe stops listening when it goes out of scope,
// after its number has been read, so a connection to the returned port finds no listener.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestSettingsApply : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The broker has to listen before its endpoint is passed to the session. The sockets are
        // counted last, so the listening socket is part of the baseline and a later equal count
        // means that the connection's own sockets are gone.
        _broker = std::make_unique<FakeBroker>();
        QVERIFY(_broker->listen());
        _session = std::make_unique<ZoneSession>(_broker->endpoint());
        _session->setZoneSerial(serial);
        _session->setAppUuid16(uuid);
        _socketsBefore = joyra::test::openSocketCount();
    }
    void cleanup()
    {
        // The session goes first, so that it is torn down while the broker it may still be
        // connected to exists.
        _session.reset();
        _broker.reset();
    }

    void messagesByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QStringList>("expected"); // "<topic> <payload>"
        const QString dev = QStringLiteral("toDevice/AA:BB:CC:00:11:22 ");
        const QString srv = server + QLatin1Char(' ');
        QTest::newRow("Hopmat Vexa") << "1" << 1 << 35
                                     << QStringList{dev + "serial/volume 35/", dev + "serial/degree 1/",
                                                    srv + "DB_SET/hopmat_vexa/AA:BB:CC:00:11:22/volume/35",
                                                    srv + "DB_SET/hopmat_vexa/AA:BB:CC:00:11:22/degree/1"};
        QTest::newRow("Hopmat Tindo") << "3" << 2 << 0
                                      << QStringList{dev + "serial/volume 0/", dev + "serial/degree 2/",
                                                     srv + "DB_SET/hopmat_tindo/AA:BB:CC:00:11:22/volume/0",
                                                     srv + "DB_SET/hopmat_tindo/AA:BB:CC:00:11:22/degree/2"};
        QTest::newRow("Munto: no rotation")
            << "2" << 3 << 100
            << QStringList{dev + "serial/volume 100/", srv + "DB_SET/munto/AA:BB:CC:00:11:22/volume/100"};
        QTest::newRow("rotation 7, volume 150 sent back")
            << "1" << 7 << 150
            << QStringList{dev + "serial/volume 150/", dev + "serial/degree 7/",
                           srv + "DB_SET/hopmat_vexa/AA:BB:CC:00:11:22/volume/150",
                           srv + "DB_SET/hopmat_vexa/AA:BB:CC:00:11:22/degree/7"};
        QTest::newRow("unknown type: nothing") << "9" << 1 << 35 << QStringList{};
        QTest::newRow("type ' 1' is not Hopmat") << " 1" << 1 << 35 << QStringList{};
    }
    void messagesByType()
    {
        QFETCH(QString, type);
        QFETCH(int, rotation);
        QFETCH(int, percent);
        QFETCH(QStringList, expected);
        const auto record = makeRecord(type, QStringLiteral(" AA:BB:CC:00:11:22 "));
        const DeviceRecord before = *record;
        const auto outcome = launch(_session->saveSettings(settingsFor(record, rotation, percent)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(outcome->value().acknowledgedCount(), expected.size());
        QCOMPARE(_broker->connectionCount(), 1);
        QStringList seen;
        for (const auto& [topic, payload] : publishedOn(_broker->connection(0)))
            seen << QString::fromLatin1(topic) + QLatin1Char(' ') + QString::fromLatin1(payload);
        QCOMPARE(seen, expected);
        // Volume and rotation are never written back into the record.
        QCOMPARE(*record, before);
        expectSettingsConnection(_broker->connection(0));
    }

    void pausesOfAtLeast25msAsTheBrokerSeesThem()
    {
        // Five messages; each is followed by 25 ms, the last one too, before the DISCONNECT. Measured from the
        // broker's side, on the packets as they came off the wire. Three runs, to catch a pause that is only
        // sometimes short.
        for (int run = 0; run < 3; ++run) {
            const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"));
            const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 50, QStringLiteral("거실"))));
            QTRY_VERIFY(outcome->has_value());
            QCOMPARE(outcome->value().status, Status::Done);
            const FakeBroker::Connection& c = _broker->connection(run);
            QList<qint64> at;
            for (qsizetype i = 0; i < c.packets.size(); ++i) {
                if (c.packets.at(i).type == MqttPacket::Publish || c.packets.at(i).type == MqttPacket::Disconnect)
                    at << c.packetAtMs.at(i);
            }
            QCOMPARE(at.size(), 6);
            for (qsizetype i = 1; i < at.size(); ++i) {
                QVERIFY2(at.at(i) - at.at(i - 1) >= 25,
                         qPrintable(QStringLiteral("run %1: %2 ms between packet %3 and %4")
                                        .arg(run)
                                        .arg(at.at(i) - at.at(i - 1))
                                        .arg(i)
                                        .arg(i + 1)));
            }
        }
    }

    void changedNicknameIsPercentEncodedAndWrittenBack()
    {
        const auto record = makeRecord(QStringLiteral("3"), QStringLiteral("AA:BB"), 16, QStringLiteral("옛이름"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("거실 1/2"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(outcome->value().acknowledgedCount(), 5);
        const Messages sent = publishedOn(_broker->connection(0));
        QCOMPARE(sent.last().first, server.toLatin1());
        QCOMPARE(sent.last().second, QByteArray("DB_SET/hopmat_tindo/AA:BB/nickname/%EA%B1%B0%EC%8B%A4%201%2F2"));
        QCOMPARE(record->nickname(), QStringLiteral("거실 1/2"));
        QCOMPARE(record->size(), 16);
    }

    void clearedNicknameEndsWithSlash()
    {
        const auto record = makeRecord(QStringLiteral("2"), QStringLiteral("AA:BB"), 13, QStringLiteral("거실"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QString())));
        QTRY_VERIFY(outcome->has_value());
        const Messages sent = publishedOn(_broker->connection(0));
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.last().second, QByteArray("DB_SET/munto/AA:BB/nickname/"));
        QCOMPARE(record->nickname(), QString());
    }

    void shortRecordIsNotLengthened_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<bool>("writtenBack");
        QTest::newRow("12 fields") << 12 << false;
        QTest::newRow("13 fields") << 13 << true;
        QTest::newRow("3 fields") << 3 << false;
        QTest::newRow("40 fields") << 40 << true;
    }
    void shortRecordIsNotLengthened()
    {
        QFETCH(int, fields);
        QFETCH(bool, writtenBack);
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"), fields);
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("새"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QCOMPARE(publishedOn(_broker->connection(0)).last().second,
                 QByteArray("DB_SET/hopmat_vexa/AA:BB/nickname/%EC%83%88"));
        QCOMPARE(record->size(), fields);
        QCOMPARE(record->nickname() == QStringLiteral("새"), writtenBack);
    }

    void unknownTypeStillRecordsTheNicknameInMunto()
    {
        const auto record = makeRecord(QStringLiteral("7"), QStringLiteral("AA:BB"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 2, 40, QStringLiteral("x"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        const Messages sent = publishedOn(_broker->connection(0));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).second, QByteArray("DB_SET/munto/AA:BB/nickname/x"));
    }

    void brokerUnreachableFailsWithItsError()
    {
        _session = std::make_unique<ZoneSession>(BrokerEndpoint{QStringLiteral("127.0.0.1"), closedPort()});
        _session->setZoneSerial(serial);
        _session->setAppUuid16(uuid);
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"), 13, QStringLiteral("a"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("b"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectFailed);
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(outcome->value().acknowledgedCount(), 0);
        QCOMPARE(record->nickname(), QStringLiteral("a"));
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void refusedConnectFailsWithTheReturnCode()
    {
        _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
        _broker->script.refuseCode = 5;
        ZoneTimings timings;
        timings.connackWait = std::chrono::milliseconds(500);
        _session->setTimings(timings);
        const auto record = makeRecord(QStringLiteral("2"), QStringLiteral("AA:BB"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10000);
        QCOMPARE(outcome->value().status, Status::ConnectFailed);
        QVERIFY2(outcome->value().error.contains(QLatin1Char('5')), qPrintable(outcome->value().error));
        QVERIFY(_broker->packets(MqttPacket::Publish).isEmpty());
    }

    void brokerClosingMidRunKeepsWhatWasSent()
    {
        // The broker acknowledges two messages and drops the connection: the rest are never handed over, the first two
        // count as sent, the nickname is not written back.
        _broker->onPacket = [this](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish && publishedOn(_broker->connection(c)).size() == 2)
                _broker->close(c);
        };
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"), 13, QStringLiteral("a"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("b"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::ConnectionLost);
        QCOMPARE(outcome->value().acknowledged, (QList<bool>{true, true}));
        QCOMPARE(_broker->packets(MqttPacket::Publish).size(), 2);
        QVERIFY(!outcome->value().error.isEmpty());
        QCOMPARE(record->nickname(), QStringLiteral("a"));
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void heldPubacksNeverCountAsApplied()
    {
        // The peer takes the CONNECT and holds everything after it: the five messages leave with their pauses, none is
        // acknowledged, so the save is not applied, the nickname stays, and the connection is closed with DISCONNECT.
        _broker->script.ackPublish = false;
        ZoneTimings timings;
        timings.ackLimit = std::chrono::milliseconds(300);
        _session->setTimings(timings);
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"), 13, QStringLiteral("a"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("b"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::NotAcknowledged);
        QCOMPARE(outcome->value().acknowledgedCount(), 0);
        QCOMPARE(outcome->value().acknowledged.size(), 5);
        QCOMPARE(record->nickname(), QStringLiteral("a"));
        QCOMPARE(publishedOn(_broker->connection(0)).size(), 5);
        expectSettingsConnection(_broker->connection(0));
    }

    void nicknameFollowsItsOwnPuback_data()
    {
        QTest::addColumn<QList<int>>("acknowledged"); // which of the five messages the broker acknowledges
        QTest::addColumn<bool>("writtenBack");
        QTest::newRow("all but the nickname") << QList<int>{0, 1, 2, 3} << false;
        QTest::newRow("only the nickname") << QList<int>{4} << true;
        QTest::newRow("none") << QList<int>{} << false;
    }
    void nicknameFollowsItsOwnPuback()
    {
        QFETCH(QList<int>, acknowledged);
        QFETCH(bool, writtenBack);
        _broker->script.ackPublish = false;
        _broker->onPacket = [this, acknowledged](int c, const MqttPacket& packet) {
            if (packet.type == MqttPacket::Publish &&
                acknowledged.contains(int(publishedOn(_broker->connection(c)).size()) - 1))
                _broker->send(c, FakeBroker::puback(packet.packetId()));
        };
        ZoneTimings timings;
        timings.ackLimit = std::chrono::milliseconds(300);
        _session->setTimings(timings);
        const auto record = makeRecord(QStringLiteral("3"), QStringLiteral("AA:BB"), 13, QStringLiteral("a"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("b"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::NotAcknowledged);
        QCOMPARE(outcome->value().acknowledgedCount(), acknowledged.size());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(outcome->value().isAcknowledged(i), acknowledged.contains(i));
        QCOMPARE(record->nickname(), writtenBack ? QStringLiteral("b") : QStringLiteral("a"));
        expectSettingsConnection(_broker->connection(0));
    }

    void unsafeMacNeverReachesATopic_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("type");
        QTest::newRow("plus") << "AA+BB"
                              << "1";
        QTest::newRow("hash") << "AA#"
                              << "2";
        QTest::newRow("lone plus") << "+"
                                   << "3";
        QTest::newRow("lone hash") << "#"
                                   << "1";
        QTest::newRow("slash") << "AA/BB"
                               << "1";
        QTest::newRow("slash, Munto") << "toServer/x"
                                      << "2";
        QTest::newRow("non-ASCII") << "AA:BB:조이"
                                   << "1";
        QTest::newRow("NUL") << QStringLiteral("AA") + QChar(0) + QStringLiteral("BB") << "2";
        QTest::newRow("empty") << QString() << "1";
        QTest::newRow("empty, Munto") << QString() << "2";
        QTest::newRow("blanks") << "  \t "
                                << "3";
    }
    void unsafeMacNeverReachesATopic()
    {
        QFETCH(QString, mac);
        QFETCH(QString, type);
        const auto record = makeRecord(type, mac, 13, QStringLiteral("a"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20, QStringLiteral("b"))));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::PublishFailed);
        QCOMPARE(outcome->value().acknowledgedCount(), 0);
        QVERIFY(!outcome->value().error.isEmpty());
        // Nothing was published: no wildcard topic, no topic one level deeper, no device topic outside ASCII.
        QVERIFY(_broker->packets(MqttPacket::Publish).isEmpty());
        QCOMPARE(record->nickname(), QStringLiteral("a"));
        QTRY_COMPARE(joyra::test::openSocketCount(), _socketsBefore);
    }

    void badRecordsDoNotCrash_data()
    {
        QTest::addColumn<int>("fields");
        for (int n : {0, 1, 2, 3, 4, 8, 9, 12, 13, 40})
            QTest::newRow(qPrintable(QStringLiteral("%1 fields").arg(n))) << n;
    }
    void badRecordsDoNotCrash()
    {
        QFETCH(int, fields);
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"), fields);
        DeviceSettings s = settingsFor(record, 0, 20, QStringLiteral("n"));
        const auto outcome = launch(_session->saveSettings(s));
        QTRY_VERIFY(outcome->has_value());
        QVERIFY(outcome->value().status != Status::NotConnected);
        QCOMPARE(record->size(), fields);
        // No record at all is a device of no known type.
        const auto none = launch(_session->saveSettings(DeviceSettings{}));
        QTRY_VERIFY(none->has_value());
        QCOMPARE(none->value().status, Status::Done);
        QCOMPARE(none->value().acknowledgedCount(), 0);
    }

    void realBrokerSeesTheSettingsClientOverMqtt31()
    {
        joyra::test::MosquittoBroker mosquitto;
        QVERIFY2(mosquitto.start(), qPrintable(mosquitto.errorString()));
        _session = std::make_unique<ZoneSession>(mosquitto.endpoint());
        _session->setZoneSerial(serial);
        _session->setAppUuid16(uuid);
        const auto record = makeRecord(QStringLiteral("1"), QStringLiteral("AA:BB"));
        const auto outcome = launch(_session->saveSettings(settingsFor(record, 0, 20)));
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(outcome->value().status, Status::Done);
        QStringList ids;
        QTRY_VERIFY(!(ids = mosquitto.connectedClientIds().filter(QStringLiteral("edit_client_"))).isEmpty());
        QVERIFY(QRegularExpression(QStringLiteral("^edit_client_\\d{13}$")).match(ids.constFirst()).hasMatch());
        QVERIFY2(mosquitto.connectionDetails(ids.constFirst()).startsWith(QStringLiteral("p1, c1, k20")),
                 qPrintable(mosquitto.connectionDetails(ids.constFirst())));
    }

private:
    // Checks what the settings connections have in common, whatever they carried. A failing check
    // returns from this helper and not from the test that called it, so the callers make it their
    // last step.
    void expectSettingsConnection(const FakeBroker::Connection& c)
    {
        // The operation completes once DISCONNECT is written; the broker may read it a moment later.
        QTRY_VERIFY(_broker->allClosedByPeer());
        const MqttPacket& connect = c.packets.constFirst();
        QCOMPARE(connect.type, int(MqttPacket::Connect));
        // The name MQIsdp together with level 3 identifies MQTT 3.1; version 3.1.1 uses MQTT and
        // level 4.
        QCOMPARE(connect.protocolName(), QByteArray("MQIsdp"));
        QCOMPARE(connect.protocolLevel(), 3);
        // Just the clean session bit is set: no will, no user name and no password.
        QCOMPARE(connect.connectFlags(), 0x02);
        QCOMPARE(connect.keepAlive(), 20);
        QVERIFY2(QRegularExpression(QStringLiteral("^edit_client_\\d{13}$"))
                     .match(QString::fromLatin1(connect.clientId()))
                     .hasMatch(),
                 connect.clientId().constData());
        for (const MqttPacket& p : c.packets) {
            if (p.type == MqttPacket::Publish) {
                // QoS 1 is what makes the broker answer with a PUBACK, on which the acknowledged
                // list is built. Without the retain flag the broker does not keep a setting to
                // replay it to later subscribers.
                QCOMPARE(p.qos(), 1);
                QVERIFY(!p.retain());
            }
        }
        // The session says goodbye in the protocol and does not merely drop the socket, even when
        // acknowledgements are missing.
        QCOMPARE(c.packets.constLast().type, int(MqttPacket::Disconnect));
    }

    std::unique_ptr<FakeBroker> _broker;
    std::unique_ptr<ZoneSession> _session;
    // Number of open sockets at the end of init(), compared by the failure tests to show that a
    // failed run leaves no connection behind.
    int _socketsBefore = 0;
};

// Sockets and timers need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingsApply)
#include "tst_settingsapply.moc"
