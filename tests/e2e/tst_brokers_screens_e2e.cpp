// What the screens say on aedes as installed, which keeps MQTT 3.1's 23-character limit on client identifiers: under
// 3.1 the device page, the bulk summary and the sign-in notice name the refused identifier and its length (and the
// library's text goes to the console); under 3.1.1 the same steps succeed. The real screens, the zone simulator, and
// input through the window.
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "signin/SerialInputScreen.h"
#include "support/AedesBroker.h"
#include "support/BuildPaths.h"
#include "support/ConsoleLines.h"
#include "support/StartedSimulator.h"
#include "support/TestShell.h"
#include "support/WindowInput.h"
#include "ui/AccentSlider.h"
#include "ui/NavigationStack.h"
#include "ui/TransientNotice.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

const QString demoSerial = QStringLiteral("JOYRA-DEMO-0001");
const QString refusedLongId =
    QStringLiteral("서버가 클라이언트 ID를 거부했습니다: 25자로, MQTT 3.1의 한도인 23자를 넘습니다");

QStringList linesStartingWith(const QStringList& lines, const QString& start)
{
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(start))
            found << line;
    }
    return found;
}

} // namespace

class TestBrokersScreensEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void devicePageSave_data();
    void devicePageSave();
    void bulkSummary_data();
    void bulkSummary();
    void signInWithALongSerial_data();
    void signInWithALongSerial();

private:
    void protocolRows();
    // aedes and the simulator under the row's protocol, and a session for the serial.
    bool start(MqttProtocol protocol, const QString& serial);
    HomeScreen* showHome();

    std::unique_ptr<test::AedesBroker> _aedes;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
};

void TestBrokersScreensEndToEnd::init()
{
    if (test::AedesBroker::nodeProgram().isEmpty())
        QSKIP("node is not installed, so aedes cannot run (scripts/setup installs Node.js and aedes)");
}

void TestBrokersScreensEndToEnd::cleanup()
{
    _shell.reset();
    _session.reset();
    _simulator.reset();
    _aedes.reset();
    QCoreApplication::sendPostedEvents();
}

void TestBrokersScreensEndToEnd::protocolRows()
{
    QTest::addColumn<MqttProtocol>("protocol");
    QTest::newRow("MQTT 3.1") << MqttProtocol::V31;
    QTest::newRow("MQTT 3.1.1") << MqttProtocol::V311;
}

bool TestBrokersScreensEndToEnd::start(MqttProtocol protocol, const QString& serial)
{
    _aedes = std::make_unique<test::AedesBroker>();
    if (!_aedes->start()) {
        qWarning("%s", qPrintable(_aedes->errorString()));
        return false;
    }
    BrokerEndpoint endpoint = _aedes->endpoint();
    endpoint.protocol = protocol;
    auto model = ZoneModel::load(test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return false;
    _simulator =
        test::startedSimulator(std::get<ZoneModel>(std::move(model)), endpoint, QStringLiteral("zonesim-screens"));
    if (!_simulator)
        return false;
    _session = std::make_unique<ZoneSession>(endpoint);
    _session->setZoneSerial(serial);
    _session->setAppUuid16(QStringLiteral("0000000000000042"));
    return true;
}

HomeScreen* TestBrokersScreensEndToEnd::showHome()
{
    HomeScreenDeps deps;
    ZoneSession* session = _session.get();
    deps.makeEditPage = [session](std::shared_ptr<DeviceRecord> record) -> Page* {
        return new EditDeviceScreen(*session, std::move(record), [](const QUrl&) { return false; });
    };
    auto* home = new HomeScreen(*_session, std::move(deps));
    _shell = std::make_unique<test::TestShell>(home);
    _shell->resize(800, 900);
    _shell->show();
    if (!QTest::qWaitForWindowActive(_shell.get()))
        return nullptr;
    if (!QTest::qWaitFor([home] { return home->state() == HomeScreen::State::Shown; }, 10'000))
        return nullptr;
    return home->flow()->records().empty() ? nullptr : home;
}

void TestBrokersScreensEndToEnd::devicePageSave_data()
{
    protocolRows();
}

void TestBrokersScreensEndToEnd::devicePageSave()
{
    QFETCH(MqttProtocol, protocol);
    QVERIFY(start(protocol, demoSerial));
    HomeScreen* home = showHome();
    QVERIFY(home);
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    list->setFocus();
    list->setCurrentIndex(home->model()->index(0));
    test::keyClick(list, Qt::Key_Return);
    EditDeviceScreen* page = nullptr;
    QTRY_VERIFY((page = _shell->findChild<EditDeviceScreen*>()) && page->isVisible());
    QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);

    const test::ConsoleLines console;
    QSignalSpy notices(_shell->notice(), &TransientNotice::shown);
    test::keyClick(page, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 15'000);
    if (protocol == MqttProtocol::V31) {
        QCOMPARE(notices.first().first().toString(), QStringLiteral("전송 중 오류 발생: ") + refusedLongId);
        // The page stays with its values; the library's own words are in the console, once.
        QVERIFY(_shell->findChild<EditDeviceScreen*>());
        QTRY_VERIFY(page->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
        const QStringList errors = linesStartingWith(console.lines(), QStringLiteral("Settings save error: "));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("return code 2")), qPrintable(errors.first()));
    } else {
        QCOMPARE(notices.first().first().toString(), QStringLiteral("설정이 적용되었습니다."));
        QTRY_VERIFY(!_shell->findChild<EditDeviceScreen*>());
        QVERIFY(linesStartingWith(console.lines(), QStringLiteral("Settings save error: ")).isEmpty());
    }
}

void TestBrokersScreensEndToEnd::bulkSummary_data()
{
    protocolRows();
}

void TestBrokersScreensEndToEnd::bulkSummary()
{
    QFETCH(MqttProtocol, protocol);
    QVERIFY(start(protocol, demoSerial));
    HomeScreen* home = showHome();
    QVERIFY(home);
    QStringList macs;
    for (const auto& record : home->flow()->records())
        macs << record->mac();
    home->flow()->selection().selectAll(macs);
    home->openBulkSettings();
    BulkSettingsPage* page = nullptr;
    QTRY_VERIFY((page = _shell->findChild<BulkSettingsPage*>()) && page->isVisible());
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    QTRY_COMPARE(QApplication::focusWidget(), slider);
    test::keyClick(slider, Qt::Key_Home);
    const int targets = int(page->targets().size());
    QVERIFY(targets >= 3);

    const test::ConsoleLines console;
    test::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
    auto* summary = page->findChild<QLabel*>(QStringLiteral("bulkSummary"));
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible() && !summary->text().isEmpty(), 20'000);
    auto* unsucceeded = page->findChild<QListWidget*>(QStringLiteral("unsucceededList"));
    if (protocol == MqttProtocol::V31) {
        // Every device not sent for one reason: said once, under the counts, and not again on each device.
        QCOMPARE(summary->text(), QStringLiteral("0대 적용됨 · 0대 실패 · 0대 반영되지 않음 · %1대 보내지 않음\n%2")
                                      .arg(targets)
                                      .arg(refusedLongId));
        QCOMPARE(unsucceeded->count(), targets);
        for (int i = 0; i < unsucceeded->count(); ++i)
            QVERIFY2(unsucceeded->item(i)->text().endsWith(QStringLiteral(" — 보내지 않음")),
                     qPrintable(unsucceeded->item(i)->text()));
        // The device the broker refused names the library's reason on the console; the rest were never tried.
        const QStringList errors = linesStartingWith(console.lines(), QStringLiteral("Bulk settings error for "));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("return code 2")), qPrintable(errors.first()));
    } else {
        QCOMPARE(summary->text(), QStringLiteral("%1대 적용됨 · 0대 실패 · 0대 반영되지 않음").arg(targets));
        QVERIFY(!unsucceeded->isVisible());
        QVERIFY(linesStartingWith(console.lines(), QStringLiteral("Bulk settings error for ")).isEmpty());
    }
}

void TestBrokersScreensEndToEnd::signInWithALongSerial_data()
{
    QTest::addColumn<MqttProtocol>("protocol");
    QTest::addColumn<QString>("notice");
    // Under 3.1 the broker turns the serial away before the zone server hears of it, and the operator is told so;
    // under 3.1.1 the zone server is asked and knows no such zone.
    QTest::newRow("MQTT 3.1") << MqttProtocol::V31 << QStringLiteral("시리얼 인증에 실패했습니다\n") + refusedLongId;
    QTest::newRow("MQTT 3.1.1") << MqttProtocol::V311 << QStringLiteral("시리얼 인증에 실패했습니다");
}

void TestBrokersScreensEndToEnd::signInWithALongSerial()
{
    QFETCH(MqttProtocol, protocol);
    QFETCH(QString, notice);
    QVERIFY(start(protocol, QString()));
    _session->setZoneSerial(std::nullopt);
    auto* screen = new SerialInputScreen(*_session, [](const QString&) {});
    _shell = std::make_unique<test::TestShell>(screen);
    _shell->resize(800, 700);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("serialField"));
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QSignalSpy notices(_shell->notice(), &TransientNotice::shown);
    test::typeText(field, QStringLiteral("JOYRA-LONG-SERIAL-0000001"));
    test::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 15'000);
    QCOMPARE(notices.first().first().toString(), notice);
}

QTEST_MAIN(TestBrokersScreensEndToEnd)
#include "tst_brokers_screens_e2e.moc"
