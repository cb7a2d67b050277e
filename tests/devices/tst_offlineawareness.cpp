// Offline awareness on the real device list, against a zone the test scripts: the automatic refresh, "offline since"
// on the card, one alert each way past the grace period, a muted device, and no refresh while a page lies over the
// list or a bulk change runs.
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/OfflineAwareness.h"
#include "history/HistoryPage.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/TempSettings.h"
#include "support/TestShell.h"
#include "support/WindowInput.h"
#include "ui/Page.h"
#include "ui/TransientNotice.h"
#include "zone/BulkSettings.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QDialog>
#include <QSpinBox>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <coroutine>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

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

// The zone: every load answers at once with the devices as the test has set them; a settings save waits until the
// test lets it end.
struct ScriptedZone
{
    QHash<QString, bool> online{{QStringLiteral("AA"), true}, {QStringLiteral("BB"), true}};
    int loads = 0;
    std::coroutine_handle<> heldSave;
    QStringList saved;

    struct Hold
    {
        ScriptedZone* zone;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { zone->heldSave = handle; }
        void await_resume() const {}
    };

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
        requests.saveSettings = [this](DeviceSettings settings) -> QCoro::Task<ExchangeOutcome> {
            saved << settings.mac;
            co_await Hold{this};
            co_return ExchangeOutcome{};
        };
        return requests;
    }
    void releaseSave()
    {
        if (const auto held = std::exchange(heldSave, {}))
            held.resume();
    }
};

class StandInPage : public Page
{
    Q_OBJECT
};

int rowOf(const DeviceListModel& model, const QString& mac)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.hasCard(row) && model.recordAt(row)->mac() == mac)
            return row;
    }
    return -1;
}

} // namespace

class TestOfflineAwareness : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void offlineSinceGraceAndOneAlertEachWay();
    void noRefreshWhileMinimisedCoveredOrInABulkChange();
    void noRefreshWhileAMemoSaveIsInFlight();
    void rightClickMutesTheCardUnderThePointer();
    void menuKeyOpensTheCurrentCardsHistory_data();
    void menuKeyOpensTheCurrentCardsHistory();
    void devicePageLinksToItsOwnHistory();
    void mutedDevicesStayOutOfABulkChange();
    void optionsAreSetByKeyboardAndRemembered();
    void withoutATrayTheAlertIsANotice();

private:
    ScriptedZone _zone;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
    HomeScreen* _home = nullptr;
    QStringList _alerts;
};

void TestOfflineAwareness::init()
{
    _zone = ScriptedZone{};
    _alerts.clear();
    _session = std::make_unique<ZoneSession>(BrokerEndpoint{QStringLiteral("127.0.0.1"), 1});
    _session->setZoneSerial(QStringLiteral("ZONE"));
    HomeScreenDeps deps;
    deps.requests = _zone.requests();
    deps.notify = [this](const QString& title, const QString& text) { _alerts << title + QLatin1Char('|') + text; };
    _home = new HomeScreen(*_session, std::move(deps));
    _shell = std::make_unique<test::TestShell>(_home);
    _shell->resize(1000, 700);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(_zone.loads, 1);
}

void TestOfflineAwareness::cleanup()
{
    _zone.releaseSave();
    _shell.reset();
    _session.reset();
    QCoreApplication::sendPostedEvents();
}

void TestOfflineAwareness::offlineSinceGraceAndOneAlertEachWay()
{
    OfflineAwareness& awareness = *_home->offlineAwareness();
    // Off by default: the switch in the header says so and nothing refreshes.
    auto* toggle = _home->findChild<QToolButton*>(QStringLiteral("autoRefreshButton"));
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    QVERIFY(!awareness.isEnabled());
    awareness.autoRefresh().setSpread(0);
    awareness.autoRefresh().setInterval(40ms);
    _home->flow()->offlineWatch().setGrace(150ms);
    // The operator switches it on with the keyboard.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(awareness.isEnabled());
    QTRY_VERIFY(_zone.loads >= 3);

    _zone.online[QStringLiteral("BB")] = false;
    DeviceListModel& model = *_home->model();
    QTRY_VERIFY(!model.data(model.index(rowOf(model, QStringLiteral("BB"))), DeviceListModel::PresenceTextRole)
                     .toString()
                     .isEmpty());
    const QModelIndex bb = model.index(rowOf(model, QStringLiteral("BB")));
    QVERIFY(bb.data(DeviceListModel::PresenceTextRole).toString().startsWith(QStringLiteral("오프라인 (")));
    QVERIFY(bb.data(DeviceListModel::PresenceChangedRole).toBool());
    QVERIFY(bb.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("오프라인 (")));
    // Within the grace period: no alert yet.
    QVERIFY(_alerts.isEmpty());
    QTRY_COMPARE(_alerts.size(), 1);
    // The change stays marked through the refreshes until the operator moves to the card.
    QVERIFY(model.index(rowOf(model, QStringLiteral("BB"))).data(DeviceListModel::PresenceChangedRole).toBool());
    auto* list = _home->findChild<DeviceListView*>();
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(model.index(rowOf(model, QStringLiteral("AA"))));
    test::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().data(DeviceListModel::MacRole).toString(), QStringLiteral("BB"));
    QVERIFY(!model.index(rowOf(model, QStringLiteral("BB"))).data(DeviceListModel::PresenceChangedRole).toBool());
    QVERIFY(_alerts.front().contains(QStringLiteral("출구")));
    // Still offline for many more refreshes: still one alert.
    const int loads = _zone.loads;
    QTRY_VERIFY(_zone.loads >= loads + 5);
    QCOMPARE(_alerts.size(), 1);

    // A muted device stays quiet when it goes, and the one back is announced once.
    awareness.setMuted(QStringLiteral("AA"), true);
    QVERIFY(model.index(rowOf(model, QStringLiteral("AA"))).data(DeviceListModel::MutedRole).toBool());
    _zone.online[QStringLiteral("AA")] = false;
    _zone.online[QStringLiteral("BB")] = true;
    QTRY_COMPARE(_alerts.size(), 2);
    QVERIFY(_alerts.at(1).contains(QStringLiteral("출구")));
    // BB, the current card, is back: the reload keeps the card current, which is no look at the change.
    QCOMPARE(list->currentIndex().data(DeviceListModel::MacRole).toString(), QStringLiteral("BB"));
    QVERIFY(model.index(rowOf(model, QStringLiteral("BB"))).data(DeviceListModel::PresenceChangedRole).toBool());
    const int later = _zone.loads;
    QTRY_VERIFY(_zone.loads >= later + 8);
    QCOMPARE(_alerts.size(), 2);
    QVERIFY(
        model.index(rowOf(model, QStringLiteral("BB"))).data(DeviceListModel::PresenceTextRole).toString().isEmpty());
}

void TestOfflineAwareness::noRefreshWhileMinimisedCoveredOrInABulkChange()
{
    OfflineAwareness& awareness = *_home->offlineAwareness();
    awareness.autoRefresh().setSpread(0);
    awareness.autoRefresh().setInterval(30ms);
    awareness.setEnabled(true);
    QTRY_VERIFY(_zone.loads >= 2);

    // A page over the list: the refresh comes due and waits; the page closes and it runs.
    auto* page = new StandInPage;
    _shell->push(page);
    QTRY_VERIFY(!_home->isVisible());
    int loads = _zone.loads;
    QTRY_VERIFY(awareness.autoRefresh().isWaitingToRun());
    QCOMPARE(_zone.loads, loads);
    page->finish();
    QTRY_COMPARE(_zone.loads, loads + 1);

    // The window minimised: the same, and it runs once the window is back.
    QTRY_VERIFY(_home->isVisible());
    _shell->showMinimized();
    QTRY_VERIFY(_shell->isMinimized());
    loads = _zone.loads;
    QTRY_VERIFY(awareness.autoRefresh().isWaitingToRun());
    QCOMPARE(_zone.loads, loads);
    _shell->showNormal();
    QTRY_VERIFY(_zone.loads > loads);

    // A bulk change in flight: the same.
    const auto run = _home->flow()->startBulk(_home->flow()->records(), BulkChange{30, std::nullopt});
    QVERIFY(run);
    QTRY_VERIFY(_zone.heldSave);
    loads = _zone.loads;
    QTRY_VERIFY(awareness.autoRefresh().isWaitingToRun());
    QCOMPARE(_zone.loads, loads);
    _zone.releaseSave();
    QTRY_VERIFY(_zone.heldSave);
    _zone.releaseSave();
    // The bulk change's own reload, then the refreshes go on.
    QTRY_VERIFY(_zone.loads >= loads + 2);
}

namespace {

QPoint centreOf(HomeScreen* home, const QString& mac)
{
    auto* list = home->findChild<DeviceListView*>();
    return list->visualRect(home->model()->index(rowOf(*home->model(), mac))).center();
}

QAction* actionNamed(QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

} // namespace

void TestOfflineAwareness::noRefreshWhileAMemoSaveIsInFlight()
{
    // A broker that takes the connection and never answers: the memo save stays in flight for its connect attempts.
    test::FakeBroker silent;
    silent.script.onConnect = test::FakeBroker::OnConnect::Silent;
    QVERIFY(silent.listen());
    _session->setBroker(silent.endpoint());
    ZoneTimings timings = _session->timings();
    timings.connackWait = 150ms;
    _session->setTimings(timings);
    OfflineAwareness& awareness = *_home->offlineAwareness();
    awareness.autoRefresh().setSpread(0);
    awareness.autoRefresh().setInterval(30ms);
    awareness.setEnabled(true);
    QTRY_VERIFY(_zone.loads >= 2);

    const auto save = test::launch(_session->saveRemark(_home->flow()->records().front(), QStringLiteral("점검")));
    QCOMPARE(_session->savesInFlight(), 1);
    const int loads = _zone.loads;
    QTRY_VERIFY(awareness.autoRefresh().isWaitingToRun());
    QCOMPARE(_zone.loads, loads);
    // The save gives up; the refresh that waited runs.
    QTRY_VERIFY_WITH_TIMEOUT(save->has_value(), 5000);
    QCOMPARE(_session->savesInFlight(), 0);
    QTRY_VERIFY(_zone.loads > loads);
}

void TestOfflineAwareness::rightClickMutesTheCardUnderThePointer()
{
    auto* list = _home->findChild<DeviceListView*>();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    test::click(list->viewport(), centreOf(_home, QStringLiteral("BB")), {}, Qt::RightButton);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QAction* mute = actionNamed(menu, QStringLiteral("muteAction"));
    QVERIFY(mute && !mute->isChecked());
    // The first entry, taken by the keyboard.
    test::keyClick(menu, Qt::Key_Down);
    test::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(_home->flow()->offlineWatch().isMuted(QStringLiteral("BB")));
    QVERIFY(!_home->flow()->offlineWatch().isMuted(QStringLiteral("AA")));
    QVERIFY(_home->model()
                ->index(rowOf(*_home->model(), QStringLiteral("BB")))
                .data(Qt::AccessibleTextRole)
                .toString()
                .endsWith(QStringLiteral("점검 중")));
    // Again on the same card: checked, and unchecking lifts the mute.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    test::click(list->viewport(), centreOf(_home, QStringLiteral("BB")), {}, Qt::RightButton);
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QVERIFY(actionNamed(menu, QStringLiteral("muteAction"))->isChecked());
    actionNamed(menu, QStringLiteral("muteAction"))->trigger();
    QVERIFY(!_home->flow()->offlineWatch().isMuted(QStringLiteral("BB")));
}

void TestOfflineAwareness::menuKeyOpensTheCurrentCardsHistory_data()
{
    QTest::addColumn<bool>("shiftF10");
    QTest::newRow("menu key") << false;
    QTest::newRow("Shift+F10") << true;
}

void TestOfflineAwareness::menuKeyOpensTheCurrentCardsHistory()
{
    QFETCH(bool, shiftF10);
    auto* list = _home->findChild<DeviceListView*>();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // From the first card one down: the second device.
    test::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().data(DeviceListModel::MacRole).toString(), QStringLiteral("BB"));
    // The menu key as the platform reports it (xcb and Windows turn it into a keyboard context menu event for the
    // window; the offscreen platform has no keyboard of its own).
    // Shift+F10 arrives as the key it is, as on xcb.
    if (shiftF10) {
        test::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QCoreApplication::sendEvent(test::windowOf(list), &menuKey);
    }
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    // The second entry.
    test::keyClick(menu, Qt::Key_Down);
    test::keyClick(menu, Qt::Key_Down);
    test::keyClick(menu, Qt::Key_Return);
    HistoryPage* page = nullptr;
    QTRY_VERIFY((page = _shell->findChild<HistoryPage*>()));
    QCOMPARE(page->device(), QStringLiteral("BB"));
    // No history kept in this session: the page says so.
    QTRY_VERIFY(page->findChild<QLabel*>(QStringLiteral("historyProblem"))->isVisible());
}

void TestOfflineAwareness::devicePageLinksToItsOwnHistory()
{
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    const auto record = _home->flow()->records().at(1);
    auto* page = new EditDeviceScreen(*_session, record, {});
    _shell->push(page);
    QTRY_VERIFY(page->isVisible());
    auto* button = page->findChild<QToolButton*>(QStringLiteral("historyButton"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->accessibleName(), QStringLiteral("이 장치의 변경 기록"));
    test::click(button, button->rect().center());
    HistoryPage* history = nullptr;
    QTRY_VERIFY((history = _shell->findChild<HistoryPage*>()) && history->isVisible());
    QCOMPARE(history->device(), QStringLiteral("BB"));
    // Back to the device page, which is still there.
    test::keyClick(history, Qt::Key_Escape);
    QTRY_VERIFY(page->isVisible());
}

void TestOfflineAwareness::mutedDevicesStayOutOfABulkChange()
{
    _home->offlineAwareness()->setMuted(QStringLiteral("AA"), true);
    _home->flow()->selection().selectAll({QStringLiteral("AA"), QStringLiteral("BB")});
    _home->openBulkSettings();
    BulkSettingsPage* bulk = nullptr;
    QTRY_VERIFY((bulk = _shell->findChild<BulkSettingsPage*>()));
    QVERIFY(
        bulk->findChild<QLabel*>(QStringLiteral("bulkDevicesLine"))->text().contains(QStringLiteral("점검 중 1대")));
    auto* excludeMuted = bulk->findChild<QCheckBox*>(QStringLiteral("excludeMutedSwitch"));
    QVERIFY(excludeMuted && excludeMuted->isChecked());
    const auto only = [](const DeviceList& records) {
        QStringList macs;
        for (const auto& record : records)
            macs << record->mac();
        return macs;
    };
    // What the page would send with a volume chosen: the muted device left out, unless the switch is turned off.
    QVERIFY(bulk->findChild<QCheckBox*>(QStringLiteral("volumeChange")));
    bulk->findChild<QCheckBox*>(QStringLiteral("volumeChange"))->setChecked(true);
    QCOMPARE(only(bulk->targets()), QStringList{QStringLiteral("BB")});
    excludeMuted->setChecked(false);
    QCOMPARE(only(bulk->targets()), (QStringList{QStringLiteral("AA"), QStringLiteral("BB")}));
}

void TestOfflineAwareness::optionsAreSetByKeyboardAndRemembered()
{
    test::TempSettings settings;
    const auto store = std::make_shared<QSettingsStore>(settings.path());
    const auto open = [&] {
        HomeScreenDeps deps;
        deps.requests = _zone.requests();
        deps.store = store;
        deps.notify = [](const QString&, const QString&) {};
        auto* home = new HomeScreen(*_session, std::move(deps));
        auto shell = std::make_unique<test::TestShell>(home);
        shell->resize(1000, 700);
        shell->show();
        return std::pair{std::move(shell), home};
    };
    {
        auto [shell, home] = open();
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
        auto* button = home->findChild<QToolButton*>(QStringLiteral("autoRefreshOptionsButton"));
        QVERIFY(button);
        test::click(button, button->rect().center());
        QDialog* options = nullptr;
        QTRY_VERIFY((options = home->offlineAwareness()->options()) && options->isVisible());
        // The switch first, then the interval and the grace period, by the keyboard alone.
        test::keyClick(options, Qt::Key_Space);
        QTRY_VERIFY(home->offlineAwareness()->isEnabled());
        QVERIFY(home->findChild<QToolButton*>(QStringLiteral("autoRefreshButton"))->isChecked());
        test::keyClick(options, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("autoRefreshInterval"));
        test::keyClick(options, Qt::Key_A, Qt::ControlModifier);
        test::typeText(options, QStringLiteral("12"));
        test::keyClick(options, Qt::Key_Tab);
        QCOMPARE(home->offlineAwareness()->autoRefresh().interval(), std::chrono::milliseconds(12min));
        test::keyClick(options, Qt::Key_A, Qt::ControlModifier);
        test::typeText(options, QStringLiteral("30"));
        test::keyClick(options, Qt::Key_Tab);
        QCOMPARE(home->flow()->offlineWatch().grace(), std::chrono::milliseconds(30min));
        home->offlineAwareness()->setMuted(QStringLiteral("BB"), true);
        test::keyClick(options, Qt::Key_Escape);
        QTRY_VERIFY(!home->offlineAwareness()->options());
    }
    // The next page of the same store and zone starts as this one was left.
    auto [shell, home] = open();
    QVERIFY(home->offlineAwareness()->isEnabled());
    QCOMPARE(home->offlineAwareness()->autoRefresh().interval(), std::chrono::milliseconds(12min));
    QCOMPARE(home->flow()->offlineWatch().grace(), std::chrono::milliseconds(30min));
    QVERIFY(home->flow()->offlineWatch().isMuted(QStringLiteral("BB")));
    QVERIFY(!home->flow()->offlineWatch().isMuted(QStringLiteral("AA")));
}

void TestOfflineAwareness::withoutATrayTheAlertIsANotice()
{
    // The product's own notifier, on a platform without a system tray (offscreen, as a desktop without one).
    HomeScreenDeps deps;
    deps.requests = _zone.requests();
    auto* home = new HomeScreen(*_session, std::move(deps));
    test::TestShell shell(home);
    shell.show();
    QTRY_COMPARE(home->state(), HomeScreen::State::Shown);
    home->offlineAwareness()->autoRefresh().setSpread(0);
    home->offlineAwareness()->autoRefresh().setInterval(30ms);
    home->flow()->offlineWatch().setGrace(0ms);
    home->offlineAwareness()->setEnabled(true);
    const int before = shell.noticesShown();
    _zone.online[QStringLiteral("AA")] = false;
    QTRY_COMPARE(shell.noticesShown(), before + 1);
    QVERIFY(shell.notice()->text().contains(QStringLiteral("입구")));
}

QTEST_MAIN(TestOfflineAwareness)
#include "tst_offlineawareness.moc"
