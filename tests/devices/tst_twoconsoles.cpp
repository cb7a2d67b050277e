// Two consoles signed in to one zone, on one mosquitto: the list connections of both present the zone serial, so the
// broker closes the first console's when the second's connects. The first console's banner says that another console
// may have taken the connection, and its list loads by itself once more after a random 1-3 s.
#include "devices/HomeScreen.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/TestShell.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;
using namespace std::chrono_literals;

namespace {
const QString serial = QStringLiteral("JOYRA-DEMO-0001");
} // namespace

class TestTwoConsoles : public QObject
{
    Q_OBJECT
private slots:
    void secondConsoleTakesTheFirstsListConnection();
};

void TestTwoConsoles::secondConsoleTakesTheFirstsListConnection()
{
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    auto model = ZoneModel::load(test::sampleFixturePath());
    QVERIFY(std::holds_alternative<ZoneModel>(model));
    SimulatorOptions options;
    options.broker = broker.endpoint();
    options.clientId = QStringLiteral("zonesim-two-consoles");
    // The first console is still waiting for its reply when the second connects.
    options.replyDelayMs = 1000;
    Simulator simulator(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(&simulator, &Simulator::ready);
    simulator.start();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10'000);

    // The product's retry wait, 1 to 3 s.
    ZoneSession first(broker.endpoint());
    first.setZoneSerial(serial);
    first.setAppUuid16(QStringLiteral("0000000000000001"));
    QCOMPARE(first.timings().takeoverRetryMin, 1000ms);
    QCOMPARE(first.timings().takeoverRetryMax, 3000ms);
    auto* home = new HomeScreen(first, HomeScreenDeps{});
    test::TestShell shell(home);
    QSignalSpy scheduled(home->flow(), &DeviceListFlow::takeoverRetryScheduled);
    shell.resize(800, 700);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    const auto listConnections = [&broker] { return broker.connectedClientIds().count(serial); };
    QTRY_COMPARE_WITH_TIMEOUT(listConnections(), 1, 10'000);
    QTRY_VERIFY(broker.logContains(QStringLiteral("Received SUBSCRIBE from ") + serial));

    ZoneSession second(broker.endpoint());
    second.setZoneSerial(serial);
    second.setAppUuid16(QStringLiteral("0000000000000002"));
    const auto secondLoad = test::launch(second.loadDeviceList(0, 0));

    // Not "the server dropped the connection": the other console is the likely reason, and a retry is on its way.
    auto* banner = home->findChild<QLabel*>(QStringLiteral("loadFailureText"));
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Failed, 10'000);
    QCOMPARE(banner->text(), QStringLiteral("같은 시리얼로 로그인한 다른 조이라 매니저가 연결을 가져갔을 수 있습니다"));
    QVERIFY(banner->isVisible());
    QCOMPARE(scheduled.size(), 1);
    const auto wait = scheduled.first().first().value<std::chrono::milliseconds>();
    QVERIFY2(wait >= 1000ms && wait <= 3000ms, qPrintable(QString::number(wait.count())));
    QCOMPARE(listConnections(), 2);

    // The second console gets its list; then the first one's retry gets its own.
    QTRY_VERIFY_WITH_TIMEOUT(secondLoad->has_value(), 10'000);
    QCOMPARE(secondLoad->value().outcome.status, ExchangeOutcome::Status::Done);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 15'000);
    QCOMPARE(listConnections(), 3);
    QVERIFY(!banner->isVisible());
    QCOMPARE(home->flow()->records().size(), secondLoad->value().records.size());
    QVERIFY(!home->flow()->isTakeoverRetryPending());
    QCOMPARE(scheduled.size(), 1);
}

QTEST_MAIN(TestTwoConsoles)
#include "tst_twoconsoles.moc"
