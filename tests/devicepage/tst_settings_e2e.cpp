// A device save end to end: the real main window, a real broker and the zone simulator. The operator opens the first
// device of the demo zone from the list with the keyboard, changes volume, rotation and nickname and saves; the
// simulator holds the new values, the list reloads and shows the new nickname, and the notice stays over it.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devicepage/EditDeviceScreen.h"
#include "devicepage/NicknameDialog.h"
#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "support/TempSettings.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/NavigationStack.h"
#include "ui/TransientNotice.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace joyra;
using namespace joyra::zonesim;

class TestSettingsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
        // The window closing in one test must not end the run of the next.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void cleanup()
    {
        _app.reset();
        _simulator.reset();
        // A device page left open ended its wait with the window; let the waiting coroutines resume and finish.
        QCoreApplication::sendPostedEvents();
    }

    void openChangeAndSaveTheFirstDevice();
    void leavingWithEscapeSendsNothing();
    void nicknameWithASlashRaisesNoAlarm_data();
    void nicknameWithASlashRaisesNoAlarm();
    void closingTheWindowAsksTheDevicePage_data();
    void closingTheWindowAsksTheDevicePage();

private:
    HomeScreen* start();
    EditDeviceScreen* openFirstDevice(HomeScreen* home);
    // How many connections the broker has taken from clients whose identifier starts so.
    int connectionsAs(const QString& clientIdStart);
    // The page's unsaved-changes question, once it is up and has the keyboard.
    QMessageBox* leaveQuestion(EditDeviceScreen* page);
    const SimDevice& simulated(int index) const
    {
        return _simulator->model().zone(QStringLiteral("JOYRA-DEMO-0001"))->devices.at(size_t(index));
    }

    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    test::TempSettings _settings;
    std::unique_ptr<MainWindow> _app;
};

HomeScreen* TestSettingsEndToEnd::start()
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return nullptr;
    SimulatorOptions options;
    options.broker = _broker.endpoint();
    options.clientId = QStringLiteral("zonesim-settings-e2e");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    if (!QTest::qWaitFor([&] { return ready.size() == 1; }, 10'000))
        return nullptr;

    _settings.writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=JOYRA-DEMO-0001\n");
    auto store = std::make_shared<QSettingsStore>(_settings.path());
    auto* session = new ZoneSession(_broker.endpoint());
    // The reload after a save starts with the page's result, so a test sees whether it came by what follows.
    ZoneTimings timings = session->timings();
    timings.reloadAfterSave = std::chrono::milliseconds(0);
    session->setTimings(timings);
    RootPageDeps deps = RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)});
    _app = std::make_unique<MainWindow>(session, std::move(deps));
    _app->show();
    if (!QTest::qWaitForWindowActive(_app.get()))
        return nullptr;
    if (!QTest::qWaitFor([this] { return _app->rootPage()->state() == RootPage::State::DeviceList; }, 15'000))
        return nullptr;
    auto* home = qobject_cast<HomeScreen*>(_app->rootPage()->content());
    if (!home || !QTest::qWaitFor([home] { return home->state() == HomeScreen::State::Shown; }, 10'000))
        return nullptr;
    return home;
}

EditDeviceScreen* TestSettingsEndToEnd::openFirstDevice(HomeScreen* home)
{
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    if (!list)
        return nullptr;
    list->setFocus();
    list->setCurrentIndex(home->model()->index(0));
    QTest::keyClick(list, Qt::Key_Return);
    EditDeviceScreen* page = nullptr;
    const bool opened =
        QTest::qWaitFor([&] { return (page = qobject_cast<EditDeviceScreen*>(_app->navigation()->top())); }, 5000);
    return opened ? page : nullptr;
}

void TestSettingsEndToEnd::openChangeAndSaveTheFirstDevice()
{
    HomeScreen* home = start();
    QVERIFY(home);
    const std::shared_ptr<DeviceRecord> listed = home->model()->recordAt(0);
    EditDeviceScreen* page = openFirstDevice(home);
    QVERIFY(page);
    // The list's own record, not a copy.
    QCOMPARE(page->record().get(), listed.get());
    QCOMPARE(page->mac(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    QCOMPARE(page->volumePercent(), 50);

    // Volume to the top, rotation down, a new nickname: all from the keyboard.
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(page->volumePercent(), 100);
    auto* up = page->findChild<AccentRadio*>(QStringLiteral("rotationRadio0"));
    up->setFocus();
    QTest::keyClick(up, Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(page->rotation(), 2);
    QTest::keyClick(page, Qt::Key_F2);
    NicknameDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<NicknameDialog*>()) && dialog->isVisible());
    dialog->field()->insert(QStringLiteral("큰 매트"));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QTRY_COMPARE(page->nickname(), QStringLiteral("큰 매트"));
    QTRY_VERIFY(QApplication::activeWindow() == _app.get());

    // The read-back's notice replaces the first one about 100 ms after the page closes, sooner than a loaded machine
    // may let the test look: each is recorded as it goes up.
    QSignalSpy notices(_app->notice(), &TransientNotice::shown);
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
    // Closed with true, the notice over the list.
    QTRY_VERIFY_WITH_TIMEOUT(_app->navigation()->top() != page, 5000);
    QVERIFY(_app->notice()->isVisible());
    QVERIFY(!notices.isEmpty());
    QCOMPARE(notices.first().first().toString(), QStringLiteral("설정이 적용되었습니다."));
    // The record the list holds took the nickname at once.
    QCOMPARE(listed->nickname(), QStringLiteral("큰 매트"));

    // The simulator stored the values, the list reloaded and shows them, and the notice is still there.
    QTRY_COMPARE_WITH_TIMEOUT(simulated(0).get(Field::Nickname), QStringLiteral("큰 매트"), 5000);
    QCOMPARE(simulated(0).get(Field::Volume), QStringLiteral("100"));
    QCOMPARE(simulated(0).get(Field::Rotation), QStringLiteral("2"));
    QTRY_VERIFY_WITH_TIMEOUT(home->model()->recordAt(0) != listed, 5000);
    QTRY_COMPARE(home->state(), HomeScreen::State::Shown);
    DeviceListModel* model = home->model();
    QCOMPARE(model->data(model->index(0), DeviceListModel::LabelRole).toString(), QStringLiteral("큰 매트"));
    QCOMPARE(model->recordAt(0)->volume(), QStringLiteral("100"));
    QCOMPARE(model->recordAt(0)->rotation(), QStringLiteral("2"));
    // The reloaded record holds what was sent: the notice says the zone stored it, and the card is not marked.
    QTRY_COMPARE(_app->notice()->text(), QStringLiteral("설정이 서버에 저장되었습니다."));
    QVERIFY(_app->notice()->isVisible());
    QCOMPARE(notices.size(), 2);
    QVERIFY(!model->data(model->index(0), DeviceListModel::NotStoredSaveRole).toBool());
}

void TestSettingsEndToEnd::nicknameWithASlashRaisesNoAlarm_data()
{
    QTest::addColumn<bool>("withVolume");
    QTest::addColumn<QString>("notice");
    // Only the nickname changed: the volume and rotation found again were there before the save, so nothing of it
    // was checked and the notice does not say it was stored.
    QTest::newRow("nickname only") << false
                                   << QStringLiteral("별명은 서버가 다르게 표시해 저장되었는지 확인하지 못했습니다.");
    QTest::newRow("with a new volume")
        << true << QStringLiteral("설정이 서버에 저장되었습니다. 별명은 서버가 다르게 표시해 확인하지 못했습니다.");
}

void TestSettingsEndToEnd::nicknameWithASlashRaisesNoAlarm()
{
    // The simulator shows a stored "/" as a look-alike: the read-back cannot compare the nickname, so it neither
    // marks the card nor says the zone missed it, and says that the nickname went unchecked.
    QFETCH(bool, withVolume);
    QFETCH(QString, notice);
    HomeScreen* home = start();
    QVERIFY(home);
    EditDeviceScreen* page = openFirstDevice(home);
    QVERIFY(page);
    if (withVolume) {
        auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(page->volumePercent(), 100);
    }
    QTest::keyClick(page, Qt::Key_F2);
    NicknameDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<NicknameDialog*>()) && dialog->isVisible());
    dialog->field()->insert(QStringLiteral("1/2 매트"));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QTRY_COMPARE(page->nickname(), QStringLiteral("1/2 매트"));
    QSignalSpy notices(_app->notice(), &TransientNotice::shown);
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10'000);
    QCOMPARE(simulated(0).get(Field::Nickname), QStringLiteral("1/2 매트"));
    QCOMPARE(simulated(0).get(Field::Volume), withVolume ? QStringLiteral("100") : QStringLiteral("50"));
    QCOMPARE(notices.at(1).first().toString(), notice);
    DeviceListModel* model = home->model();
    QVERIFY(!model->data(model->index(0), DeviceListModel::NotStoredSaveRole).toBool());
}

void TestSettingsEndToEnd::leavingWithEscapeSendsNothing()
{
    HomeScreen* home = start();
    QVERIFY(home);
    const std::shared_ptr<DeviceRecord> listed = home->model()->recordAt(0);
    EditDeviceScreen* page = openFirstDevice(home);
    QVERIFY(page);
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QVERIFY(page->hasUnsavedChanges());
    const int listConnections = connectionsAs(QStringLiteral("JOYRA-DEMO-0001"));
    const int saveConnections = connectionsAs(QStringLiteral("edit_client_"));
    QTest::keyClick(slider, Qt::Key_Escape);
    // Asked first; "저장 안 함" from the keyboard leaves without sending.
    QMessageBox* box = leaveQuestion(page);
    QVERIFY(box);
    for (int i = 0; i < 6 && box->focusWidget()->objectName() != u"leaveDiscardButton"; ++i)
        QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
    QCOMPARE(box->focusWidget()->objectName(), QStringLiteral("leaveDiscardButton"));
    QTest::keyClick(box->focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(_app->navigation()->top() != page);
    // The operator reloads the list by hand. A reload the page had caused would start at once on its result: either
    // the list is loading already, or by the time this reload is shown the broker has seen both.
    QCOMPARE(home->state(), HomeScreen::State::Shown);
    QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(home->model()->recordAt(0) != listed, 5000);
    QTRY_COMPARE(home->state(), HomeScreen::State::Shown);
    QCOMPARE(connectionsAs(QStringLiteral("JOYRA-DEMO-0001")), listConnections + 1);
    QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), saveConnections);
    QCOMPARE(simulated(0).get(Field::Volume), QStringLiteral("50"));
    QCOMPARE(home->model()->recordAt(0)->volume(), QStringLiteral("50"));
    QVERIFY(!_app->notice()->isVisible());
}

void TestSettingsEndToEnd::closingTheWindowAsksTheDevicePage_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("save") << "save";
    QTest::newRow("discard") << "discard";
    QTest::newRow("cancel") << "cancel";
}

void TestSettingsEndToEnd::closingTheWindowAsksTheDevicePage()
{
    QFETCH(QString, answer);
    HomeScreen* home = start();
    QVERIFY(home);
    EditDeviceScreen* page = openFirstDevice(home);
    QVERIFY(page);
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(page->volumePercent(), 100);
    const int saves = connectionsAs(QStringLiteral("edit_client_"));

    // The window's close control: refused for now, the page asks.
    QVERIFY(!_app->close());
    QVERIFY(_app->isVisible());
    QMessageBox* box = leaveQuestion(page);
    QVERIFY(box);
    // A second close while the question is open asks nothing more.
    QVERIFY(!_app->close());
    QCOMPARE(page->findChildren<QMessageBox*>().size(), 1);

    if (answer == u"save") {
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!_app->isVisible(), 5000);
        QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), saves + 1);
        QTRY_COMPARE(simulated(0).get(Field::Volume), QStringLiteral("100"));
    } else if (answer == u"discard") {
        for (int i = 0; i < 6 && box->focusWidget()->objectName() != u"leaveDiscardButton"; ++i)
            QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
        QCOMPARE(box->focusWidget()->objectName(), QStringLiteral("leaveDiscardButton"));
        QTest::keyClick(box->focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!_app->isVisible());
        QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), saves);
        QCOMPARE(simulated(0).get(Field::Volume), QStringLiteral("50"));
    } else {
        QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!page->findChild<QMessageBox*>());
        QVERIFY(_app->isVisible());
        QCOMPARE(_app->navigation()->top(), page);
        QCOMPARE(page->volumePercent(), 100);
        QCOMPARE(connectionsAs(QStringLiteral("edit_client_")), saves);
    }
}

QMessageBox* TestSettingsEndToEnd::leaveQuestion(EditDeviceScreen* page)
{
    QMessageBox* box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = page->findChild<QMessageBox*>()) && box->isVisible(); }, 5000))
        return nullptr;
    // Keys go to the widget that has the dialog's focus: the offscreen platform does not move the application's focus.
    return box->focusWidget() ? box : nullptr;
}

int TestSettingsEndToEnd::connectionsAs(const QString& clientIdStart)
{
    const QStringList ids = _broker.connectedClientIds();
    return int(
        std::count_if(ids.cbegin(), ids.cend(), [&](const QString& id) { return id.startsWith(clientIdStart); }));
}

QTEST_MAIN(TestSettingsEndToEnd)
#include "tst_settings_e2e.moc"
