// The zone's operations end to end on brokers nobody here wrote: mosquitto, aedes as installed (which keeps MQTT
// 3.1's 23-character limit on client identifiers), aedes told to take 64, and mosquitto behind a front that takes
// only MQTT 3.1.1 and 5 (as many hosted brokers do), each under both protocol settings, with the zone simulator behind
// them. Each row runs one operation on a broker of its own and checks how it ended, what the
// operator reads for it, what the zone server got, and which protocol the broker saw.
//
// aedes runs on Node.js (scripts/setup installs both); its rows are skipped, saying so, only where node is missing.
#include "support/AedesBroker.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/ProtocolFront.h"
#include "support/StartedSimulator.h"
#include "zone/TroubleText.h"
#include "zone/BulkSettings.h"
#include "zone/ZoneSession.h"

#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;
using joyra::test::launch;
using Status = ExchangeOutcome::Status;

namespace {

enum class Broker
{
    Mosquitto,
    // aedes with its defaults.
    Aedes,
    // aedes with maxClientsIdLength 64, as the README tells a venue to set it.
    AedesLongIds,
    // mosquitto behind a front that refuses MQTT 3.1 with CONNACK 1; the zone simulator reaches mosquitto directly.
    RefusingFront,
};

enum class Operation
{
    ConnectionCheck,
    ZoneCheck,
    // A zone check of a serial longer than MQTT 3.1 allows; no zone has it.
    LongSerialCheck,
    List,
    Memo,
    Save,
    // One bulk change of three devices.
    Bulk,
};

const QString demoSerial = QStringLiteral("JOYRA-DEMO-0001");
const QString adminSerial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
const QString longSerial = QStringLiteral("JOYRA-LONG-SERIAL-0000001");
const QString uuid16 = QStringLiteral("0000000000000042");
const QString refusedLongId =
    QStringLiteral("서버가 클라이언트 ID를 거부했습니다: 25자로, MQTT 3.1의 한도인 23자를 넘습니다");
const QString refusedProtocol = QStringLiteral("서버가 이 MQTT 버전을 받지 않습니다");

// How long an operation may take on a loaded machine; every one ends in well under a second here.
constexpr int patienceMs = 20'000;

} // namespace

Q_DECLARE_METATYPE(Broker)
Q_DECLARE_METATYPE(Operation)

class TestBrokersEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        _simulator.reset();
        _front.reset();
        _mosquitto.reset();
        _aedes.reset();
    }

    void operationOnEachBroker_data();
    void operationOnEachBroker();

private:
    // The broker of the row, with the zone simulator serving the sample zones through it.
    bool start(Broker broker, MqttProtocol protocol);
    // The protocol level the broker saw the first client whose identifier starts so connect with, 0 for none.
    int levelSeen(const QString& clientIdStart);
    std::unique_ptr<ZoneSession> session(const QString& serial) const;
    // The zone's records as a console that reaches the broker itself loads them, also where the row's connections
    // are refused: what the memo, save and bulk rows send for.
    DeviceList records(const QString& serial);
    const SimDevice& simulated(const QString& serial, int index) const
    {
        return _simulator->model().zone(serial)->devices.at(size_t(index));
    }
    // What the zone server keeps for the device with this MAC.
    QString stored(const QString& mac, Field field) const
    {
        for (const SimZone& zone : _simulator->model().zones) {
            for (const SimDevice& device : zone.devices) {
                if (device.get(Field::Mac) == mac)
                    return device.get(field);
            }
        }
        return {};
    }

    Broker _broker = Broker::Mosquitto;
    // Where the row's connections go, with the row's protocol.
    BrokerEndpoint _endpoint;
    // The broker itself, where the simulator connects.
    BrokerEndpoint _direct;
    std::unique_ptr<test::MosquittoBroker> _mosquitto;
    std::unique_ptr<test::ProtocolFront> _front;
    std::unique_ptr<test::AedesBroker> _aedes;
    std::unique_ptr<Simulator> _simulator;
};

bool TestBrokersEndToEnd::start(Broker broker, MqttProtocol protocol)
{
    _broker = broker;
    if (broker == Broker::Mosquitto || broker == Broker::RefusingFront) {
        _mosquitto = std::make_unique<test::MosquittoBroker>();
        if (!_mosquitto->start()) {
            qWarning("%s", qPrintable(_mosquitto->errorString()));
            return false;
        }
        _endpoint = _mosquitto->endpoint();
    } else {
        _aedes = std::make_unique<test::AedesBroker>();
        test::AedesBroker::Options options;
        if (broker == Broker::AedesLongIds)
            options.maxClientIdLength = 64;
        if (!_aedes->start(options)) {
            qWarning("%s", qPrintable(_aedes->errorString()));
            return false;
        }
        _endpoint = _aedes->endpoint();
    }
    _endpoint.protocol = protocol;
    _direct = _endpoint;
    if (broker == Broker::RefusingFront) {
        _front = std::make_unique<test::ProtocolFront>();
        if (!_front->listen(_mosquitto->port()))
            return false;
        _endpoint = _front->endpoint();
        _endpoint.protocol = protocol;
    }
    auto model = ZoneModel::load(test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return false;
    // 15 characters: the simulator is served by every broker under either protocol.
    _simulator =
        test::startedSimulator(std::get<ZoneModel>(std::move(model)), _direct, QStringLiteral("zonesim-brokers"));
    return _simulator != nullptr;
}

int TestBrokersEndToEnd::levelSeen(const QString& clientIdStart)
{
    if (_mosquitto) {
        for (const QString& id : _mosquitto->connectedClientIds()) {
            if (!id.startsWith(clientIdStart))
                continue;
            // mosquitto's log names the protocol "p1" for 3.1 and "p2" for 3.1.1.
            const QString details = _mosquitto->connectionDetails(id);
            return details.startsWith(QLatin1String("p1")) ? 3 : details.startsWith(QLatin1String("p2")) ? 4 : -1;
        }
        return 0;
    }
    for (const QString& client : _aedes->acceptedClients()) {
        if (client.startsWith(clientIdStart))
            return client.section(QLatin1String(" v"), -1).toInt();
    }
    return 0;
}

std::unique_ptr<ZoneSession> TestBrokersEndToEnd::session(const QString& serial) const
{
    auto zone = std::make_unique<ZoneSession>(_endpoint);
    zone->setAppUuid16(uuid16);
    zone->setZoneSerial(serial);
    return zone;
}

DeviceList TestBrokersEndToEnd::records(const QString& serial)
{
    ZoneSession zone(_direct);
    zone.setAppUuid16(QStringLiteral("0000000000000099"));
    zone.setZoneSerial(serial);
    const auto load = launch(zone.loadDeviceList(0, 0));
    if (!QTest::qWaitFor([&] { return load->has_value(); }, patienceMs) || !load->value().outcome.ok())
        return {};
    return load->value().records;
}

void TestBrokersEndToEnd::operationOnEachBroker_data()
{
    QTest::addColumn<Broker>("broker");
    QTest::addColumn<MqttProtocol>("protocol");
    QTest::addColumn<Operation>("operation");
    // Empty where the operation succeeds; otherwise what the operator reads.
    QTest::addColumn<QString>("reason");

    const std::pair<Broker, const char*> brokers[] = {{Broker::Mosquitto, "mosquitto"},
                                                      {Broker::Aedes, "aedes"},
                                                      {Broker::AedesLongIds, "aedes, ids of 64"},
                                                      {Broker::RefusingFront, "3.1.1-only front"}};
    const std::pair<MqttProtocol, const char*> protocols[] = {{MqttProtocol::V31, "3.1"},
                                                              {MqttProtocol::V311, "3.1.1"}};
    const std::pair<Operation, const char*> operations[] = {
        {Operation::ConnectionCheck, "connection check"},
        {Operation::ZoneCheck, "zone check"},
        {Operation::LongSerialCheck, "zone check, 25-character serial"},
        {Operation::List, "list"},
        {Operation::Memo, "memo"},
        {Operation::Save, "save"},
        {Operation::Bulk, "bulk of three"},
    };
    for (const auto& [broker, brokerName] : brokers) {
        for (const auto& [protocol, protocolName] : protocols) {
            for (const auto& [operation, operationName] : operations) {
                // aedes as installed turns away every identifier over 23 characters under MQTT 3.1: the settings
                // connection's "edit_client_<ms>" and a long serial.
                const bool strict = broker == Broker::Aedes && protocol == MqttProtocol::V31;
                const bool idRefused = strict && (operation == Operation::Save || operation == Operation::Bulk ||
                                                  operation == Operation::LongSerialCheck);
                // A broker of 3.1.1 and 5 refuses every connection under 3.1.
                const bool protocolRefused = broker == Broker::RefusingFront && protocol == MqttProtocol::V31;
                QTest::addRow("%s, %s, %s", brokerName, protocolName, operationName)
                    << broker << protocol << operation
                    << (protocolRefused ? refusedProtocol
                        : idRefused     ? refusedLongId
                                        : QString());
            }
        }
    }
}

void TestBrokersEndToEnd::operationOnEachBroker()
{
    QFETCH(Broker, broker);
    QFETCH(MqttProtocol, protocol);
    QFETCH(Operation, operation);
    QFETCH(QString, reason);
    if ((broker == Broker::Aedes || broker == Broker::AedesLongIds) && test::AedesBroker::nodeProgram().isEmpty())
        QSKIP("node is not installed, so aedes cannot run (scripts/setup installs Node.js and aedes)");
    QVERIFY(start(broker, protocol));
    const int level = protocol == MqttProtocol::V31 ? 3 : 4;
    const bool refused = !reason.isEmpty();

    switch (operation) {
    case Operation::ConnectionCheck: {
        const auto outcome = launch(checkConnection(_endpoint, ZoneTimings{}));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), patienceMs);
        QCOMPARE(outcome->value().status, refused ? Status::ConnectFailed : Status::Done);
        QCOMPARE(failureText(outcome->value()), reason);
        QCOMPARE(levelSeen(QStringLiteral("joyra_chk_")), refused ? 0 : level);
        break;
    }
    case Operation::ZoneCheck:
    case Operation::LongSerialCheck: {
        const bool known = operation == Operation::ZoneCheck;
        const auto zone = session(known ? demoSerial : longSerial);
        const auto check = launch(zone->validateSerial());
        QTRY_VERIFY_WITH_TIMEOUT(check->has_value(), patienceMs);
        QCOMPARE(check->value().accepted, known && !refused);
        // A serial no zone has, asked of the zone server, is no connection's fault; one the broker refused is.
        QCOMPARE(troubleText(check->value().trouble, check->value().refusedIdLength), reason);
        if (reason.isEmpty()) {
            QCOMPARE(levelSeen(known ? demoSerial : longSerial), level);
            if (known)
                QVERIFY(zone->zoneFlags().hasMunto);
        } else {
            QCOMPARE(levelSeen(known ? demoSerial : longSerial), 0);
        }
        break;
    }
    case Operation::List: {
        const auto zone = session(demoSerial);
        const auto load = launch(zone->loadDeviceList(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(load->has_value(), patienceMs);
        QCOMPARE(failureText(load->value().outcome), reason);
        if (refused) {
            QCOMPARE(load->value().outcome.status, Status::ConnectFailed);
            QVERIFY(load->value().records.empty());
            QCOMPARE(levelSeen(demoSerial), 0);
            break;
        }
        QCOMPARE(load->value().outcome.status, Status::Done);
        QCOMPARE(load->value().records.size(), _simulator->model().zone(demoSerial)->devices.size());
        QCOMPARE(load->value().records.front()->mac(), simulated(demoSerial, 0).get(Field::Mac));
        QCOMPARE(levelSeen(demoSerial), level);
        break;
    }
    case Operation::Memo: {
        const auto zone = session(adminSerial);
        const DeviceList listed = records(adminSerial);
        QVERIFY(!listed.empty());
        const std::shared_ptr<DeviceRecord> record = listed.front();
        const QString before = stored(record->mac(), Field::Memo);
        const QString memo = QStringLiteral("브로커 시험 메모");
        const auto saved = launch(zone->saveRemark(record, memo));
        QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), patienceMs);
        QCOMPARE(failureText(saved->value()), reason);
        if (refused) {
            QCOMPARE(saved->value().status, Status::ConnectFailed);
            QCOMPARE(stored(record->mac(), Field::Memo), before);
            break;
        }
        QCOMPARE(saved->value().status, Status::Done);
        QTRY_COMPARE_WITH_TIMEOUT(stored(record->mac(), Field::Memo), memo, patienceMs);
        break;
    }
    case Operation::Save: {
        const auto zone = session(demoSerial);
        const DeviceList listed = records(demoSerial);
        QVERIFY(!listed.empty());
        DeviceSettings settings;
        settings.record = listed.front();
        settings.mac = settings.record->mac().trimmed();
        settings.volumePercent = 85;
        settings.rotation = 3;
        const QString before = simulated(demoSerial, 0).get(Field::Volume);
        const auto saved = launch(zone->saveSettings(settings));
        QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), patienceMs);
        const ExchangeOutcome& outcome = saved->value();
        if (reason.isEmpty()) {
            QCOMPARE(outcome.status, Status::Done);
            QTRY_COMPARE_WITH_TIMEOUT(simulated(demoSerial, 0).get(Field::Volume), QStringLiteral("85"), patienceMs);
            QCOMPARE(simulated(demoSerial, 0).get(Field::Rotation), QStringLiteral("3"));
            QCOMPARE(levelSeen(QStringLiteral("edit_client_")), level);
        } else {
            QCOMPARE(outcome.status, Status::ConnectFailed);
            QCOMPARE(outcome.acknowledgedCount(), 0);
            QCOMPARE(simulated(demoSerial, 0).get(Field::Volume), before);
        }
        QCOMPARE(failureText(outcome), reason);
        break;
    }
    case Operation::Bulk: {
        const auto zone = session(demoSerial);
        BulkChange change;
        change.volumePercent = 65;
        DeviceList three = bulkTargets(records(demoSerial), change, true);
        QVERIFY(three.size() >= 3);
        three.resize(3);
        BulkRun run(three, change, [&zone](DeviceSettings settings) { return zone->saveSettings(settings); });
        const auto sent = launch(run.send());
        QTRY_VERIFY_WITH_TIMEOUT(sent->has_value(), patienceMs);
        if (reason.isEmpty()) {
            QCOMPARE(run.count(BulkDeviceResult::Status::Applied), 3);
            for (const auto& record : three)
                QTRY_COMPARE_WITH_TIMEOUT(stored(record->mac(), Field::Volume), QStringLiteral("65"), patienceMs);
        } else {
            // The first device's refusal ends the run; the reason is the batch's, said once.
            QCOMPARE(run.count(BulkDeviceResult::Status::NotSent), 3);
            const std::optional<ExchangeOutcome> why = run.commonNotSentReason();
            QVERIFY(why.has_value());
            QCOMPARE(failureText(*why), reason);
            for (const auto& record : three)
                QVERIFY(stored(record->mac(), Field::Volume) != QStringLiteral("65"));
        }
        break;
    }
    }
    // The front turned away what came under 3.1, with CONNACK 1, and let 3.1.1 through to the broker.
    if (_front)
        QCOMPARE(_front->refused() > 0, protocol == MqttProtocol::V31);
}

QTEST_GUILESS_MAIN(TestBrokersEndToEnd)
#include "tst_brokers_e2e.moc"
