/*
 * Runs the zone simulator against a Mosquitto broker and checks what a client sees over MQTT, both
 * with a Simulator object in the test process and with the executable as a child process. init()
 * writes a new fixture and connects a Peer, startSimulator() loads that fixture and waits for
 * readiness, and request() or loadList() sends a message and collects the answer from the matching
 * reply topic. Broker, temporary directory and console tap are shared by the whole run, so client
 * names and installation IDs come from running counters. Messages without a reply are followed
 * through console lines, warnings or a later device list.
 */
#include "core/Console.h"
#include "messaging/BrokerConnection.h"
#include "protocol/Payload.h"
#include "protocol/Topics.h"
#include "protocol/ZoneProtocol.h"
#include "support/MosquittoBroker.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

// Upper bound in milliseconds for a single wait. The waits end as soon as their condition holds,
// so a passing run does not spend this time.
constexpr int waitMs = 15000;

// Three zones: one with a device of every kind the family and detail codes tell apart (plus one of an unknown type),
// one without any family, one of Munto cushions only.
const QByteArray fixtureJson = R"({"zones": [
  {"serial": "Z-ALL", "hopmatTindo": true, "hopmatVexa": true, "munto": true, "latestVersion": "2.0", "devices": [
    {"group": "g1", "typeCode": "1", "mac": "AA:00:00:00:00:01", "variant": "1", "volume": "50", "rotation": "0"},
    {"group": "g1", "typeCode": "1", "mac": "AA:00:00:00:00:02", "variant": "2", "volume": "50", "rotation": "0"},
    {"group": "g2", "typeCode": "2", "mac": "AA:00:00:00:00:03", "variant": "1"},
    {"group": "g2", "typeCode": "2", "mac": "AA:00:00:00:00:04", "variant": "2"},
    {"group": "g2", "typeCode": "2", "mac": "AA:00:00:00:00:05", "variant": "3"},
    {"group": "g2", "typeCode": "2", "mac": "AA:00:00:00:00:06", "variant": "4"},
    {"group": "g1", "typeCode": "3", "mac": "AA:00:00:00:00:07", "variant": "1", "rotation": "1"},
    {"group": "g3", "typeCode": "4", "mac": "AA:00:00:00:00:08", "variant": "1"}
  ]},
  {"serial": "Z-NONE", "latestVersion": "2.0", "devices": []},
  {"serial": "Z-MUNTO", "munto": true, "latestVersion": "2.1", "devices": [
    {"group": "cafe", "typeCode": "2", "mac": "AA:00:00:00:01:01", "variant": "1", "online": "1"}
  ]}
]})";

// An installation of the application as the zone server sees it: its own broker connection and installation ID.
class Peer
{
public:
    // The handler captures this, so a Peer has to stay at one address for as long as its
    // connection lives; the tests keep it in a unique_ptr or as a local.
    Peer(const BrokerEndpoint& endpoint, const QString& clientId) : _connection(endpoint, clientId)
    {
        QObject::connect(&_connection, &BrokerConnection::messageReceived,
                         [this](const QString& topic, const QByteArray& payload) {
                             received.append({topic, payload});
                         });
    }
    ~Peer() { _connection.disconnectFromBroker(); }

    // Turns the asynchronous connect into a blocking call: waitFor() runs an event loop until the
    // coroutine has finished, so signals are still delivered meanwhile.
    bool connect()
    {
        const BrokerResult result = QCoro::waitFor(_connection.connectToBroker());
        if (!result.ok())
            qWarning("peer connect failed: %s", qPrintable(result.error));
        return result.ok();
    }
    // Returns once the broker has confirmed the subscription, so a message published afterwards on
    // this topic cannot slip past. False means no confirmation came in time or the first one named
    // another topic.
    bool subscribe(const QString& topic)
    {
        // The spy has to exist before subscribe() is called, or a signal emitted at once would be
        // missed and the wait would run to its timeout.
        QSignalSpy spy(&_connection, &BrokerConnection::subscribed);
        _connection.subscribe(topic);
        return spy.wait(waitMs) && spy.first().first().toString() == topic;
    }
    // Reports the result of handing the message over, not its effect. A test that needs the effect
    // has to wait for something the simulator does later.
    bool publish(const QString& topic, const QString& text) { return _connection.publish(topic, text).ok(); }

    // Topic and payload in order of arrival. Nothing empties it, so readers either search by topic
    // or rely on the first entry of a peer that has received nothing before.
    QList<std::pair<QString, QByteArray>> received;

private:
    // Declared after received, so it is destroyed first and its handler cannot append to a list
    // that is already gone.
    BrokerConnection _connection;
};

// A fresh installation ID per exchange, so no reply can be mistaken for another's.
QString nextUuid()
{
    // Starts at sixteen digits and is raised before use, so the first ID is 1000000000000001 and
    // the length stays the same for the whole run.
    static qint64 n = 1000000000000000;
    return QString::number(++n);
}

// Client identifiers short enough for MQTT 3.1, and new for every connection.
QString shortId(const char* prefix)
{
    // One counter serves all prefixes: a run may produce peer-1, zonesim-2, peer-3. Uniqueness
    // matters because a broker drops an existing connection when another client arrives with the
    // same identifier.
    static int n = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++n);
}

} // namespace

// The slots share the members below. Qt Test calls init() and cleanup() around each test function
// and each of its data rows, so a row starts with its own file, peer and empty console list, while
// the broker keeps running.
class TestZoneSimBroker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkAnswersKnownAndUnknownSerials_data();
    void checkAnswersKnownAndUnknownSerials();
    void listIsNarrowedByFamilyAndDetail_data();
    void listIsNarrowedByFamilyAndDetail();
    void dbSetRoundTripsIntoTheNextList_data();
    void dbSetRoundTripsIntoTheNextList();
    void slashAndBarInAMemoKeepTheListIntact();
    void deviceCommandIsAppliedAndPrinted();
    void repliesAreNeverRetained();
    void malformedMessagesLeaveItServing();
    void noReplyAndReplyDelay();
    void executableServesAndRefusesBadStarts();
    void persistRemovesStaleSaveFilesAtStart();

private:
    // Broker address and client identifier in extra are overwritten; the other options are passed
    // on as given.
    void startSimulator(const SimulatorOptions& extra = {});
    // Sends one request from a new installation and returns the reply's payload (null when none arrived).
    QByteArray request(const QString& serial, const QString& text);
    // Gives nullopt when no reply arrived; otherwise the result is what readDeviceListPayload()
    // makes of the payload.
    std::optional<DeviceList> loadList(const QString& serial, int family, int detail);
    bool waitForConsole(const QString& line);

    // Started once in initTestCase(). Its log covers the whole run, so a search in it has to name
    // a client identifier that belongs to one simulator.
    test::MosquittoBroker _broker;
    QTemporaryDir _dir;
    QString _fixturePath;
    std::unique_ptr<Simulator> _simulator;
    // Watches the current _simulator and is therefore replaced along with it; its size is the
    // number of warnings since that simulator was created.
    std::unique_ptr<QSignalSpy> _warnings;
    // Filled by the tap from initTestCase() and emptied in init(). It shows output of this
    // process; the executable's output is read from its QProcess instead.
    QStringList _console;
    std::unique_ptr<Peer> _peer;
};

// The tap stays in place for the whole run and captures this, which works because the test object
// outlives its test functions.
void TestZoneSimBroker::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    setConsoleTap([this](const QString& line) { _console.append(line); });
}

void TestZoneSimBroker::init()
{
    // The name holds the test function but not the data row, so rows of one test reuse a path.
    // Truncate then discards what an earlier row with persistence wrote there.
    _fixturePath = _dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction()));
    QFile file(_fixturePath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(fixtureJson);
    file.close();
    // A line left from an earlier row would otherwise satisfy waitForConsole() before the
    // simulator had done anything.
    _console.clear();
    _peer = std::make_unique<Peer>(_broker.endpoint(), shortId("peer"));
    QVERIFY(_peer->connect());
}

// Runs after a failed test too, when some pointers may still be empty; reset() on those does
// nothing. The spy goes before the simulator it watches.
void TestZoneSimBroker::cleanup()
{
    _peer.reset();
    _warnings.reset();
    _simulator.reset();
}

// Loads the current fixture file, builds a Simulator on it and blocks until that reports ready. It
// runs in the test's own thread, so the waits here and in the tests also drive the simulator's
// event handling.
void TestZoneSimBroker::startSimulator(const SimulatorOptions& extra)
{
    auto model = ZoneModel::load(_fixturePath);
    QVERIFY(std::holds_alternative<ZoneModel>(model));
    SimulatorOptions options = extra;
    // Set after the copy so that a caller reusing one options object, as noReplyAndReplyDelay()
    // does, still gets a new client identifier for the second start.
    options.broker = _broker.endpoint();
    options.clientId = shortId("zonesim");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    // Attached before start(), so warnings raised during start-up are counted as well.
    _warnings = std::make_unique<QSignalSpy>(_simulator.get(), &Simulator::warning);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    QSignalSpy failed(_simulator.get(), &Simulator::failed);
    _simulator->start();
    // Waiting for either signal lets a refused connection end the wait at once; the comparison
    // below then tells the two outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT(ready.size() == 1 || failed.size() == 1, waitMs);
    QCOMPARE(failed.size(), 0);
}

// The exchange uses one uuid in both topics: the request goes to serverTopic(serial, uuid) and the
// answer is expected on replyTopic(serial, uuid). It gives up with a null array if subscribing,
// publishing or waiting fails.
QByteArray TestZoneSimBroker::request(const QString& serial, const QString& text)
{
    const QString uuid = nextUuid();
    // The operands are evaluated left to right, so the subscription is confirmed before the
    // request leaves. The other way round, a quick reply could be sent while nobody listens.
    if (!_peer->subscribe(replyTopic(serial, uuid)) || !_peer->publish(serverTopic(serial, uuid), text))
        return {};
    const auto replied = [&] {
        // Matches by topic because the same peer still holds replies to earlier requests of the
        // test.
        return std::any_of(_peer->received.begin(), _peer->received.end(),
                           [&](const auto& m) { return m.first == replyTopic(serial, uuid); });
    };
    if (!QTest::qWaitFor(replied, waitMs))
        return {};
    for (const auto& [topic, payload] : _peer->received) {
        // A zone without devices is answered with an empty payload. It is turned into a non-null
        // empty array here, so callers can keep using isNull() for "no reply".
        if (topic == replyTopic(serial, uuid))
            return payload.isNull() ? QByteArray("") : payload;
    }
    return {};
}

std::optional<DeviceList> TestZoneSimBroker::loadList(const QString& serial, int family, int detail)
{
    const QByteArray payload = request(serial, loadDeviceListMessage(family, detail));
    if (payload.isNull())
        return std::nullopt;
    return readDeviceListPayload(payload);
}

// contains() on a string list compares whole lines, so the expected text must match exactly. A
// line that was printed before the call counts too.
bool TestZoneSimBroker::waitForConsole(const QString& line)
{
    return QTest::qWaitFor([&] { return _console.contains(line); }, waitMs);
}

void TestZoneSimBroker::checkAnswersKnownAndUnknownSerials_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tindo");
    QTest::addColumn<bool>("vexa");
    QTest::addColumn<bool>("munto");

    // The enum travels through the data table as an int, a type Qt Test can already store and
    // print.
    const int flags = int(ZoneReply::Kind::Flags);
    QTest::newRow("every family") << "Z-ALL" << flags << true << true << true;
    QTest::newRow("no family") << "Z-NONE" << flags << false << false << false;
    QTest::newRow("Munto only") << "Z-MUNTO" << flags << false << false << true;
    QTest::newRow("unknown serial") << "Z-UNKNOWN" << int(ZoneReply::Kind::NoZone) << false << false << false;
    // Serials are compared case-sensitively: "z-all" is answered like a serial that does not
    // exist.
    QTest::newRow("serial in other case") << "z-all" << int(ZoneReply::Kind::NoZone) << false << false << false;
}

void TestZoneSimBroker::checkAnswersKnownAndUnknownSerials()
{
    QFETCH(QString, serial);
    QFETCH(int, kind);
    QFETCH(bool, tindo);
    QFETCH(bool, vexa);
    QFETCH(bool, munto);
    startSimulator();

    const QByteArray payload = request(serial, checkMessage());
    QVERIFY(!payload.isNull());
    const ZoneReply reply = readZoneReplyPayload(payload);
    QCOMPARE(int(reply.kind), kind);
    // The three flag columns count only for this kind of reply; in the rows with an unknown serial
    // they are not looked at.
    if (reply.kind == ZoneReply::Kind::Flags)
        QCOMPARE(reply.flags, (ZoneFlags{tindo, vexa, munto}));
    // An unknown serial is an ordinary request with an ordinary answer, so it must not raise a
    // warning either.
    QCOMPARE(_warnings->size(), 0);
}

void TestZoneSimBroker::listIsNarrowedByFamilyAndDetail_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("detail");
    QTest::addColumn<QString>("macEnds");

    // Records of one group stay together: the Tindo pad of g1 is listed with the Vexa pads.
    QTest::newRow("all") << 0 << 0 << "01 02 07 03 04 05 06 08";
    // The family number selects the typeCode and the detail number narrows by variant, with 0
    // meaning no narrowing. Family 1 gives the devices ending in 01 and 02, and 1 with detail 2
    // leaves the one with variant 2.
    QTest::newRow("Vexa") << 1 << 0 << "01 02";
    QTest::newRow("Vexa floor") << 1 << 1 << "01";
    QTest::newRow("Vexa wall") << 1 << 2 << "02";
    QTest::newRow("Munto") << 2 << 0 << "03 04 05 06";
    QTest::newRow("Munto police car") << 2 << 1 << "03";
    QTest::newRow("Munto ambulance") << 2 << 2 << "04";
    QTest::newRow("Munto fire engine") << 2 << 3 << "05";
    QTest::newRow("Munto traffic sign") << 2 << 4 << "06";
    // The device ending in 08 has typeCode 4, which none of the families 1 to 3 covers, so it
    // shows up in the unfiltered list alone.
    QTest::newRow("Tindo") << 3 << 0 << "07";
}

// Joining the last two characters of the MACs into one text checks members, count and order in a
// single comparison, for example "01 02 07 03 04 05 06 08" for the full list.
void TestZoneSimBroker::listIsNarrowedByFamilyAndDetail()
{
    QFETCH(int, family);
    QFETCH(int, detail);
    QFETCH(QString, macEnds);
    startSimulator();

    const auto list = loadList(QStringLiteral("Z-ALL"), family, detail);
    QVERIFY(list);
    QStringList macs;
    for (const auto& record : *list) {
        QCOMPARE(record->size(), 16);
        QCOMPARE(record->latestVersion(), QStringLiteral("2.0"));
        macs.append(record->mac().right(2));
    }
    QCOMPARE(macs.join(QLatin1Char(' ')), macEnds);
}

void TestZoneSimBroker::dbSetRoundTripsIntoTheNextList_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");

    const QString pad = QStringLiteral("AA:00:00:00:00:02");
    const QString cushion = QStringLiteral("AA:00:00:00:00:04");
    // Hangul, a comma, blanks and an exclamation mark: a mix of characters that must be
    // percent-encoded and one that is sent as it is.
    const QString memo = QStringLiteral("센서 교체 완료, 다음 점검은 6월!");
    const QString nickname = QStringLiteral("  구급차 (입구)  ");
    QTest::newRow("memo") << memoRecordMessage(QStringLiteral("munto"), cushion, memo) << cushion
                          << int(DeviceField::memo) << memo;
    // The builder trims the nickname, as the application sends it.
    QTest::newRow("nickname") << nicknameRecordMessage(QStringLiteral("munto"), cushion, nickname) << cushion
                              << int(DeviceField::nickname) << nickname.trimmed();
    QTest::newRow("nickname emptied") << nicknameRecordMessage(QStringLiteral("hopmat_vexa"), pad, QString()) << pad
                                      << int(DeviceField::nickname) << QString("");
    QTest::newRow("volume") << volumeRecordMessage(QStringLiteral("hopmat_vexa"), pad, 35) << pad
                            << int(DeviceField::volume) << "35";
    QTest::newRow("degree") << degreeRecordMessage(QStringLiteral("hopmat_vexa"), pad, 3) << pad
                            << int(DeviceField::rotation) << "3";
}

// Publishes the write and then asks for the list over the same connection, so the value must
// already be stored when the list request is handled. The check is made on the wire record and
// again in the saved file.
void TestZoneSimBroker::dbSetRoundTripsIntoTheNextList()
{
    QFETCH(QString, message);
    QFETCH(QString, mac);
    QFETCH(int, index);
    QFETCH(QString, value);
    SimulatorOptions options;
    // Persistence writes into this test's own copy of the fixture, which init() recreates for the
    // next row.
    options.persistPath = _fixturePath;
    startSimulator(options);

    // Sent as the settings and memo connections send it: no reply is expected, so none is waited for.
    QVERIFY(isAscii(message));
    QVERIFY(_peer->publish(serverTopic(QStringLiteral("Z-ALL"), nextUuid()), message));
    const auto list = loadList(QStringLiteral("Z-ALL"), 0, 0);
    QVERIFY(list);
    const auto it = std::find_if(list->begin(), list->end(), [&](const auto& r) { return r->mac() == mac; });
    QVERIFY(it != list->end());
    // The list carries the decoded text, although the message held the encoded one.
    QCOMPARE((*it)->field(index), value);
    QCOMPARE((*it)->size(), 16);
    QCOMPARE(_warnings->size(), 0);

    // With --persist the fixture file holds the value too.
    auto reloaded = ZoneModel::load(_fixturePath);
    QVERIFY(std::holds_alternative<ZoneModel>(reloaded));
    // The stored fields use the same index as the wire record, so one table column serves both
    // checks.
    QCOMPARE(std::get<ZoneModel>(reloaded).device(mac)->fields[size_t(index)], value);
}

// "/" separates fields and "|" separates records in the reply. A stored text holding them must
// come back with the full-width look-alikes instead, otherwise the reader would see extra fields
// or extra records.
void TestZoneSimBroker::slashAndBarInAMemoKeepTheListIntact()
{
    startSimulator();
    const QString memo = QStringLiteral("North 1/2 | 남쪽");
    QVERIFY(
        _peer->publish(serverTopic(QStringLiteral("Z-ALL"), nextUuid()),
                       memoRecordMessage(QStringLiteral("hopmat_vexa"), QStringLiteral("AA:00:00:00:00:01"), memo)));
    QVERIFY(_peer->publish(serverTopic(QStringLiteral("Z-ALL"), nextUuid()),
                           nicknameRecordMessage(QStringLiteral("hopmat_tindo"), QStringLiteral("AA:00:00:00:00:07"),
                                                 QStringLiteral("|/|"))));
    const auto list = loadList(QStringLiteral("Z-ALL"), 0, 0);
    QVERIFY(list);
    // All eight devices of the zone; a bar passed through from the nickname would have raised this
    // number.
    QCOMPARE(list->size(), 8);
    for (const auto& record : *list)
        QCOMPARE(record->size(), 16);
    QCOMPARE(list->at(0)->mac(), QStringLiteral("AA:00:00:00:00:01"));
    QCOMPARE(list->at(0)->memo(), QStringLiteral("North 1／2 ｜ 남쪽"));
    // Third place because group g1 is listed as 01, 02, 07.
    QCOMPARE(list->at(2)->mac(), QStringLiteral("AA:00:00:00:00:07"));
    QCOMPARE(list->at(2)->nickname(), QStringLiteral("｜／｜"));
    // The version is the last of the sixteen fields, so it would be the first to shift if a slash
    // had slipped through.
    QCOMPARE(list->at(2)->latestVersion(), QStringLiteral("2.0"));
}

// Commands on a device topic get no reply, so the console lines serve as the sign that they were
// applied. After that the list must show both values in the one record.
void TestZoneSimBroker::deviceCommandIsAppliedAndPrinted()
{
    startSimulator();
    const QString mac = QStringLiteral("AA:00:00:00:00:02");
    QVERIFY(_peer->publish(deviceTopic(mac), volumeCommand(35)));
    QVERIFY(_peer->publish(deviceTopic(mac), degreeCommand(2)));
    QVERIFY(waitForConsole(QStringLiteral("device AA:00:00:00:00:02 set volume to 35 %")));
    QVERIFY(waitForConsole(QStringLiteral("device AA:00:00:00:00:02 set rotation to 2")));

    // Family 1 with detail 2 matches the addressed device alone, hence a list of one.
    const auto list = loadList(QStringLiteral("Z-ALL"), 1, 2);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->at(0)->volume(), QStringLiteral("35"));
    QCOMPARE(list->at(0)->rotation(), QStringLiteral("2"));
    QCOMPARE(_warnings->size(), 0);
}

void TestZoneSimBroker::repliesAreNeverRetained()
{
    startSimulator();
    // The exchange is written out instead of using request(), because the second subscriber below
    // needs the same topic.
    const QString uuid = nextUuid();
    const QString topic = replyTopic(QStringLiteral("Z-ALL"), uuid);
    QVERIFY(_peer->subscribe(topic));
    QVERIFY(_peer->publish(serverTopic(QStringLiteral("Z-ALL"), uuid), checkMessage()));
    QVERIFY(QTest::qWaitFor([&] { return !_peer->received.isEmpty(); }, waitMs));
    QCOMPARE(_peer->received.first().second, QByteArray("OK/1/1/1"));

    // A later subscriber gets what the broker kept for the topic right after its SUBACK, ahead of anything published
    // after that; its own marker therefore comes first unless a reply was retained.
    Peer late(_broker.endpoint(), shortId("late"));
    QVERIFY(late.connect());
    QVERIFY(late.subscribe(topic));
    QVERIFY(late.publish(topic, QStringLiteral("marker")));
    QVERIFY(QTest::qWaitFor([&] { return !late.received.isEmpty(); }, waitMs));
    // Reads the first message, not the last: a retained "OK/1/1/1" would have arrived ahead of the
    // marker.
    QCOMPARE(late.received.first().second, QByteArray("marker"));
    // The broker's own account of the reply: retain flag clear.
    QVERIFY(_broker.logContains(QStringLiteral("Received PUBLISH from %1 (d0, q1, r0").arg(_simulator->clientId())));
    // In Mosquitto's log d, q and r stand for duplicate, quality of service and retain. The client
    // identifier is followed by a blank and a bracket in the pattern, so zonesim-1 does not also
    // match zonesim-12.
    QVERIFY(!_broker.logContains(QStringLiteral("Received PUBLISH from %1 (d0, q1, r1").arg(_simulator->clientId())));
}

// Sends broken messages on a server topic and on a device topic, then shows that the same
// simulator still answers and that its data is untouched.
void TestZoneSimBroker::malformedMessagesLeaveItServing()
{
    startSimulator();
    const QString server = serverTopic(QStringLiteral("Z-ALL"), nextUuid());
    const QString device = deviceTopic(QStringLiteral("AA:00:00:00:00:01"));
    // Raw bytes go through the mosquitto_pub client, which sends them unchanged.
    const QList<std::pair<QString, QByteArray>> bad = {
        {server, QByteArray("CHECK\xff")},
        {server, QByteArray(1 << 20, 'A')},
        {server, QByteArray("LOAD_DEVICE_LIST/9/9")},
        {server, QByteArray("LOAD_DEVICE_LIST/")},
        {server, QByteArray("DB_SET/no_table/AA:00:00:00:00:01/memo/x")},
        {server, QByteArray("DB_SET/hopmat_vexa/AA:00:00:00:00:01/memo/%ZZ")},
        {server, QByteArray("DB_SET/hopmat_vexa/AA:00:00:00:00:01/memo/%C3%28")},
        {server, QByteArray("DB_SET")},
        {device, QByteArray("serial/volume loud/")},
        {device, QByteArray("\xc3\x28")},
    };
    for (const auto& [topic, payload] : bad)
        QVERIFY(_broker.publish(topic, payload));
    // mosquitto_pub refuses an empty input; the project's own connection sends the empty payload.
    QVERIFY(_peer->publish(server, QString()));
    // Ten messages from the table plus the empty one must give exactly eleven warnings. Waiting
    // for the count also ensures that all of them were handled before the next request.
    QTRY_COMPARE_WITH_TIMEOUT(_warnings->size(), int(bad.size()) + 1, waitMs);
    // One of the payloads is 1048576 bytes long, so a warning must not repeat what it received in
    // full.
    for (const QList<QVariant>& warning : *_warnings)
        QVERIFY(warning.first().toString().size() < 400);

    const QByteArray reply = request(QStringLiteral("Z-ALL"), checkMessage());
    QCOMPARE(reply, QByteArray("OK/1/1/1"));
    const auto list = loadList(QStringLiteral("Z-ALL"), 1, 1);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    // The refused DB_SET messages addressed this device's memo, so an empty memo shows that none
    // of them was stored in part.
    QCOMPARE(list->at(0)->memo(), QString(""));
}

void TestZoneSimBroker::noReplyAndReplyDelay()
{
    SimulatorOptions options;
    options.noReply = true;
    startSimulator(options);
    const QString uuid = nextUuid();
    const QString topic = replyTopic(QStringLiteral("Z-ALL"), uuid);
    QVERIFY(_peer->subscribe(topic));
    QVERIFY(_peer->publish(serverTopic(QStringLiteral("Z-ALL"), uuid), checkMessage()));
    // DB_SET and device commands still work without replies; the device line shows the CHECK was dealt with.
    QVERIFY(_peer->publish(deviceTopic(QStringLiteral("AA:00:00:00:00:01")), volumeCommand(5)));
    QVERIFY(waitForConsole(QStringLiteral("not answering on %1 (--no-reply)").arg(topic)));
    QVERIFY(waitForConsole(QStringLiteral("device AA:00:00:00:00:01 set volume to 5 %")));
    // The peer sends the marker to itself on the reply topic. Both console lines were seen before,
    // so an answer to CHECK would already be on its way and would arrive first.
    QVERIFY(_peer->publish(topic, QStringLiteral("marker")));
    QVERIFY(QTest::qWaitFor([&] { return !_peer->received.isEmpty(); }, waitMs));
    QCOMPARE(_peer->received.first().second, QByteArray("marker"));

    // options is used again for the second start, so noReply has to be cleared by hand; otherwise
    // loadList() would run into its timeout.
    _simulator.reset();
    options.noReply = false;
    // The length of the delay is not measured. The list just has to arrive, and 300 ms lies far
    // inside the 15000 ms that request() waits.
    options.replyDelayMs = 300;
    // Replaces the version in the reply: the zone has 2.1 in the fixture, the list must show 9.9.
    options.latestVersion = QStringLiteral("9.9");
    startSimulator(options);
    const auto list = loadList(QStringLiteral("Z-MUNTO"), 0, 0);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->at(0)->latestVersion(), QStringLiteral("9.9"));
}

// Starts the real program, first with arguments it must refuse and then with good ones. No
// in-process simulator runs here, so an answer seen by the peer comes from the child process.
void TestZoneSimBroker::executableServesAndRefusesBadStarts()
{
    // The path comes from the environment. If the variable is unset the string is empty, and the
    // next check stops the test.
    const QString program = qEnvironmentVariable("JOYRA_ZONESIM");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    const QString broker = _broker.endpoint().toString();

    // Bad starts: a clear message on standard error and a non-zero exit, before any broker traffic.
    QFile broken(_dir.filePath(QStringLiteral("broken.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Valid JSON whose device has a typeCode but no MAC, so the refusal comes from the fixture
    // rules rather than the parser.
    broken.write(R"({"zones": [{"serial": "S", "devices": [{"typeCode": "1"}]}]})");
    broken.close();
    QFile shared(_dir.filePath(QStringLiteral("shared-password")));
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.write("secret\n");
    shared.close();
    // Readable by group and others, which is what the refusal with "chmod 600" reacts to. The
    // owner bits alone would be accepted for a password file.
    QVERIFY(shared.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString tlsBroker = QStringLiteral("mqtts://") + broker;
    // Pairs of an argument list and a fragment that standard error must contain. A fragment is
    // enough, because the full message also carries paths that differ from run to run.
    const QList<std::pair<QStringList, QString>> badStarts = {
        {{QStringLiteral("--broker"), broker, QStringLiteral("--fixture"), broken.fileName()},
         QStringLiteral("has no \"mac\"")},
        {{QStringLiteral("--broker"), broker, QStringLiteral("--fixture"),
          _dir.filePath(QStringLiteral("missing.json"))},
         QStringLiteral("cannot read the fixture")},
        {{QStringLiteral("--broker"), broker, QStringLiteral("--fixture"), _fixturePath, QStringLiteral("--offline"),
          QStringLiteral("AA:00:00:00:00:01,AA:FF")},
         QStringLiteral("AA:FF")},
        {{QStringLiteral("--broker"), QStringLiteral("127.0.0.1:99999"), QStringLiteral("--fixture"), _fixturePath},
         QStringLiteral("malformed --broker")},
        {{QStringLiteral("--fixture"), _fixturePath}, QStringLiteral("--broker and --fixture are required")},
        // The connection options are the application's own, refused the same way.
        {{QStringLiteral("--broker"), tlsBroker, QStringLiteral("--fixture"), _fixturePath, QStringLiteral("--cert"),
          _fixturePath},
         QStringLiteral("--cert and --key")},
        {{QStringLiteral("--broker"), tlsBroker, QStringLiteral("--fixture"), _fixturePath, QStringLiteral("--user"),
          QStringLiteral("zonesim"), QStringLiteral("--password-file"), shared.fileName()},
         QStringLiteral("chmod 600")},
        {{QStringLiteral("--broker"), broker, QStringLiteral("--fixture"), _fixturePath, QStringLiteral("--ca-file"),
          _dir.filePath(QStringLiteral("no-ca.pem"))},
         QStringLiteral("does not exist")},
        // Nothing listens on port 1 of the loopback address: the connection is refused at once.
        {{QStringLiteral("--broker"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--fixture"), _fixturePath},
         QStringLiteral("cannot connect to the broker at 127.0.0.1:1")},
        {{QStringLiteral("--broker"), broker, QStringLiteral("--fixture"), _fixturePath,
          QStringLiteral("--reply-delay"), QStringLiteral("soon")},
         QStringLiteral("--reply-delay")},
    };
    for (const auto& [args, message] : badStarts) {
        QProcess process;
        process.start(program, args);
        QVERIFY(process.waitForFinished(waitMs));
        // A crash can leave a non-zero exit code as well, so the kind of exit is checked before
        // the code.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // A good start serves until it is stopped, with the presence and version overrides in force.
    QProcess process;
    // Both overrides contradict the fixture on purpose: there the device is online and the zone
    // has version 2.1.
    process.start(program, {QStringLiteral("--broker"), broker, QStringLiteral("--fixture"), _fixturePath,
                            QStringLiteral("--offline"), QStringLiteral("AA:00:00:00:01:01"),
                            QStringLiteral("--latest-version"), QStringLiteral("3.0")});
    QByteArray out;
    // readAllStandardOutput() hands out each byte once and a line can arrive in pieces, so the
    // output is collected in out. The wait also ends when the process has stopped, which reports a
    // failed start at once. The nine devices are 8 in Z-ALL, 0 in Z-NONE and 1 in Z-MUNTO.
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains("serving 3 zone(s) and 9 device(s)") || process.state() == QProcess::NotRunning;
        },
        waitMs));
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());

    const auto list = loadList(QStringLiteral("Z-MUNTO"), 2, 1);
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(!list->at(0)->isOnline());
    QCOMPARE(list->at(0)->latestVersion(), QStringLiteral("3.0"));
    QVERIFY(_peer->publish(deviceTopic(QStringLiteral("AA:00:00:00:01:01")), degreeCommand(1)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            // The line break in the pattern makes sure the whole line is there; without it "to 10"
            // would match too.
            return out.contains("device AA:00:00:00:01:01 set rotation to 1\n");
        },
        waitMs));
    process.terminate();
    QVERIFY(process.waitForFinished(waitMs));
}

// A simulator killed while it replaced the fixture leaves the new file under a temporary name beside it (Qt's save
// file: the fixture's name, a dot and six letters). The next start with --persist removes those, and only those.
void TestZoneSimBroker::persistRemovesStaleSaveFilesAtStart()
{
    const QString program = qEnvironmentVariable("JOYRA_ZONESIM");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    // True only if the file was opened and took all the bytes, so a half-written leftover cannot
    // go unnoticed in the set-up.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    auto model = ZoneModel::fromJson(fixtureJson);
    QVERIFY(std::holds_alternative<ZoneModel>(model));
    // Serialised by the model itself, so the leftovers start exactly as a file saved by the
    // simulator does. The raw fixture text may be laid out differently.
    const QByteArray written = std::get<ZoneModel>(model).toJson();
    const QStringList stale = {_fixturePath + QStringLiteral(".tppOly"), _fixturePath + QStringLiteral(".FWqZRO"),
                               _fixturePath + QStringLiteral(".abcdef")};
    QVERIFY(write(stale[0], written));
    // Three stages of an interrupted save: the complete text above, its first 40 bytes here, and
    // an empty file below. All three must be recognised as leftovers.
    QVERIFY(write(stale[1], written.left(40)));
    QVERIFY(write(stale[2], QByteArray()));
    const QStringList kept = {
        _fixturePath + QStringLiteral(".Backup"),           // the right shape of name, but not a fixture's start
        _fixturePath + QStringLiteral(".backup-2024"),      // not the shape of a temporary name
        _fixturePath + QStringLiteral(".AbC1eF"),           // Qt's temporary names hold letters only
        _dir.filePath(QStringLiteral("other.json.tppOly")), // another fixture's
    };
    // This name has the shape of a temporary file, a dot and six letters, so its content is what
    // must save it. The other three hold a genuine fixture text and must be spared because of
    // their names.
    QVERIFY(write(kept[0], "notes about the fixture\n"));
    for (const QString& path : kept.mid(1))
        QVERIFY(write(path, written));

    QProcess process;
    process.start(program, {QStringLiteral("--broker"), _broker.endpoint().toString(), QStringLiteral("--fixture"),
                            _fixturePath, QStringLiteral("--persist")});
    QByteArray out;
    // The condition is evaluated again and again, and the += inside it collects the output across
    // the rounds.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("serving") ||
                                 process.state() == QProcess::NotRunning,
                             waitMs);
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    // Checked right after the "serving" line, so the removal has to be finished before the program
    // announces itself.
    for (const QString& path : stale)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString& path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    // Compared through the model rather than byte by byte, because the file on disk still has the
    // layout init() gave it. It shows that no leftover took the fixture's place.
    QCOMPARE(std::get<ZoneModel>(ZoneModel::load(_fixturePath)).toJson(), written);
    process.terminate();
    QVERIFY(process.waitForFinished(waitMs));
}

// Runs with a QCoreApplication: the event loop is needed for the network and the signals, a
// display is not.
QTEST_GUILESS_MAIN(TestZoneSimBroker)
#include "tst_zonesim_broker.moc"
