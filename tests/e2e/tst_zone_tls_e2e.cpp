// Every kind of connection the session makes, over TLS with a login, against a TLS-only mosquitto and the zone
// simulator: what each one sends reaches the zone and comes back on the next load. And the same session set up wrong
// (a CA that signed nothing of the broker's, a broker certified for another name, a wrong password): the check and
// the list both fail with the reason the operator is shown.
#include "TlsZoneFixture.h"

#include "support/ConsoleLines.h"
#include "support/Launch.h"
#include "support/OpenSockets.h"
#include "zone/TroubleText.h"

#include <QtTest>

using namespace joyra;
using joyra::test::launch;
using Status = ExchangeOutcome::Status;

namespace {

// Each value stands for one change made to an otherwise correct endpoint in
// mistakeFailsWithItsReason, so the trouble that comes back can have only that cause.
enum class Mistake
{
    OtherCa,
    OtherName,
    WrongPassword,
};

// Keeps the order of the records, so comparing two such lists checks their order and any
// duplicates too.
QStringList macsOf(const DeviceList& records)
{
    QStringList macs;
    for (const auto& record : records)
        macs << record->mac();
    return macs;
}

// Returns the list's own shared record, not a copy, and null when no MAC matches. An empty list
// from a failed load ends up as null too, so callers verify the pointer before using it.
std::shared_ptr<DeviceRecord> withMac(const DeviceList& records, const QString& mac)
{
    for (const auto& record : records) {
        if (record->mac() == mac)
            return record;
    }
    return nullptr;
}

} // namespace

// QTest data columns hold their values through QMetaType. The macro specialises a template, so it
// has to stand outside every namespace.
Q_DECLARE_METATYPE(Mistake)

class TestZoneTlsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test row. Sockets already open, such as those of the simulator in this
    // process, belong to the baseline, so the comparison closing a row sees only what that row
    // left open.
    void init() { _sockets = test::openSocketCount(); }

    void zoneCheckIsAnswered_data();
    void zoneCheckIsAnswered();
    void listLoadsTheZonesRecords();
    void memoSaveIsReadBack();
    void settingsSaveReachesDeviceAndZone();
    void mistakeFailsWithItsReason_data();
    void mistakeFailsWithItsReason();

private:
    // A load of the whole demo zone that must succeed.
    DeviceList loadAll(ZoneSession& zone);

    // Started once and shared by all tests, so what one test saves is still there for the next.
    // The two saving tests therefore use different devices, and the settings test relies on nobody
    // having changed its device before.
    test::TlsZoneFixture _zone;
    // The same logins behind a certificate for another name only.
    test::MosquittoBroker _otherName;
    int _sockets = 0;
};

// A failure here keeps the tests from running. No simulator is connected to the second broker: the
// session pointed at it has to fail during the TLS handshake, before any zone could answer.
void TestZoneTlsEndToEnd::initTestCase()
{
    QVERIFY2(_zone.start(QStringLiteral("zonesim-tls-e2e")), qPrintable(_zone.error()));
    test::MosquittoBroker::Options options;
    options.tls = test::MosquittoBroker::TlsListener{_zone.kit.caFile(), _zone.kit.otherNameServer().certFile,
                                                     _zone.kit.otherNameServer().keyFile, false};
    options.logins = {{test::tlsUser, test::tlsPassword}};
    QVERIFY2(_otherName.start(options), qPrintable(_otherName.errorString()));
}

// The QVERIFY macros return without a value, so they can't be used in a function returning a list.
// A timeout or a failed load therefore gives an empty or partial result instead of failing the
// test, and the caller's own checks must catch it.
DeviceList TestZoneTlsEndToEnd::loadAll(ZoneSession& zone)
{
    const auto load = launch(zone.loadDeviceList(0, 0));
    if (!QTest::qWaitFor([&] { return load->has_value(); }, 15'000))
        return {};
    if (!load->value().outcome.ok())
        qWarning("load failed: %s", qPrintable(load->value().outcome.error));
    return load->value().records;
}

void TestZoneTlsEndToEnd::zoneCheckIsAnswered_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the fixture's zone") << test::demoSerial << true;
    // The zone server's own "no", not a failed connection's.
    QTest::newRow("a zone nobody knows") << QStringLiteral("NO-SUCH-ZONE-0001") << false;
}

void TestZoneTlsEndToEnd::zoneCheckIsAnswered()
{
    QFETCH(QString, serial);
    QFETCH(bool, accepted);
    auto zone = test::TlsZoneFixture::session(serial, _zone.endpoint());
    const auto check = launch(zone->validateSerial(ZoneSession::Trace::Console));
    QTRY_VERIFY_WITH_TIMEOUT(check->has_value(), 15'000);
    QCOMPARE(check->value().accepted, accepted);
    // Expected for the unknown zone as well: a refusal that arrived as an answer is no connection
    // trouble.
    QCOMPARE(check->value().trouble, ConnectionTrouble::None);
    if (accepted) {
        const zonesim::SimZone& fixture = _zone.zone(serial);
        QCOMPARE(zone->zoneFlags(), (ZoneFlags{fixture.hopmatTindo, fixture.hopmatVexa, fixture.munto}));
    }
    // The check presented the zone serial with the login, and closed its connection.
    QVERIFY2(_zone.broker.connectionDetails(serial).contains(QStringLiteral("u'operator'")),
             qPrintable(_zone.broker.connectionDetails(serial)));
    // The broker's log is written by another process, so it is polled. The line shows that the
    // session said goodbye in MQTT instead of just dropping the socket.
    QTRY_VERIFY(_zone.broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    // The session object is still alive here, so its destructor can't be what closes the socket.
    // Polling leaves time for the disconnect to finish.
    QTRY_COMPARE(test::openSocketCount(), _sockets);
}

void TestZoneTlsEndToEnd::listLoadsTheZonesRecords()
{
    auto zone = test::TlsZoneFixture::session(test::demoSerial, _zone.endpoint());
    const DeviceList records = loadAll(*zone);
    QStringList expected;
    for (const zonesim::SimDevice& device : _zone.zone(test::demoSerial).devices)
        expected << device.get(zonesim::Field::Mac);
    // Two empty lists would compare equal, and the first record is read below.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(macsOf(records), expected);
    const std::shared_ptr<DeviceRecord> first = records.first();
    const zonesim::SimDevice& stored = _zone.zone(test::demoSerial).devices.front();
    QCOMPARE(first->volume(), stored.get(zonesim::Field::Volume));
    QCOMPARE(first->wifiPassword(), stored.get(zonesim::Field::WifiPassword));
    QTRY_COMPARE(test::openSocketCount(), _sockets);
}

void TestZoneTlsEndToEnd::memoSaveIsReadBack()
{
    const QString mac = QStringLiteral("AA:BB:CC:DD:EE:07");
    const QString memo = QStringLiteral("TLS 너머 메모");
    auto zone = test::TlsZoneFixture::session(test::demoSerial, _zone.endpoint());
    const std::shared_ptr<DeviceRecord> device = withMac(loadAll(*zone), mac);
    QVERIFY(device);
    // If the memo were already this text, the read-back would pass even when the save did nothing.
    QVERIFY(device->memo() != memo);

    const auto saved = launch(zone->saveRemark(device, memo));
    QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), 15'000);
    QVERIFY2(saved->value().ok(), qPrintable(saved->value().error));
    QCOMPARE(saved->value().acknowledged, QList<bool>{true});

    // A later load, on a connection of its own, brings the memo from the zone.
    const std::shared_ptr<DeviceRecord> reloaded = withMac(loadAll(*zone), mac);
    QVERIFY(reloaded);
    // Compares pointers: the memo below is read from a newly built record, not from the one handed
    // to the save.
    QVERIFY(reloaded != device);
    QCOMPARE(reloaded->memo(), memo);
    QTRY_COMPARE(test::openSocketCount(), _sockets);
}

void TestZoneTlsEndToEnd::settingsSaveReachesDeviceAndZone()
{
    const QString mac = QStringLiteral("AA:BB:CC:DD:EE:01");
    auto zone = test::TlsZoneFixture::session(test::demoSerial, _zone.endpoint());
    const std::shared_ptr<DeviceRecord> device = withMac(loadAll(*zone), mac);
    QVERIFY(device);
    QVERIFY(device->isHopmatType());
    QCOMPARE(device->volume(), QStringLiteral("50"));
    QCOMPARE(device->rotation(), QStringLiteral("0"));

    test::ConsoleLines console;
    const auto saved = launch(zone->saveSettings(DeviceSettings{device, mac, 3, 90, QStringLiteral("보안 매트")}));
    QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), 15'000);
    QVERIFY2(saved->value().ok(), qPrintable(saved->value().error));
    // Two device commands, then volume, rotation and nickname for the zone's records.
    QCOMPARE(saved->value().acknowledged, QList<bool>(5, true));
    QCOMPARE(device->nickname(), QStringLiteral("보안 매트"));

    // The device heard its own topic, and the zone stored each record.
    const QStringList heard = {QStringLiteral("device %1 set volume to 90 %").arg(mac),
                               QStringLiteral("device %1 set rotation to 3").arg(mac)};
    for (const QString& line : heard)
        QTRY_VERIFY2(console.lines().contains(line), qPrintable(console.lines().join(QLatin1Char('\n'))));
    for (const QString& field : {QStringLiteral("volume"), QStringLiteral("rotation"), QStringLiteral("nickname")}) {
        const QString stored = QStringLiteral("stored %1 of %2").arg(field, mac);
        QTRY_VERIFY2(!console.lines().filter(stored).isEmpty(),
                     qPrintable(stored + QLatin1Char('\n') + console.lines().join(QLatin1Char('\n'))));
    }

    const std::shared_ptr<DeviceRecord> reloaded = withMac(loadAll(*zone), mac);
    QVERIFY(reloaded);
    QCOMPARE(reloaded->volume(), QStringLiteral("90"));
    QCOMPARE(reloaded->rotation(), QStringLiteral("3"));
    QCOMPARE(reloaded->nickname(), QStringLiteral("보안 매트"));
    QTRY_COMPARE(test::openSocketCount(), _sockets);
}

void TestZoneTlsEndToEnd::mistakeFailsWithItsReason_data()
{
    QTest::addColumn<Mistake>("mistake");
    QTest::addColumn<ConnectionTrouble>("trouble");
    QTest::newRow("a CA that signed nothing of the broker's")
        << Mistake::OtherCa << ConnectionTrouble::CertificateUntrusted;
    QTest::newRow("a broker certified for another name")
        << Mistake::OtherName << ConnectionTrouble::CertificateNameMismatch;
    // mosquitto refuses a wrong password with CONNACK 5 under MQTT 3.1, never with 4.
    QTest::newRow("a wrong password") << Mistake::WrongPassword << ConnectionTrouble::NotAuthorised;
}

void TestZoneTlsEndToEnd::mistakeFailsWithItsReason()
{
    QFETCH(Mistake, mistake);
    QFETCH(ConnectionTrouble, trouble);
    BrokerEndpoint endpoint = _zone.endpoint();
    switch (mistake) {
    case Mistake::OtherCa:
        // The broker stays the same; only the CA the client checks it against changes.
        endpoint.tls.caFile = _zone.kit.otherCaFile();
        break;
    case Mistake::OtherName:
        // Host and CA stay as they were, so the certificate chain still holds and only the name
        // check can fail.
        endpoint.port = _otherName.port();
        break;
    case Mistake::WrongPassword:
        endpoint.password = QStringLiteral("not-") + test::tlsPassword;
        break;
    }
    auto zone = test::TlsZoneFixture::session(test::demoSerial, endpoint);

    const auto check = launch(zone->validateSerial(ZoneSession::Trace::Console));
    QTRY_VERIFY_WITH_TIMEOUT(check->has_value(), 15'000);
    QCOMPARE(check->value().accepted, false);
    QCOMPARE(check->value().trouble, trouble);
    // A failed connection must release its socket too, and waiting for that here gives the load
    // below a clean start.
    QTRY_COMPARE(test::openSocketCount(), _sockets);

    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(load->has_value(), 15'000);
    const ExchangeOutcome& outcome = load->value().outcome;
    // Either status will do for a connection that never came up; the trouble is what has to match
    // exactly.
    QVERIFY2(outcome.status == Status::ConnectFailed || outcome.status == Status::NotConnected,
             qPrintable(outcome.error));
    QCOMPARE(outcome.trouble, trouble);
    QVERIFY(load->value().records.isEmpty());
    // The list's banner says what the sign-in screen says, and says something.
    QVERIFY(!troubleText(trouble).isEmpty());
    QCOMPARE(failureText(outcome), troubleText(trouble));
    QTRY_COMPARE(test::openSocketCount(), _sockets);
}

QTEST_GUILESS_MAIN(TestZoneTlsEndToEnd)
#include "tst_zone_tls_e2e.moc"
