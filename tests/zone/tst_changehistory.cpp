// The history of this console's changes, without widgets: what a device save, a bulk change with a failing device
// and a memo save record, against a real mosquitto and the zone simulator; the read-back that follows; and a file
// that is read-only, corrupt or of a later version, which is reported and never stops a save.
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/ReadOnlyPath.h"
#include "zone/BulkSettings.h"
#include "zone/ChangeHistory.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;
using Result = HistoryEntry::Outcome;
using Origin = HistoryEntry::Origin;

namespace {

const QString demoZone = QStringLiteral("JOYRA-DEMO-0001");
const QString adminZone = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
const QString uuid = QStringLiteral("0000000000000042");

HistoryEntry entryFor(const QString& zone, const QString& mac, int volume)
{
    HistoryEntry entry;
    entry.zone = zone;
    entry.mac = mac;
    entry.typeCode = QStringLiteral("1");
    entry.variant = QStringLiteral("1");
    entry.volume = HistoryChange{QStringLiteral("50"), QString::number(volume)};
    return entry;
}

int userVersion(const QString& path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
                version = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestChangeHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newFileCarriesTheSchemaVersion();
    void listsNewestFirstByDeviceAcrossMemoryAndFile();
    void aFolderThatTakesNoFileIsReportedAtTheFirstEntry();
    void readBackSettlesOnceStored();
    void deviceSaveIsRecordedAndReadBack();
    void bulkRunRecordsEachDeviceWithTheFailedOne();
    void memoSaveIsRecorded();
    void unusableFileIsReportedAndTheSaveStillHappens_data();
    void unusableFileIsReportedAndTheSaveStillHappens();

private:
    bool startZone(const QString& serial);
    std::shared_ptr<DeviceRecord> recordOf(const QString& mac) const;
    // A settings save as the device page makes it.
    ExchangeOutcome save(const std::shared_ptr<DeviceRecord>& record, int volume, std::optional<QString> nickname);

    std::unique_ptr<QTemporaryDir> _dir;
    QString _path;
    std::unique_ptr<test::MosquittoBroker> _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<DeviceListFlow> _flow;
};

void TestChangeHistory::initTestCase()
{
    _broker = std::make_unique<test::MosquittoBroker>();
    QVERIFY2(_broker->start(), qPrintable(_broker->errorString()));
}

void TestChangeHistory::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _path = _dir->filePath(QStringLiteral("history.sqlite"));
}

void TestChangeHistory::cleanup()
{
    _flow.reset();
    _session.reset();
    _simulator.reset();
    QCoreApplication::sendPostedEvents();
    _dir.reset();
}

bool TestChangeHistory::startZone(const QString& serial)
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return false;
    SimulatorOptions options;
    options.broker = _broker->endpoint();
    options.clientId = QStringLiteral("zonesim-history");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    if (!QTest::qWaitFor([&] { return ready.size() == 1; }, 10'000))
        return false;
    _session = std::make_unique<ZoneSession>(_broker->endpoint());
    _session->setZoneSerial(serial);
    _session->setAppUuid16(uuid);
    ZoneTimings timings = _session->timings();
    timings.ackLimit = std::chrono::milliseconds(1500);
    timings.connackWait = std::chrono::milliseconds(1500);
    timings.reloadAfterSave = std::chrono::milliseconds(10);
    _session->setTimings(timings);
    _session->setHistory(std::make_shared<ChangeHistory>(_path));
    _flow = std::make_unique<DeviceListFlow>(*_session);
    QSignalSpy loaded(_flow.get(), &DeviceListFlow::loadEnded);
    _flow->loadDeviceList();
    return QTest::qWaitFor([&] { return loaded.size() == 1; }, 10'000) && !_flow->records().empty();
}

std::shared_ptr<DeviceRecord> TestChangeHistory::recordOf(const QString& mac) const
{
    for (const auto& record : _flow->records())
        if (record->mac() == mac)
            return record;
    return nullptr;
}

ExchangeOutcome TestChangeHistory::save(const std::shared_ptr<DeviceRecord>& record, int volume,
                                        std::optional<QString> nickname)
{
    DeviceSettings settings;
    settings.record = record;
    settings.mac = record->mac().trimmed();
    settings.volumePercent = volume;
    settings.rotation = 2;
    settings.nickname = std::move(nickname);
    const auto outcome = test::launch(_session->saveSettings(std::move(settings)));
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 10'000))
        return ExchangeOutcome::ended(ExchangeOutcome::Status::Cancelled);
    return outcome->value();
}

void TestChangeHistory::newFileCarriesTheSchemaVersion()
{
    {
        ChangeHistory history(_path);
        QCOMPARE(history.state(), ChangeHistory::State::Ready);
        QVERIFY(history.problem().isEmpty());
        // Nothing recorded, nothing written.
        QCOMPARE(history.count(demoZone, {}), 0);
        QVERIFY(!QFile::exists(_path));
        history.record(entryFor(demoZone, QStringLiteral("AA"), 10));
        QVERIFY(QFile::exists(_path));
    }
    QCOMPARE(userVersion(_path), ChangeHistory::schemaVersion);
    // Opened again, the entry is there, with what was sent.
    ChangeHistory again(_path);
    const QList<HistoryEntry> entries = again.entries(demoZone, {}, 0, 10);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.front().volume, (HistoryChange{QStringLiteral("50"), QStringLiteral("10")}));
    QVERIFY(!entries.front().rotation);
    QVERIFY(entries.front().id > 0);
}

void TestChangeHistory::listsNewestFirstByDeviceAcrossMemoryAndFile()
{
    ChangeHistory history(_path);
    for (int i = 0; i < 5; ++i)
        history.record(entryFor(demoZone, i % 2 ? QStringLiteral("BB") : QStringLiteral("AA"), i));
    history.record(entryFor(adminZone, QStringLiteral("AA"), 99));
    QCOMPARE(history.count(demoZone, {}), 5);
    QCOMPARE(history.count(demoZone, QStringLiteral("AA")), 3);

    // Paged by the last id seen, newest first, one device.
    QList<HistoryEntry> first = history.entries(demoZone, QStringLiteral("AA"), 0, 2);
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0).volume->after, QStringLiteral("4"));
    QCOMPARE(first.at(1).volume->after, QStringLiteral("2"));
    const QList<HistoryEntry> rest = history.entries(demoZone, QStringLiteral("AA"), first.at(1).id, 2);
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.at(0).volume->after, QStringLiteral("0"));

    const QList<HistoryDevice> devices = history.devices(demoZone);
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).mac, QStringLiteral("AA"));

    // The file goes away under the history: the next entry stays in memory and is listed first.
    QVERIFY(QFile::remove(_path));
    {
        test::ReadOnlyPath locked(_dir->path());
        if (!locked.isReadOnly())
            QSKIP(qPrintable(locked.failure()));
        QSignalSpy problem(&history, &ChangeHistory::problemChanged);
        history.record(entryFor(demoZone, QStringLiteral("AA"), 7));
        if (history.state() == ChangeHistory::State::Ready)
            QSKIP("SQLite still writes to the removed file through its open handle");
        QCOMPARE(problem.size(), 1);
    }
}

void TestChangeHistory::aFolderThatTakesNoFileIsReportedAtTheFirstEntry()
{
    test::ReadOnlyPath locked(_dir->path());
    if (!locked.isReadOnly())
        QSKIP(qPrintable(locked.failure()));
    ChangeHistory history(_path);
    QSignalSpy problem(&history, &ChangeHistory::problemChanged);
    const qint64 id = history.record(entryFor(demoZone, QStringLiteral("AA"), 10));
    QCOMPARE(problem.size(), 1);
    QCOMPARE(history.state(), ChangeHistory::State::Unavailable);
    QVERIFY(!history.problem().isEmpty());
    QVERIFY(id < 0);
    QCOMPARE(history.entries(demoZone, {}, 0, 10).size(), 1);
    QVERIFY(!QFile::exists(_path));
}

void TestChangeHistory::readBackSettlesOnceStored()
{
    ChangeHistory history(_path);
    const qint64 first = history.record(entryFor(demoZone, QStringLiteral("AA"), 10));
    const auto outcomeOf = [&](qint64 id) {
        for (const HistoryEntry& entry : history.entries(demoZone, {}, 0, 10))
            if (entry.id == id)
                return entry.outcome;
        return Result::Failed;
    };
    // Another zone's device of the same MAC, or a device without a save, changes nothing.
    history.noteReadBack(adminZone, QStringLiteral("AA"), true);
    history.noteReadBack(demoZone, QStringLiteral("BB"), true);
    QCOMPARE(outcomeOf(first), Result::Applied);
    // Not stored at the first reload, stored at a later one; after that nothing changes it.
    history.noteReadBack(demoZone, QStringLiteral("AA"), false);
    QCOMPARE(outcomeOf(first), Result::NotStored);
    history.noteReadBack(demoZone, QStringLiteral("AA"), true);
    QCOMPARE(outcomeOf(first), Result::Stored);
    history.noteReadBack(demoZone, QStringLiteral("AA"), false);
    QCOMPARE(outcomeOf(first), Result::Stored);
    // A newer save of the device is the one a read-back is about.
    const qint64 second = history.record(entryFor(demoZone, QStringLiteral("AA"), 20));
    history.noteReadBack(demoZone, QStringLiteral("AA"), false);
    QCOMPARE(outcomeOf(second), Result::NotStored);
    QCOMPARE(outcomeOf(first), Result::Stored);
}

void TestChangeHistory::deviceSaveIsRecordedAndReadBack()
{
    QVERIFY(startZone(demoZone));
    const auto record = recordOf(QStringLiteral("AA:BB:CC:DD:EE:03"));
    QVERIFY(record);
    const QString password = record->wifiPassword();
    QVERIFY(!password.isEmpty());
    QCOMPARE(save(record, 40, QStringLiteral("새 이름")).status, ExchangeOutcome::Status::Done);

    ChangeHistory& history = *_session->history();
    QList<HistoryEntry> entries = history.entries(demoZone, {}, 0, 10);
    QCOMPARE(entries.size(), 1);
    HistoryEntry entry = entries.front();
    QCOMPARE(entry.mac, QStringLiteral("AA:BB:CC:DD:EE:03"));
    QCOMPARE(entry.deviceName, QStringLiteral("벽 패드 A"));
    QCOMPARE(entry.origin, Origin::DevicePage);
    QCOMPARE(entry.volume, (HistoryChange{QStringLiteral("70"), QStringLiteral("40")}));
    QCOMPARE(entry.rotation, (HistoryChange{QStringLiteral("0"), QStringLiteral("2")}));
    QCOMPARE(entry.nickname, (HistoryChange{QStringLiteral("벽 패드 A"), QStringLiteral("새 이름")}));
    QCOMPARE(entry.outcome, Result::Applied);

    // The page closes with what was sent; the reload finds it stored.
    SavedSettings sent;
    sent.mac = entry.mac;
    sent.volumePercent = 40;
    sent.rotation = 2;
    sent.nickname = QStringLiteral("새 이름");
    QSignalSpy updated(&history, &ChangeHistory::entryUpdated);
    _flow->pageClosed(QVariant::fromValue(sent));
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, 10'000);
    QCOMPARE(history.entries(demoZone, {}, 0, 10).front().outcome, Result::Stored);

    // A broker that refuses: the save fails, and the history says why.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const BrokerEndpoint down{QStringLiteral("127.0.0.1"), closed.serverPort()};
    closed.close();
    _session->setBroker(down);
    QVERIFY(!save(record, 30, std::nullopt).ok());
    entries = history.entries(demoZone, {}, 0, 10);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.front().outcome, Result::NotSent);
    QCOMPARE(entries.front().failure, int(ExchangeOutcome::Status::ConnectFailed));
    QVERIFY(!entries.front().nickname);

    // The Wi-Fi password the record carries is nowhere in the file.
    QVERIFY(!bytesOf(_path).contains(password.toUtf8()));
}

void TestChangeHistory::bulkRunRecordsEachDeviceWithTheFailedOne()
{
    QVERIFY(startZone(demoZone));
    DeviceList targets{recordOf(QStringLiteral("AA:BB:CC:DD:EE:01")), recordOf(QStringLiteral("AA:BB:CC:DD:EE:03"))};
    QVERIFY(targets.at(0) && targets.at(1));
    // A MAC no topic can carry: its publish fails after the connect.
    QStringList fields = targets.at(0)->fields();
    fields[2] = QStringLiteral("AA:BB+CC");
    targets.insert(targets.begin() + 1, std::make_shared<DeviceRecord>(fields));
    const std::shared_ptr<BulkRun> run = _flow->startBulk(targets, BulkChange{25, std::nullopt});
    QVERIFY(run);
    QTRY_COMPARE_WITH_TIMEOUT(run->phase(), BulkRun::Phase::Finished, 20'000);

    const QList<HistoryEntry> entries = _session->history()->entries(demoZone, {}, 0, 10);
    QCOMPARE(entries.size(), 3);
    // Newest first: the run's order backwards.
    QCOMPARE(entries.at(0).mac, QStringLiteral("AA:BB:CC:DD:EE:03"));
    QCOMPARE(entries.at(0).outcome, Result::Stored);
    QCOMPARE(entries.at(1).mac, QStringLiteral("AA:BB+CC"));
    QCOMPARE(entries.at(1).outcome, Result::Failed);
    QCOMPARE(entries.at(1).failure, int(ExchangeOutcome::Status::PublishFailed));
    QCOMPARE(entries.at(2).outcome, Result::Stored);
    for (const HistoryEntry& entry : entries) {
        QCOMPARE(entry.origin, Origin::Bulk);
        QCOMPARE(entry.batch, entries.front().batch);
        QCOMPARE(entry.volume->after, QStringLiteral("25"));
        // A bulk change sends no rotation it was not given.
        QVERIFY(!entry.rotation);
    }
    QVERIFY(entries.front().batch.has_value());
}

void TestChangeHistory::memoSaveIsRecorded()
{
    QVERIFY(startZone(adminZone));
    const auto record = _flow->records().front();
    const QString before = record->memo();
    const auto outcome = test::launch(_session->saveRemark(record, QStringLiteral("  필터 교체 \"=1\"  ")));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 10'000);
    QVERIFY(outcome->value().ok());
    const QList<HistoryEntry> entries = _session->history()->entries(adminZone, {}, 0, 10);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.front().origin, Origin::Memo);
    QCOMPARE(entries.front().memo, (HistoryChange{before, QStringLiteral("필터 교체 \"=1\"")}));
    QCOMPARE(entries.front().outcome, Result::Applied);
    // The same text again sends nothing, and records nothing.
    const auto again = test::launch(_session->saveRemark(record, QStringLiteral("필터 교체 \"=1\"")));
    QTRY_VERIFY_WITH_TIMEOUT(again->has_value(), 10'000);
    QCOMPARE(_session->history()->count(adminZone, {}), 1);
}

void TestChangeHistory::unusableFileIsReportedAndTheSaveStillHappens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::newRow("read-only") << QStringLiteral("read-only") << int(ChangeHistory::State::ReadOnly);
    QTest::newRow("corrupt") << QStringLiteral("corrupt") << int(ChangeHistory::State::Unavailable);
    QTest::newRow("later version") << QStringLiteral("later") << int(ChangeHistory::State::Unavailable);
}

void TestChangeHistory::unusableFileIsReportedAndTheSaveStillHappens()
{
    QFETCH(QString, kind);
    QFETCH(int, state);
    std::unique_ptr<test::ReadOnlyPath> locked;
    if (kind == QStringLiteral("corrupt")) {
        QFile file(_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else {
        ChangeHistory earlier(_path);
        earlier.record(entryFor(demoZone, QStringLiteral("AA:BB:CC:DD:EE:01"), 5));
    }
    if (kind == QStringLiteral("later")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bump"));
        db.setDatabaseName(_path);
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(ChangeHistory::schemaVersion + 1));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bump"));
    }
    if (kind == QStringLiteral("read-only")) {
        // The folder too: SQLite's journal goes beside the file.
        locked = std::make_unique<test::ReadOnlyPath>(_path);
        if (!locked->isReadOnly())
            QSKIP(qPrintable(locked->failure()));
    }
    const QByteArray bytes = bytesOf(_path);

    QVERIFY(startZone(demoZone));
    ChangeHistory& history = *_session->history();
    QCOMPARE(int(history.state()), state);
    QVERIFY(!history.problem().isEmpty());

    const auto record = recordOf(QStringLiteral("AA:BB:CC:DD:EE:01"));
    QCOMPARE(save(record, 45, std::nullopt).status, ExchangeOutcome::Status::Done);
    const QList<HistoryEntry> entries = history.entries(demoZone, {}, 0, 10);
    // This run's entry is kept in memory, before what the file still shows.
    QCOMPARE(entries.size(), kind == QStringLiteral("read-only") ? 2 : 1);
    QVERIFY(entries.front().id < 0);
    QCOMPARE(entries.front().volume->after, QStringLiteral("45"));
    // The file is as it was.
    QCOMPARE(bytesOf(_path), bytes);
}

QTEST_GUILESS_MAIN(TestChangeHistory)
#include "tst_changehistory.moc"
