// The device list in the real main window, driven through its QWindow as a pointer and a keyboard drive it, at the
// scale factor CTest gives this run (QT_SCALE_FACTOR), on a 1366x768 screen: which device page opens, which cards
// are picked, and that the selection bar moves nothing under the pointer.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "devices/HomeScreen.h"
#include "support/MosquittoBroker.h"
#include "support/StartedSimulator.h"
#include "support/TempSettings.h"
#include "support/WindowInput.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Theme.h"
#include "zone/DeviceListFlow.h"
#include "zone/DeviceSelection.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

const QString operatorSerial = QStringLiteral("JOYRA-WINDOW-0001");
const QString administratorSerial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
constexpr int devicesPerZone = 24;

// On the title: the label line, well inside the card.
int titleY(const QRect& card)
{
    return card.top() + theme::cardPadding + 8;
}

QString macOf(int zone, int i)
{
    return QStringLiteral("AA:BB:CC:0%1:00:%2").arg(zone).arg(i, 2, 16, QLatin1Char('0')).toUpper();
}

// Two zones long enough to scroll at every scale: an operator's and the administrator's, whose cards carry memos.
QByteArray fixture()
{
    QJsonArray zones;
    int zoneNumber = 0;
    for (const QString& serial : {operatorSerial, administratorSerial}) {
        QJsonArray devices;
        for (int i = 0; i < devicesPerZone; ++i) {
            const bool vexa = i % 3 != 2;
            devices.append(QJsonObject{
                {"group", QStringLiteral("%1층 구역").arg(i / 4 + 1)},
                {"typeCode", vexa ? "1" : "3"},
                {"mac", macOf(zoneNumber, i)},
                {"infoText", "HV-100"},
                {"variant", i % 3 == 1 ? "2" : "1"},
                {"ssid", "JOYRA"},
                {"wifiPassword", "window-test"},
                {"rotation", "0"},
                {"volume", "50"},
                {"online", i % 4 == 1 ? "0" : "1"},
                {"firmware", "1.0"},
                {"lastSeen", "2024-05-02 10:00"},
                {"nickname", QStringLiteral("장치 %1").arg(i + 1)},
                {"groupNote", ""},
                {"memo", QStringLiteral("메모 %1").arg(i + 1)},
            });
        }
        zones.append(QJsonObject{{"serial", serial},
                                 {"hopmatTindo", true},
                                 {"hopmatVexa", true},
                                 {"munto", false},
                                 {"latestVersion", "2.0"},
                                 {"devices", devices}});
        ++zoneNumber;
    }
    return QJsonDocument(QJsonObject{{"zones", zones}}).toJson();
}

} // namespace

class TestDeviceListWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void clickActsOnTheCardUnderThePointer_data();
    void clickActsOnTheCardUnderThePointer();
    void selectionBarMovesNothingAndLeavesCardsInView();
    void pullToRefreshWithTheMouse();

private:
    // The window signed in to the zone, showing its list, with no page over it and nothing picked.
    HomeScreen* showZone(const QString& serial);
    DeviceListView* list() const;
    QRect cardRect(int row) const;
    QRect memoRect(int row) const;
    // The rows whose cards the viewport shows whole, top to bottom.
    QList<int> wholeCards() const;
    // The rows whose cards show their title line, where the tests aim, top to bottom.
    QList<int> aimableCards() const;
    QString macAt(int row) const;
    EditDeviceScreen* openPage() const;

    QTemporaryDir _dir;
    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _app;
    QString _serial;
    HomeScreen* _home = nullptr;
};

void TestDeviceListWindow::initTestCase()
{
    theme::applyTheme();
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    QVERIFY(_dir.isValid());
    const QString path = _dir.filePath(QStringLiteral("zones.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture());
    file.close();
    auto model = ZoneModel::load(path);
    QVERIFY(std::holds_alternative<ZoneModel>(model));
    _simulator = test::startedSimulator(std::get<ZoneModel>(std::move(model)), _broker.endpoint(),
                                        QStringLiteral("zonesim-window"));
    QVERIFY(_simulator);
}

void TestDeviceListWindow::cleanupTestCase()
{
    _app.reset();
    _simulator.reset();
}

HomeScreen* TestDeviceListWindow::showZone(const QString& serial)
{
    if (_serial != serial || !_app) {
        _app.reset();
        _home = nullptr;
        _settings = std::make_unique<test::TempSettings>();
        _settings->writeRaw("[General]\napp_uuid16=0000000000000042\nserial_number=" + serial.toUtf8() + "\n");
        auto store = std::make_shared<QSettingsStore>(_settings->path());
        auto* session = new ZoneSession(_broker.endpoint());
        RootPageDeps deps = RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)});
        _app = std::make_unique<MainWindow>(session, std::move(deps));
        _app->show();
        if (!QTest::qWaitForWindowActive(_app.get()))
            return nullptr;
        if (!QTest::qWaitFor([this] { return _app->rootPage()->state() == RootPage::State::DeviceList; }, 15'000))
            return nullptr;
        _home = qobject_cast<HomeScreen*>(_app->rootPage()->content());
        _serial = serial;
    }
    if (!_home || !QTest::qWaitFor([this] { return _home->state() == HomeScreen::State::Shown; }, 10'000))
        return nullptr;
    if (auto* page = qobject_cast<Page*>(_app->navigation()->top()); page && _app->navigation()->depth() > 1)
        page->finish();
    if (!QTest::qWaitFor([this] { return _app->navigation()->depth() == 1 && list()->isVisible(); }))
        return nullptr;
    _home->flow()->selection().clear();
    list()->setFocus(Qt::OtherFocusReason);
    // What a person sees before aiming: the page laid out as it will stay.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return _home;
}

DeviceListView* TestDeviceListWindow::list() const
{
    return _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
}

QRect TestDeviceListWindow::cardRect(int row) const
{
    QStyleOptionViewItem option;
    option.initFrom(list());
    option.rect = list()->visualRect(_home->model()->index(row, 0));
    return list()->cardDelegate()->cardRect(option, _home->model()->index(row, 0));
}

QRect TestDeviceListWindow::memoRect(int row) const
{
    QStyleOptionViewItem option;
    option.initFrom(list());
    option.rect = list()->visualRect(_home->model()->index(row, 0));
    return list()->cardDelegate()->memoRect(option, _home->model()->index(row, 0));
}

QList<int> TestDeviceListWindow::wholeCards() const
{
    QList<int> rows;
    const QRect viewport = list()->viewport()->rect();
    for (int row = 0; row < _home->model()->rowCount(); ++row) {
        if (_home->model()->hasCard(row) && viewport.contains(cardRect(row)))
            rows << row;
    }
    return rows;
}

QList<int> TestDeviceListWindow::aimableCards() const
{
    QList<int> rows;
    const QRect viewport = list()->viewport()->rect();
    for (int row = 0; row < _home->model()->rowCount(); ++row) {
        const QRect card = cardRect(row);
        if (_home->model()->hasCard(row) && viewport.contains(QPoint(card.center().x(), titleY(card))))
            rows << row;
    }
    return rows;
}

QString TestDeviceListWindow::macAt(int row) const
{
    return _home->model()->recordAt(row)->mac();
}

EditDeviceScreen* TestDeviceListWindow::openPage() const
{
    return qobject_cast<EditDeviceScreen*>(_app->navigation()->top());
}

void TestDeviceListWindow::clickActsOnTheCardUnderThePointer_data()
{
    QTest::addColumn<QString>("serial");
    // Which of the cards shown whole the pointer aims at, counted from the top (a negative one from the bottom).
    QTest::addColumn<int>("card");
    // The list scrolled to this share of its range before the click.
    QTest::addColumn<double>("scrolled");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // A memo field open, with an edit, on another card when the click comes.
    QTest::addColumn<bool>("memoOpen");

    const struct
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    } how[] = {{"click", Qt::NoModifier}, {"ctrl+click", Qt::ControlModifier}, {"shift+click", Qt::ShiftModifier}};
    const struct
    {
        const char* name;
        QString serial;
        bool memo;
    } zones[] = {{"operator", operatorSerial, false},
                 {"administrator", administratorSerial, false},
                 {"administrator, memo open", administratorSerial, true}};
    for (const auto& zone : zones) {
        // The administrator's cards carry a memo field each: at 150 % and more a 1366x768 screen shows fewer than
        // two of them with their titles in view, too few to aim a second click at.
        if (zone.serial == administratorSerial && qApp->devicePixelRatio() > 1.25)
            continue;
        for (double scrolled : {0.0, 0.5}) {
            for (int card : {0, 1, -1}) {
                for (const auto& with : how) {
                    const QString name = QStringLiteral("%1, %2, card %3, %4")
                                             .arg(QLatin1String(zone.name),
                                                  scrolled == 0 ? QStringLiteral("top") : QStringLiteral("half-way"))
                                             .arg(card)
                                             .arg(QLatin1String(with.name));
                    QTest::newRow(qPrintable(name)) << zone.serial << card << scrolled << with.modifiers << zone.memo;
                }
            }
        }
    }
}

void TestDeviceListWindow::clickActsOnTheCardUnderThePointer()
{
    QFETCH(QString, serial);
    QFETCH(int, card);
    QFETCH(double, scrolled);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, memoOpen);

    QVERIFY(showZone(serial));
    DeviceListView* view = list();
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY2(bar->maximum() > 0, "the list is long enough to scroll");
    bar->setValue(qRound(bar->maximum() * scrolled));
    QTRY_VERIFY(aimableCards().size() >= 2);

    const QList<int> shown = aimableCards();
    const int target = card >= 0 ? shown.at(card) : shown.at(shown.size() + card);
    const QString mac = macAt(target);
    if (memoOpen) {
        // The memo of a card next to the one aimed at, edited: the click also takes the focus from it and sends it.
        int memoRow = -1;
        for (int row : shown) {
            if (row != target && view->viewport()->rect().contains(memoRect(row)))
                memoRow = row;
        }
        QVERIFY2(memoRow >= 0, "a memo field next to the card aimed at is in view");
        test::click(view->viewport(), memoRect(memoRow).center());
        QTRY_VERIFY(qobject_cast<DeviceRemarkField*>(QApplication::focusWidget()));
        test::typeText(view->viewport(), QStringLiteral(" 추가"));
    }
    const QRect aimed = cardRect(target);
    const QPoint title(aimed.center().x(), titleY(aimed));
    DeviceSelection& selection = _home->flow()->selection();

    if (modifiers == Qt::NoModifier) {
        test::click(view->viewport(), title);
        QTRY_VERIFY(openPage());
        QCOMPARE(openPage()->mac(), mac);
        return;
    }

    test::click(view->viewport(), title, Qt::ControlModifier);
    QTRY_COMPARE(selection.macs(), QSet<QString>{mac});
    QTRY_VERIFY(_home->findChild<QWidget*>(QStringLiteral("selectionBar"))->isVisible());
    QVERIFY(!openPage());
    // The bar that came up moved nothing: the card picked is where it was.
    QCOMPARE(cardRect(target), aimed);

    // The next card a person aims at, one the bar leaves in view.
    const QList<int> nowShown = aimableCards();
    QVERIFY(nowShown.size() >= 2);
    const int other = target == nowShown.last() ? nowShown.first() : nowShown.last();
    const QRect otherAimed = cardRect(other);
    test::click(view->viewport(), QPoint(otherAimed.center().x(), titleY(otherAimed)), modifiers);
    QSet<QString> expected;
    if (modifiers == Qt::ControlModifier) {
        expected = {mac, macAt(other)};
    } else {
        for (int row = std::min(target, other); row <= std::max(target, other); ++row) {
            if (_home->model()->hasCard(row))
                expected.insert(macAt(row));
        }
    }
    QTRY_COMPARE(selection.macs(), expected);
    QVERIFY(!openPage());
}

void TestDeviceListWindow::selectionBarMovesNothingAndLeavesCardsInView()
{
    QVERIFY(showZone(operatorSerial));
    DeviceListView* view = list();
    auto* bar = _home->findChild<QWidget*>(QStringLiteral("selectionBar"));
    QVERIFY(bar && !bar->isVisible());
    const QList<int> before = wholeCards();
    QVERIFY(before.size() >= 2);
    const QRect firstBefore = cardRect(before.first());
    const QPoint viewportAt = view->viewport()->mapTo(_app.get(), QPoint(0, 0));

    test::click(view->viewport(), firstBefore.center(), Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    // Nothing under the pointer has moved: the same card at the same place of the window.
    QCOMPARE(view->viewport()->mapTo(_app.get(), QPoint(0, 0)), viewportAt);
    QCOMPARE(cardRect(before.first()), firstBefore);
    QCOMPARE(view->indexAt(firstBefore.center()).row(), before.first());
    // The bar takes the place of no card that stays useful: two whole ones remain clear of it.
    int clear = 0;
    for (int row : wholeCards()) {
        const QRect inWindow(view->viewport()->mapTo(_app.get(), cardRect(row).topLeft()), cardRect(row).size());
        if (!inWindow.intersects(QRect(bar->mapTo(_app.get(), QPoint(0, 0)), bar->size())))
            ++clear;
    }
    // Up to 150 %; at 200 % the page's header alone takes most of a 1366x768 screen.
    if (qApp->devicePixelRatio() <= 1.5)
        QVERIFY2(clear >= 2, qPrintable(QStringLiteral("%1 whole cards clear of the bar").arg(clear)));

    // Escape drops the pick; the bar goes and still nothing moves.
    test::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(cardRect(before.first()), firstBefore);
}

void TestDeviceListWindow::pullToRefreshWithTheMouse()
{
    QVERIFY(showZone(operatorSerial));
    DeviceListView* view = list();
    view->verticalScrollBar()->setValue(0);
    QSignalSpy states(_home, &HomeScreen::stateChanged);
    QSignalSpy refresh(view, &DeviceListView::refreshRequested);
    const QPoint from = cardRect(wholeCards().first()).center();
    test::press(view->viewport(), from);
    for (int i = 1; i <= 12; ++i)
        test::moveTo(view->viewport(), from + QPoint(0, 4 * theme::pullThreshold * i / 12));
    QTRY_VERIFY(view->pullDistance() >= theme::pullThreshold);
    test::release(view->viewport(), from + QPoint(0, 4 * theme::pullThreshold));
    QTRY_COMPARE(refresh.size(), 1);
    // The load it started ends with the list shown again, and the pull took no card with it.
    QTRY_VERIFY(!states.isEmpty() && _home->state() == HomeScreen::State::Shown && !view->isRefreshing());
    QTRY_COMPARE(view->pullDistance(), 0);
    QVERIFY(!openPage());
}

int main(int argc, char** argv)
{
    // A 1366x768 screen, at the scale CTest set for this run: both are read once,
    // when the application starts.
    QTemporaryDir screenDir;
    const QString screens = screenDir.filePath(QStringLiteral("screen.json"));
    QFile screen(screens);
    if (!screen.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(screens));
    screen.write(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1366, "height": 768, )"
                 R"("logicalDpi": 96, "logicalBaseDpi": 96}]})");
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    if (!qFuzzyCompare(app.devicePixelRatio(), scale))
        qFatal("the scale factor %g did not take (ratio %g)", scale, app.devicePixelRatio());
    TestDeviceListWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicelistwindow.moc"
