#include "messaging/BrokerConnection.h"
#include "support/BuildPaths.h"
#include "support/ChildProcesses.h"
#include "support/ConsoleLines.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/StartedSimulator.h"
#include "support/TempSettings.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace joyra;

// The built application on a real X display under a window manager, driven only by xdotool: real key presses reach
// the focused window and real pointer clicks land where the X server puts them, so the window manager, Qt's xcb
// platform, the scale factor and the application's own event dispatch all take part, as they do for a person.
// What happened is read from outside: the zone simulator's lines, everything the broker routes, its log, and the
// application's console lines.
class TestXDisplayEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartTypedWithoutAClickShowsTheList();
    void clickAtOneAndAHalfOpensTheSecondCard();
    void closingRightAfterSaveDeliversEveryRecord();

private:
    bool startDisplay();
    bool startSimulatorAndObserver();
    bool startApp(const QString& settingsPath, const QString& scaleFactor);
    // The application's top-level window once it is mapped and the window manager has given it the focus.
    QString waitForFocusedWindow();
    // Runs xdotool on the private display and returns what it printed; empty on failure.
    QString xdotool(const QStringList& arguments, bool* ok = nullptr);
    // Moves the real pointer to (x, y) in the window's logical coordinates and clicks there.
    bool clickAt(const QString& window, double logicalX, double logicalY, double scale);
    bool listShown(const QString& serial);
    QString appOutput();
    QStringList routed(const QString& containing) const { return _routed.filter(containing); }

    std::optional<test::ChildProcesses> _children;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _xvfb;
    std::unique_ptr<QProcess> _openbox;
    std::unique_ptr<test::MosquittoBroker> _broker;
    std::unique_ptr<test::ConsoleLines> _served;
    std::unique_ptr<zonesim::Simulator> _simulator;
    std::unique_ptr<BrokerConnection> _observer;
    std::unique_ptr<QProcess> _app;
    QStringList _routed;
    QByteArray _appOutput;
    QString _display;
};

namespace {
const QString demoZone = QStringLiteral("JOYRA-DEMO-0001");

// Where the device list's cards sit in the window, in logical pixels, with the list scrolled to the top: the middle
// of each card's height. They are the layout's, read off the window at 100 % and 150 %; a card is about 78 px high,
// so a click there is well inside it at either scale.
constexpr double firstCardY = 218;
constexpr double secondCardY = 306;

// The programs this test needs besides the broker; a missing one is a failure that names it, never a skip.
const QStringList displayPrograms{QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xdotool")};

void stopProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10'000);
    }
    process.reset();
}

bool waitForFinished(QProcess& process, int timeoutMs)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}
} // namespace

void TestXDisplayEndToEnd::init()
{
    _children.emplace();
    _routed.clear();
    _appOutput.clear();
    _display.clear();
    for (const QString& program : displayPrograms) {
        QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed; scripts/setup installs it").arg(program)));
    }
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    QVERIFY(startDisplay());
    QVERIFY(startSimulatorAndObserver());
}

void TestXDisplayEndToEnd::cleanup()
{
    // The application first, while the display it draws on is still there; then the display, then the broker.
    stopProcess(_app);
    _observer.reset();
    _simulator.reset();
    _served.reset();
    stopProcess(_openbox);
    stopProcess(_xvfb);
    _broker.reset();
    _dir.reset();
    const QStringList left = _children->leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: ") + left.join(QStringLiteral("; "))));
}

bool TestXDisplayEndToEnd::startDisplay()
{
    // Xvfb picks a free display number itself and writes it to the descriptor -displayfd names: its standard output.
    _xvfb = std::make_unique<QProcess>();
    _xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    _xvfb->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    if (!_xvfb->waitForStarted(20'000)) {
        qWarning("Xvfb did not start: %s", qPrintable(_xvfb->errorString()));
        return false;
    }
    QByteArray number;
    if (!QTest::qWaitFor(
            [&] {
                number += _xvfb->readAllStandardOutput();
                return number.contains('\n') || _xvfb->state() == QProcess::NotRunning;
            },
            30'000) ||
        !number.contains('\n')) {
        qWarning("Xvfb gave no display number: %s", _xvfb->readAllStandardError().constData());
        return false;
    }
    _display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // openbox runs its --startup command once it manages the screen; until then a window would get no focus.
    const QString managing = _dir->filePath(QStringLiteral("openbox-ready"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir->filePath(QStringLiteral("config")));
    _openbox = std::make_unique<QProcess>();
    _openbox->setProcessEnvironment(env);
    _openbox->start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + managing});
    if (!_openbox->waitForStarted(20'000)) {
        qWarning("openbox did not start: %s", qPrintable(_openbox->errorString()));
        return false;
    }
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(managing) || _openbox->state() == QProcess::NotRunning; },
                         30'000) ||
        !QFileInfo::exists(managing)) {
        qWarning("openbox did not take the display: %s", _openbox->readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TestXDisplayEndToEnd::startSimulatorAndObserver()
{
    _broker = std::make_unique<test::MosquittoBroker>();
    if (!_broker->start()) {
        qWarning("%s", qPrintable(_broker->errorString()));
        return false;
    }
    auto model = zonesim::ZoneModel::load(test::sampleFixturePath());
    if (!std::holds_alternative<zonesim::ZoneModel>(model))
        return false;
    _served = std::make_unique<test::ConsoleLines>();
    _simulator = test::startedSimulator(std::get<zonesim::ZoneModel>(std::move(model)), _broker->endpoint(),
                                        QStringLiteral("zonesim-xdisplay"), std::chrono::seconds(20));
    if (!_simulator)
        return false;

    // Everything the broker routes, in order of arrival.
    _observer = std::make_unique<BrokerConnection>(_broker->endpoint(), QStringLiteral("xdisplay-observer"));
    const auto connected = test::launch(_observer->connectToBroker());
    if (!QTest::qWaitFor([&] { return connected->has_value(); }, 20'000) || !connected->value().ok())
        return false;
    bool subscribed = false;
    connect(_observer.get(), &BrokerConnection::subscribed, this, [&subscribed] { subscribed = true; });
    connect(_observer.get(), &BrokerConnection::messageReceived, this,
            [this](const QString& topic, const QByteArray& payload) {
                _routed << topic + QLatin1Char(' ') + QString::fromUtf8(payload);
            });
    _observer->subscribe(QStringLiteral("#"));
    return QTest::qWaitFor([&] { return subscribed; }, 20'000);
}

bool TestXDisplayEndToEnd::startApp(const QString& settingsPath, const QString& scaleFactor)
{
    // CTest runs tests offscreen; this one child draws on the private display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Under the sanitizer run, strict string checks stop an X client at start: libxkbcommon-x11 hands strndup a
    // string without its terminating zero, with its length, which strndup honours (README, sanitizers). Every other
    // check stays on for the application.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS"))
                       .replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0")));
    _app = std::make_unique<QProcess>();
    _app->setProcessEnvironment(env);
    _app->setProcessChannelMode(QProcess::MergedChannels);
    _app->start(test::buildPath("manager"),
                {QStringLiteral("--broker"), _broker->endpoint().toString(), QStringLiteral("--settings"), settingsPath,
                 QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1"), QStringLiteral("--log-file"),
                 _dir->filePath(QStringLiteral("joyra.log"))});
    if (!_app->waitForStarted(20'000)) {
        qWarning("the application did not start: %s", qPrintable(_app->errorString()));
        return false;
    }
    return true;
}

QString TestXDisplayEndToEnd::xdotool(const QStringList& arguments, bool* ok)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), arguments);
    // The simulator and the observer live on this thread's loop: keep it running while xdotool works.
    const bool finished = process.waitForStarted(20'000) && waitForFinished(process, 30'000);
    if (!finished)
        process.kill();
    const bool succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    if (!succeeded && !ok)
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString TestXDisplayEndToEnd::waitForFocusedWindow()
{
    const QString pid = QString::number(_app->processId());
    QString window;
    const bool found = QTest::qWaitFor(
        [&] {
            bool ok = false;
            const QStringList windows =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid}, &ok)
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            const QString active = xdotool({QStringLiteral("getactivewindow")}, &ok);
            if (ok && windows.contains(active))
                window = active;
            return !window.isEmpty() || _app->state() == QProcess::NotRunning;
        },
        30'000);
    return found ? window : QString();
}

bool TestXDisplayEndToEnd::clickAt(const QString& window, double logicalX, double logicalY, double scale)
{
    bool ok = false;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
             QString::number(qRound(logicalX * scale)), QString::number(qRound(logicalY * scale))},
            &ok);
    if (!ok)
        return false;
    xdotool({QStringLiteral("click"), QStringLiteral("1")}, &ok);
    return ok;
}

QString TestXDisplayEndToEnd::appOutput()
{
    if (_app)
        _appOutput += _app->readAll();
    return QString::fromUtf8(_appOutput);
}

// The zone answered the list request, the broker delivered that reply to the application, and the application
// then closed the list's connection: the cards are being shown.
bool TestXDisplayEndToEnd::listShown(const QString& serial)
{
    static const QRegularExpression answered(QStringLiteral(": LOAD_DEVICE_LIST/0/0 -> [0-9]+ record\\(s\\)$"));
    bool served = false;
    for (const QString& line : _served->lines())
        served = served || (line.startsWith(serial + QLatin1Char('/')) && answered.match(line).hasMatch());
    if (!served)
        return false;
    // The list reply is the largest message on the installation's reply topic (the zone check's answer is a few
    // bytes); the broker's log names its size where it hands it to the application, whose client identifier is the
    // serial.
    const QString topic = QStringLiteral("toDevice/") + serial + QLatin1Char('/');
    qsizetype size = 0;
    for (const QString& message : routed(topic))
        size = qMax(size, message.toUtf8().size() - message.section(QLatin1Char(' '), 0, 0).toUtf8().size() - 1);
    if (size <= 16)
        return false;
    const QStringList log = _broker->logLines();
    qsizetype delivered = -1;
    for (qsizetype i = 0; i < log.size() && delivered < 0; ++i) {
        if (log.at(i).contains(QStringLiteral("Sending PUBLISH to ") + serial) && log.at(i).contains(topic) &&
            log.at(i).contains(QStringLiteral("(%1 bytes)").arg(size)))
            delivered = i;
    }
    if (delivered < 0)
        return false;
    for (qsizetype i = delivered + 1; i < log.size(); ++i) {
        if (log.at(i).contains(QStringLiteral("Received DISCONNECT from ") + serial))
            return true;
    }
    return false;
}

// First start: no serial stored. The sign-in screen must have the keyboard: the serial is typed and Enter pressed
// without any click, and the device list of the zone comes.
void TestXDisplayEndToEnd::firstStartTypedWithoutAClickShowsTheList()
{
    test::TempSettings settings;
    QVERIFY(startApp(settings.path(), QStringLiteral("1")));
    const QString window = waitForFocusedWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(appOutput()));

    // The window may be up a moment before the sign-in screen replaces the start-up screen, and keys typed then go
    // nowhere: type again (over what is in the field) until the zone check comes. Never a click.
    const auto checked = [&] {
        for (const QString& line : _served->lines()) {
            if (line.startsWith(demoZone + QLatin1Char('/')) && line.endsWith(QStringLiteral(": CHECK -> OK/1/1/1")))
                return true;
        }
        return false;
    };
    bool sent = false;
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
        bool ok = false;
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}, &ok);
        QVERIFY(ok);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), demoZone});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        sent = QTest::qWaitFor(checked, 10'000);
    }
    QVERIFY2(sent, qPrintable(QStringLiteral("no zone check reached the simulator; the application printed:\n") +
                              appOutput()));
    QTRY_VERIFY2_WITH_TIMEOUT(listShown(demoZone), qPrintable(appOutput()), 30'000);
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(settings.path(), QSettings::IniFormat).value("serial_number").toString(),
                              demoZone, 10'000);
    QCOMPARE(_app->state(), QProcess::Running);
}

// At 150 %, a real click on the second card ("큰 바닥") opens that device's page: saving it with Ctrl+S sends for
// its MAC and no other.
void TestXDisplayEndToEnd::clickAtOneAndAHalfOpensTheSecondCard()
{
    const double scale = 1.5;
    const QString expected = QStringLiteral("AA:BB:CC:DD:EE:02");
    test::TempSettings settings;
    settings.writeRaw("[General]\nserial_number=" + demoZone.toUtf8() + "\n");
    QVERIFY(startApp(settings.path(), QString::number(scale)));
    const QString window = waitForFocusedWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(appOutput()));
    QTRY_VERIFY2_WITH_TIMEOUT(listShown(demoZone), qPrintable(appOutput()), 30'000);

    const QStringList geometry =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'));
    const QStringList widthLine = geometry.filter(QRegularExpression(QStringLiteral("^WIDTH=")));
    QVERIFY2(widthLine.size() == 1, qPrintable(geometry.join(QLatin1Char(' '))));
    const double logicalWidth = widthLine.first().section(QLatin1Char('='), 1).toDouble() / scale;
    QVERIFY(logicalWidth > 400);

    const qsizetype before = _routed.size();
    // The click opens the page as it is handled, and Ctrl+S queued behind it saves there. Should the list not be
    // laid out yet when the click arrives, nothing opens and nothing is sent: click and press again. A repeated
    // click that finds the page open lands on its Wi-Fi card, which takes no click.
    static const QRegularExpression anyMac(QStringLiteral("[0-9A-F]{2}(:[0-9A-F]{2}){5}"));
    const auto sentFor = [&] {
        QStringList macs;
        for (qsizetype i = before; i < _routed.size(); ++i) {
            if (!_routed.at(i).contains(QStringLiteral("DB_SET/")) &&
                !_routed.at(i).startsWith(QStringLiteral("toDevice/AA")))
                continue;
            auto match = anyMac.globalMatch(_routed.at(i));
            while (match.hasNext())
                macs << match.next().captured();
        }
        macs.removeDuplicates();
        return macs;
    };
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
        QVERIFY(clickAt(window, logicalWidth / 2, secondCardY, scale));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        saved = QTest::qWaitFor(
            [&] {
                return !sentFor().isEmpty() && _served->lines().filter(QStringLiteral("stored volume of ")).size() > 0;
            },
            10'000);
    }
    QVERIFY2(saved, qPrintable(QStringLiteral("no save went out; the application printed:\n") + appOutput()));
    QCOMPARE(sentFor(), QStringList{expected});
    QVERIFY(!_served->lines().filter(QStringLiteral("stored volume of ") + expected).isEmpty());
}

// Save, then close the window with the window manager at once (Alt+F4 under openbox): the application finishes the
// save and exits by itself; every device command that went out has its record at the zone server, and the save's
// connection ended with a DISCONNECT.
void TestXDisplayEndToEnd::closingRightAfterSaveDeliversEveryRecord()
{
    const double scale = 1;
    const QString mac = QStringLiteral("AA:BB:CC:DD:EE:01");
    test::TempSettings settings;
    settings.writeRaw("[General]\nserial_number=" + demoZone.toUtf8() + "\n");
    QVERIFY(startApp(settings.path(), QString::number(scale)));
    const QString window = waitForFocusedWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(appOutput()));
    QTRY_VERIFY2_WITH_TIMEOUT(listShown(demoZone), qPrintable(appOutput()), 30'000);
    const QStringList geometry =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'));
    const QStringList widthLine = geometry.filter(QRegularExpression(QStringLiteral("^WIDTH=")));
    QVERIFY(widthLine.size() == 1);
    const double logicalWidth = widthLine.first().section(QLatin1Char('='), 1).toDouble() / scale;

    // The first card is online and stands at 50 %: the page's seventh Tab stop is the volume slider (after the back,
    // edit and history buttons, the manual link, the password's eye and the current rotation), and Home takes it to
    // 0 %.
    QVERIFY(clickAt(window, logicalWidth / 2, firstCardY, scale));
    const int disconnectsBefore =
        int(_broker->logLines().filter(QStringLiteral("Received DISCONNECT from edit_client_")).size());
    // The click opens the page as it is handled, so the keys queued behind it reach the page, however late the
    // application gets to them. They go in one go: Ctrl+S and Alt+F4 12 ms apart.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("12"), QStringLiteral("Tab"),
             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Home"), QStringLiteral("ctrl+s"),
             QStringLiteral("alt+F4")});

    QVERIFY2(QTest::qWaitFor([&] { return _app->state() == QProcess::NotRunning; }, 60'000),
             qPrintable(QStringLiteral("the application did not end after its window was closed:\n") + appOutput()));
    const QString output = appOutput();
    QCOMPARE(_app->exitStatus(), QProcess::NormalExit);
    QVERIFY2(_app->exitCode() == 0, qPrintable(QStringLiteral("exit code %1:\n%2").arg(_app->exitCode()).arg(output)));

    // The keys reached the page: the device was told 0 %.
    QTRY_VERIFY_WITH_TIMEOUT(!routed(QStringLiteral("toDevice/") + mac + QStringLiteral(" serial/volume 0/")).isEmpty(),
                             10'000);
    // Every command that went out to a device has its record at the zone server.
    static const QRegularExpression command(
        QStringLiteral("^toDevice/([0-9A-F:]{17}) serial/(volume|degree) (-?[0-9]+)/$"));
    int commands = 0;
    for (const QString& message : QStringList(_routed)) {
        const auto match = command.match(message);
        if (!match.hasMatch())
            continue;
        ++commands;
        const QString record =
            QStringLiteral("DB_SET/hopmat_vexa/%1/%2/%3").arg(match.captured(1), match.captured(2), match.captured(3));
        QTRY_VERIFY2_WITH_TIMEOUT(!routed(record).isEmpty(), qPrintable(QStringLiteral("missing ") + record), 10'000);
    }
    QCOMPARE(commands, 2);
    QTRY_COMPARE_WITH_TIMEOUT(
        int(_broker->logLines().filter(QStringLiteral("Received DISCONNECT from edit_client_")).size()),
        disconnectsBefore + 1, 10'000);
}

QTEST_GUILESS_MAIN(TestXDisplayEndToEnd)
#include "tst_xdisplay_e2e.moc"
