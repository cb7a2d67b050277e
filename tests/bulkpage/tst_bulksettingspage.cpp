// The bulk settings page over the device list, on the offscreen platform, against a real mosquitto and the zone
// simulator: opened for the selection, driven by the keyboard, its progress and summary, leaving while it runs, and
// the device pages its summary opens.
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "support/TestShell.h"
#include "ui/AccentSlider.h"
#include "ui/TransientNotice.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;
using Status = BulkDeviceResult::Status;

namespace {
const QString zone = QStringLiteral("JOYRA-DEMO-0001");
} // namespace

class TestBulkSettingsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void nothingOpensWithoutASelection();
    void keyboardOnlyAppliesTheVolume();
    void searchSelectAllAndApplyByKeyboard();
    void leavingWhileRunningAsks_data();
    void leavingWhileRunningAsks();
    void unstoredDevicesAreListedAndOpen();

private:
    HomeScreen* start();
    BulkSettingsPage* openForAll(HomeScreen* home);
    const SimDevice& simulated(int index) const { return _simulator->model().zone(zone)->devices.at(size_t(index)); }

    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
};

void TestBulkSettingsPage::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
}

void TestBulkSettingsPage::cleanup()
{
    _shell.reset();
    _session.reset();
    _simulator.reset();
    // Pages and runs that waited on what just went resume and finish now.
    QCoreApplication::sendPostedEvents();
}

HomeScreen* TestBulkSettingsPage::start()
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return nullptr;
    SimulatorOptions options;
    options.broker = _broker.endpoint();
    options.clientId = QStringLiteral("zonesim-bulk-page");
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    if (!QTest::qWaitFor([&] { return ready.size() == 1; }, 10'000))
        return nullptr;

    _session = std::make_unique<ZoneSession>(_broker.endpoint());
    _session->setZoneSerial(zone);
    _session->setAppUuid16(QStringLiteral("0000000000000042"));
    ZoneTimings timings = _session->timings();
    timings.listReplyLimit = std::chrono::milliseconds(1500);
    _session->setTimings(timings);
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
    return home->flow()->records().size() == 10 ? home : nullptr;
}

BulkSettingsPage* TestBulkSettingsPage::openForAll(HomeScreen* home)
{
    QStringList macs;
    for (const auto& record : home->flow()->records())
        macs << record->mac();
    home->flow()->selection().selectAll(macs);
    home->openBulkSettings();
    BulkSettingsPage* page = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (page = _shell->findChild<BulkSettingsPage*>()) && page->isVisible(); }, 5000);
    return shown ? page : nullptr;
}

void TestBulkSettingsPage::nothingOpensWithoutASelection()
{
    HomeScreen* home = start();
    QVERIFY(home);
    QVERIFY(home->flow()->selection().isEmpty());
    const auto opened = home->openBulkSettings();
    Q_UNUSED(opened);
    // The positive event first: with a selection the page does come up.
    QVERIFY(!_shell->findChild<BulkSettingsPage*>());
    QVERIFY(openForAll(home));
}

void TestBulkSettingsPage::keyboardOnlyAppliesTheVolume()
{
    HomeScreen* home = start();
    QVERIFY(home);
    BulkSettingsPage* page = openForAll(home);
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("bulkTitle"))->text(), QStringLiteral("일괄 설정"));
    const QString devices = page->findChild<QLabel*>(QStringLiteral("bulkDevicesLine"))->text();
    QVERIFY2(devices.contains(QStringLiteral("홉매트 벡사 4대")) && devices.contains(QStringLiteral("문토 4대")) &&
                 devices.contains(QStringLiteral("홉매트 2대")) && devices.contains(QStringLiteral("오프라인 3대")),
             qPrintable(devices));
    // The Hopmat pads among them: the rotation is offered.
    QVERIFY(page->findChild<QCheckBox*>(QStringLiteral("rotationChange")));
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("applyButton"));
    QTRY_COMPARE(QApplication::focusWidget(), slider);
    // Nothing touched: nothing to apply, and Ctrl+S does nothing.
    QVERIFY(!apply->isEnabled());
    QTest::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!page->run());

    // Moving the slider is the change; offline devices are left out by default.
    QTest::keyClick(slider, Qt::Key_Home);
    QVERIFY(page->findChild<QCheckBox*>(QStringLiteral("volumeChange"))->isChecked());
    QVERIFY(!page->findChild<QCheckBox*>(QStringLiteral("rotationChange"))->isChecked());
    QVERIFY(apply->isEnabled());
    QCOMPARE(page->targets().size(), 7);
    QTest::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(page->run());

    auto* progress = page->findChild<QProgressBar*>(QStringLiteral("bulkProgress"));
    QTRY_VERIFY(progress->isVisible());
    QVERIFY(!progress->accessibleName().isEmpty());
    QVERIFY(progress->format().endsWith(QStringLiteral(" / 7")));
    QCOMPARE(progress->accessibleDescription(), progress->format());
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("deviceInHand"))->text().contains(QStringLiteral("AA:BB:CC")));
    QVERIFY(!apply->isEnabled());

    auto* summary = page->findChild<QLabel*>(QStringLiteral("bulkSummary"));
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 15000);
    QCOMPARE(summary->text(), QStringLiteral("7대 적용됨 · 0대 실패 · 0대 반영되지 않음"));
    QVERIFY(!progress->isVisible());
    QVERIFY(!page->findChild<QListWidget*>(QStringLiteral("unsucceededList"))->isVisible());
    // Volume only: the offline pad kept its volume, an online one took 0, and no rotation changed.
    QCOMPARE(simulated(0).get(Field::Volume), QStringLiteral("0"));
    QCOMPARE(simulated(1).get(Field::Volume), QStringLiteral("35"));
    QCOMPARE(simulated(5).get(Field::Rotation), QStringLiteral("1"));
    QVERIFY(home->flow()->selection().isEmpty());
    // Nothing is left to retry, so applying again is not offered.
    QVERIFY(!apply->isEnabled());
    QVERIFY(page->targets().isEmpty());

    // Escape goes back to the list, asking nothing once the batch is over.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!_shell->findChild<BulkSettingsPage*>());
}

void TestBulkSettingsPage::searchSelectAllAndApplyByKeyboard()
{
    HomeScreen* home = start();
    QVERIFY(home);
    auto* list = home->findChild<DeviceListView*>();
    QVERIFY(list);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());

    // Find the upstairs gym's devices, pick every card the search shows, open the bulk page: keys only.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    auto* search = home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    QTRY_VERIFY(search->hasFocus());
    // Typed as the keyboard would: each character as the text of a key (Hangul has no key code of its own).
    for (const QChar c : QStringLiteral("2층"))
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTRY_COMPARE(home->model()->shownMacs(),
                 (QStringList{"AA:BB:CC:DD:EE:04", "AA:BB:CC:DD:EE:05", "AA:BB:CC:DD:EE:06"}));
    QTest::keyClick(search, Qt::Key_Down);
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(home->flow()->selection().count(), 3);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    BulkSettingsPage* page = nullptr;
    QTRY_VERIFY((page = _shell->findChild<BulkSettingsPage*>()) && page->isVisible());
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    QTRY_COMPARE(QApplication::focusWidget(), slider);
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(page->run());
    auto* summary = page->findChild<QLabel*>(QStringLiteral("bulkSummary"));
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 15000);
    // The offline pad of the gym is left out by default.
    QCOMPARE(summary->text(), QStringLiteral("2대 적용됨 · 0대 실패 · 0대 반영되지 않음"));

    // The devices the search showed and that were online took the volume; every other kept its own.
    const QStringList before{"50", "35", "70", "60", "45", "80", "55", "40", "65", "30"};
    for (int i = 0; i < 10; ++i) {
        const QString expected = i == 3 || i == 5 ? QStringLiteral("100") : before.at(i);
        QCOMPARE(simulated(i).get(Field::Volume), expected);
    }
}

void TestBulkSettingsPage::leavingWhileRunningAsks_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stop after the device in hand") << true;
    QTest::newRow("stay") << false;
}

void TestBulkSettingsPage::leavingWhileRunningAsks()
{
    QFETCH(bool, stop);
    HomeScreen* home = start();
    QVERIFY(home);
    BulkSettingsPage* page = openForAll(home);
    QVERIFY(page);
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    QTRY_COMPARE(QApplication::focusWidget(), slider);
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
    const std::shared_ptr<BulkRun> run = page->run();
    QVERIFY(run);
    QTRY_VERIFY(run->current() >= 0);
    QVERIFY(page->asksBeforeLeaving());

    QTest::keyClick(page, Qt::Key_Escape);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = page->findChild<QMessageBox*>()) && box->isVisible());
    QPushButton* answer =
        box->findChild<QPushButton*>(stop ? QStringLiteral("leaveStopButton") : QStringLiteral("leaveStayButton"));
    QVERIFY(answer);
    answer->setFocus();
    QTest::keyClick(answer, Qt::Key_Space);
    if (stop) {
        QTRY_VERIFY(run->isStopping());
        // While the stopped batch still finishes its device and reads back, another is refused with a notice.
        QCOMPARE(home->flow()->bulkRun(), run);
        home->openBulkSettings();
        QTRY_VERIFY(_shell->notice()->isVisible());
        QVERIFY(_shell->notice()->text().contains(QStringLiteral("진행 중")));
        QTRY_VERIFY(!_shell->findChild<BulkSettingsPage*>());
        QTRY_COMPARE_WITH_TIMEOUT(run->phase(), BulkRun::Phase::Finished, 15000);
        QVERIFY(run->count(Status::NotSent) > 0);
        // Never half a device: every device either applied in full or not sent at all.
        for (const BulkDeviceResult& result : run->results())
            QVERIFY(result.status == Status::Applied || result.status == Status::NotSent);
        // The devices not sent stay selected, so a retry is one press.
        QCOMPARE(home->flow()->selection().macs(), run->unsucceededMacs());
        QCOMPARE(home->flow()->selection().count(), run->count(Status::NotSent));
    } else {
        QTRY_VERIFY(!page->findChild<QMessageBox*>());
        QCOMPARE(_shell->findChild<BulkSettingsPage*>(), page);
        QTRY_COMPARE_WITH_TIMEOUT(run->phase(), BulkRun::Phase::Finished, 15000);
        QCOMPARE(run->count(Status::Applied), 7);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("bulkSummary"))->text(),
                 QStringLiteral("7대 적용됨 · 0대 실패 · 0대 반영되지 않음"));
    }
}

void TestBulkSettingsPage::unstoredDevicesAreListedAndOpen()
{
    HomeScreen* home = start();
    QVERIFY(home);
    BulkSettingsPage* page = openForAll(home);
    QVERIFY(page);
    // The zone server goes after the list has loaded: the messages still reach the broker, the reload gets no answer.
    _simulator.reset();
    auto* right = page->findChild<QWidget*>(QStringLiteral("rotationRadio1"));
    QVERIFY(right);
    QTest::mouseClick(right, Qt::LeftButton);
    QVERIFY(page->findChild<QCheckBox*>(QStringLiteral("rotationChange"))->isChecked());
    QVERIFY(!page->findChild<QCheckBox*>(QStringLiteral("volumeChange"))->isChecked());
    // Only the online Hopmat pads: the rotation means nothing to Munto.
    QCOMPARE(page->targets().size(), 4);
    QVERIFY(page->apply());
    auto* summary = page->findChild<QLabel*>(QStringLiteral("bulkSummary"));
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 15000);
    QCOMPARE(summary->text(), QStringLiteral("0대 적용됨 · 0대 실패 · 4대 반영되지 않음"));
    auto* list = page->findChild<QListWidget*>(QStringLiteral("unsucceededList"));
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 4);
    QVERIFY(list->item(0)->data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("반영되지 않음")));
    QCOMPARE(home->flow()->selection().count(), 4);
    // Another press retries exactly those.
    QCOMPARE(page->targets().size(), 4);
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("bulkDevicesLine"))->text().contains(QStringLiteral("4대")));

    // Enter on an entry opens that device's page.
    QTRY_COMPARE(QApplication::focusWidget(), list);
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EditDeviceScreen* device = nullptr;
    QTRY_VERIFY((device = _shell->findChild<EditDeviceScreen*>()) && device->isVisible());
    QCOMPARE(device->mac(), page->run()->results().at(1).record->mac());
}

QTEST_MAIN(TestBulkSettingsPage)
#include "tst_bulksettingspage.moc"
