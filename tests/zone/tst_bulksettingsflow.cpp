// The bulk page's rules without widgets or a broker: the flow over a list flow whose zone the test scripts, every
// call answered at once.
#include "protocol/ZoneProtocol.h"
#include "zone/BulkSettingsFlow.h"
#include "zone/DeviceListFlow.h"
#include "zone/TroubleText.h"

#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

// A record of 16 fields: type, MAC, rotation, volume and whether it is online.
QString device(const QString& type, const QString& mac, const QString& volume, bool online = true)
{
    QStringList fields(16);
    fields[0] = QStringLiteral("g");
    fields[1] = type;
    fields[2] = mac;
    fields[7] = QStringLiteral("0");
    fields[8] = volume;
    fields[9] = online ? QStringLiteral("1") : QStringLiteral("0");
    fields[15] = QStringLiteral("2.0");
    return fields.join(QLatin1Char('/'));
}

// The zone: every load answers with `reply`; every settings send ends as `failing` says for its MAC, else Done.
struct Zone
{
    QString reply;
    QHash<QString, ExchangeOutcome> failing;
    QStringList sent;

    DeviceListRequests requests()
    {
        DeviceListRequests requests;
        requests.loadDeviceList = [this](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
            co_return DeviceListLoad{ExchangeOutcome{}, readDeviceList(reply)};
        };
        requests.saveRemark = [](std::shared_ptr<DeviceRecord>, const QString&) -> QCoro::Task<ExchangeOutcome> {
            co_return ExchangeOutcome{};
        };
        requests.saveSettings = [this](DeviceSettings settings) -> QCoro::Task<ExchangeOutcome> {
            sent << settings.mac;
            co_return failing.value(settings.mac, ExchangeOutcome{});
        };
        return requests;
    }
};

std::unique_ptr<DeviceListFlow> listOf(Zone& zone)
{
    auto list = std::make_unique<DeviceListFlow>(
        DeviceListFlow::Settings{ZoneFlags{true, true, true}, 1ms, QStringLiteral("2.0")}, zone.requests());
    list->loadDeviceList();
    return list;
}

QStringList macs(const DeviceList& records)
{
    QStringList result;
    for (const auto& record : records)
        result << record->mac();
    return result;
}

} // namespace

class TestBulkSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    void startsWhereTheDevicesAgree_data()
    {
        QTest::addColumn<QStringList>("volumes");
        QTest::addColumn<int>("step");
        QTest::newRow("the same volume") << QStringList{"35", "35"} << 7;
        QTest::newRow("on the same step") << QStringList{"37", "35"} << 7;
        QTest::newRow("different: the middle") << QStringList{"35", "40"} << 10;
        QTest::newRow("one device") << QStringList{"100"} << 20;
    }
    void startsWhereTheDevicesAgree()
    {
        QFETCH(QStringList, volumes);
        QFETCH(int, step);
        Zone zone;
        QStringList records;
        for (const QString& volume : volumes)
            records << device(QStringLiteral("2"), QStringLiteral("AA:%1").arg(records.size()), volume);
        zone.reply = records.join(QLatin1Char('|'));
        const auto list = listOf(zone);
        BulkSettingsFlow flow(*list, list->records());
        QCOMPARE(flow.startingVolumeStep(), step);
        QVERIFY(flow.change().isEmpty());
        QVERIFY(flow.targets().isEmpty());
        QVERIFY(!flow.apply());
        QVERIFY(zone.sent.isEmpty());
    }

    void theSwitchesChooseTheDevices()
    {
        Zone zone;
        zone.reply =
            QStringList{device("1", "HOP", "35"), device("2", "MUN", "35"), device("1", "OFF", "35", false)}.join(
                QLatin1Char('|'));
        const auto list = listOf(zone);
        BulkSettingsFlow flow(*list, list->records());
        QVERIFY(flow.hasHopmat());
        flow.setRotation(2, true);
        QCOMPARE(macs(flow.targets()), QStringList{"HOP"});
        flow.setIncludesOffline(true);
        QCOMPARE(macs(flow.targets()), (QStringList{"HOP", "OFF"}));
        flow.setVolume(12, true);
        QCOMPARE(flow.change().volumePercent, std::optional<int>(60));
        QCOMPARE(macs(flow.targets()), (QStringList{"HOP", "MUN", "OFF"}));
        flow.setRotation(2, false);
        QVERIFY(!flow.change().rotation);
    }

    void rotationNeedsAHopmatAmongTheDevices()
    {
        Zone zone;
        zone.reply = device("2", "MUN", "35");
        const auto list = listOf(zone);
        BulkSettingsFlow flow(*list, list->records());
        QVERIFY(!flow.hasHopmat());
        flow.setRotation(1, true);
        QVERIFY(flow.change().isEmpty());
    }

    void afterTheRunOnlyWhatFailedIsLeft()
    {
        Zone zone;
        zone.reply = QStringList{device("2", "AA:01", "35"), device("2", "AA:02", "35")}.join(QLatin1Char('|'));
        zone.failing.insert(QStringLiteral("AA:02"),
                            ExchangeOutcome::ended(ExchangeOutcome::Status::NotAcknowledged, QStringLiteral("late")));
        // The reload after the run lists the volume sent for the device that took it.
        const auto list = listOf(zone);
        BulkSettingsFlow flow(*list, list->records());
        QSignalSpy finished(&flow, &BulkSettingsFlow::finished);
        QSignalSpy notices(&flow, &BulkSettingsFlow::notice);
        flow.setVolume(10, true);
        zone.reply = QStringList{device("2", "AA:01", "50"), device("2", "AA:02", "35")}.join(QLatin1Char('|'));
        QVERIFY(flow.apply());
        QVERIFY(!flow.apply());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(zone.sent, (QStringList{"AA:01", "AA:02"}));
        QCOMPARE(macs(flow.devices()), QStringList{"AA:02"});
        QCOMPARE(macs(flow.targets()), QStringList{"AA:02"});
        QVERIFY(!flow.isRunning());
        QCOMPARE(notices.count(), 0);
        QCOMPARE(reportOutcome(flow.run()->results().at(1).outcome, ReportedOperation::BulkDevice).text,
                 QStringLiteral("실패: 서버가 메시지 수신을 확인하지 않았습니다"));
        // The reloaded record is the one a device page opens on.
        QCOMPARE(flow.listedRecord(QStringLiteral("AA:01"))->volume(), QStringLiteral("50"));
    }

    void anotherRunUnderWayIsSaid()
    {
        Zone zone;
        zone.reply = device("2", "AA:01", "35");
        const auto list = listOf(zone);
        BulkSettingsFlow first(*list, list->records());
        BulkSettingsFlow second(*list, list->records());
        QSignalSpy notices(&second, &BulkSettingsFlow::notice);
        first.setVolume(3, true);
        second.setVolume(4, true);
        QVERIFY(first.apply());
        QVERIFY(!second.apply());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("다른 일괄 설정이 진행 중입니다."));
        QSignalSpy finished(&first, &BulkSettingsFlow::finished);
        QTRY_COMPARE(finished.count(), 1);
    }

    void theListGoingFirstLeavesNothingDangling()
    {
        Zone zone;
        zone.reply = device("2", "AA:01", "35");
        auto list = listOf(zone);
        BulkSettingsFlow flow(*list, list->records());
        flow.setVolume(3, true);
        list.reset();
        QVERIFY(!flow.list());
        QVERIFY(!flow.apply());
        QVERIFY(!flow.listedRecord(QStringLiteral("AA:01")));
        QVERIFY(zone.sent.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBulkSettingsFlow)
#include "tst_bulksettingsflow.moc"
