// What a screen reader reads of the real window: the accessible tree and the events of the application, walked from
// outside through AT-SPI (the private bus and display of scripts/with-atspi-session), against mosquitto and the zone
// simulator. Korean interface, the product's own texts.
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "devices/HomeScreen.h"
#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "support/StartedSimulator.h"
#include "support/TempSettings.h"
#include "support/WindowInput.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "zone/ConnectionSettingsForm.h"
#include "zone/DeviceListFlow.h"
#include "zone/DeviceSelection.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTableView>
#include <QToolButton>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <functional>
#include <memory>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

const QString operatorSerial = QStringLiteral("JOYRA-A11Y-0001");
const QString administratorSerial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
// A zone whose server names a newer version: its list opens the update prompt.
const QString updateSerial = QStringLiteral("JOYRA-A11Y-0002");
const QString python = QStringLiteral("/usr/bin/python3");

struct Device
{
    QString group;
    QString typeCode;
    QString mac;
    QString online;
    QString nickname;
    QString groupNote;
    QString memo;
};

const QList<Device> devices{
    {QStringLiteral("1층"), QStringLiteral("1"), QStringLiteral("AA:00:00:00:00:01"), QStringLiteral("1"),
     QStringLiteral("입구 매트"), QStringLiteral("입구 쪽"), QStringLiteral("패드 교체함")},
    {QStringLiteral("1층"), QStringLiteral("1"), QStringLiteral("AA:00:00:00:00:02"), QStringLiteral("0"), QString(),
     QStringLiteral("입구 쪽"), QString()},
    {QStringLiteral("2층"), QStringLiteral("3"), QStringLiteral("AA:00:00:00:00:03"), QStringLiteral("1"),
     QStringLiteral("큰 쿠션"), QString(), QStringLiteral("커버 세탁")},
    // A type the list draws no card for: its row shows only its group's heading.
    {QStringLiteral("창고"), QStringLiteral("4"), QStringLiteral("AA:00:00:00:00:04"), QStringLiteral("1"), QString(),
     QString(), QString()},
};
constexpr int cardCount = 3;

QByteArray fixture()
{
    QJsonArray zones;
    int zone = 0;
    for (const QString& serial : {operatorSerial, administratorSerial, updateSerial}) {
        QJsonArray list;
        ++zone;
        for (Device d : devices) {
            // A device belongs to one zone.
            d.mac.replace(0, 2, QStringLiteral("A%1").arg(zone));
            list.append(QJsonObject{
                {"group", d.group},
                {"typeCode", d.typeCode},
                {"mac", d.mac},
                {"infoText", "HV-100"},
                {"variant", "1"},
                {"ssid", "JOYRA"},
                {"wifiPassword", "a11y"},
                {"rotation", "1"},
                {"volume", "50"},
                {"online", d.online},
                {"firmware", "1.0"},
                {"lastSeen", "2024-05-02 10:00"},
                {"nickname", d.nickname},
                {"groupNote", d.groupNote},
                {"memo", d.memo},
            });
        }
        zones.append(QJsonObject{{"serial", serial},
                                 {"hopmatTindo", true},
                                 {"hopmatVexa", true},
                                 {"munto", true},
                                 {"latestVersion", serial == updateSerial ? "2.1" : "2.0"},
                                 {"devices", list}});
    }
    return QJsonDocument(QJsonObject{{"zones", zones}}).toJson();
}

// One accessible object as the probe read it, with the path of roles and names from the application down to it.
struct Node
{
    QJsonObject object;
    QStringList path;
    // The parent's place in the walk; -1 for the application.
    int parent = -1;

    QString role() const { return object.value(QLatin1String("role")).toString(); }
    QString name() const { return object.value(QLatin1String("name")).toString(); }
    QString description() const { return object.value(QLatin1String("description")).toString(); }
    QStringList states() const
    {
        QStringList s;
        for (const QJsonValue& v : object.value(QLatin1String("states")).toArray())
            s << v.toString();
        return s;
    }
    bool has(const char* state) const { return states().contains(QLatin1String(state)); }
    QString where() const { return path.join(QLatin1String(" > ")); }
};

void flatten(const QJsonObject& object, QStringList path, int parent, QList<Node>& out)
{
    path << QStringLiteral("[%1] %2").arg(object.value(QLatin1String("role")).toString(),
                                          object.value(QLatin1String("name")).toString());
    const int self = int(out.size());
    out.append(Node{object, path, parent});
    for (const QJsonValue& child : object.value(QLatin1String("children")).toArray())
        flatten(child.toObject(), path, self, out);
}

// The events a screen reader hears from this process, from the moment start() returns.
class EventRecorder
{
public:
    ~EventRecorder()
    {
        if (_probe.state() != QProcess::NotRunning) {
            _probe.kill();
            _probe.waitForFinished();
        }
    }

    // Starts the listening probe and makes sure it hears `window`'s events: the bridge passes on only the events
    // some listener has asked for, and learns of a new listener over the bus, a moment later.
    bool start(QWidget* window)
    {
        _probe.start(python, {test::buildPath("atspiProbe"), QStringLiteral("listen"),
                              QString::number(QCoreApplication::applicationPid())});
        if (!QTest::qWaitFor([&] { return readLines(), _ready || _probe.state() == QProcess::NotRunning; }, 30'000) ||
            !_ready) {
            qWarning("the AT-SPI listener did not start: %s", _probe.readAllStandardError().constData());
            return false;
        }
        // A new description at each round until the listener reports one: from then on it hears this process.
        const QString before = window->accessibleDescription();
        int attempt = 0;
        const bool heard = QTest::qWaitFor(
            [&] {
                window->setAccessibleDescription(QStringLiteral("listener check %1").arg(++attempt));
                readLines();
                return std::any_of(_events.cbegin(), _events.cend(), [](const QJsonObject& e) {
                    return e.value(QLatin1String("type")).toString().contains(QLatin1String("accessible-description"));
                });
            },
            30'000);
        window->setAccessibleDescription(before);
        // What the check itself raised is no event of the test's (alerts() looks at alerts only).
        readLines();
        _events.clear();
        return heard;
    }

    QList<QJsonObject> events()
    {
        readLines();
        return _events;
    }

    // The alerts said, in order: a notification coming on screen with the text it announces. A notification, not an
    // alert: Orca speaks an alert only once it takes the focus, as a dialog does.
    QStringList alerts()
    {
        QStringList said;
        for (const QJsonObject& e : events()) {
            if (e.value(QLatin1String("role")).toString() == QLatin1String("notification") &&
                e.value(QLatin1String("type")).toString() == QLatin1String("object:state-changed:showing") &&
                e.value(QLatin1String("detail1")).toInt() == 1)
                said << e.value(QLatin1String("name")).toString();
        }
        return said;
    }

private:
    void readLines()
    {
        while (_probe.canReadLine()) {
            const QByteArray line = _probe.readLine().trimmed();
            if (line == "ready")
                _ready = true;
            else if (!line.isEmpty())
                _events << QJsonDocument::fromJson(line).object();
        }
    }

    QProcess _probe;
    bool _ready = false;
    QList<QJsonObject> _events;
};

// The dialog named `name` is the active window and holds the keyboard focus.
bool activeDialog(const char* name)
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow());
    return dialog && dialog->objectName() == QLatin1String(name) && dialog->isAncestorOf(QApplication::focusWidget());
}

// A text of the code as the interface of this run shows it: Korean, or its English translation.
QString inInterface(const char* context, const char* korean)
{
    return QCoreApplication::translate(context, korean);
}

enum class Screen
{
    SignIn,
    List,
    AdministratorList,
    DevicePage,
    BulkPage,
    ConnectionSettings,
    NicknameDialog,
    History,
    Table,
    LeaveQuestion,
    UpdatePrompt,
    PlainPasswordQuestion,
    AutoRefreshOptions,
    ListExport,
    StoreError,
};

// A pop-up window (Qt::Popup) of the application, opened as the operator opens it.
enum class Popup
{
    Manual,
    CardMenu,
    ColumnMenu,
};

} // namespace

Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(Popup)

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyScreenReadsAsShown_data();
    void everyScreenReadsAsShown();
    void serialFieldIsNamedByItsCaption();
    void cardsReadLikeTheScreen_data();
    void cardsReadLikeTheScreen();
    void openMemoFieldIsReachable();
    void noticesAreAnnouncedOnce();
    void resultsAreAnnouncedOnce();
    void listFailureIsAnnounced();
    void volumeSpeaksInPercent();
    void manualIsALink();
    void popupsAreHeardThroughTheirFocus_data();
    void popupsAreHeardThroughTheirFocus();
    void connectionDialogTiesHelpToFields();
    void plainPasswordAnswerCarriesTheQuestion();
    void storeErrorSaysWhy();

private:
    // The whole tree of this process as a screen reader reads it now; empty when the probe could not read it.
    QList<Node> tree();
    // Signed in with `serial` when it is stored, else at sign-in; `ready` is what the screen shows once it is there
    // (by default the list with the keyboard).
    bool startWindow(const QString& serial, bool stored, std::function<bool()> ready = {});
    bool startWindowOn(const QByteArray& ini, std::function<bool()> ready);
    bool startSimulator();
    void closeWindow();
    // The window on the screen, as a person gets there with the keyboard.
    bool goTo(Screen screen);
    HomeScreen* home() const;
    DeviceListView* list() const;
    QWidget* top() const;

    QTemporaryDir _dir;
    test::MosquittoBroker _broker;
    std::unique_ptr<Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _app;
    ZoneSession* _session = nullptr;
    std::unique_ptr<QTranslator> _translator;
};

void TestAccessibility::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("JOYRA_PRIVATE_ATSPI"))
        QSKIP("runs only on the private bus of scripts/with-atspi-session");
    // The English interface, for a run that reads every screen in English.
    if (qgetenv("JOYRA_TEST_LANGUAGE") == "en") {
        _translator = applyLanguage(Language::English);
        QVERIFY(_translator);
    }
    theme::applyTheme();
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    QVERIFY(_dir.isValid());
    const QString path = _dir.filePath(QStringLiteral("zones.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture());
    file.close();
    QVERIFY(startSimulator());
}

bool TestAccessibility::startSimulator()
{
    _simulator.reset();
    auto model = ZoneModel::load(_dir.filePath(QStringLiteral("zones.json")));
    if (!std::holds_alternative<ZoneModel>(model)) {
        qWarning("the fixture does not load: %s", qPrintable(std::get<QString>(model)));
        return false;
    }
    _simulator = test::startedSimulator(std::get<ZoneModel>(std::move(model)), _broker.endpoint(),
                                        QStringLiteral("zonesim-a11y"));
    return _simulator != nullptr;
}

void TestAccessibility::cleanupTestCase()
{
    closeWindow();
    _simulator.reset();
}

void TestAccessibility::closeWindow()
{
    if (!_app)
        return;
    // As the operator leaves: dialogs answered and pages popped first, so that nothing waits on them any more when
    // the window goes.
    QList<QPointer<QDialog>> answered;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
            answered << dialog;
            // done(), not reject(): the nickname dialog stays on Escape and on a close request.
            dialog->done(QDialog::Rejected);
        }
    }
    // Whoever waited on a dialog goes on and lets it go; a dialog left behind means its wait never ended.
    if (!QTest::qWaitFor(
            [&] { return std::all_of(answered.cbegin(), answered.cend(), [](const auto& d) { return !d; }); }))
        qWarning("a dialog answered was not let go");
    while (_app->navigation()->depth() > 1) {
        const int depth = _app->navigation()->depth();
        auto* page = qobject_cast<Page*>(top());
        if (!page)
            break;
        page->finish();
        if (!QTest::qWaitFor([&] { return _app->navigation()->depth() < depth; }))
            break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _app.reset();
    _session = nullptr;
}

bool TestAccessibility::startWindow(const QString& serial, bool stored, std::function<bool()> ready)
{
    QByteArray ini = "[General]\napp_uuid16=0000000000000042\n";
    if (stored)
        ini += "serial_number=" + serial.toUtf8() + "\n";
    if (!ready && !stored)
        ready = [this] { return _app->rootPage()->state() == RootPage::State::SignIn; };
    if (!ready) {
        ready = [this] {
            return _app->rootPage()->state() == RootPage::State::DeviceList && home() &&
                   home()->state() == HomeScreen::State::Shown && list()->hasFocus();
        };
    }
    return startWindowOn(ini, std::move(ready));
}

bool TestAccessibility::startWindowOn(const QByteArray& ini, std::function<bool()> ready)
{
    closeWindow();
    _settings = std::make_unique<test::TempSettings>();
    _settings->writeRaw(ini);
    auto store = std::make_shared<QSettingsStore>(_settings->path());
    auto* session = new ZoneSession(_broker.endpoint());
    _session = session;
    RootPageDeps deps = RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)});
    _app = std::make_unique<MainWindow>(session, std::move(deps));
    _app->show();
    if (!QTest::qWaitForWindowActive(_app.get()))
        return false;
    // The bus is there (the wrapper checked): a bridge that does not come up on it is a failure, not a skip.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10'000)) {
        qWarning("Qt's AT-SPI bridge did not come up on the private bus");
        return false;
    }
    return QTest::qWaitFor(ready, 15'000);
}

HomeScreen* TestAccessibility::home() const
{
    return qobject_cast<HomeScreen*>(_app->rootPage()->content());
}

DeviceListView* TestAccessibility::list() const
{
    return home()->findChild<DeviceListView*>(QStringLiteral("deviceList"));
}

QWidget* TestAccessibility::top() const
{
    return _app->navigation()->top();
}

bool TestAccessibility::goTo(Screen screen)
{
    switch (screen) {
    case Screen::SignIn:
        // Ready for typing: the serial field has the keyboard.
        return startWindow(operatorSerial, false) && QTest::qWaitFor([] {
                   return QApplication::focusWidget() &&
                          QApplication::focusWidget()->objectName() == QLatin1String("serialField");
               });
    case Screen::ConnectionSettings:
        if (!startWindow(operatorSerial, false))
            return false;
        test::keyClick(_app.get(), Qt::Key_Comma, Qt::ControlModifier);
        return QTest::qWaitFor([] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow());
            return dialog && dialog->objectName() == QLatin1String("connectionSettingsDialog") &&
                   dialog->isAncestorOf(QApplication::focusWidget());
        });
    case Screen::List:
        return startWindow(operatorSerial, true);
    case Screen::AdministratorList:
        return startWindow(administratorSerial, true);
    case Screen::DevicePage:
        if (!startWindow(operatorSerial, true))
            return false;
        test::keyClick(list(), Qt::Key_Return);
        return QTest::qWaitFor([this] {
            return qobject_cast<EditDeviceScreen*>(top()) && top()->isVisible() &&
                   top()->isAncestorOf(QApplication::focusWidget());
        });
    case Screen::NicknameDialog:
        if (!goTo(Screen::DevicePage))
            return false;
        test::keyClick(top(), Qt::Key_F2);
        return QTest::qWaitFor([this] {
            auto* dialog = top()->findChild<QDialog*>(QStringLiteral("nicknameDialog"));
            return dialog && dialog->isVisible() && dialog->isActiveWindow() &&
                   dialog->isAncestorOf(QApplication::focusWidget());
        });
    case Screen::BulkPage:
        if (!startWindow(operatorSerial, true))
            return false;
        test::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        test::keyClick(list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        return QTest::qWaitFor([this] {
            return qobject_cast<BulkSettingsPage*>(top()) && top()->isVisible() &&
                   top()->isAncestorOf(QApplication::focusWidget());
        });
    case Screen::History: {
        if (!goTo(Screen::List))
            return false;
        auto* button = home()->findChild<QToolButton*>(QStringLiteral("historyButton"));
        test::click(button, button->rect().center());
        return QTest::qWaitFor([this] {
            return top()->objectName() == QLatin1String("historyPage") && top()->isVisible() &&
                   top()->isAncestorOf(QApplication::focusWidget());
        });
    }
    case Screen::Table: {
        if (!goTo(Screen::List))
            return false;
        auto* button = home()->findChild<QToolButton*>(QStringLiteral("viewSwitchButton"));
        test::click(button, button->rect().center());
        auto* table = home()->findChild<QTableView*>(QStringLiteral("deviceTable"));
        if (!QTest::qWaitFor([table] { return table->isVisible() && table->model()->rowCount() == cardCount; }))
            return false;
        // The second row picked with the pointer, as a person picks one.
        const QRect row = table->visualRect(table->model()->index(1, 0));
        test::click(table->viewport(), row.center());
        return QTest::qWaitFor([table] { return table->hasFocus() && table->currentIndex().row() == 1; });
    }
    case Screen::LeaveQuestion:
        if (!goTo(Screen::DevicePage))
            return false;
        top()->findChild<QSlider*>(QStringLiteral("volumeSlider"))->setFocus(Qt::TabFocusReason);
        test::keyClick(top(), Qt::Key_Right);
        test::keyClick(top(), Qt::Key_Escape);
        return QTest::qWaitFor([] { return activeDialog("leaveQuestion"); });
    case Screen::UpdatePrompt:
        return startWindow(updateSerial, true, [] { return activeDialog("updatePrompt"); });
    case Screen::PlainPasswordQuestion: {
        if (!goTo(Screen::ConnectionSettings))
            return false;
        QWidget* dialog = QApplication::activeWindow();
        for (const auto& [field, text] : {std::pair{"userField", "operator"}, std::pair{"passwordField", "secret"}}) {
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(field));
            test::click(edit, edit->rect().center());
            test::typeText(edit, QLatin1String(text));
        }
        auto* check = dialog->findChild<QPushButton*>(QStringLiteral("checkConnectionButton"));
        test::click(check, check->rect().center());
        return QTest::qWaitFor([dialog] {
            auto* question = dialog->findChild<QWidget*>(QStringLiteral("plainPasswordQuestion"));
            return question->isVisible() && question->isAncestorOf(QApplication::focusWidget());
        });
    }
    case Screen::AutoRefreshOptions: {
        if (!goTo(Screen::List))
            return false;
        auto* button = home()->findChild<QToolButton*>(QStringLiteral("autoRefreshOptionsButton"));
        test::click(button, button->rect().center());
        return QTest::qWaitFor([] { return activeDialog("autoRefreshOptions"); });
    }
    case Screen::ListExport:
        if (!goTo(Screen::List))
            return false;
        test::keyClick(list(), Qt::Key_E, Qt::ControlModifier);
        return QTest::qWaitFor([] { return activeDialog("exportDialog"); });
    case Screen::StoreError:
        // A store whose comment line a write would lose: the window says why and goes no further.
        return startWindowOn("; front desk PC\n[General]\nserial_number=" + operatorSerial.toUtf8() + "\n",
                             [this] { return _app->rootPage()->state() == RootPage::State::StoreUnusable; });
    }
    return false;
}

QList<Node> TestAccessibility::tree()
{
    // What the window shows has settled: layouts done, focus where the last key left it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QElapsedTimer walking;
    walking.start();
    QProcess probe;
    probe.start(python, {test::buildPath("atspiProbe"), QStringLiteral("tree"),
                         QString::number(QCoreApplication::applicationPid())});
    // The application answers the probe's questions from its own event loop, which must keep running, and at once:
    // QTest::qWaitFor sleeps between its rounds, and the probe asks a thousand questions one after another.
    QEventLoop walk;
    QObject::connect(&probe, &QProcess::finished, &walk, &QEventLoop::quit);
    QObject::connect(&probe, &QProcess::errorOccurred, &walk, &QEventLoop::quit);
    QTimer::singleShot(60'000, &walk, &QEventLoop::quit);
    if (probe.state() != QProcess::NotRunning)
        walk.exec();
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
        qWarning("the AT-SPI probe did not finish");
        return {};
    }
    const QByteArray out = probe.readAllStandardOutput();
    if (probe.exitCode() != 0) {
        qWarning("the AT-SPI probe failed: %s", probe.readAllStandardError().constData());
        return {};
    }
    QList<Node> nodes;
    flatten(QJsonDocument::fromJson(out).object(), {}, -1, nodes);
    // JOYRA_ATSPI_DUMP=1 prints each tree read, for a person looking at what a screen reader gets.
    if (qEnvironmentVariableIsSet("JOYRA_ATSPI_DUMP")) {
        qDebug() << "walked" << nodes.size() << "objects in" << walking.elapsed() << "ms";
        for (const Node& n : nodes) {
            qDebug().noquote() << QString(n.path.size() * 2, QLatin1Char(' ')) + n.path.last() << "|" << n.description()
                               << "|" << n.states().join(QLatin1Char(','));
        }
    }
    return nodes;
}

void TestAccessibility::everyScreenReadsAsShown_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::newRow("sign-in") << Screen::SignIn;
    QTest::newRow("list") << Screen::List;
    QTest::newRow("list, administrator") << Screen::AdministratorList;
    QTest::newRow("device page") << Screen::DevicePage;
    QTest::newRow("bulk page") << Screen::BulkPage;
    QTest::newRow("connection settings") << Screen::ConnectionSettings;
    QTest::newRow("nickname dialog") << Screen::NicknameDialog;
    QTest::newRow("history") << Screen::History;
    QTest::newRow("table") << Screen::Table;
    QTest::newRow("leave question") << Screen::LeaveQuestion;
    QTest::newRow("update prompt") << Screen::UpdatePrompt;
    QTest::newRow("plain password question") << Screen::PlainPasswordQuestion;
    QTest::newRow("auto-refresh options") << Screen::AutoRefreshOptions;
    QTest::newRow("list export") << Screen::ListExport;
    QTest::newRow("store error") << Screen::StoreError;
}

// On every screen: each control a screen reader can reach has a name without the letter spacing of its look; only
// what is on screen says it is showing (nothing inside a hidden page or a closed popup); one object has the focus.
void TestAccessibility::everyScreenReadsAsShown()
{
    QFETCH(Screen, screen);
    QVERIFY(goTo(screen));
    const QList<Node> nodes = tree();
    QVERIFY(!nodes.isEmpty());

    // Single syllables set apart, as a short button label is drawn ("저 장").
    static const QRegularExpression spaced(QStringLiteral("^\\p{Hangul}( \\p{Hangul})+$"));
    // Every fault of the screen at once, so that one run shows them all.
    QStringList faults;
    QStringList focused;
    for (const Node& n : nodes) {
        // A table has the focus and names the cell that holds it (it manages its descendants): one focus, said once.
        const bool managing =
            n.has("manages descendants") && std::any_of(nodes.cbegin(), nodes.cend(), [&](const Node& other) {
                return other.parent >= 0 && &nodes.at(other.parent) == &n && other.has("focused");
            });
        if (n.has("focused") && !managing) {
            focused << n.where();
            if (n.role() != QLatin1String("table cell") && n.name().trimmed().isEmpty())
                faults << QStringLiteral("focused without a name: ") + n.where();
        }
        // A label's or a table cell's name is the text it shows, which may be none.
        if (n.has("focusable") && n.has("showing") && n.role() != QLatin1String("label") &&
            n.role() != QLatin1String("table cell") && n.name().trimmed().isEmpty())
            faults << QStringLiteral("unnamed: ") + n.where();
        // Orca says the role of an unnamed layered pane on the way to every focus inside it.
        if (n.role() == QLatin1String("layered pane") && n.name().isEmpty())
            faults << QStringLiteral("unnamed layered pane: ") + n.where();
        if (spaced.match(n.name()).hasMatch())
            faults << QStringLiteral("spaced name: ") + n.where();
        if (n.has("showing") && n.parent >= 0 && !nodes.at(n.parent).has("showing"))
            faults << QStringLiteral("showing inside a hidden parent: ") + n.where();
        // Climbing up from an object, as a screen reader does for its context, leads where the walk came down from.
        if (n.parent >= 0) {
            const QJsonObject up = n.object.value(QLatin1String("parent")).toObject();
            const Node& walked = nodes.at(n.parent);
            if (up.value(QLatin1String("role")).toString() != walked.role() ||
                up.value(QLatin1String("name")).toString() != walked.name())
                faults << QStringLiteral("names another parent (%1 %2): ")
                                  .arg(up.value(QLatin1String("role")).toString(),
                                       up.value(QLatin1String("name")).toString()) +
                              n.where();
        }
    }
    if (focused.size() != 1)
        faults << QStringLiteral("focused: ") + focused.join(QLatin1String(" | "));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    if (screen == Screen::DevicePage || screen == Screen::BulkPage) {
        // The list under the page: its cards are there for the page's way back, but not on screen.
        for (const Node& n : nodes) {
            if (n.role() == QLatin1String("list item") && n.name().contains(QLatin1String("A1:00:00:00:00")))
                QVERIFY2(!n.has("showing") && !n.has("visible"), qPrintable(n.where()));
        }
    }
}

void TestAccessibility::serialFieldIsNamedByItsCaption()
{
    QVERIFY(goTo(Screen::SignIn));
    const QList<Node> nodes = tree();
    const auto field = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& n) { return n.role() == "text"; });
    QVERIFY(field != nodes.cend());
    QCOMPARE(field->name(), QStringLiteral("Serial Number"));
    QVERIFY(field->has("focused"));
    QCOMPARE(field->object.value(QLatin1String("relations")).toObject().value(QLatin1String("labelled by")).toArray(),
             QJsonArray{QStringLiteral("Serial Number")});
}

void TestAccessibility::cardsReadLikeTheScreen_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("nickname, online") << false << 0 << false
                                      << QStringLiteral("입구 매트, 홉매트 (바닥), A1:00:00:00:00:01, 온라인")
                                      << QStringLiteral("1층");
    QTest::newRow("no nickname, offline, picked")
        << false << 1 << true << QStringLiteral("홉매트 (바닥), A1:00:00:00:00:02, {offline}") << QStringLiteral("1층");
    QTest::newRow("administrator: memo and group note")
        << true << 0 << true << QStringLiteral("입구 매트, 홉매트 (바닥), A2:00:00:00:00:01, 온라인, 메모: 패드 교체함")
        << QStringLiteral("1층 (입구 쪽)");
    QTest::newRow("administrator: no memo")
        << true << 1 << false << QStringLiteral("홉매트 (바닥), A2:00:00:00:00:02, {offline}")
        << QStringLiteral("1층 (입구 쪽)");
    QTest::newRow("administrator: group without a note")
        << true << 2 << false << QStringLiteral("큰 쿠션, 홉매트, A2:00:00:00:00:03, 온라인, 메모: 커버 세탁")
        << QStringLiteral("2층");
}

void TestAccessibility::cardsReadLikeTheScreen()
{
    QFETCH(bool, administrator);
    QFETCH(int, device);
    QFETCH(bool, picked);
    QFETCH(QString, name);
    QFETCH(QString, description);

    QVERIFY(goTo(administrator ? Screen::AdministratorList : Screen::List));
    // Picked as the operator picks: Space on the current card.
    for (int i = 0; i < device; ++i)
        test::keyClick(list(), Qt::Key_Down);
    if (picked)
        test::keyClick(list(), Qt::Key_Space);
    QTRY_COMPARE(home()->flow()->selection().count(), picked ? 1 : 0);

    const QList<Node> nodes = tree();
    QList<Node> cards;
    std::copy_if(nodes.cbegin(), nodes.cend(), std::back_inserter(cards), [](const Node& n) {
        return n.role() == QLatin1String("list item") && n.path.size() > 2 &&
               n.path.at(n.path.size() - 2).endsWith(QStringLiteral("장치 목록"));
    });
    QCOMPARE(cards.size(), cardCount);
    // The row without a card is its group's heading: read as one, and no stop for the keyboard.
    const auto heading = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& n) {
        return n.role() == QLatin1String("heading") && n.name() == QStringLiteral("창고");
    });
    QVERIFY(heading != nodes.cend());
    QVERIFY(!heading->has("focusable") && !heading->has("selectable"));
    const Node& card = cards.at(device);
    // An offline card says since when the console has seen it offline, as the card shows; the time is this run's.
    const QString pattern = QRegularExpression::escape(name).replace(
        QStringLiteral("\\{offline\\}"), QStringLiteral("오프라인 \\(\\d{2}:\\d{2}( 이전)?부터\\)"));
    QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(card.name()).hasMatch(),
             qPrintable(card.name() + QStringLiteral(" !~ ") + pattern));
    name = card.name();
    QCOMPARE(card.description(), description);
    QCOMPARE(card.has("selected"), picked);
    QVERIFY(card.has("selectable"));
    QVERIFY2(card.has("focused"), qPrintable(card.where()));
    for (const Node& other : cards) {
        if (other.name() != name)
            QVERIFY2(!other.has("selected") && !other.has("focused"), qPrintable(other.where()));
    }
}

// Tab on the current card opens its memo field: a screen reader finds it under the card, named, with the focus.
void TestAccessibility::openMemoFieldIsReachable()
{
    QVERIFY(goTo(Screen::AdministratorList));
    test::keyClick(list(), Qt::Key_Tab);
    QTRY_VERIFY(qobject_cast<DeviceRemarkField*>(QApplication::focusWidget()));

    const QList<Node> nodes = tree();
    QStringList focused;
    const Node* memo = nullptr;
    for (const Node& n : nodes) {
        if (n.has("focused"))
            focused << n.where();
        if (n.name() == inInterface("joyra::DeviceRemarkField", "메모") && n.path.size() > 2 &&
            n.path.at(n.path.size() - 2).contains(QLatin1String("A2:00:00:00:00:01")))
            memo = &n;
    }
    QVERIFY2(memo, "no memo field under the first card");
    QVERIFY(memo->has("editable"));
    QVERIFY(memo->has("multi line"));
    // Its text is there to read and edit, as the field shows it.
    QCOMPARE(memo->object.value(QLatin1String("text")).toString(), QStringLiteral("패드 교체함"));
    QVERIFY(memo->has("showing"));
    // Climbing up from the field, as a screen reader does to say whose memo it is, reaches its card.
    const QJsonObject up = memo->object.value(QLatin1String("parent")).toObject();
    QCOMPARE(up.value(QLatin1String("role")).toString(), QStringLiteral("list item"));
    QCOMPARE(up.value(QLatin1String("name")).toString(), nodes.at(memo->parent).name());
    QVERIFY(nodes.at(memo->parent).name().contains(QLatin1String("A2:00:00:00:00:01")));
    QVERIFY2(focused == QStringList{memo->where()}, qPrintable(focused.join(QLatin1String(" | "))));
}

// A failed sign-in, the save of a device and the list's failure are each said once, as an alert that comes on screen
// with the text the screen shows.
void TestAccessibility::noticesAreAnnouncedOnce()
{
    QVERIFY(goTo(Screen::SignIn));
    EventRecorder events;
    QVERIFY(events.start(_app.get()));
    QSignalSpy notices(_app->findChild<TransientNotice*>(QStringLiteral("transientNotice")), &TransientNotice::shown);

    test::typeText(_app.get(), QStringLiteral("NO-SUCH-ZONE"));
    test::keyClick(_app.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 15'000);
    const QString failed = notices.at(0).at(0).toString();
    QVERIFY(failed.startsWith(inInterface("joyra::SerialInputScreen", "시리얼 인증에 실패했습니다")));
    QTRY_COMPARE(events.alerts(), QStringList{failed});

    // The same notice again: said again, though the text on screen did not change.
    test::keyClick(_app.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 15'000);
    QTRY_COMPARE(events.alerts(), (QStringList{failed, failed}));

    QVERIFY(goTo(Screen::DevicePage));
    EventRecorder saving;
    QVERIFY(saving.start(_app.get()));
    QSignalSpy saved(_app->findChild<TransientNotice*>(QStringLiteral("transientNotice")), &TransientNotice::shown);
    top()->findChild<QSlider*>(QStringLiteral("volumeSlider"))->setFocus(Qt::TabFocusReason);
    test::keyClick(top(), Qt::Key_Right);
    test::keyClick(top(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(saved.size() >= 2, 15'000);
    QStringList shown;
    for (const QList<QVariant>& notice : saved)
        shown << notice.at(0).toString();
    QVERIFY2(shown.contains(inInterface("joyra::HomeScreen", "설정이 서버에 저장되었습니다.")),
             qPrintable(shown.join(QLatin1Char('|'))));
    // One alert per notice. The probe reads an alert's text when it hears of it, so an alert that the next notice
    // replaced at once may be heard with the newer text: the count and the texts are what a test can hold to.
    QTRY_COMPARE(saving.alerts().size(), shown.size());
    for (const QString& said : saving.alerts())
        QVERIFY2(shown.contains(said), qPrintable(said));
    QCOMPARE(saving.alerts().constLast(), shown.constLast());
}

// The bulk run's summary and the connection check's result stand on their pages; each is said when it comes.
void TestAccessibility::resultsAreAnnouncedOnce()
{
    QVERIFY(goTo(Screen::BulkPage));
    EventRecorder bulk;
    QVERIFY(bulk.start(_app.get()));
    top()->findChild<QSlider*>(QStringLiteral("volumeSlider"))->setFocus(Qt::TabFocusReason);
    test::keyClick(top(), Qt::Key_Right);
    auto* apply = top()->findChild<QPushButton*>(QStringLiteral("applyButton"));
    QTRY_VERIFY(apply->isEnabled());
    test::click(apply, apply->rect().center());
    auto* summary = top()->findChild<QLabel*>(QStringLiteral("bulkSummary"));
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible() && !summary->text().isEmpty(), 20'000);
    // Two of the three: the offline device is left out.
    QVERIFY2(summary->text().startsWith(
                 inInterface("joyra::BulkSettingsPage", "%1대 적용됨 · %2대 실패 · %3대 반영되지 않음")
                     .arg(2)
                     .arg(0)
                     .arg(0)),
             qPrintable(summary->text()));
    // The run's one announcement is its summary, as the page shows it.
    QTRY_COMPARE(bulk.alerts(), QStringList{summary->text()});

    QVERIFY(goTo(Screen::ConnectionSettings));
    EventRecorder check;
    auto* dialog = QApplication::activeWindow();
    QVERIFY(check.start(dialog));
    auto* form = dialog->findChild<ConnectionSettingsForm*>();
    QVERIFY(form);
    QSignalSpy statuses(form, &ConnectionSettingsForm::statusShown);
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("checkConnectionButton"));
    test::click(button, button->rect().center());
    const QString connected = inInterface("OutcomeReport", "연결되었습니다");
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.constLast().at(0).toString() == connected, 20'000);
    QStringList shown;
    for (const QList<QVariant>& status : statuses)
        shown << status.at(0).toString();
    // One alert per status ("연결하는 중…", then the result), the last the result. As for the notices, a status that
    // the result replaced at once may be heard with the result's text.
    QTRY_COMPARE_WITH_TIMEOUT(check.alerts().size(), shown.size(), 20'000);
    for (const QString& said : check.alerts())
        QVERIFY2(shown.contains(said), qPrintable(said));
    QCOMPARE(check.alerts().constLast(), connected);
}

// The slider says the percentage the page shows, not its step; moved by a key or set by a screen reader, it follows.
// A reload that gets no answer puts the failure banner over the list: said once, as the banner reads.
void TestAccessibility::listFailureIsAnnounced()
{
    QVERIFY(goTo(Screen::List));
    ZoneTimings timings = _session->timings();
    timings.listReplyLimit = std::chrono::milliseconds(300);
    _session->setTimings(timings);
    // No zone server from here on.
    _simulator.reset();
    EventRecorder events;
    QVERIFY(events.start(_app.get()));
    test::keyClick(list(), Qt::Key_F5);
    auto* banner = home()->findChild<QWidget*>(QStringLiteral("loadFailureBanner"));
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 15'000);
    const QString said = banner->accessibleName();
    // Both lines of the banner, as it reads.
    QCOMPARE(said, home()->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text() + QLatin1Char('\n') +
                       home()->findChild<QLabel*>(QStringLiteral("lastLoadedText"))->text());
    QVERIFY(!home()->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text().isEmpty());
    QTRY_COMPARE(events.alerts(), QStringList{said});
    QVERIFY(startSimulator());
}

void TestAccessibility::volumeSpeaksInPercent()
{
    QVERIFY(goTo(Screen::DevicePage));
    auto* slider = top()->findChild<QSlider*>(QStringLiteral("volumeSlider"));
    auto* shown = top()->findChild<QLabel*>(QStringLiteral("volumePercent"));
    QVERIFY(slider && shown);
    auto read = [this] {
        for (const Node& n : tree()) {
            if (n.role() == QLatin1String("slider"))
                return n;
        }
        return Node{};
    };
    // Earlier tests may have saved another volume for the device: what counts is what the page shows.
    const int percent = shown->text().chopped(1).toInt();
    QVERIFY2(shown->text() == QString::number(percent) + QLatin1Char('%') && percent < 100, qPrintable(shown->text()));
    const Node volume = read();
    QCOMPARE(volume.name(), QStringLiteral("볼륨"));
    const QJsonObject value = volume.object.value(QLatin1String("value")).toObject();
    QCOMPARE(value.value(QLatin1String("current")).toDouble(), double(percent));
    QCOMPARE(value.value(QLatin1String("minimum")).toDouble(), 0.0);
    QCOMPARE(value.value(QLatin1String("maximum")).toDouble(), 100.0);
    // The text a platform that takes value texts (UI Automation) reads.
    QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value), shown->text());

    slider->setFocus(Qt::TabFocusReason);
    test::keyClick(slider, Qt::Key_Right);
    QTRY_COMPARE(read().object.value(QLatin1String("value")).toObject().value(QLatin1String("current")).toDouble(),
                 double(percent + 5));
    QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value),
             QString::number(percent + 5) + QLatin1Char('%'));

    // Set by a screen reader in percent, it lands on the step the screen shows.
    QAccessible::queryAccessibleInterface(slider)->valueInterface()->setCurrentValue(80);
    QCOMPARE(shown->text(), QStringLiteral("80%"));
}

void TestAccessibility::manualIsALink()
{
    QVERIFY(goTo(Screen::DevicePage));
    const QList<Node> nodes = tree();
    const auto link = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& n) { return n.role() == "link"; });
    QVERIFY(link != nodes.cend());
    QCOMPARE(link->name(), QStringLiteral("매뉴얼"));
    QVERIFY2(link->description().contains(QStringLiteral("매뉴얼을 참고해주세요")), qPrintable(link->description()));
    QVERIFY(link->has("focusable"));

    // Pressed by a screen reader, it opens the manual as a click on it does.
    auto* label = top()->findChild<QLabel*>(QStringLiteral("manualLink"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    QVERIFY(iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(top()->findChild<QDialog*>(QStringLiteral("manualDialog")) &&
                top()->findChild<QDialog*>(QStringLiteral("manualDialog"))->isVisible());
    top()->findChild<QDialog*>(QStringLiteral("manualDialog"))->reject();
}

void TestAccessibility::popupsAreHeardThroughTheirFocus_data()
{
    QTest::addColumn<Popup>("popup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("manual")
        << Popup::Manual << inInterface("joyra::ManualDialog", "이동")
        << inInterface("joyra::ManualDialog", "\n웹 브라우저를 띄워 매뉴얼로 이동합니다.").trimmed();
    QTest::newRow("card menu") << Popup::CardMenu
                               << inInterface("joyra::OfflineAwareness", "점검 중 (알림·일괄 설정에서 제외)")
                               << QString();
    // The name column cannot be hidden: its entry is disabled, and the keys pass over it.
    QTest::newRow("column menu") << Popup::ColumnMenu << inInterface("DeviceColumns", "종류") << QString();
}

// Qt 6.4 leaves pop-up windows (Qt::Popup: the manual's question, the context menus) out of the application's tree,
// so walking it never finds them. What a screen reader needs of one still reaches it: the control that takes the
// focus when it opens is heard, named and, where the pop-up shows a text, described by it.
void TestAccessibility::popupsAreHeardThroughTheirFocus()
{
    QFETCH(Popup, popup);
    QFETCH(QString, name);
    QFETCH(QString, description);

    QVERIFY(goTo(popup == Popup::Manual     ? Screen::DevicePage
                 : popup == Popup::CardMenu ? Screen::List
                                            : Screen::Table));
    EventRecorder events;
    QVERIFY(events.start(_app.get()));
    switch (popup) {
    case Popup::Manual: {
        auto* link = top()->findChild<QLabel*>(QStringLiteral("manualLink"));
        QAccessible::queryAccessibleInterface(link)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        break;
    }
    case Popup::CardMenu:
    case Popup::ColumnMenu:
        // The menu key on the X display: there the platform turns it into the context menu.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Menu")}), 0);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        // Into the menu, as the operator goes on from there.
        test::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        break;
    }
    QTRY_VERIFY(QApplication::activePopupWidget());
    const auto heard = [&] {
        const QList<QJsonObject> all = events.events();
        return std::any_of(all.cbegin(), all.cend(), [&](const QJsonObject& e) {
            return e.value(QLatin1String("type")).toString() == QLatin1String("object:state-changed:focused") &&
                   e.value(QLatin1String("detail1")).toInt() == 1 &&
                   e.value(QLatin1String("name")).toString() == name &&
                   e.value(QLatin1String("description")).toString() == description;
        });
    };
    const auto said = [&] {
        QStringList lines;
        for (const QJsonObject& e : events.events()) {
            if (e.value(QLatin1String("type")).toString().startsWith(QLatin1String("object:state-changed:focused")))
                lines << e.value(QLatin1String("role")).toString() + QLatin1Char(' ') +
                             e.value(QLatin1String("name")).toString() + QLatin1Char('|') +
                             e.value(QLatin1String("description")).toString();
        }
        return lines.join(QLatin1String("; "));
    };
    QTRY_VERIFY2(heard(), qPrintable(QStringLiteral("focus went to: ") + said()));
    QApplication::activePopupWidget()->close();
}

void TestAccessibility::connectionDialogTiesHelpToFields()
{
    QVERIFY(goTo(Screen::ConnectionSettings));
    const QList<Node> nodes = tree();
    bool userSeen = false;
    for (const Node& n : nodes) {
        if (n.role() == QLatin1String("scroll pane"))
            QVERIFY2(!n.has("focusable"), qPrintable(n.where()));
        if (n.role() == QLatin1String("text") && n.name() == QStringLiteral("사용자 이름")) {
            userSeen = true;
            QCOMPARE(n.description(), QStringLiteral("비워 두면 로그인 없이 연결합니다."));
        }
    }
    QVERIFY(userSeen);
}

// The question comes with the keyboard on its first answer, which is all a screen reader says: the answer carries it.
void TestAccessibility::plainPasswordAnswerCarriesTheQuestion()
{
    QVERIFY(goTo(Screen::PlainPasswordQuestion));
    const QList<Node> nodes = tree();
    const auto focused = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& n) { return n.has("focused"); });
    QVERIFY(focused != nodes.cend());
    QCOMPARE(focused->name(), inInterface("joyra::PlainPasswordQuestion", "보내지 않음"));
    QCOMPARE(focused->description(),
             inInterface("joyra::PlainPasswordQuestion",
                         "TLS를 사용하지 않는 연결입니다. 암호화되지 않은 연결에서는 비밀번호가 그대로 전송되어 같은 "
                         "네트워크의 누구나 읽을 수 있습니다. 그래도 비밀번호를 보낼까요?"));
}

// Nothing on the screen takes the keyboard by itself: it starts on the file, which says why, under a title that is
// said as the screen comes.
void TestAccessibility::storeErrorSaysWhy()
{
    QVERIFY(goTo(Screen::StoreError));
    QWidget* screen = _app->rootPage()->content();
    const auto text = [screen](const char* name) { return screen->findChild<QLabel*>(QLatin1String(name))->text(); };
    const QList<Node> nodes = tree();
    const auto focused = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& n) { return n.has("focused"); });
    QVERIFY(focused != nodes.cend());
    QCOMPARE(focused->name(), text("storeErrorPath"));
    QCOMPARE(focused->description(), text("storeErrorReason"));
    QVERIFY(!text("storeErrorReason").isEmpty());
    const auto title = std::find_if(nodes.cbegin(), nodes.cend(), [&](const Node& n) {
        return n.role() == QLatin1String("notification") && n.name() == text("storeErrorTitle");
    });
    QVERIFY(title != nodes.cend());
    QVERIFY(title->has("showing"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
