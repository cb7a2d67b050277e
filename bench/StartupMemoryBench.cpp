// What a run holds in memory: the real application launched with a stored serial, whose zone (the sample fixture's
// JOYRA-DEMO-0001) has 10 devices, until its list is in and painted, against a plain Qt Widgets window of the same size
// (plainwindow, a program that links Qt Widgets alone) once its first frame is painted. Both run on the same virtual
// offscreen screen, one after the other, in the same run, against a real mosquitto and the real zone simulator on
// loopback. Read from outside, from /proc: the peak resident memory (VmHWM) and, per mapping, what is resident.
// Beside them, for reference only, the plain window with one line of Korean text: what the fonts alone add.
//
//   - goal: the application's peak with 10 devices <= 1.5 times the plain window's.
//   - what the plain-TCP run keeps resident of the TLS, network and credential libraries, and of the executable, which
//     holds the icon font (registered where it lies, not copied into the heap), so that what loads at start shows by
//     name.
//
// Goals are printed as "met" or "NOT MET", never asserted; a measurement that fails ends the run non-zero.
//
// Run: bench_startupmemory [--smoke] [launches]   (default 5; --smoke: 1, which shows in seconds that every figure can
// still be worked out; needs mosquitto in PATH or JOYRA_MOSQUITTO, the built joyra-manager and joyra-zonesim)

#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "ui/WindowFit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace joyra;

namespace {

// The sample fixture's zone with every device family: 10 devices.
const QString serial = QStringLiteral("JOYRA-DEMO-0001");
const QRect screen(0, 0, 1366, 768);
constexpr int waitMs = 20000;

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench_startupmemory: FAILED: %s\n", qPrintable(why));
    std::exit(1);
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `done` holds; false when `limitMs` passed or the process ended first.
template <typename Done> bool waitFor(QProcess& process, Done done, int limitMs = waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (process.state() == QProcess::NotRunning || clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 peakKiB(qint64 pid)
{
    for (const QByteArray& line : procFile(pid, "status").split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resident KiB per mapped file (by file name), with "[heap]" and "[anon]" for the rest.
QMap<QString, qint64> residentByMapping(qint64 pid)
{
    QMap<QString, qint64> resident;
    QString current;
    for (const QByteArray& line : procFile(pid, "smaps").split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && fields.at(3).contains(':')) {
            const QString path = fields.size() > 5 ? QString::fromUtf8(fields.at(5)) : QStringLiteral("[anon]");
            current = path.startsWith(QLatin1Char('/')) ? path.section(QLatin1Char('/'), -1) : path;
        } else if (fields.size() >= 2 && fields.at(0) == "Rss:") {
            resident[current] += fields.at(1).toLongLong();
        }
    }
    return resident;
}

QProcessEnvironment offscreen(const QString& screenFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screenFile);
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return environment;
}

struct Sample
{
    qint64 peak = 0;
    QMap<QString, qint64> resident;
};

// Waits until the peak has stayed put for a while: what the last frame needed has been taken by then.
Sample settledSample(QProcess& process)
{
    Sample sample;
    QElapsedTimer still;
    still.start();
    QElapsedTimer limit;
    limit.start();
    while (still.elapsed() < 300 && limit.elapsed() < 5000 && process.state() == QProcess::Running) {
        const qint64 peak = peakKiB(process.processId());
        if (peak != sample.peak) {
            sample.peak = peak;
            still.restart();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    sample.resident = residentByMapping(process.processId());
    sample.peak = peakKiB(process.processId());
    return sample;
}

void end(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
}

Sample plainWindow(const QString& screenFile, bool withText = false)
{
    QProcess window;
    window.setProcessEnvironment(offscreen(screenFile));
    const QSize size = defaultWindowSize(screen);
    window.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/plainwindow"),
        {QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), withText ? QStringLiteral("text") : QString()});
    QByteArray out;
    if (!waitFor(window, [&] { return (out += window.readAllStandardOutput()).contains("painted"); }))
        fail(QStringLiteral("the plain window did not paint"));
    const Sample sample = settledSample(window);
    end(window);
    return sample;
}

Sample application(test::MosquittoBroker& broker, const QString& settings, const QString& screenFile)
{
    const auto disconnects = [&] {
        return int(broker.logLines().filter(QStringLiteral("Received DISCONNECT from ") + serial).size());
    };
    const int before = disconnects();
    QProcess app;
    app.setProcessEnvironment(offscreen(screenFile));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(qEnvironmentVariable("JOYRA_MANAGER", test::buildPath("manager")),
              {QStringLiteral("--settings"), settings, QStringLiteral("--broker"),
               QStringLiteral("127.0.0.1:%1").arg(broker.port()), QStringLiteral("--probe-targets"),
               QStringLiteral("127.0.0.1"), QStringLiteral("--lang"), QStringLiteral("ko")});
    // The zone check's DISCONNECT, then the list connection's, sent once the list reply is in.
    if (!waitFor(app, [&] { return disconnects() >= before + 2; }))
        fail(QStringLiteral("the application did not load its list: ") + QString::fromUtf8(app.readAll()));
    const Sample sample = settledSample(app);
    end(app);
    return sample;
}

qint64 residentOf(const Sample& sample, const QStringList& prefixes)
{
    qint64 sum = 0;
    for (auto it = sample.resident.begin(); it != sample.resident.end(); ++it) {
        for (const QString& prefix : prefixes) {
            if (it.key().startsWith(prefix)) {
                sum += it.value();
                break;
            }
        }
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool smoke = arguments.removeAll(QStringLiteral("--smoke")) > 0;
    const int launches = smoke ? 1 : std::max(3, arguments.value(0, QStringLiteral("5")).toInt());

    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString screenFile = folder.filePath(QStringLiteral("screen.json"));
    const QString settings = folder.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(screenFile);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + screenFile);
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        QFile store(settings);
        if (!store.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + settings);
        store.write("[General]\nserial_number=" + serial.toLatin1() + "\n");
    }

    test::MosquittoBroker broker;
    if (!broker.start())
        fail(QStringLiteral("the broker did not start: ") + broker.errorString());
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::MergedChannels);
    simulator.start(qEnvironmentVariable("JOYRA_ZONESIM", test::buildPath("zonesim")),
                    {QStringLiteral("--broker"), QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                     QStringLiteral("--fixture"), test::sampleFixturePath()});
    QByteArray simulatorOut;
    if (!waitFor(simulator, [&] { return (simulatorOut += simulator.readAllStandardOutput()).contains("serving "); }))
        fail(QStringLiteral("the simulator did not start: ") + QString::fromUtf8(simulatorOut));

    // One of each first: the installation ID is derived and stored, and every program's files are in the cache.
    plainWindow(screenFile);
    application(broker, settings, screenFile);

    plainWindow(screenFile, true);
    std::vector<qint64> plainPeaks, textPeaks, appPeaks;
    Sample plain, run;
    for (int i = 0; i < launches; ++i) {
        plain = plainWindow(screenFile);
        textPeaks.push_back(plainWindow(screenFile, true).peak);
        run = application(broker, settings, screenFile);
        plainPeaks.push_back(plain.peak);
        appPeaks.push_back(run.peak);
    }
    end(simulator);

    const qint64 plainPeak = median(plainPeaks);
    const qint64 appPeak = median(appPeaks);
    const double ratio = double(appPeak) / double(plainPeak);
    std::printf("peak resident memory, %d launches each, alternating, offscreen %dx%d\n", launches, screen.width(),
                screen.height());
    std::printf("  plain Qt window, first frame painted:  %7lld KiB (heap and anonymous %lld KiB)\n",
                static_cast<long long>(plainPeak),
                static_cast<long long>(residentOf(plain, {QStringLiteral("[heap]"), QStringLiteral("[anon]")})));
    std::printf("  application, 10 devices listed:        %7lld KiB (heap and anonymous %lld KiB)\n",
                static_cast<long long>(appPeak),
                static_cast<long long>(residentOf(run, {QStringLiteral("[heap]"), QStringLiteral("[anon]")})));
    std::printf("  plain Qt window with Korean text:      %7lld KiB\n", static_cast<long long>(median(textPeaks)));
    std::printf("  ratio application / plain window: %.2f; (for reference, no goal) application / window with "
                "text: %.2f; text window / plain window: %.2f\n",
                ratio, double(appPeak) / double(median(textPeaks)), double(median(textPeaks)) / double(plainPeak));
    std::printf("  goal: peak with 10 devices <= 1.5x the plain window: %s\n", ratio <= 1.5 ? "met" : "NOT MET");

    // What the last plain-TCP run of the application held of each stack, resident KiB (0: not mapped at all).
    const struct
    {
        const char* what;
        QStringList prefixes;
    } stacks[] = {
        {"TLS (libssl, libcrypto)", {QStringLiteral("libssl.so"), QStringLiteral("libcrypto.so")}},
        {"MQTT library (libmosquitto)", {QStringLiteral("libmosquitto.so")}},
        {"Qt Network", {QStringLiteral("libQt6Network.so"), QStringLiteral("libQCoro6Network.so")}},
        {"Kerberos (gssapi, krb5)",
         {QStringLiteral("libgssapi_krb5.so"), QStringLiteral("libkrb5.so"), QStringLiteral("libk5crypto.so"),
          QStringLiteral("libkrb5support.so")}},
        {"GIO (gio, gobject, gmodule)",
         {QStringLiteral("libgio-2.0.so"), QStringLiteral("libgobject-2.0.so"), QStringLiteral("libgmodule-2.0.so")}},
        {"credential store (qt6keychain)", {QStringLiteral("libqt6keychain.so")}},
        {"Qt TLS backend plugin", {QStringLiteral("libqopensslbackend.so"), QStringLiteral("libqcertonlybackend.so")}},
        {"the executable (icon font inside)", {QStringLiteral("joyra-manager")}},
    };
    std::printf("resident in the application's plain-TCP run, KiB (0: not mapped)\n");
    for (const auto& stack : stacks)
        std::printf("  %-38s %6lld\n", stack.what, static_cast<long long>(residentOf(run, stack.prefixes)));
    return 0;
}
