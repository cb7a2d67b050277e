// The device list with the real main window, a real broker and the zone simulator, from a stored serial onwards.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "core/Console.h"
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/UpdatePrompt.h"
#include "zone/DeviceListFlow.h"
#include "support/BuildPaths.h"
#include "support/FakeBroker.h"
#include "support/MosquittoBroker.h"
#include "ui/TransientNotice.h"
#include "ui/NavigationStack.h"
#include "support/TempSettings.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

// The loopback port the application is pointed at, with a far end the test chooses while the application runs: a
// broker the bytes are passed on to, or nothing at all (the port is closed, so a connect is refused).
class BrokerRelay : public QObject
{
public:
    // Can be called again at any time. The first call lets the system choose a port, and later
    // calls listen on that same port, so an endpoint handed out earlier still holds after
    // refuse(). While the relay is listening, a call changes the far end for connections accepted
    // from then on. Returns false if the port cannot be bound.
    bool forwardTo(quint16 target)
    {
        _target = target;
        if (_server.isListening())
            return true;
        if (!_server.listen(QHostAddress::LocalHost, _port))
            return false;
        _port = _server.serverPort();
        // This line runs again each time the port is reopened after refuse(). The unique
        // connection keeps accept() from being attached a second time.
        connect(&_server, &QTcpServer::newConnection, this, &BrokerRelay::accept, Qt::UniqueConnection);
        return true;
    }
    // Connections already passed on stay as they are; new ones are refused.
    void refuse() { _server.close(); }
    // Usable once forwardTo() has returned true; before that the port is still 0.
    BrokerEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), _port}; }

private:
    // Pairs each incoming socket with an outgoing one and copies bytes both ways. The outgoing
    // socket is a child of the incoming one, so deleting the incoming one frees the pair.
    void accept()
    {
        while (QTcpSocket* in = _server.nextPendingConnection()) {
            auto* out = new QTcpSocket(in);
            // What the client writes before the far end is connected waits here.
            auto pending = std::make_shared<QByteArray>();
            connect(in, &QTcpSocket::readyRead, out, [in, out, pending] {
                if (out->state() == QAbstractSocket::ConnectedState)
                    out->write(in->readAll());
                else
                    pending->append(in->readAll());
            });
            // Hands over what the client sent early, before anything it sends later, so the byte
            // order is kept.
            connect(out, &QTcpSocket::connected, in, [out, pending] {
                out->write(*pending);
                pending->clear();
            });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            // A refused connect reports an error without a disconnect, so both signals have to end
            // the client's side.
            connect(out, &QTcpSocket::errorOccurred, in, [in] { in->disconnectFromHost(); });
            // When the client leaves, the bytes still buffered for the far end are pushed out
            // before that side is closed. Deletion is deferred because this runs inside a signal
            // of the socket being deleted.
            connect(in, &QTcpSocket::disconnected, in, [in, out] {
                out->flush();
                out->disconnectFromHost();
                in->deleteLater();
            });
            // The target is read here, per connection, and the connect starts after the handlers
            // are attached, so none of its signals is missed.
            out->connectToHost(QHostAddress::LocalHost, _target);
        }
    }

    QTcpServer _server;
    // Zero asks the system for a free port on the first listen; from then on it holds the port in
    // use.
    quint16 _port = 0;
    quint16 _target = 0;
};

} // namespace

// Each test first calls startSimulator(), which puts a sample zone behind the broker, and then
// startWith(), which opens the main window on a stored serial. The tests act on the HomeScreen
// that comes back and check the result on screen, in the list model, or directly in the
// simulator's zone model. The broker is shared by all tests, while the settings, the simulator and
// the window are made anew for each.
class TestDeviceListEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedSerialReachesTheListWithItsGroups();
    void administratorKeepsMemos();
    void newerVersionOpensThePrompt();
    void failedReloadKeepsTheRowsUnderTheBanner_data();
    void failedReloadKeepsTheRowsUnderTheBanner();
    void savedSettingsAreReadBackFromTheZone();
    void failedMemoSurvivesAReloadAndARetrySavesIt_data();
    void failedMemoSurvivesAReloadAndARetrySavesIt();

private:
    bool startSimulator(std::optional<QString> latestVersion = std::nullopt);
    // Without a broker argument the window talks to the shared broker. A test that changes the far
    // end while the window runs passes a relay's endpoint instead.
    HomeScreen* startWith(const QString& serial, std::optional<BrokerEndpoint> broker = std::nullopt);

    // Declared first, so it is destroyed last, after the window and the simulator that connect to
    // it.
    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _app;
    // The window's own session, for the timings and a save of its own.
    QPointer<ZoneSession> _session;
    QList<QUrl> _opened;
};

void TestDeviceListEndToEnd::initTestCase()
{
    // A failure here makes QtTest skip the test functions, which could not work without a broker.
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
}

void TestDeviceListEndToEnd::init()
{
    // A new settings file per test keeps a serial stored by one test from reaching the next.
    _settings = std::make_unique<test::TempSettings>();
    _opened.clear();
}

void TestDeviceListEndToEnd::cleanup()
{
    // The window goes before the simulator, so that a running application does not see its zone
    // disappear during teardown.
    _app.reset();
    _simulator.reset();
    // A test that took the broker away leaves a new one for the next.
    if (!_broker.isRunning())
        QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
}

bool TestDeviceListEndToEnd::startSimulator(std::optional<QString> latestVersion)
{
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        return false;
    SimulatorOptions options;
    options.broker = _broker.endpoint();
    options.clientId = QStringLiteral("zonesim-list-e2e");
    options.latestVersion = latestVersion;
    _simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(_simulator.get(), &Simulator::ready);
    _simulator->start();
    return QTest::qWaitFor([&] { return ready.size() == 1; }, 10'000);
}

// Starts the application as if the serial had been entered in an earlier run. It waits for the
// device list page, not for the list itself, so the returned screen may still be loading and
// callers wait for the state they need. Returns null if the page is not reached within 15 seconds
// or shows something other than a HomeScreen.
HomeScreen* TestDeviceListEndToEnd::startWith(const QString& serial, std::optional<BrokerEndpoint> broker)
{
    // The file has to be complete before the window is built, since the stored serial decides that
    // the root page goes on to the device list.
    _settings->writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=" + serial.toUtf8() + "\n");
    auto store = std::make_shared<QSettingsStore>(_settings->path());
    // One session serves both the page dependencies and the window, and _session points to the
    // same object. That is how a test can change the timings the running window uses.
    auto* session = new ZoneSession(broker.value_or(_broker.endpoint()));
    _session = session;
    RootPageDeps deps = RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)});
    _app = std::make_unique<MainWindow>(session, std::move(deps));
    _app->show();
    if (!QTest::qWaitFor([this] { return _app->rootPage()->state() == RootPage::State::DeviceList; }, 15'000))
        return nullptr;
    return qobject_cast<HomeScreen*>(_app->rootPage()->content());
}

void TestDeviceListEndToEnd::storedSerialReachesTheListWithItsGroups()
{
    QVERIFY(startSimulator());
    HomeScreen* home = startWith(QStringLiteral("JOYRA-DEMO-0001"));
    QVERIFY(home);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QVERIFY(!home->isAdmin());
    DeviceListModel* model = home->model();
    QCOMPARE(model->rowCount(), 10);
    QStringList headings;
    // Rows that do not open a group have an empty heading. Collecting the others gives the groups
    // in list order, and a group split in two would show up as an extra entry.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString heading = model->data(model->index(row), DeviceListModel::HeadingRole).toString();
        if (!heading.isEmpty())
            headings << heading;
    }
    QCOMPARE(headings, (QStringList{"1층 놀이터", "2층 체육관", "입구 로비"}));
    QCOMPARE(model->data(model->index(1), DeviceListModel::LabelRole).toString(), QStringLiteral("큰 바닥"));
    QCOMPARE(model->data(model->index(4), DeviceListModel::LabelRole).toString(), QStringLiteral("홉매트"));
    QCOMPARE(model->data(model->index(7), DeviceListModel::LabelRole).toString(), QStringLiteral("문토 구급차"));
    QCOMPARE(model->data(model->index(0), DeviceListModel::OnlineRole).toBool(), true);
    QCOMPARE(model->data(model->index(1), DeviceListModel::OnlineRole).toBool(), false);
    // The demo zone reports the running version: no prompt, decided as the load ended.
    QVERIFY(!home->flow()->promptShown());
    QVERIFY(!home->findChild<UpdatePrompt*>());
}

void TestDeviceListEndToEnd::administratorKeepsMemos()
{
    QVERIFY(startSimulator(QStringLiteral("2.0")));
    HomeScreen* home = startWith(QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK"));
    QVERIFY(home);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QVERIFY(home->isAdmin());
    DeviceListModel* model = home->model();
    QCOMPARE(model->data(model->index(0), DeviceListModel::HeadingRole).toString(),
             QStringLiteral("본점 A관\n(매주 월요일 오전 점검)"));
    QCOMPARE(model->data(model->index(3), DeviceListModel::HeadingRole).toString(), QStringLiteral("본점 B관"));
    // The zone server shows a stored "/" as its look-alike, since a reply field cannot hold one.
    QCOMPARE(model->memoText(1), RequestHandler::replyField(QStringLiteral("배터리 1/2 남음")));

    // Edit the memo of the third device and leave the field.
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    list->setCurrentIndex(model->index(2));
    list->edit(model->index(2));
    QPlainTextEdit* editor = nullptr;
    QTRY_VERIFY((editor = list->findChild<QPlainTextEdit*>()) && editor->hasFocus());
    // Typed as key presses that carry the text; QTest's key names stop at ASCII.
    for (const QChar c : QStringLiteral("  센서 점검 / 5월 "))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    list->setFocus();
    // The card says the memo is saved once the broker has acknowledged it, not before, and only for a moment.
    const auto saidSaved = [model] { return model->index(2).data(DeviceListModel::MemoSavedRole).toBool(); };
    QVERIFY(!saidSaved());
    const auto stored = [this] {
        return _simulator->model().zone(QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK"))->devices.at(2).get(Field::Memo);
    };
    QTRY_VERIFY_WITH_TIMEOUT(saidSaved(), 10'000);
    QTRY_COMPARE(stored(), QStringLiteral("센서 점검 / 5월"));
    QTRY_VERIFY_WITH_TIMEOUT(!saidSaved(), 10'000);

    // A reload shows it as the zone server keeps it.
    QTest::keyClick(list, Qt::Key_F5);
    QTRY_COMPARE(home->state(), HomeScreen::State::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QCOMPARE(home->model()->memoText(2), RequestHandler::replyField(QStringLiteral("센서 점검 / 5월")));
}

void TestDeviceListEndToEnd::newerVersionOpensThePrompt()
{
    QVERIFY(startSimulator(QStringLiteral("2.1")));
    HomeScreen* home = startWith(QStringLiteral("JOYRA-MUNTO-0002"));
    QVERIFY(home);
    // Waits for the prompt itself and not for the list state, so the test does not depend on which
    // of the two comes first.
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<UpdatePrompt*>(), 10'000);
    QVERIFY(home->findChild<UpdatePrompt*>()->contentText().contains(QStringLiteral("2.1")));
}

void TestDeviceListEndToEnd::failedReloadKeepsTheRowsUnderTheBanner_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::newRow("broker refuses") << QStringLiteral("refused") << QStringLiteral("서버에 연결할 수 없습니다");
    QTest::newRow("zone server silent") << QStringLiteral("silent") << QStringLiteral("서버가 응답하지 않습니다");
    // A broker closing the list connection is what another console of the zone connecting looks like; the one retry
    // that follows tells (below).
    QTest::newRow("connection dropped")
        << QStringLiteral("dropped")
        << QStringLiteral("같은 시리얼로 로그인한 다른 조이라 매니저가 연결을 가져갔을 수 있습니다");
}

void TestDeviceListEndToEnd::failedReloadKeepsTheRowsUnderTheBanner()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QStringList console;
    setConsoleTap([&console](const QString& line) { console << line; });
    const auto untap = qScopeGuard([] { setConsoleTap({}); });
    QVERIFY(startSimulator());
    const QString serial = QStringLiteral("JOYRA-DEMO-0001");
    HomeScreen* home = startWith(serial);
    QVERIFY(home);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    ZoneTimings timings = _session->timings();
    timings.listReplyLimit = std::chrono::milliseconds(1500);
    _session->setTimings(timings);
    const DeviceList before = home->deviceRows();
    QVERIFY(!before.isEmpty());
    const QString summary = home->findChild<QLabel*>(QStringLiteral("summaryLine"))->text();

    const auto subscribes = [&] {
        return _broker.logLines().filter(QStringLiteral("Received SUBSCRIBE from ") + serial).size();
    };
    const qsizetype subscribedBefore = subscribes();
    if (fault != u"refused")
        _simulator.reset();
    else
        _broker.stop();
    auto* refresh = home->findChild<QToolButton*>(QStringLiteral("refreshButton"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    if (fault == u"dropped") {
        // The list connection waits for its reply: the broker goes away under it.
        QTRY_VERIFY_WITH_TIMEOUT(subscribes() > subscribedBefore, 5000);
        _broker.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Failed, 10'000);

    // The records, the summary and the search stay; the banner says why in our words, and when the list was loaded.
    QCOMPARE(home->deviceRows(), before);
    QCOMPARE(home->model()->rowCount(), 10);
    QVERIFY(home->findChild<DeviceListView*>(QStringLiteral("deviceList"))->isVisible());
    QCOMPARE(home->findChild<QLabel*>(QStringLiteral("summaryLine"))->text(), summary);
    QVERIFY(home->findChild<QWidget*>(QStringLiteral("searchRow"))->isVisible());
    QVERIFY(!home->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    QVERIFY(home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
    QCOMPARE(home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(), shown);
    QVERIFY(home->findChild<QLabel*>(QStringLiteral("lastLoadedText"))
                ->text()
                .contains(QRegularExpression(QStringLiteral("^마지막 불러오기: \\d\\d:\\d\\d$"))));
    QVERIFY(home->findChild<QPushButton*>(QStringLiteral("retryButton"))->isVisible());
    // Nothing of the library's English on screen.
    for (const QLabel* label : home->findChildren<QLabel*>())
        if (label->isVisible() && label->objectName().startsWith(QStringLiteral("load")))
            QVERIFY2(!label->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                     qPrintable(label->text()));
    if (fault == u"refused")
        QVERIFY(!console.filter(QStringLiteral("MQTT connect failed: ")).isEmpty());
    // The broker is gone for good: the retry a random 1-3 s later finds that out, and the banner says so.
    if (fault == u"dropped") {
        QVERIFY(home->flow()->isTakeoverRetryPending());
        QTRY_COMPARE_WITH_TIMEOUT(home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
                                  QStringLiteral("서버에 연결할 수 없습니다"), 10'000);
        QCOMPARE(home->deviceRows(), before);
        QVERIFY(!home->flow()->isTakeoverRetryPending());
    }
}

void TestDeviceListEndToEnd::savedSettingsAreReadBackFromTheZone()
{
    QVERIFY(startSimulator());
    HomeScreen* home = startWith(QStringLiteral("JOYRA-DEMO-0001"));
    QVERIFY(home);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    DeviceListModel* model = home->model();
    const std::shared_ptr<DeviceRecord> record = model->recordAt(1);
    const QString mac = record->mac();

    // A save the zone server stores: the notice says so and stays over the reloaded list.
    DeviceSettings settings;
    settings.record = record;
    settings.mac = mac;
    settings.volumePercent = 35;
    settings.rotation = 1;
    const ExchangeOutcome outcome = QCoro::waitFor(_session->saveSettings(settings));
    QVERIFY(outcome.ok());
    SavedSettings saved{mac, 35, {}, {}};
    if (record->isHopmatType())
        saved.rotation = 1;
    _app->showNotice(QStringLiteral("설정이 적용되었습니다."));
    home->flow()->pageClosed(QVariant::fromValue(saved));
    QTRY_COMPARE_WITH_TIMEOUT(_app->notice()->text(), QStringLiteral("설정이 서버에 저장되었습니다."), 10'000);
    QCOMPARE(home->state(), HomeScreen::State::Shown);
    QVERIFY(_app->notice()->isVisible());
    QCOMPARE(_app->navigation()->childAt(_app->notice()->geometry().center()), _app->notice());
    QVERIFY(!model->data(model->index(1), DeviceListModel::NotStoredSaveRole).toBool());

    // A save the zone server never stored (here: nothing was sent): the operator is told, the card marked.
    home->flow()->pageClosed(QVariant::fromValue(SavedSettings{mac, 80, {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(_app->notice()->text(), QStringLiteral("설정이 서버에 반영되지 않았습니다"), 10'000);
    const QModelIndex card = model->index(1);
    QVERIFY(model->data(card, DeviceListModel::NotStoredSaveRole).toBool());
    QCOMPARE(model->data(card, Qt::ToolTipRole).toString(), QStringLiteral("설정이 서버에 반영되지 않았습니다"));
    QVERIFY(model->data(card, Qt::AccessibleTextRole)
                .toString()
                .endsWith(QStringLiteral("설정이 서버에 반영되지 않았습니다")));
    QVERIFY(!model->data(model->index(0), DeviceListModel::NotStoredSaveRole).toBool());

    // A later load that finds the values stored takes the mark away.
    settings.volumePercent = 80;
    QVERIFY(QCoro::waitFor(_session->saveSettings(settings)).ok());
    QTest::keyClick(home->findChild<DeviceListView*>(QStringLiteral("deviceList")), Qt::Key_F5);
    QTRY_COMPARE(home->state(), HomeScreen::State::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QVERIFY(!model->data(model->index(1), DeviceListModel::NotStoredSaveRole).toBool());
}

void TestDeviceListEndToEnd::failedMemoSurvivesAReloadAndARetrySavesIt_data()
{
    // Two faults, each combined with two ways of retrying, make four rows. The reason column is
    // the text the card must show for the fault.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("retryButton"); // else the field is opened and left again unchanged
    QTest::newRow("broker refuses, retry button") << "refused"
                                                  << "서버에 연결할 수 없습니다" << true;
    QTest::newRow("broker refuses, field left again") << "refused"
                                                      << "서버에 연결할 수 없습니다" << false;
    QTest::newRow("PUBACK held, retry button") << "held"
                                               << "서버가 메시지 수신을 확인하지 않았습니다" << true;
    QTest::newRow("PUBACK held, field left again") << "held"
                                                   << "서버가 메시지 수신을 확인하지 않았습니다" << false;
}

void TestDeviceListEndToEnd::failedMemoSurvivesAReloadAndARetrySavesIt()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(bool, retryButton);
    QStringList console;
    setConsoleTap([&console](const QString& line) { console << line; });
    const auto untap = qScopeGuard([] { setConsoleTap({}); });
    const QString serial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
    QVERIFY(startSimulator(QStringLiteral("2.0")));
    BrokerRelay relay;
    QVERIFY(relay.forwardTo(_broker.port()));
    HomeScreen* home = startWith(serial, relay.endpoint());
    QVERIFY(home);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QVERIFY(home->isAdmin());
    ZoneTimings timings = _session->timings();
    timings.ackLimit = std::chrono::milliseconds(300);
    _session->setTimings(timings);
    DeviceListModel* model = home->model();
    auto* list = home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    constexpr int row = 2;
    const QModelIndex card = model->index(row);
    const auto stored = [this, serial] { return _simulator->model().zone(serial)->devices.at(row).get(Field::Memo); };
    // Where the card's retry button is, empty while its memo is saved.
    const auto retryRect = [list](const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        return list->cardDelegate()->retryRect(option, index);
    };
    const QString oldMemo = stored();
    const QString memo = QStringLiteral("못 보낸 메모 7번");
    QVERIFY(oldMemo != memo);

    // The broker goes away, or a peer takes its place that takes the CONNECT and holds everything after it.
    test::FakeBroker holder;
    if (fault == u"refused") {
        relay.refuse();
    } else {
        holder.script.ackPublish = false;
        QVERIFY(holder.listen());
        QVERIFY(relay.forwardTo(holder.port()));
    }

    // Type a memo and leave the field: the save fails.
    list->setCurrentIndex(card);
    list->edit(card);
    QPlainTextEdit* editor = nullptr;
    QTRY_VERIFY((editor = list->findChild<QPlainTextEdit*>()) && editor->hasFocus());
    editor->selectAll();
    // Typed as key presses that carry the text; QTest's key names stop at ASCII.
    for (const QChar c : memo)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    list->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(card.data(DeviceListModel::MemoUnsavedRole).toString(), reason, 10'000);
    QVERIFY(!card.data(DeviceListModel::MemoSavedRole).toBool());
    if (fault == u"held") {
        QCOMPARE(holder.packets(test::MqttPacket::Publish).size(), 1);
        QVERIFY(QString::fromUtf8(holder.packets(test::MqttPacket::Publish).at(0).payload()).startsWith(u"DB_SET/"));
        QTRY_VERIFY(holder.allClosedByPeer());
    }
    // In its field, marked for the eye and for screen readers; the console keeps the library's words.
    QCOMPARE(model->memoText(row), memo);
    QVERIFY2(
        card.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("메모가 저장되지 않았습니다: ") + reason),
        qPrintable(card.data(Qt::AccessibleTextRole).toString()));
    QVERIFY(!retryRect(card).isEmpty());
    QVERIFY2(!console.filter(QStringLiteral("MQTT remark save error: ")).isEmpty(), qPrintable(console.join(u'\n')));
    QCOMPARE(stored(), oldMemo);

    // The broker is back; a reload brings the list with the old memo, and the unsaved one stays over it.
    QVERIFY(relay.forwardTo(_broker.port()));
    QTest::keyClick(list, Qt::Key_F5);
    QTRY_COMPARE(home->state(), HomeScreen::State::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(home->state(), HomeScreen::State::Shown, 10'000);
    QCOMPARE(model->recordAt(row)->memo(), oldMemo);
    QCOMPARE(model->memoText(row), memo);
    QCOMPARE(model->index(row).data(DeviceListModel::MemoUnsavedRole).toString(), reason);
    QVERIFY(model->index(row)
                .data(Qt::AccessibleTextRole)
                .toString()
                .contains(QStringLiteral("메모가 저장되지 않았습니다")));
    QCOMPARE(stored(), oldMemo);

    // The retry sends the same memo; the zone server stores it and the mark goes.
    if (retryButton) {
        list->scrollTo(model->index(row));
        const QRect retry = retryRect(model->index(row));
        QVERIFY(!retry.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, retry.center());
    } else {
        list->setCurrentIndex(model->index(row));
        list->edit(model->index(row));
        QTRY_VERIFY((editor = list->findChild<QPlainTextEdit*>()) && editor->hasFocus());
        list->setFocus();
    }
    QTRY_COMPARE_WITH_TIMEOUT(stored(), memo, 10'000);
    QTRY_VERIFY(model->index(row).data(DeviceListModel::MemoUnsavedRole).toString().isEmpty());
    QVERIFY(!model->index(row).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("메모가 저장되지")));
    QVERIFY(retryRect(model->index(row)).isEmpty());
    QCOMPARE(model->memoText(row), memo);
    QVERIFY(home->flow()->unsavedMemos().isEmpty());
}

QTEST_MAIN(TestDeviceListEndToEnd)
#include "tst_devicelist_e2e.moc"
