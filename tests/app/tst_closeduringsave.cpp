// Closing the window, or a termination signal, while a save is under way: the application lets the device in hand
// finish, says so in the window, and only then ends its event loop. The real main window runs with
// quitOnLastWindowClosed as the product has it, its loop in QApplication::exec(), against a real mosquitto and the
// zone simulator; an observer on "#" sees what reached the broker, and the broker's log shows each DISCONNECT.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "app/TerminationSignals.h"
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/UpdatePrompt.h"
#include "messaging/BrokerConnection.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/StartedSimulator.h"
#include "support/TempSettings.h"
#include "ui/AccentSlider.h"
#include "ui/NavigationStack.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <csignal>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

const QString demoZone = QStringLiteral("JOYRA-DEMO-0001");
const QString adminZone = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");

// Everything the broker routes, in order of arrival.
class Observer : public QObject
{
public:
    bool start(const BrokerEndpoint& endpoint)
    {
        _connection = std::make_unique<BrokerConnection>(endpoint, QStringLiteral("close-observer"));
        const auto connected = test::launch(_connection->connectToBroker());
        if (!QTest::qWaitFor([&] { return connected->has_value(); }, 10000) || !connected->value().ok())
            return false;
        bool subscribed = false;
        connect(_connection.get(), &BrokerConnection::subscribed, this, [&subscribed] { subscribed = true; });
        connect(_connection.get(), &BrokerConnection::messageReceived, this,
                [this](const QString& topic, const QByteArray& payload) {
                    _messages << topic + QLatin1Char(' ') + QString::fromUtf8(payload);
                });
        _connection->subscribe(QStringLiteral("#"));
        return QTest::qWaitFor([&] { return subscribed; }, 10000);
    }
    QStringList messages(const QString& containing) const { return _messages.filter(containing); }

private:
    std::unique_ptr<BrokerConnection> _connection;
    QStringList _messages;
};

} // namespace

class TestCloseDuringSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
        QVERIFY(_observer.start(_broker.endpoint()));
        // As the product has it: the last window closed ends the event loop.
        QApplication::setQuitOnLastWindowClosed(true);
    }
    void cleanup()
    {
        _app.reset();
        _simulator.reset();
        QCoreApplication::sendPostedEvents();
    }

    void deviceSaveFinishesBeforeTheLoopEnds_data();
    void deviceSaveFinishesBeforeTheLoopEnds();
    void bulkStopAndLeaveFinishesTheDeviceInHand();
    void memoBeingTypedIsSavedOnClose();

private:
    HomeScreen* start(const QString& serial, std::chrono::milliseconds settingsPause);
    EditDeviceScreen* openFirstDevice(HomeScreen* home);
    // Runs the application's loop as main() does, with `step` as its first event, until the loop ends by itself.
    // Records at its end whether a save was still in flight: whatever was, the process would have lost.
    bool runLoop(const std::function<void()>& step);
    int disconnectsFrom(const QString& clientIdStart);
    QString stripText() const;

    test::MosquittoBroker _broker;
    Observer _observer;
    std::unique_ptr<Simulator> _simulator;
    test::TempSettings _settings;
    std::unique_ptr<MainWindow> _app;
    int _savesAtQuit = -1;
    bool _stripShown = false;
};

HomeScreen* TestCloseDuringSave::start(const QString& serial, std::chrono::milliseconds settingsPause)
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return nullptr;
    _simulator = test::startedSimulator(std::get<ZoneModel>(std::move(model)), _broker.endpoint(),
                                        QStringLiteral("zonesim-close-e2e"));
    if (!_simulator)
        return nullptr;

    _settings.writeRaw(
        QStringLiteral("[General]\napp_uuid16=0000000000000042\nserial_number=%1\n").arg(serial).toUtf8());
    auto store = std::make_shared<QSettingsStore>(_settings.path());
    auto* session = new ZoneSession(_broker.endpoint());
    // A longer pause than the product's keeps the close inside the save however loaded the machine is.
    ZoneTimings timings = session->timings();
    timings.settingsPause = settingsPause;
    session->setTimings(timings);
    RootPageDeps deps = RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)});
    _app = std::make_unique<MainWindow>(session, std::move(deps));
    _app->show();
    _app->activateWindow();
    if (!QTest::qWaitForWindowActive(_app.get()))
        return nullptr;
    if (!QTest::qWaitFor([this] { return _app->rootPage()->state() == RootPage::State::DeviceList; }, 15'000))
        return nullptr;
    auto* home = qobject_cast<HomeScreen*>(_app->rootPage()->content());
    if (!home || !QTest::qWaitFor([home] { return home->state() == HomeScreen::State::Shown; }, 10'000))
        return nullptr;
    if (serial == adminZone) {
        // That zone reports a newer version: the prompt comes up over the list, when the machine gets to it. The
        // operator closes it and is back in the window.
        UpdatePrompt* prompt = nullptr;
        if (!QTest::qWaitFor([&] { return (prompt = home->findChild<UpdatePrompt*>()) && prompt->isVisible(); },
                             10'000))
            return nullptr;
        prompt->reject();
        _app->activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == _app.get(); }, 5000))
            return nullptr;
    }
    _savesAtQuit = -1;
    _stripShown = false;
    return home;
}

EditDeviceScreen* TestCloseDuringSave::openFirstDevice(HomeScreen* home)
{
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    if (!list)
        return nullptr;
    list->setFocus();
    list->setCurrentIndex(home->model()->index(0));
    QTest::keyClick(_app->windowHandle(), Qt::Key_Return);
    EditDeviceScreen* page = nullptr;
    const bool opened =
        QTest::qWaitFor([&] { return (page = qobject_cast<EditDeviceScreen*>(_app->navigation()->top())); }, 5000);
    return opened ? page : nullptr;
}

bool TestCloseDuringSave::runLoop(const std::function<void()>& step)
{
    ZoneSession* session = &_app->session();
    const QMetaObject::Connection atQuit = connect(qApp, &QCoreApplication::aboutToQuit, this,
                                                   [this, session] { _savesAtQuit = session->savesInFlight(); });
    const QMetaObject::Connection strip = connect(&_app->session(), &ZoneSession::windingDown, this, [this] {
        _stripShown = _app->finishingSavesStrip()->isVisible() && _app->isVisible();
    });
    // A loop that never ends is a failure, not a hang.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(30'000);
    QTimer::singleShot(0, this, step);
    QApplication::exec();
    disconnect(atQuit);
    disconnect(strip);
    return !timedOut;
}

int TestCloseDuringSave::disconnectsFrom(const QString& clientIdStart)
{
    return int(_broker.logLines().filter(QStringLiteral("Received DISCONNECT from ") + clientIdStart).size());
}

void TestCloseDuringSave::deviceSaveFinishesBeforeTheLoopEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window close") << "close";
    QTest::newRow("SIGTERM") << "sigterm";
}

void TestCloseDuringSave::deviceSaveFinishesBeforeTheLoopEnds()
{
    QFETCH(QString, how);
    HomeScreen* home = start(demoZone, std::chrono::milliseconds(150));
    QVERIFY(home);
    EditDeviceScreen* page = openFirstDevice(home);
    QVERIFY(page);
    const QString mac = page->mac();
    const int disconnects = disconnectsFrom(QStringLiteral("edit_client_"));
    const qsizetype records = _observer.messages(QStringLiteral("DB_SET/hopmat_vexa/") + mac).size();
    if (how == u"sigterm")
        quitOnTerminationSignals(*qApp, [this] { _app->closeForTermination(); });

    const bool ended = runLoop([&] {
        QTest::keyClick(_app->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // The device has its first command: the save is under way when the window is told to go.
        QTRY_VERIFY(
            !_observer.messages(QStringLiteral("toDevice/") + mac + QStringLiteral(" serial/volume")).isEmpty());
        if (how == u"sigterm")
            ::raise(SIGTERM);
        else
            _app->windowHandle()->close();
    });
    QVERIFY(ended);
    QCOMPARE(_savesAtQuit, 0);
    QVERIFY(_stripShown);
    QVERIFY(!_app->isVisible());
    // What went out before the loop ended: both records after the two commands, and the connection's DISCONNECT.
    QTRY_COMPARE(_observer.messages(QStringLiteral("DB_SET/hopmat_vexa/") + mac).size(), records + 2);
    QVERIFY(!_observer.messages(QStringLiteral("toDevice/") + mac + QStringLiteral(" serial/degree")).isEmpty());
    QTRY_COMPARE(disconnectsFrom(QStringLiteral("edit_client_")), disconnects + 1);
}

void TestCloseDuringSave::bulkStopAndLeaveFinishesTheDeviceInHand()
{
    HomeScreen* home = start(demoZone, std::chrono::milliseconds(150));
    QVERIFY(home);
    QStringList macs;
    for (const auto& record : home->flow()->records())
        macs << record->mac();
    home->flow()->selection().selectAll(macs);
    home->openBulkSettings();
    BulkSettingsPage* page = nullptr;
    QTRY_VERIFY((page = qobject_cast<BulkSettingsPage*>(_app->navigation()->top())) && page->isVisible());
    auto* slider = page->findChild<AccentSlider*>(QStringLiteral("volumeSlider"));
    QTRY_COMPARE(QApplication::focusWidget(), slider);
    QTest::keyClick(_app->windowHandle(), Qt::Key_Home);
    const int disconnects = disconnectsFrom(QStringLiteral("edit_client_"));
    const int sentBefore = int(_observer.messages(QStringLiteral(" DB_SET/")).size());

    const bool ended = runLoop([&] {
        QTest::keyClick(_app->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(page->run() && page->run()->current() == 0);
        QTRY_VERIFY(!_observer.messages(QStringLiteral(" serial/volume")).isEmpty());
        // The window's close asks the page; "중지하고 나가기" lets the device in hand finish, then the window goes.
        _app->windowHandle()->close();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = page->findChild<QMessageBox*>()) && box->isVisible());
        auto* stop = box->findChild<QPushButton*>(QStringLiteral("leaveStopButton"));
        QVERIFY(stop);
        stop->click();
    });
    QVERIFY(ended);
    QCOMPARE(_savesAtQuit, 0);
    QVERIFY(_stripShown);
    // Exactly the device in hand: its command and its record went out, and its connection said goodbye.
    QTRY_COMPARE(_observer.messages(QStringLiteral(" DB_SET/")).size(), sentBefore + 1);
    QTRY_COMPARE(disconnectsFrom(QStringLiteral("edit_client_")), disconnects + 1);
}

void TestCloseDuringSave::memoBeingTypedIsSavedOnClose()
{
    HomeScreen* home = start(adminZone, std::chrono::milliseconds(25));
    QVERIFY(home);
    QVERIFY(home->isAdmin());
    DeviceListModel* model = home->model();
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    list->setFocus();
    list->setCurrentIndex(model->index(2));
    list->edit(model->index(2));
    QPlainTextEdit* editor = nullptr;
    QTRY_VERIFY((editor = list->findChild<QPlainTextEdit*>()) && editor->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), _app.get());
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    for (const QChar c : QStringLiteral("닫기 전 메모"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    const QString mac = model->recordAt(2)->mac();
    const int disconnects = disconnectsFrom(adminZone);

    // The window goes with the memo still in its field: leaving the field hands it on, and the window waits for it.
    const bool ended = runLoop([this] { _app->windowHandle()->close(); });
    QVERIFY(ended);
    QCOMPARE(_savesAtQuit, 0);
    QTRY_VERIFY(!_observer.messages(QStringLiteral("/memo/")).filter(mac).isEmpty());
    QTRY_VERIFY(disconnectsFrom(adminZone) > disconnects);
    const auto stored = [this] { return _simulator->model().zone(adminZone)->devices.at(2).get(Field::Memo); };
    QTRY_COMPARE(stored(), QStringLiteral("닫기 전 메모"));
}

QTEST_MAIN(TestCloseDuringSave)
#include "tst_closeduringsave.moc"
