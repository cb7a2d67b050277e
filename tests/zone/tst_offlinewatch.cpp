// Offline awareness without widgets or a broker: since when a device is offline, the grace period, one alert each
// way, muted devices, and the automatic refresh's interval, spread and waiting.
#include "zone/AutoRefresh.h"
#include "zone/OfflineWatch.h"

#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<DeviceRecord> device(const QString& mac, bool online, const QString& nickname = {})
{
    QStringList fields(13);
    fields[0] = QStringLiteral("g");
    fields[1] = QStringLiteral("1");
    fields[2] = mac;
    fields[4] = QStringLiteral("1");
    fields[9] = online ? QStringLiteral("1") : QStringLiteral("0");
    fields[12] = nickname;
    return std::make_shared<DeviceRecord>(fields);
}

const QDateTime start = QDateTime(QDate(2027, 1, 1), QTime(14, 0));

QDateTime at(int minutes)
{
    return start.addSecs(60 * minutes);
}

QStringList macsOf(const QVariant& alerts)
{
    QStringList macs;
    for (const PresenceAlert& alert : alerts.value<QList<PresenceAlert>>())
        macs << alert.mac;
    return macs;
}

} // namespace

class TestOfflineWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QList<PresenceAlert>>(); }
    void keepsSinceWhenADeviceIsOffline();
    void alertsOnceEachWayPastTheGrace();
    void flappingWithinTheGraceStaysQuiet();
    void mutedDevicesRaiseNoAlerts();
    void changesStayMarkedUntilSeen();
    void refreshSpreadsItsInterval();
    void refreshDueWhileBlockedRunsWhenUnblocked();
};

void TestOfflineWatch::keepsSinceWhenADeviceIsOffline()
{
    OfflineWatch watch;
    watch.observe({device(QStringLiteral("A"), true), device(QStringLiteral("B"), false)}, at(0));
    const DevicePresence* a = watch.presence(QStringLiteral("A"));
    const DevicePresence* b = watch.presence(QStringLiteral("B"));
    QVERIFY(a && b);
    QCOMPARE(a->lastSeenOnline, at(0));
    // Offline at the first sight: it went offline some time before.
    QCOMPARE(b->offlineSince, at(0));
    QVERIFY(b->sinceUnknown);

    watch.observe({device(QStringLiteral("A"), false), device(QStringLiteral("B"), false)}, at(5));
    watch.observe({device(QStringLiteral("A"), false)}, at(10));
    a = watch.presence(QStringLiteral("A"));
    QVERIFY(!a->online);
    QCOMPARE(a->offlineSince, at(5));
    QVERIFY(!a->sinceUnknown);
    QCOMPARE(a->lastSeenOnline, at(0));
    // A load that does not list B leaves what was known of it.
    QCOMPARE(watch.presence(QStringLiteral("B"))->offlineSince, at(0));
    QVERIFY(!watch.presence(QStringLiteral("C")));
}

void TestOfflineWatch::alertsOnceEachWayPastTheGrace()
{
    OfflineWatch watch;
    watch.setGrace(10min);
    watch.setAlerting(true);
    QSignalSpy alerts(&watch, &OfflineWatch::alertsDue);
    watch.observe({device(QStringLiteral("A"), true, QStringLiteral("입구 패드"))}, at(0));
    watch.observe({device(QStringLiteral("A"), false, QStringLiteral("입구 패드"))}, at(5));
    watch.observe({device(QStringLiteral("A"), false, QStringLiteral("입구 패드"))}, at(14));
    QCOMPARE(alerts.size(), 0);
    watch.observe({device(QStringLiteral("A"), false, QStringLiteral("입구 패드"))}, at(15));
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(macsOf(alerts.at(0).at(0)), QStringList{QStringLiteral("A")});
    const auto offline = alerts.at(0).at(0).value<QList<PresenceAlert>>();
    QCOMPARE(offline.front().name, QStringLiteral("입구 패드"));
    QCOMPARE(offline.front().offlineSince, at(5));
    QVERIFY(macsOf(alerts.at(0).at(1)).isEmpty());
    // Still offline: no second alert.
    watch.observe({device(QStringLiteral("A"), false)}, at(40));
    QCOMPARE(alerts.size(), 1);
    watch.observe({device(QStringLiteral("A"), true)}, at(45));
    QCOMPARE(alerts.size(), 2);
    QVERIFY(macsOf(alerts.at(1).at(0)).isEmpty());
    QCOMPARE(macsOf(alerts.at(1).at(1)), QStringList{QStringLiteral("A")});
    watch.observe({device(QStringLiteral("A"), true)}, at(50));
    QCOMPARE(alerts.size(), 2);
}

void TestOfflineWatch::flappingWithinTheGraceStaysQuiet()
{
    OfflineWatch watch;
    watch.setGrace(10min);
    watch.setAlerting(true);
    QSignalSpy alerts(&watch, &OfflineWatch::alertsDue);
    for (int minute = 0; minute < 60; minute += 5)
        watch.observe({device(QStringLiteral("A"), (minute / 5) % 2 == 0)}, at(minute));
    QCOMPARE(alerts.size(), 0);
    // Alerting off: a long outage is kept but not alerted.
    watch.setAlerting(false);
    watch.observe({device(QStringLiteral("A"), false)}, at(60));
    watch.observe({device(QStringLiteral("A"), false)}, at(90));
    QCOMPARE(alerts.size(), 0);
    QCOMPARE(watch.presence(QStringLiteral("A"))->offlineSince, at(55));
}

void TestOfflineWatch::mutedDevicesRaiseNoAlerts()
{
    OfflineWatch watch;
    watch.setGrace(10min);
    watch.setAlerting(true);
    QSignalSpy alerts(&watch, &OfflineWatch::alertsDue);
    QSignalSpy muted(&watch, &OfflineWatch::mutedChanged);
    watch.setMuted(QStringLiteral(" B "), true);
    QCOMPARE(muted.size(), 1);
    QVERIFY(watch.isMuted(QStringLiteral("B")));
    watch.observe({device(QStringLiteral("A"), true), device(QStringLiteral("B"), true)}, at(0));
    watch.observe({device(QStringLiteral("A"), false), device(QStringLiteral("B"), false)}, at(1));
    watch.observe({device(QStringLiteral("A"), false), device(QStringLiteral("B"), false)}, at(20));
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(macsOf(alerts.at(0).at(0)), QStringList{QStringLiteral("A")});
    // A muted during its outage: its return is not announced.
    watch.setMuted(QStringLiteral("A"), true);
    watch.observe({device(QStringLiteral("A"), true), device(QStringLiteral("B"), true)}, at(30));
    QCOMPARE(alerts.size(), 1);
}

void TestOfflineWatch::changesStayMarkedUntilSeen()
{
    OfflineWatch watch;
    watch.observe({device(QStringLiteral("A"), true), device(QStringLiteral("B"), false)}, at(0));
    // What the first load shows is no change.
    QCOMPARE(watch.unseenCount(), 0);
    watch.observe({device(QStringLiteral("A"), false), device(QStringLiteral("B"), true)}, at(5));
    QCOMPARE(watch.unseenCount(), 2);
    watch.observe({device(QStringLiteral("A"), false), device(QStringLiteral("B"), true)}, at(10));
    QCOMPARE(watch.unseenCount(), 2);
    watch.markSeen(QStringLiteral("A"));
    QVERIFY(!watch.presence(QStringLiteral("A"))->changeUnseen);
    QVERIFY(watch.presence(QStringLiteral("B"))->changeUnseen);
    watch.markAllSeen();
    QCOMPARE(watch.unseenCount(), 0);
}

void TestOfflineWatch::refreshSpreadsItsInterval()
{
    double next = 0.0;
    AutoRefresh refresh([&next] { return next; });
    refresh.setInterval(1000ms);
    // The extremes of the generator and its middle: -20 %, +20 % (just under), the interval itself.
    const QList<std::pair<double, qint64>> cases{{0.0, 800}, {0.999999, 1200}, {0.5, 1000}};
    for (const auto& [random, expected] : cases) {
        next = random;
        refresh.setEnabled(false);
        refresh.setEnabled(true);
        QCOMPARE(refresh.nextDelay().count(), expected);
    }
    // The system's generator: every wait within the spread, and not all the same.
    AutoRefresh real;
    real.setInterval(std::chrono::minutes(5));
    real.setEnabled(true);
    QSet<qint64> seen;
    for (int i = 0; i < 50; ++i) {
        real.restart();
        const qint64 delay = real.nextDelay().count();
        QVERIFY2(delay >= 240'000 && delay <= 360'000, qPrintable(QString::number(delay)));
        seen.insert(delay);
    }
    QVERIFY(seen.size() > 10);
}

void TestOfflineWatch::refreshDueWhileBlockedRunsWhenUnblocked()
{
    AutoRefresh refresh([] { return 0.5; });
    bool blocked = false;
    refresh.setBlocked([&blocked] { return blocked; });
    refresh.setInterval(30ms);
    QSignalSpy due(&refresh, &AutoRefresh::due);
    refresh.setEnabled(true);
    QTRY_COMPARE(due.size(), 1);
    // Once due, it waits for the load to end before it counts again.
    refresh.restart();
    blocked = true;
    QTRY_VERIFY(refresh.isWaitingToRun());
    QCOMPARE(due.size(), 1);
    refresh.unblocked();
    QCOMPARE(due.size(), 1);
    blocked = false;
    refresh.unblocked();
    QCOMPARE(due.size(), 2);
    QVERIFY(!refresh.isWaitingToRun());
    // Switched off, nothing more comes.
    refresh.restart();
    refresh.setEnabled(false);
    refresh.unblocked();
    QTest::qWait(100);
    QCOMPARE(due.size(), 2);
}

QTEST_GUILESS_MAIN(TestOfflineWatch)
#include "tst_offlinewatch.moc"
