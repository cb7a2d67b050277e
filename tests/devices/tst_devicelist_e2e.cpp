// The device list with the real main window, a real broker and the zone simulator, from a stored serial onwards.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "core/Console.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/UpdatePrompt.h"
#include "zone/DeviceListFlow.h"
#include "support/MosquittoBroker.h"
#include "support/TempSettings.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace joyra;
using namespace joyra::zonesim;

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

private:
    bool startSimulator(std::optional<QString> latestVersion = std::nullopt);
    HomeScreen* startWith(const QString& serial);

    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _app;
    QList<QUrl> _opened;
};

void TestDeviceListEndToEnd::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
}

void TestDeviceListEndToEnd::init()
{
    _settings = std::make_unique<test::TempSettings>();
    _opened.clear();
}

void TestDeviceListEndToEnd::cleanup()
{
    _app.reset();
    _simulator.reset();
}

bool TestDeviceListEndToEnd::startSimulator(std::optional<QString> latestVersion)
{
    auto model = ZoneModel::load(QStringLiteral(JOYRA_SAMPLE_FIXTURE));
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

HomeScreen* TestDeviceListEndToEnd::startWith(const QString& serial)
{
    _settings->writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=" + serial.toUtf8() + "\n");
    auto store = std::make_shared<QSettingsStore>(_settings->path());
    auto* session = new ZoneSession(_broker.endpoint());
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
    const auto stored = [this] {
        return _simulator->model().zone(QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK"))->devices.at(2).get(Field::Memo);
    };
    QTRY_COMPARE(stored(), QStringLiteral("센서 점검 / 5월"));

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
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<UpdatePrompt*>(), 10'000);
    QVERIFY(home->findChild<UpdatePrompt*>()->contentText().contains(QStringLiteral("2.1")));
}

QTEST_MAIN(TestDeviceListEndToEnd)
#include "tst_devicelist_e2e.moc"
