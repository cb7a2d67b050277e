// What a delayed ACK would cost every exchange, and whether the adapter still pays it. Two real mosquitto brokers on
// loopback side by side, one with its defaults (Nagle on: it holds a small reply behind its own unacknowledged PUBACK
// until the client's ACK comes) and one with set_tcp_nodelay true, each with the real zone simulator behind it.
// Measured in the same run, alternating between the two:
//
//   - publish->reply of the zone check: from the PUBLISH of the check to its reply, through the product's broker
//     adapter. Goal: <= 2 ms against the default broker.
//   - launch of the real application with a stored serial to its device-list reply, against launching a bare Qt
//     window to its first frame. The list reply is seen from outside: the application closes the list connection as
//     soon as the reply is in, and the broker's log says so (the second DISCONNECT of the run, after the check's).
//     The bare window is plainwindow, a program that links Qt Widgets alone, of the application's window size,
//     started the same way (QProcess) on the same virtual offscreen screen, until its first frame is painted.
//     Goal: <= 1.3 times the bare window. Beside it, for reference only, plainwindow with one line of Korean text to
//     its painted text: the fonts a bare window never looks up, which any screen with text pays.
//
// The default broker's figures against the nodelay broker's show what the client still leaves to the broker: with
// prompt acknowledgement the two are alike. (A TLS zone check against a plain one is bench_tlszonecheck's.) Goals
// are printed as "met" or "NOT MET", never asserted; a measurement that fails ends the run non-zero.
//
// Run: bench_exchangestall [--smoke] [publishes] [launches]   (defaults 41 and 9; --smoke: 1 and 1, which shows in
// seconds that every figure can still be worked out; needs mosquitto in PATH or JOYRA_MOSQUITTO, the built
// joyra-manager and joyra-zonesim)

#include "messaging/BrokerConnection.h"
#include "protocol/Topics.h"
#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "ui/WindowFit.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace joyra;

namespace {

// The sample fixture's zone with every device family.
const QString serial = QStringLiteral("JOYRA-DEMO-0001");
const QString uuid16 = QStringLiteral("0123456789abcdef");
constexpr int waitMs = 20000;
// The virtual screen every program of the run is shown on.
const QRect screen(0, 0, 1366, 768);

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench_exchangestall: FAILED: %s\n", qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free loopback port: ") + probe.errorString());
    return probe.serverPort();
}

// Waits, with the event loop running, until `done` holds or the process ends; false on the time limit.
template <typename Done> bool waitFor(QProcess& process, Done done, int limitMs = waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (process.state() == QProcess::NotRunning || clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A mosquitto broker whose verbose log comes through a pipe, so a line is seen the moment the broker writes it.
class Broker
{
public:
    Broker(bool nodelay, const QString& folder) : _nodelay(nodelay)
    {
        _port = freePort();
        QStringList config{QStringLiteral("listener %1 127.0.0.1").arg(_port),
                           QStringLiteral("allow_anonymous true"),
                           QStringLiteral("log_dest stdout"),
                           QStringLiteral("log_type all"),
                           QStringLiteral("persistence false"),
                           QStringLiteral("user root")};
        if (nodelay)
            config << QStringLiteral("set_tcp_nodelay true");
        const QString path = folder + (nodelay ? QStringLiteral("/nodelay.conf") : QStringLiteral("/default.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + path);
        file.write(config.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.close();
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            _log += _process.readAllStandardOutput();
            _disconnects = int(_log.count("Received DISCONNECT from"));
        });
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // mosquitto writes its log with stdio, which holds a pipe's lines in a block until it is full; line by line
        // the bench sees each one when the broker writes it.
        _process.start(QStringLiteral("stdbuf"),
                       {QStringLiteral("-oL"), test::MosquittoBroker::brokerProgram(), QStringLiteral("-c"), path});
        if (!waitFor(_process, [this] { return _log.contains(" running"); }))
            fail(QStringLiteral("the %1 broker did not start: %2").arg(name(), QString::fromUtf8(_log)));
    }
    ~Broker()
    {
        _process.terminate();
        _process.waitForFinished(5000);
    }

    QString name() const { return _nodelay ? QStringLiteral("nodelay") : QStringLiteral("default"); }
    quint16 port() const { return _port; }
    BrokerEndpoint endpoint() const { return BrokerEndpoint(QStringLiteral("127.0.0.1"), _port); }
    int disconnects() const { return _disconnects; }
    QProcess& process() { return _process; }

private:
    bool _nodelay;
    quint16 _port = 0;
    QProcess _process;
    QByteArray _log;
    int _disconnects = 0;
};

class Simulator
{
public:
    explicit Simulator(const Broker& broker)
    {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput,
                         [this] { _log += _process.readAllStandardOutput(); });
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(qEnvironmentVariable("JOYRA_ZONESIM", test::buildPath("zonesim")),
                       {QStringLiteral("--broker"), QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                        QStringLiteral("--fixture"), test::sampleFixturePath()});
        if (!waitFor(_process, [this] { return _log.contains("serving "); }))
            fail(QStringLiteral("the simulator did not start: ") + QString::fromUtf8(_log));
    }
    ~Simulator()
    {
        _process.terminate();
        _process.waitForFinished(5000);
    }

private:
    QProcess _process;
    QByteArray _log;
};

// Milliseconds from the PUBLISH of the zone check to its reply, on a connection already subscribed.
double publishToReply(const Broker& broker)
{
    BrokerConnection connection(broker.endpoint(), QStringLiteral("bench-stall-") + uuid16);
    if (!QCoro::waitFor(connection.connectToBroker()).ok())
        fail(QStringLiteral("cannot connect to the %1 broker").arg(broker.name()));
    QSignalSpy subscribed(&connection, &BrokerConnection::subscribed);
    connection.subscribe(replyTopic(serial, uuid16));
    if (!subscribed.wait(waitMs))
        fail(QStringLiteral("no SUBACK from the %1 broker").arg(broker.name()));
    QElapsedTimer clock;
    double took = -1;
    QObject::connect(&connection, &BrokerConnection::messageReceived, [&] {
        if (took < 0)
            took = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    if (!connection.publish(serverTopic(serial, uuid16), QStringLiteral("CHECK")).ok())
        fail(QStringLiteral("the check could not be published"));
    QElapsedTimer limit;
    limit.start();
    while (took < 0 && limit.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    connection.disconnectFromBroker();
    if (took < 0)
        fail(QStringLiteral("no reply to the check through the %1 broker").arg(broker.name()));
    return took;
}

QProcessEnvironment offscreen(const QString& screenFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screenFile);
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return environment;
}

// Milliseconds from starting the application with a stored serial to its list connection's DISCONNECT.
double launchToList(Broker& broker, const QString& settings, const QString& screenFile)
{
    QProcess app;
    app.setProcessEnvironment(offscreen(screenFile));
    app.setProcessChannelMode(QProcess::MergedChannels);
    const int before = broker.disconnects();
    QElapsedTimer clock;
    clock.start();
    app.start(qEnvironmentVariable("JOYRA_MANAGER", test::buildPath("manager")),
              {QStringLiteral("--settings"), settings, QStringLiteral("--broker"),
               QStringLiteral("127.0.0.1:%1").arg(broker.port()), QStringLiteral("--probe-targets"),
               QStringLiteral("127.0.0.1"), QStringLiteral("--lang"), QStringLiteral("ko")});
    const bool listed = waitFor(app, [&] { return broker.disconnects() >= before + 2; });
    const double took = double(clock.nsecsElapsed()) / 1e6;
    app.terminate();
    if (!app.waitForFinished(10000))
        app.kill();
    if (!listed)
        fail(QStringLiteral("the application did not load its list through the %1 broker: %2")
                 .arg(broker.name(), QString::fromUtf8(app.readAll())));
    return took;
}

// Milliseconds from starting plainwindow, bare or with one line of Korean text, to its first painted frame.
double launchPlainWindow(const QString& screenFile, bool withText)
{
    QProcess window;
    window.setProcessEnvironment(offscreen(screenFile));
    QByteArray out;
    QObject::connect(&window, &QProcess::readyReadStandardOutput, [&] { out += window.readAllStandardOutput(); });
    const QSize size = defaultWindowSize(screen);
    QElapsedTimer clock;
    clock.start();
    window.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/plainwindow"),
        {QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), withText ? QStringLiteral("text") : QString()});
    const bool shown = waitFor(window, [&] { return out.contains("painted"); });
    const double took = double(clock.nsecsElapsed()) / 1e6;
    window.terminate();
    if (!window.waitForFinished(10000))
        window.kill();
    if (!shown)
        fail(withText ? QStringLiteral("the window with text did not paint")
                      : QStringLiteral("the bare window did not paint"));
    return took;
}

void report(const char* what, const std::vector<double>& values)
{
    std::printf("  %-34s median %8.2f ms (min %.2f, max %.2f)\n", what, median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool smoke = arguments.removeAll(QStringLiteral("--smoke")) > 0;
    const int publishes = smoke ? 1 : std::max(3, arguments.value(0, QStringLiteral("41")).toInt());
    const int launches = smoke ? 1 : std::max(3, arguments.value(1, QStringLiteral("9")).toInt());

    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    Broker defaults(false, folder.path());
    Broker nodelay(true, folder.path());
    Simulator behindDefaults(defaults);
    Simulator behindNodelay(nodelay);

    const QString settings = folder.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the settings"));
        file.write("[General]\nserial_number=" + serial.toLatin1() + "\n");
    }
    const QString screenFile = folder.filePath(QStringLiteral("screen.json"));
    {
        QFile file(screenFile);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + screenFile);
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
    }

    // One of each first: the installation ID is derived and stored, and every program's files are in the cache.
    publishToReply(defaults);
    publishToReply(nodelay);
    launchToList(defaults, settings, screenFile);
    launchToList(nodelay, settings, screenFile);
    launchPlainWindow(screenFile, false);
    launchPlainWindow(screenFile, true);

    std::vector<double> checkDefault, checkNodelay;
    for (int i = 0; i < publishes; ++i) {
        checkDefault.push_back(publishToReply(defaults));
        checkNodelay.push_back(publishToReply(nodelay));
    }
    std::vector<double> listDefault, listNodelay, bare, text;
    for (int i = 0; i < launches; ++i) {
        bare.push_back(launchPlainWindow(screenFile, false));
        text.push_back(launchPlainWindow(screenFile, true));
        listDefault.push_back(launchToList(defaults, settings, screenFile));
        listNodelay.push_back(launchToList(nodelay, settings, screenFile));
    }

    std::printf("zone check publish->reply on loopback, %d each, alternating\n", publishes);
    report("default broker (Nagle on):", checkDefault);
    report("nodelay broker:", checkNodelay);
    const double check = median(checkDefault);
    std::printf("  ratio default / nodelay: %.2f\n", check / median(checkNodelay));
    std::printf("  goal: publish->reply <= 2 ms against the default broker: %s\n", check <= 2.0 ? "met" : "NOT MET");

    const QSize size = defaultWindowSize(screen);
    std::printf("launch with a stored serial -> list reply, %d each, alternating with a bare window\n", launches);
    std::printf("  (every program started by QProcess on one offscreen %dx%d screen; the windows are plainwindow, "
                "Qt Widgets alone, %dx%d as the application's)\n",
                screen.width(), screen.height(), size.width(), size.height());
    report("bare Qt window, first frame:", bare);
    report("Qt window with Korean text:", text);
    report("application, default broker:", listDefault);
    report("application, nodelay broker:", listNodelay);
    const double ratio = median(listDefault) / median(bare);
    std::printf("  ratio default / bare window: %.2f; nodelay / bare window: %.2f; default / nodelay: %.2f\n", ratio,
                median(listNodelay) / median(bare), median(listDefault) / median(listNodelay));
    std::printf("  goal: launch->list <= 1.3x a bare window against the default broker: %s\n",
                ratio <= 1.3 ? "met" : "NOT MET");
    std::printf("  (for reference, no goal) default / window with text: %.2f; text window / bare window: %.2f\n",
                median(listDefault) / median(text), median(text) / median(bare));
    return 0;
}
