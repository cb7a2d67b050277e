#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "core/Console.h"
#include "devices/HomeScreen.h"
#include "signin/SerialInputScreen.h"
#include "zone/ZoneSession.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "support/TempSettings.h"
#include "ui/TransientNotice.h"
#include "zonesim/Simulator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;

// Sign-in from start-up to the device list, with the real window, a real broker and the zone simulator.
class TestSignInEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zoneCheckAgainstSimulator_data();
    void zoneCheckAgainstSimulator();
    void firstStartSignsInAndStoresSerial();
    void wrongSerialShowsFailureNotice();
    void storedRejectedSerialLeadsToSignIn();
    void storedSerialWithBrokerDownLeadsToSignIn();
    void failureNoticeSaysWhy_data();
    void failureNoticeSaysWhy();

private:
    // Without an endpoint the app uses the shared broker; tests of a failing connection pass their
    // own.
    void startApp(std::optional<BrokerEndpoint> endpoint = std::nullopt);
    // Reached through the window, so it is usable only between startApp() and cleanup().
    ZoneSession& session() const { return _app->session(); }
    // Null when the root page shows something other than the sign-in screen.
    SerialInputScreen* signInScreen() const { return qobject_cast<SerialInputScreen*>(_app->rootPage()->content()); }
    void typeAndSave(const QString& serial);

    // Members are destroyed in reverse order: the window first, then its settings, the simulator,
    // and last the broker they connect to.
    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _app;
};

void TestSignInEndToEnd::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    QVERIFY(std::holds_alternative<ZoneModel>(model));
    SimulatorOptions options;
    options.broker = _broker.endpoint();
    options.clientId = QStringLiteral("zonesim-e2e");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10'000);
}

// A new settings file for each test and data row, so that a serial stored by one cannot sign the
// next one in.
void TestSignInEndToEnd::init()
{
    _settings = std::make_unique<test::TempSettings>();
}

void TestSignInEndToEnd::cleanup()
{
    _app.reset();
    setConsoleTap({});
}

// Stored values have to be in the settings file before this call, since the window looks for a
// serial as it starts.
void TestSignInEndToEnd::startApp(std::optional<BrokerEndpoint> endpoint)
{
    auto store = std::make_shared<QSettingsStore>(_settings->path());
    auto* zone = new ZoneSession(endpoint.value_or(_broker.endpoint()));
    _app = std::make_unique<MainWindow>(zone,
                                        RootPageDeps::standard(*zone, store, {QHostAddress(QHostAddress::LocalHost)}));
    _app->show();
}

void TestSignInEndToEnd::typeAndSave(const QString& serial)
{
    SerialInputScreen* screen = signInScreen();
    QVERIFY(screen);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("serialField"));
    // Typed keys would be added to a serial already in the field, so this helper is only for a
    // screen that opens empty. A failed check here ends the helper, not the test that called it.
    QVERIFY(field->text().isEmpty());
    QTest::keyClicks(field, serial);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
}

// The flags are listed as Tindo, Vexa, Munto. The test starts from true, true, false, so the
// "Munto only" row must turn all three around, while the unknown zone must leave them as they
// were.
void TestSignInEndToEnd::zoneCheckAgainstSimulator_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<bool>>("flags");
    QTest::newRow("demo zone") << QStringLiteral("JOYRA-DEMO-0001") << true << QList<bool>{true, true, true};
    QTest::newRow("Munto only") << QStringLiteral("JOYRA-MUNTO-0002") << true << QList<bool>{false, false, true};
    QTest::newRow("unknown zone") << QStringLiteral("JOYRA-NONE-9999") << false << QList<bool>{true, true, false};
}

void TestSignInEndToEnd::zoneCheckAgainstSimulator()
{
    QFETCH(QString, serial);
    QFETCH(bool, answer);
    QFETCH(QList<bool>, flags);
    // A session of its own, without a window, so only the check itself is measured.
    ZoneSession zone(_broker.endpoint());
    zone.setZoneSerial(serial);
    zone.setAppUuid16(QStringLiteral("1234567890123456"));
    zone.setZoneFlags({true, true, false});
    // The simulator's own connection is in this process too, but it is open at both counts and so
    // cancels out.
    const int sockets = test::openSocketCount();
    QElapsedTimer timer;
    timer.start();
    auto result = test::launch(zone.validateSerial(ZoneSession::Trace::Quiet));
    // The first star below reaches the holder that launch() returned and the second the optional
    // in it, which is why a value is awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20'000);
    QCOMPARE((**result).accepted, answer);
    // Whatever the answer, the zone server gave it: the connection is not to blame.
    QCOMPARE((**result).trouble, ConnectionTrouble::None);
    // An unknown zone is refused by the reply, without the five-second wait.
    QVERIFY(timer.elapsed() < 4000);
    const ZoneFlags& set = zone.zoneFlags();
    QCOMPARE((QList<bool>{set.hasHopmatTindo, set.hasHopmatVexa, set.hasMunto}), flags);
    // The check must have closed its connection by the time its answer is there.
    QCOMPARE(test::openSocketCount(), sockets);
}

void TestSignInEndToEnd::firstStartSignsInAndStoresSerial()
{
    QStringList console;
    // Set before the app starts, so that lines from the first connection on are caught.
    setConsoleTap([&console](const QString& line) { console << line; });
    const QString serial = QStringLiteral("JOYRA-DEMO-0001");
    // Counts how often this serial was presented as a client identifier. The broker is shared and
    // other tests use the same serial, so only the increase over the starting count means
    // anything.
    const auto connections = [this, &serial] { return _broker.connectedClientIds().count(serial); };
    const qsizetype before = connections();
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::SignIn, 15'000);
    // A first start makes no broker connection before a serial is entered.
    QCOMPARE(connections(), before);

    // Typed with blanks around it; the stored value and the session's below must both be without
    // them.
    typeAndSave(QStringLiteral("  JOYRA-DEMO-0001 "));
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::DeviceList, 20'000);
    // Read through a separate QSettings object, not through the app's own store.
    QCOMPARE(QSettings(_settings->path(), QSettings::IniFormat).value(QStringLiteral("serial_number")).toString(),
             QStringLiteral("JOYRA-DEMO-0001"));
    QCOMPARE(session().zoneSerial(), std::optional<QString>(QStringLiteral("JOYRA-DEMO-0001")));
    QCOMPARE(session().zoneFlags(), (ZoneFlags{true, true, true}));
    // The device list of the signed-in zone follows.
    auto* home = qobject_cast<HomeScreen*>(_app->rootPage()->content());
    QVERIFY(home);
    // The home screen is there before its list has loaded, so the rows are counted only in the
    // Shown state.
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QCOMPARE(home->deviceRows().size(), 10);

    // The screen's check, the root page's second check and the list's load each presented the serial as identifier.
    QCOMPARE(connections(), before + 3);
    QVERIFY(console.contains(QStringLiteral("▶ MQTT 연결됨")));
    QVERIFY(console.contains(QStringLiteral("▶ MQTT 끊김")));
}

void TestSignInEndToEnd::wrongSerialShowsFailureNotice()
{
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::SignIn, 15'000);
    // Kept to show below that the failure leaves this same screen in place and does not build a
    // new one.
    SerialInputScreen* screen = signInScreen();
    typeAndSave(QStringLiteral("NOT-A-ZONE"));
    QTRY_COMPARE_WITH_TIMEOUT(_app->notice()->text(), QStringLiteral("시리얼 인증에 실패했습니다"), 10'000);
    QCOMPARE(signInScreen(), screen);
    QVERIFY(!screen->isValidating());
    // A refused serial must not reach the settings, or the next start would try it again.
    QVERIFY(!QSettings(_settings->path(), QSettings::IniFormat).contains(QStringLiteral("serial_number")));
}

void TestSignInEndToEnd::storedRejectedSerialLeadsToSignIn()
{
    // Written in INI form before the app starts, as an earlier sign-in would have left it.
    _settings->writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=GONE-ZONE\n");
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::SignIn, 15'000);
    // Shows that the stored serial was really tried at the broker and that sign-in was not reached
    // by skipping the check.
    QVERIFY(_broker.connectedClientIds().contains(QStringLiteral("GONE-ZONE")));
    // The stored serial waits in the field, to be corrected or tried again.
    QCOMPARE(signInScreen()->findChild<QLineEdit*>(QStringLiteral("serialField"))->text(), QStringLiteral("GONE-ZONE"));
    // The refusal does not erase the stored serial.
    QCOMPARE(QSettings(_settings->path(), QSettings::IniFormat).value(QStringLiteral("serial_number")).toString(),
             QStringLiteral("GONE-ZONE"));
    // The stored identifier is taken over, not replaced by a new one.
    QCOMPARE(session().appUuid16(), QStringLiteral("0000000000000042"));
}

void TestSignInEndToEnd::storedSerialWithBrokerDownLeadsToSignIn()
{
    // Listening without a port number lets the system pick a free one. The port is read before
    // close(), which resets it, and connections to it are refused afterwards.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const BrokerEndpoint down{QStringLiteral("127.0.0.1"), closed.serverPort()};
    closed.close();
    _settings->writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=JOYRA-DEMO-0001\n");
    startApp(down);
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::SignIn, 15'000);
    // A broker that cannot be reached says nothing about the serial, so it stays stored.
    QCOMPARE(QSettings(_settings->path(), QSettings::IniFormat).value(QStringLiteral("serial_number")).toString(),
             QStringLiteral("JOYRA-DEMO-0001"));
    // The empty sign-in screen says why the stored serial was not taken.
    QVERIFY(_app->notice()->isVisible());
    // At start-up the reason stands alone; after a typed serial the same text follows the line
    // about the failed check.
    QCOMPARE(_app->notice()->text(), QStringLiteral("서버에 연결할 수 없습니다"));
}

// The peer column selects the set-up branch in the test. The mute peer and the silent simulator
// fail at different stages, before and after the broker accepts the connection, but must give the
// same text.
void TestSignInEndToEnd::failureNoticeSaysWhy_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("notice");
    const QString failed = QStringLiteral("시리얼 인증에 실패했습니다");
    QTest::newRow("broker refuses TCP") << QStringLiteral("closed port") << QStringLiteral("JOYRA-DEMO-0001")
                                        << failed + QStringLiteral("\n서버에 연결할 수 없습니다");
    QTest::newRow("peer accepts TCP and never answers")
        << QStringLiteral("mute peer") << QStringLiteral("JOYRA-DEMO-0001")
        << failed + QStringLiteral("\n서버가 응답하지 않습니다");
    QTest::newRow("zone server does not reply")
        << QStringLiteral("simulator without replies") << QStringLiteral("JOYRA-DEMO-0001")
        << failed + QStringLiteral("\n서버가 응답하지 않습니다");
    // The zone server answered: the zone is unknown, and the specified text says all there is.
    QTest::newRow("unknown zone") << QStringLiteral("simulator") << QStringLiteral("JOYRA-NONE-9999") << failed;
}

// The sign-in screen's failure notice keeps its text and adds the reason where the connection, not the zone, failed.
void TestSignInEndToEnd::failureNoticeSaysWhy()
{
    QFETCH(QString, peer);
    QFETCH(QString, serial);
    QFETCH(QString, notice);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const BrokerEndpoint local{QStringLiteral("127.0.0.1"), server.serverPort()};
    // Accepted connections stay open and hear nothing back.
    QList<QTcpSocket*> held;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            held << socket;
    });
    test::MosquittoBroker quietBroker;
    std::unique_ptr<Simulator> quietSimulator;
    std::optional<BrokerEndpoint> endpoint;
    if (peer == u"closed port") {
        server.close();
        endpoint = local;
    } else if (peer == u"mute peer") {
        endpoint = local;
    } else if (peer == u"simulator without replies") {
        QVERIFY2(quietBroker.start(), qPrintable(quietBroker.errorString()));
        auto model = ZoneModel::load(joyra::test::sampleFixturePath());
        QVERIFY(std::holds_alternative<ZoneModel>(model));
        SimulatorOptions options;
        options.broker = quietBroker.endpoint();
        options.clientId = QStringLiteral("zonesim-quiet");
        options.noReply = true;
        quietSimulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
        QSignalSpy ready(quietSimulator.get(), &Simulator::ready);
        quietSimulator->start();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10'000);
        endpoint = quietBroker.endpoint();
    }
    startApp(endpoint);
    ZoneTimings timings = session().timings();
    timings.connackWait = std::chrono::milliseconds(200);
    timings.zoneCheckReplyLimit = std::chrono::milliseconds(500);
    session().setTimings(timings);
    QTRY_COMPARE_WITH_TIMEOUT(_app->rootPage()->state(), RootPage::State::SignIn, 15'000);
    SerialInputScreen* screen = signInScreen();
    typeAndSave(serial);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isValidating(), 10'000);
    QVERIFY(_app->notice()->isVisible());
    QCOMPARE(_app->notice()->text(), notice);
    QCOMPARE(signInScreen(), screen);
}

// The test class is defined in this source file, so its moc code has to be included after it.
QTEST_MAIN(TestSignInEndToEnd)
#include "tst_signin_e2e.moc"
