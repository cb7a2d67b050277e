// The desktop notification as the operator's desktop receives it: the real tray icon and its message through D-Bus,
// on the xcb platform, to the tray host and notification server of scripts/with-fake-desktop. The notifier on its
// own, and the offline alerts of the device list raised through it for a device that stays away and comes back.
#include "devices/HomeScreen.h"
#include "devices/OfflineAwareness.h"
#include "support/TestShell.h"
#include "ui/DesktopNotifier.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

// The calls the fake desktop recorded, oldest first, of one kind ("Notify") or of every kind.
QList<QJsonObject> recorded(const QString& call = {})
{
    QFile file(qEnvironmentVariable("JOYRA_FAKE_DESKTOP_RECORD"));
    QList<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty() && (call.isEmpty() || object.value(QLatin1String("call")).toString() == call))
            calls << object;
    }
    return calls;
}

QList<QJsonObject> notifications()
{
    return recorded(QStringLiteral("Notify"));
}

std::shared_ptr<DeviceRecord> device(const QString& mac, bool online, const QString& nickname)
{
    QStringList fields(13);
    fields[0] = QStringLiteral("1층");
    fields[1] = QStringLiteral("1");
    fields[2] = mac;
    fields[4] = QStringLiteral("1");
    fields[8] = QStringLiteral("50");
    fields[9] = online ? QStringLiteral("1") : QStringLiteral("0");
    fields[12] = nickname;
    return std::make_shared<DeviceRecord>(fields);
}

// Every load answers at once with the devices as the test has set them.
struct ScriptedZone
{
    QHash<QString, bool> online{{QStringLiteral("AA"), true}, {QStringLiteral("BB"), true}};
    int loads = 0;

    DeviceListRequests requests()
    {
        DeviceListRequests requests;
        requests.loadDeviceList = [this](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
            ++loads;
            DeviceListLoad load;
            load.outcome = ExchangeOutcome{};
            load.records = {device(QStringLiteral("AA"), online.value(QStringLiteral("AA")), QStringLiteral("입구")),
                            device(QStringLiteral("BB"), online.value(QStringLiteral("BB")), QStringLiteral("출구"))};
            co_return load;
        };
        requests.saveRemark = [](std::shared_ptr<DeviceRecord>, const QString&) -> QCoro::Task<ExchangeOutcome> {
            co_return ExchangeOutcome{};
        };
        requests.saveSettings = [](DeviceSettings) -> QCoro::Task<ExchangeOutcome> { co_return ExchangeOutcome{}; };
        return requests;
    }
};

} // namespace

class TestTrayNotification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void notifierPutsEachMessageOnTheDesktopOnce();
    void offlineAlertsReachTheDesktopOnceEachWay();

private:
    // What the fake desktop had recorded before the test function began.
    qsizetype _before = 0;
    qsizetype _iconsBefore = 0;
};

void TestTrayNotification::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("JOYRA_FAKE_DESKTOP_RECORD"), "run through scripts/with-fake-desktop");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // What the product asks before it puts an icon up: the fake host must be taken for a tray.
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(QSystemTrayIcon::supportsMessages());
}

void TestTrayNotification::init()
{
    _before = notifications().size();
    _iconsBefore = recorded(QStringLiteral("RegisterStatusNotifierItem")).size();
}

void TestTrayNotification::notifierPutsEachMessageOnTheDesktopOnce()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    DesktopNotifier notifier;
    notifier.setActive(true, &window);
    // The icon is on the tray before any message.
    QTRY_VERIFY(recorded(QStringLiteral("RegisterStatusNotifierItem")).size() > _iconsBefore);
    QCOMPARE(notifications().size(), _before);

    const QString title = QStringLiteral("장치 1대가 오프라인입니다");
    const QString text = QStringLiteral("출구 \"B\" & <1층>: 10분 넘게 연결되지 않았습니다");
    QVERIFY(notifier.notify(title, text, &window));
    QTRY_COMPARE(notifications().size(), _before + 1);
    const QJsonObject first = notifications().at(_before);
    QCOMPARE(first.value(QLatin1String("summary")).toString(), title);
    QCOMPARE(first.value(QLatin1String("body")).toString(), text);
    QCOMPARE(first.value(QLatin1String("app_name")).toString(), QCoreApplication::applicationName());

    // A second message arrives as one more, and the first was not sent again meanwhile.
    const QString again = QStringLiteral("장치 1대가 다시 연결되었습니다");
    QVERIFY(notifier.notify(again, QStringLiteral("출구"), &window));
    QTRY_COMPARE(notifications().size(), _before + 2);
    QCOMPARE(notifications().at(_before + 1).value(QLatin1String("summary")).toString(), again);
    QCOMPARE(notifications().at(_before).value(QLatin1String("summary")).toString(), title);
}

void TestTrayNotification::offlineAlertsReachTheDesktopOnceEachWay()
{
    ScriptedZone zone;
    ZoneSession session(BrokerEndpoint{QStringLiteral("127.0.0.1"), 1});
    session.setZoneSerial(QStringLiteral("ZONE"));
    HomeScreenDeps deps;
    deps.requests = zone.requests();
    // No notify function: the alerts take the product's own way to the desktop.
    auto* home = new HomeScreen(session, std::move(deps));
    test::TestShell shell(home);
    shell.resize(1000, 700);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_COMPARE(home->state(), HomeScreen::State::Shown);

    OfflineAwareness& awareness = *home->offlineAwareness();
    awareness.autoRefresh().setSpread(0);
    awareness.autoRefresh().setInterval(40ms);
    home->flow()->offlineWatch().setGrace(150ms);
    awareness.setEnabled(true);
    // Switched on, the tray icon goes up before anything is to be said.
    QTRY_VERIFY(recorded(QStringLiteral("RegisterStatusNotifierItem")).size() > _iconsBefore);
    QCOMPARE(notifications().size(), _before);

    const int loadsOnline = zone.loads;
    zone.online[QStringLiteral("BB")] = false;
    QTRY_VERIFY_WITH_TIMEOUT(notifications().size() == _before + 1, 10'000);
    const QJsonObject offline = notifications().at(_before);
    QCOMPARE(offline.value(QLatin1String("summary")).toString(), QStringLiteral("장치 1대가 오프라인입니다"));
    QVERIFY2(offline.value(QLatin1String("body")).toString().startsWith(QStringLiteral("출구: ")),
             qPrintable(offline.value(QLatin1String("body")).toString()));
    QVERIFY(zone.loads > loadsOnline);

    // Several refreshes still see it offline: no second alert for it.
    const int loadsAtAlert = zone.loads;
    QTRY_VERIFY(zone.loads >= loadsAtAlert + 3);
    QCOMPARE(notifications().size(), _before + 1);
    zone.online[QStringLiteral("BB")] = true;
    QTRY_VERIFY_WITH_TIMEOUT(notifications().size() >= _before + 2, 10'000);
    const QList<QJsonObject> all = notifications();
    QCOMPARE(all.size(), _before + 2);
    QCOMPARE(all.at(_before + 1).value(QLatin1String("summary")).toString(),
             QStringLiteral("장치 1대가 다시 연결되었습니다"));
    QCOMPARE(all.at(_before + 1).value(QLatin1String("body")).toString(), QStringLiteral("출구"));
    // The desktop showed them, so the window did not say them again.
    QCOMPARE(shell.noticesShown(), 0);
}

QTEST_MAIN(TestTrayNotification)
#include "tst_traynotification.moc"
