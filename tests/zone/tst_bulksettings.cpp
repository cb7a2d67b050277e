// A bulk change of many devices through the list's flow, without widgets, against a real mosquitto and the zone
// simulator: what each device is sent and in which order, one settings connection per device, one reload at the end
// and its read-back, and the faults: stopped, broker gone, zone server gone, a second batch.
#include "messaging/BrokerConnection.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "zone/BulkSettings.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace joyra;
using namespace joyra::zonesim;
using Status = BulkDeviceResult::Status;

namespace {

const QString zone = QStringLiteral("JOYRA-DEMO-0001");
const QString uuid = QStringLiteral("0000000000000042");
const QString server = QStringLiteral("toServer/JOYRA-DEMO-0001/0000000000000042");

struct Seen
{
    QString topic;
    QString text;
    qint64 atMs;
};

// An independent client on the broker that hears every device command and every server record, as a device or the
// zone server would.
class Observer
{
public:
    bool start(const BrokerEndpoint& endpoint)
    {
        _seen.clear();
        _clock.start();
        _connection = std::make_unique<BrokerConnection>(endpoint, QStringLiteral("bulk-observer"));
        const auto connected = test::launch(_connection->connectToBroker());
        if (!QTest::qWaitFor([&] { return connected->has_value(); }, 10000) || !connected->value().ok())
            return false;
        int subscribed = 0;
        QObject::connect(_connection.get(), &BrokerConnection::subscribed, [&subscribed] { ++subscribed; });
        QObject::connect(_connection.get(), &BrokerConnection::messageReceived,
                         [this](const QString& topic, const QByteArray& payload) {
                             const QString text = QString::fromUtf8(payload);
                             // Only what a settings save sends: device commands and DB_SET records. The list's
                             // replies to the installation also go under toDevice/, one level deeper.
                             const bool command = topic.startsWith(u"toDevice/") && !topic.mid(9).contains(u'/');
                             if (!command && !text.startsWith(u"DB_SET/"))
                                 return;
                             _seen.append({topic, text, _clock.elapsed()});
                             if (onSeen)
                                 onSeen(_seen.last());
                         });
        _connection->subscribe(QStringLiteral("toDevice/#"));
        _connection->subscribe(QStringLiteral("toServer/#"));
        const bool ok = QTest::qWaitFor([&] { return subscribed == 2; }, 10000);
        QObject::disconnect(_connection.get(), &BrokerConnection::subscribed, nullptr, nullptr);
        return ok;
    }
    void stop()
    {
        onSeen = nullptr;
        _connection.reset();
    }

    // Called with each message as it arrives, for a fault that must come at that very moment.
    std::function<void(const Seen&)> onSeen;

    const QList<Seen>& seen() const { return _seen; }
    // "<topic> <text>" of every message about this MAC, in arrival order.
    QStringList about(const QString& mac) const
    {
        QStringList out;
        for (const Seen& s : _seen) {
            if (s.topic == QStringLiteral("toDevice/") + mac ||
                s.text.contains(QLatin1Char('/') + mac + QLatin1Char('/')))
                out << s.topic + QLatin1Char(' ') + s.text;
        }
        return out;
    }
    QList<qint64> timesAbout(const QString& mac) const
    {
        QList<qint64> out;
        for (const Seen& s : _seen) {
            if (s.topic == QStringLiteral("toDevice/") + mac ||
                s.text.contains(QLatin1Char('/') + mac + QLatin1Char('/')))
                out << s.atMs;
        }
        return out;
    }
    // The MACs in the order their first message came.
    QStringList macsInOrder() const
    {
        QStringList out;
        for (const Seen& s : _seen) {
            QString mac = s.topic.startsWith(u"toDevice/") ? s.topic.mid(9) : s.text.section(QLatin1Char('/'), 2, 2);
            if (!out.contains(mac))
                out << mac;
        }
        return out;
    }

private:
    std::unique_ptr<BrokerConnection> _connection;
    QElapsedTimer _clock;
    QList<Seen> _seen;
};

QStringList hopmatMessages(const QString& table, const QString& mac, int volume, int rotation)
{
    const QString dev = QStringLiteral("toDevice/") + mac + QLatin1Char(' ');
    const QString srv = server + QLatin1Char(' ');
    return {dev + QStringLiteral("serial/volume %1/").arg(volume),
            dev + QStringLiteral("serial/degree %1/").arg(rotation),
            srv + QStringLiteral("DB_SET/%1/%2/volume/%3").arg(table, mac).arg(volume),
            srv + QStringLiteral("DB_SET/%1/%2/degree/%3").arg(table, mac).arg(rotation)};
}

} // namespace

class TestBulkSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendsToEachDeviceInTurnOnItsOwnConnection();
    void sendsOnlyWhatChanged_data();
    void sendsOnlyWhatChanged();
    void stopFinishesTheDeviceInHand();
    void brokerGoneLeavesTheRestNotSent();
    void zoneServerGoneReadsBackNotStored();
    void aSecondBatchIsRefused();
    void deviceWithoutMacIsRefusedAndTheRestGoOn();
    void theListGoingStopsAfterTheDeviceInHand();

private:
    bool startZone();
    // Waits for the run's end after the reload and its read-back.
    bool waitFinished(BulkRun& run, int ms = 20000);
    int connectionsAs(const QString& clientIdStart);
    const SimDevice& simulated(const QString& mac) const;
    DeviceList allRecords() const { return _flow->records(); }

    int _socketsBefore = -1;
    std::unique_ptr<test::MosquittoBroker> _broker;
    std::unique_ptr<Simulator> _simulator;
    Observer _observer;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<DeviceListFlow> _flow;
};

void TestBulkSettings::init()
{
    _socketsBefore = test::openSocketCount();
    _broker = std::make_unique<test::MosquittoBroker>();
    QVERIFY2(_broker->start(), qPrintable(_broker->errorString()));
    QVERIFY(startZone());
}

void TestBulkSettings::cleanup()
{
    _flow.reset();
    _session.reset();
    _observer.stop();
    _simulator.reset();
    _broker.reset();
    // Coroutines still waiting on what just went resume and finish now.
    QCoreApplication::sendPostedEvents();
}

bool TestBulkSettings::startZone()
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return false;
    SimulatorOptions options;
    options.broker = _broker->endpoint();
    options.clientId = QStringLiteral("zonesim-bulk");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    if (!QTest::qWaitFor([&] { return ready.size() == 1; }, 10'000))
        return false;
    if (!_observer.start(_broker->endpoint()))
        return false;

    _session = std::make_unique<ZoneSession>(_broker->endpoint());
    _session->setZoneSerial(zone);
    _session->setAppUuid16(uuid);
    ZoneTimings timings = _session->timings();
    timings.listReplyLimit = std::chrono::milliseconds(1500);
    timings.ackLimit = std::chrono::milliseconds(1500);
    timings.connackWait = std::chrono::milliseconds(1500);
    _session->setTimings(timings);
    _flow = std::make_unique<DeviceListFlow>(*_session);
    QSignalSpy loaded(_flow.get(), &DeviceListFlow::loadEnded);
    _flow->loadDeviceList();
    return QTest::qWaitFor([&] { return loaded.size() == 1; }, 10'000) && _flow->records().size() == 10;
}

bool TestBulkSettings::waitFinished(BulkRun& run, int ms)
{
    return QTest::qWaitFor([&] { return run.phase() == BulkRun::Phase::Finished; }, ms);
}

int TestBulkSettings::connectionsAs(const QString& clientIdStart)
{
    const QStringList ids = _broker->connectedClientIds();
    return int(
        std::count_if(ids.cbegin(), ids.cend(), [&](const QString& id) { return id.startsWith(clientIdStart); }));
}

const SimDevice& TestBulkSettings::simulated(const QString& mac) const
{
    for (const SimDevice& device : _simulator->model().zone(zone)->devices) {
        if (device.get(Field::Mac) == mac)
            return device;
    }
    Q_ASSERT(false);
    return _simulator->model().zone(zone)->devices.front();
}

void TestBulkSettings::sendsToEachDeviceInTurnOnItsOwnConnection()
{
    const BulkChange change{20, 3};
    // Every family, offline devices included: all ten of the demo zone.
    const DeviceList targets = bulkTargets(allRecords(), change, true);
    QCOMPARE(targets.size(), 10);
    const int settingsBefore = connectionsAs(QStringLiteral("edit_client_"));
    const int listsBefore = connectionsAs(zone);
    QSignalSpy loads(_flow.get(), &DeviceListFlow::loadStarted);

    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    QCOMPARE(_flow->bulkRun(), run);
    QVERIFY(waitFinished(*run));
    QVERIFY(!_flow->bulkRun());

    // The devices in reply order, one at a time: all of one device's messages before the next device's first.
    QStringList order;
    for (const auto& record : targets)
        order << record->mac();
    QCOMPARE(_observer.macsInOrder().join(QLatin1Char(' ')), order.join(QLatin1Char(' ')));
    QStringList all;
    for (const Seen& s : _observer.seen())
        all << s.topic + QLatin1Char(' ') + s.text;
    QStringList expected;
    for (const auto& record : targets) {
        const QString mac = record->mac();
        if (record->isMunto()) {
            expected << QStringLiteral("toDevice/") + mac + QStringLiteral(" serial/volume 20/")
                     << server + QStringLiteral(" DB_SET/munto/") + mac + QStringLiteral("/volume/20");
        } else {
            expected << hopmatMessages(
                record->isHopmatVexa() ? QStringLiteral("hopmat_vexa") : QStringLiteral("hopmat_tindo"), mac, 20, 3);
        }
    }
    QCOMPARE(all, expected);
    // The pauses as a listener sees them: a device's messages take at least their pauses. A little slack for the
    // listener's own scheduling, which can bring two arrivals closer than the sender spaced them.
    for (const auto& record : targets) {
        const QList<qint64> times = _observer.timesAbout(record->mac());
        QVERIFY2(times.last() - times.first() >= (times.size() - 1) * 25 - 5, qPrintable(record->mac()));
    }
    // One settings connection per device, and one reload for the whole batch.
    QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), settingsBefore + 10);
    QCOMPARE(connectionsAs(zone), listsBefore + 1);
    QCOMPARE(loads.size(), 1);
    QCOMPARE(run->ended(), 10);

    QCOMPARE(run->count(Status::Applied), 10);
    for (const BulkDeviceResult& result : run->results())
        QVERIFY2(result.succeeded(), qPrintable(result.record->mac()));
    QCOMPARE(simulated(QStringLiteral("AA:BB:CC:DD:EE:04")).get(Field::Volume), QStringLiteral("20"));
    QCOMPARE(simulated(QStringLiteral("AA:BB:CC:DD:EE:04")).get(Field::Rotation), QStringLiteral("3"));
    QCOMPARE(simulated(QStringLiteral("AA:BB:CC:DD:EE:07")).get(Field::Rotation), QStringLiteral("0"));
    // Every device succeeded: nothing is left to retry.
    QVERIFY(_flow->selection().isEmpty());
    QVERIFY(_flow->notStoredMacs().isEmpty());
    // Every settings connection is closed.
    _observer.stop();
    _simulator.reset();
    _flow.reset();
    QTRY_COMPARE(test::openSocketCount(), _socketsBefore);
}

void TestBulkSettings::sendsOnlyWhatChanged_data()
{
    // -1: not changed.
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("includeOffline");
    QTest::addColumn<QStringList>("reached");
    // What the first Hopmat Vexa pad, AA:BB:CC:DD:EE:01, hears.
    QTest::addColumn<QStringList>("vexaHears");
    QTest::addColumn<QStringList>("muntoHears");

    const QString mac1 = QStringLiteral("AA:BB:CC:DD:EE:01");
    const QString mac7 = QStringLiteral("AA:BB:CC:DD:EE:07");
    const QStringList online{"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:03", "AA:BB:CC:DD:EE:04", "AA:BB:CC:DD:EE:06",
                             "AA:BB:CC:DD:EE:07", "AA:BB:CC:DD:EE:09", "AA:BB:CC:DD:EE:0A"};
    QTest::newRow("volume only: no degree anywhere")
        << 15 << -1 << false << online
        << QStringList{QStringLiteral("toDevice/") + mac1 + QStringLiteral(" serial/volume 15/"),
                       server + QStringLiteral(" DB_SET/hopmat_vexa/") + mac1 + QStringLiteral("/volume/15")}
        << QStringList{QStringLiteral("toDevice/") + mac7 + QStringLiteral(" serial/volume 15/"),
                       server + QStringLiteral(" DB_SET/munto/") + mac7 + QStringLiteral("/volume/15")};
    QTest::newRow("rotation only: Munto left out")
        << -1 << 1 << false
        << QStringList{"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:03", "AA:BB:CC:DD:EE:04", "AA:BB:CC:DD:EE:06"}
        << QStringList{QStringLiteral("toDevice/") + mac1 + QStringLiteral(" serial/degree 1/"),
                       server + QStringLiteral(" DB_SET/hopmat_vexa/") + mac1 + QStringLiteral("/degree/1")}
        << QStringList{};
    QTest::newRow("offline included")
        << 5 << -1 << true
        << QStringList{"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:02", "AA:BB:CC:DD:EE:03", "AA:BB:CC:DD:EE:04",
                       "AA:BB:CC:DD:EE:05", "AA:BB:CC:DD:EE:06", "AA:BB:CC:DD:EE:07", "AA:BB:CC:DD:EE:08",
                       "AA:BB:CC:DD:EE:09", "AA:BB:CC:DD:EE:0A"}
        << QStringList{QStringLiteral("toDevice/") + mac1 + QStringLiteral(" serial/volume 5/"),
                       server + QStringLiteral(" DB_SET/hopmat_vexa/") + mac1 + QStringLiteral("/volume/5")}
        << QStringList{QStringLiteral("toDevice/") + mac7 + QStringLiteral(" serial/volume 5/"),
                       server + QStringLiteral(" DB_SET/munto/") + mac7 + QStringLiteral("/volume/5")};
}

void TestBulkSettings::sendsOnlyWhatChanged()
{
    QFETCH(int, volume);
    QFETCH(int, rotation);
    QFETCH(bool, includeOffline);
    QFETCH(QStringList, reached);
    QFETCH(QStringList, vexaHears);
    QFETCH(QStringList, muntoHears);

    BulkChange change;
    if (volume >= 0)
        change.volumePercent = volume;
    if (rotation >= 0)
        change.rotation = rotation;
    const std::shared_ptr<BulkRun> run = _flow->startBulk(bulkTargets(allRecords(), change, includeOffline), change);
    QVERIFY(run);
    QVERIFY(waitFinished(*run));
    QCOMPARE(_observer.macsInOrder(), reached);
    QCOMPARE(_observer.about(QStringLiteral("AA:BB:CC:DD:EE:01")), vexaHears);
    QCOMPARE(_observer.about(QStringLiteral("AA:BB:CC:DD:EE:07")), muntoHears);
    QCOMPARE(run->total(), reached.size());
    QCOMPARE(run->count(Status::Applied), reached.size());
    // A value that was not sent stays as it was, and the read-back compares only what was.
    if (rotation < 0)
        QCOMPARE(simulated(QStringLiteral("AA:BB:CC:DD:EE:06")).get(Field::Rotation), QStringLiteral("1"));
    if (volume < 0)
        QCOMPARE(simulated(QStringLiteral("AA:BB:CC:DD:EE:06")).get(Field::Volume), QStringLiteral("80"));
    QCOMPARE(run->notStoredCount(), 0);
}

void TestBulkSettings::stopFinishesTheDeviceInHand()
{
    const BulkChange change{10, 2};
    const DeviceList targets = bulkTargets(allRecords(), change, false);
    QCOMPARE(targets.size(), 7);
    const int settingsBefore = connectionsAs(QStringLiteral("edit_client_"));
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    // Stopped while the third device is in hand: its messages all go, the later ones none.
    connect(run.get(), &BulkRun::deviceStarted, run.get(), [&run](int index) {
        if (index == 2)
            run->stop();
    });
    QVERIFY(waitFinished(*run));
    QCOMPARE(_observer.macsInOrder(), (QStringList{targets[0]->mac(), targets[1]->mac(), targets[2]->mac()}));
    QCOMPARE(_observer.about(targets[2]->mac()).size(), 4);
    QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), settingsBefore + 3);
    QCOMPARE(run->count(Status::Applied), 3);
    QCOMPARE(run->count(Status::NotSent), 4);
    for (int i = 3; i < 7; ++i)
        QCOMPARE(run->results().at(i).status, Status::NotSent);
    // The devices not sent stay selected for a retry; the applied ones were read back as stored.
    QSet<QString> rest;
    for (int i = 3; i < 7; ++i)
        rest.insert(targets[i]->mac());
    QCOMPARE(_flow->selection().macs(), rest);
    QCOMPARE(run->notStoredCount(), 0);
}

void TestBulkSettings::theListGoingStopsAfterTheDeviceInHand()
{
    const BulkChange change{10, 2};
    const DeviceList targets = bulkTargets(allRecords(), change, false);
    QCOMPARE(targets.size(), 7);
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    // The list goes (signed out, another broker) while the second device is in hand.
    QTRY_COMPARE(run->current(), 1);
    _flow.reset();
    QTRY_VERIFY(run->phase() != BulkRun::Phase::Sending);
    QCOMPARE(_observer.macsInOrder(), (QStringList{targets[0]->mac(), targets[1]->mac()}));
    QCOMPARE(_observer.about(targets[1]->mac()).size(), 4);
    QCOMPARE(run->count(Status::Applied), 2);
    QCOMPARE(run->count(Status::NotSent), 5);
    // Every settings connection of the batch is closed.
    _observer.stop();
    _simulator.reset();
    QTRY_COMPARE(test::openSocketCount(), _socketsBefore);
}

void TestBulkSettings::brokerGoneLeavesTheRestNotSent()
{
    // Four messages to each Hopmat pad, two to each Munto cushion.
    const BulkChange change{25, 1};
    const DeviceList targets = bulkTargets(allRecords(), change, false);
    QCOMPARE(targets.size(), 7);
    QVERIFY(targets[0]->isHopmatType() && targets[1]->isHopmatType() && targets[2]->isHopmatType());
    // The broker goes the moment the third device's first message is heard: the device in hand is cut off.
    const QString third = targets[2]->mac();
    _observer.onSeen = [this, third](const Seen& seen) {
        if (seen.topic.endsWith(third) && _broker->isRunning())
            _broker->stop();
    };
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    QVERIFY(waitFinished(*run, 30000));

    QCOMPARE(run->results().at(0).status, Status::Applied);
    QCOMPARE(run->results().at(1).status, Status::Applied);
    QCOMPARE(run->results().at(2).status, Status::Failed);
    QVERIFY(!run->results().at(2).outcome.ok());
    for (int i = 3; i < 7; ++i)
        QCOMPARE(run->results().at(i).status, Status::NotSent);
    // Nothing reported applied that the listener did not hear in full.
    for (const BulkDeviceResult& result : run->results()) {
        if (result.status == Status::Applied)
            QCOMPARE(_observer.about(result.record->mac()).size(), 4);
    }
    // The reload failed too: nothing is known stored, and every device is left to retry.
    QCOMPARE(run->notStoredCount(), 2);
    QCOMPARE(_flow->selection().count(), 7);
    const QStringList unconfirmed = _flow->notStoredMacs();
    QCOMPARE(QSet<QString>(unconfirmed.cbegin(), unconfirmed.cend()),
             (QSet<QString>{targets[0]->mac(), targets[1]->mac()}));
    // Every connection of the batch is closed.
    _observer.stop();
    _simulator.reset();
    _flow.reset();
    _session.reset();
    QTRY_COMPARE(test::openSocketCount(), _socketsBefore);
}

// A record without a MAC names no device: nothing goes to "toDevice/" or into the zone server's tables for it, it
// counts as failed, and the devices after it are still set.
void TestBulkSettings::deviceWithoutMacIsRefusedAndTheRestGoOn()
{
    const BulkChange change{30, 2};
    const DeviceList listed = bulkTargets(allRecords(), change, false);
    QVERIFY(listed.size() >= 2);
    DeviceList targets;
    for (const QString& mac : {QString(), QStringLiteral("  ")}) {
        auto blank = std::make_shared<DeviceRecord>(*listed.front());
        blank->setField(DeviceField::mac, mac);
        targets << blank;
    }
    targets << listed.at(1);
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    QVERIFY(waitFinished(*run));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(run->results().at(i).status, Status::Failed);
        QCOMPARE(run->results().at(i).outcome.status, ExchangeOutcome::Status::PublishFailed);
        QCOMPARE(run->results().at(i).outcome.acknowledgedCount(), 0);
    }
    QCOMPARE(run->results().at(2).status, Status::Applied);
    // Only the device with a MAC was heard of, on its own topics.
    QCOMPARE(_observer.macsInOrder(), QStringList{listed.at(1)->mac()});
    for (const Seen& seen : _observer.seen()) {
        QVERIFY2(seen.topic != QStringLiteral("toDevice/"), qPrintable(seen.text));
        QVERIFY2(!seen.text.contains(QStringLiteral("//")), qPrintable(seen.text));
    }
}

void TestBulkSettings::zoneServerGoneReadsBackNotStored()
{
    _simulator.reset();
    const BulkChange change{std::nullopt, 2};
    const DeviceList targets = bulkTargets(allRecords(), change, false);
    QCOMPARE(targets.size(), 4);
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, change);
    QVERIFY(run);
    QVERIFY(waitFinished(*run));
    // Sent and acknowledged by the broker, but no zone server answered the reload.
    QCOMPARE(run->count(Status::Applied), 4);
    QCOMPARE(_observer.macsInOrder().size(), 4);
    QCOMPARE(run->notStoredCount(), 4);
    for (const BulkDeviceResult& result : run->results())
        QVERIFY(!result.succeeded());
    QCOMPARE(_flow->selection().count(), 4);
    QCOMPARE(_flow->notStoredMacs().size(), 4);
}

void TestBulkSettings::aSecondBatchIsRefused()
{
    const BulkChange change{30, std::nullopt};
    const DeviceList targets = bulkTargets(allRecords(), change, false);
    const std::shared_ptr<BulkRun> first = _flow->startBulk(targets, change);
    QVERIFY(first);
    QVERIFY(!_flow->startBulk(targets, BulkChange{40, std::nullopt}));
    QVERIFY(waitFinished(*first));
    // Nothing of the refused one went out.
    for (const Seen& s : _observer.seen())
        QVERIFY2(!s.text.endsWith(u"volume 40/") && !s.text.endsWith(u"/volume/40"), qPrintable(s.text));
    // A change that reaches no device starts nothing.
    QVERIFY(!_flow->startBulk({}, change));
    // Once the first has ended, another may start.
    const std::shared_ptr<BulkRun> second = _flow->startBulk(targets, BulkChange{40, std::nullopt});
    QVERIFY(second);
    QVERIFY(waitFinished(*second));
    QCOMPARE(second->count(Status::Applied), targets.size());
}

QTEST_GUILESS_MAIN(TestBulkSettings)
#include "tst_bulksettings.moc"
