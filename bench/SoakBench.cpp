// A soak of the two operations an operator repeats all day: device-list reloads and memo saves, against a real
// mosquitto broker and the real zone simulator (joyra-zonesim) on loopback. Reports this process's open sockets,
// file descriptors and resident memory at the start, after a warm-up (the baseline: Qt's and the library's one-time
// allocations are made by then) and after the run, and the ratio of the run's memory against the baseline.
// Every load must be answered and every memo found in the list that follows its save (the last one too): anything
// else is a failure and ends the run non-zero, and so is a socket or descriptor more after the run than at the
// baseline: a leak is a count, not a timing. Goal: memory growth under 5 % of the baseline; it prints "met" or
// "NOT MET" and leaves the exit status alone.
//
// The harness keeps what grows with the run out of this process: the broker's log and the simulator's lines go to
// files in temporary folders, so the memory measured is the application's code.
//
// SIGTERM or SIGINT ends the soak after the operation in progress; the broker, the simulator and the temporary
// folders are removed before the process ends by that signal. A second one ends it at once.
//
// Run: bench_soak [--smoke] [--reloads N] [--saves N] [--warmup N]   (defaults 1000, 200, 50; with --smoke 10, 3, 5,
// which shows in seconds that the soak still works; needs mosquitto in PATH or JOYRA_MOSQUITTO, and joyra-zonesim as
// built beside it or JOYRA_ZONESIM)

#include "protocol/DeviceRecord.h"
#include "support/BuildPaths.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "zone/ZoneSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace {

using namespace joyra;

// The administrator's zone of the sample fixture: its devices carry memos.
const QString adminZone = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");

// The signal that asked the soak to stop, 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
}

// SA_RESETHAND: the first signal lets the soak clean up, a second one ends the process the usual way.
void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool stopping()
{
    return stopSignal != 0;
}

struct Figures
{
    int sockets = 0;
    int descriptors = 0;
    qint64 rssKiB = 0;
    // What each descriptor refers to, to name the ones that came or went.
    QStringList targets;
};

QStringList descriptorTargets()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    QStringList targets;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const ssize_t n = readlink(QFile::encodeName(fd.absoluteFilePath()).constData(), target, sizeof target - 1);
        // The one that no longer reads back is the listing's own, closed once the folder was read.
        if (n > 0)
            targets.append(fd.fileName() + QStringLiteral(" -> ") + QString::fromLocal8Bit(target, n));
    }
    return targets;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets closed connections and finished pages go, so the figures count what stays, not what is on its way out.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

Figures measure()
{
    settle();
    const QStringList targets = descriptorTargets();
    return {test::openSocketCount(), int(targets.size()), residentKiB(), targets};
}

void print(const char* when, const Figures& f)
{
    std::printf("  %-22s sockets %3d  descriptors %3d  VmRSS %7lld KiB\n", when, f.sockets, f.descriptors,
                static_cast<long long>(f.rssKiB));
}

template <typename T> T await(QCoro::Task<T>&& task)
{
    const auto result = test::launch(std::move(task));
    while (!result->has_value())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return std::move(**result);
}

struct Tally
{
    int loads = 0;
    int failedLoads = 0;
    // Loads made only to check the last memo, which no reload follows.
    int checkLoads = 0;
    int saves = 0;
    int savesSeen = 0;
    int lostMemos = 0;
};

// A few lost memos are named; the count says the rest.
void reportLost(const Tally& tally, const QString& expected, const QString& found)
{
    if (tally.lostMemos <= 3)
        std::fprintf(stderr, "memo lost: saved \"%s\", the next list has \"%s\"\n", qPrintable(expected),
                     qPrintable(found));
}

// reloads list loads with a memo save after every (reloads / saves)-th; each save is checked by the next load that
// succeeds, and the last one by a load of its own.
void run(ZoneSession& session, int reloads, int saves, Tally& tally)
{
    const int every = saves > 0 ? std::max(1, reloads / saves) : reloads + 1;
    QString expectedMemo;
    const auto check = [&](const DeviceListLoad& load) {
        if (expectedMemo.isEmpty())
            return;
        const QString found = load.records.first()->memo();
        if (found == expectedMemo) {
            ++tally.savesSeen;
        } else {
            ++tally.lostMemos;
            reportLost(tally, expectedMemo, found);
        }
        expectedMemo.clear();
    };
    for (int i = 0; i < reloads && !stopping(); ++i) {
        const DeviceListLoad load = await(session.loadDeviceList(0, 0));
        ++tally.loads;
        if (!load.outcome.ok() || load.records.isEmpty()) {
            ++tally.failedLoads;
            continue;
        }
        check(load);
        if ((i + 1) % every == 0 && tally.saves < saves) {
            expectedMemo =
                QStringLiteral("점검 %1: 매트 교체, 청소 (#%2)").arg(QString::number(tally.saves), QString::number(i));
            await(session.saveRemark(load.records.first(), expectedMemo));
            ++tally.saves;
        }
    }
    // A stop signal leaves the last memo unchecked; the soak reports itself stopped, not passed, then.
    if (!expectedMemo.isEmpty() && !stopping()) {
        const DeviceListLoad load = await(session.loadDeviceList(0, 0));
        ++tally.checkLoads;
        if (!load.outcome.ok() || load.records.isEmpty()) {
            ++tally.failedLoads;
            ++tally.lostMemos;
            reportLost(tally, expectedMemo, QStringLiteral("(no list)"));
        } else {
            check(load);
        }
    }
}

struct Counts
{
    int reloads = 0;
    int saves = 0;
    int warmup = 0;
};

// Everything the soak starts lives in this function, so it is all gone when it returns, however it returns.
int soak(const Counts& counts)
{
    const Figures start = measure();

    test::MosquittoBroker broker;
    test::MosquittoBroker::Options quiet;
    quiet.verbose = false;
    if (!broker.start(quiet)) {
        std::fprintf(stderr, "bench_soak: FAILED: %s\n", qPrintable(broker.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_soak: FAILED: no temporary folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString fixture = dir.filePath(QStringLiteral("zones.json"));
    QFile::copy(joyra::test::sampleFixturePath(), fixture);
    // The simulator's lines go to a file rather than a pipe this process would have to keep reading.
    const QString simulatorLog = dir.filePath(QStringLiteral("zonesim.log"));
    QProcess simulator;
    simulator.setStandardOutputFile(simulatorLog);
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program = qEnvironmentVariable("JOYRA_ZONESIM", joyra::test::buildPath("zonesim"));
    simulator.start(program,
                    {QStringLiteral("--broker"), broker.endpoint().toString(), QStringLiteral("--fixture"), fixture});
    const auto simulatorSaid = [&](const char* text) {
        QFile log(simulatorLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    };
    QElapsedTimer wait;
    wait.start();
    while (!simulatorSaid("serving") && simulator.state() != QProcess::NotRunning && wait.elapsed() < 10000 &&
           !stopping())
        simulator.waitForFinished(100);
    if (stopping())
        return 1;
    if (!simulatorSaid("serving")) {
        std::fprintf(stderr, "bench_soak: FAILED: %s did not start serving\n", qPrintable(program));
        return 1;
    }

    ZoneSession session(broker.endpoint());
    session.setZoneSerial(adminZone);
    session.setAppUuid16(QStringLiteral("1234567890123456"));

    Tally warm;
    run(session, counts.warmup, counts.warmup / 5, warm);
    const Figures baseline = measure();

    Tally tally;
    QElapsedTimer clock;
    clock.start();
    run(session, counts.reloads, counts.saves, tally);
    const qint64 ms = clock.elapsed();
    const Figures after = measure();

    simulator.terminate();
    simulator.waitForFinished(5000);
    if (qEnvironmentVariableIsSet("JOYRA_SOAK_SIMULATOR_LOG")) {
        QFile log(simulatorLog);
        if (log.open(QIODevice::ReadOnly))
            std::fwrite(log.readAll().constData(), 1, size_t(log.size()), stderr);
    }

    std::printf("soak: %d list reloads and %d memo saves against mosquitto and joyra-zonesim on loopback, %.1f s\n",
                tally.loads, tally.saves, double(ms) / 1000.0);
    if (stopping())
        std::printf("  stopped early by signal %d\n", int(stopSignal));
    std::printf("  failed loads %d (warm-up %d); memos seen in the next list %d of %d (warm-up %d of %d), lost %d "
                "(warm-up %d)\n",
                tally.failedLoads, warm.failedLoads, tally.savesSeen, tally.saves, warm.savesSeen, warm.saves,
                tally.lostMemos, warm.lostMemos);
    if (tally.checkLoads > 0)
        std::printf("  the last memo checked by %d load after the reloads\n", tally.checkLoads);
    print("start", start);
    print("after warm-up (base)", baseline);
    print("after the soak", after);
    const double growth = baseline.rssKiB > 0 ? double(after.rssKiB - baseline.rssKiB) / double(baseline.rssKiB) : 0;
    std::printf("  memory after / baseline %.4f (growth %+.2f %%, goal < 5 %%)\n",
                double(after.rssKiB) / double(std::max<qint64>(1, baseline.rssKiB)), growth * 100.0);
    std::printf("  sockets after - baseline %+d, descriptors after - baseline %+d (goal <= 0)\n",
                after.sockets - baseline.sockets, after.descriptors - baseline.descriptors);
    for (const QString& target : baseline.targets) {
        if (!after.targets.contains(target))
            std::printf("  gone since the baseline: %s\n", qPrintable(target));
    }
    for (const QString& target : after.targets) {
        if (!baseline.targets.contains(target))
            std::printf("  new since the baseline: %s\n", qPrintable(target));
    }
    // Fewer descriptors than at the baseline is no leak: in the runs measured, the one missing was an eventfd, the
    // kind a Qt thread's event dispatcher holds, of a worker thread that had ended.
    const bool everyMemo =
        tally.savesSeen == tally.saves && warm.savesSeen == warm.saves && tally.lostMemos == 0 && warm.lostMemos == 0;
    const bool worked = !stopping() && tally.failedLoads == 0 && warm.failedLoads == 0 && everyMemo;
    const bool leaked = after.sockets > baseline.sockets || after.descriptors > baseline.descriptors;
    std::printf("  goal (memory growth) %s\n", growth < 0.05 ? "met" : "NOT MET");
    std::fflush(stdout);
    if (!worked && !stopping())
        std::fprintf(stderr, "bench_soak: FAILED: a load failed or a memo was lost\n");
    if (leaked && !stopping())
        std::fprintf(stderr, "bench_soak: FAILED: sockets or descriptors left open after the run\n");
    return worked && !leaked ? 0 : 1;
}

int count(const QCommandLineParser& parser, const QCommandLineOption& option, int least)
{
    bool ok = false;
    const int n = parser.value(option).toInt(&ok);
    if (!ok || n < least) {
        std::fprintf(stderr, "--%s needs a whole number of at least %d\n", qPrintable(option.names().first()), least);
        std::exit(2);
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    catchStopSignals();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption reloadsOption(QStringLiteral("reloads"), QStringLiteral("List reloads."),
                                           QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption savesOption(QStringLiteral("saves"), QStringLiteral("Memo saves (at most the reloads)."),
                                         QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"), QStringLiteral("Warm-up reloads."),
                                          QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"),
                                         QStringLiteral("A short run (10 reloads, 3 saves, 5 warm-up reloads unless "
                                                        "given), to see that the soak still works."));
    parser.addOptions({reloadsOption, savesOption, warmupOption, smokeOption});
    parser.process(app);
    Counts counts{count(parser, reloadsOption, 1), count(parser, savesOption, 0), count(parser, warmupOption, 0)};
    if (parser.isSet(smokeOption)) {
        if (!parser.isSet(reloadsOption))
            counts.reloads = 10;
        if (!parser.isSet(savesOption))
            counts.saves = 3;
        if (!parser.isSet(warmupOption))
            counts.warmup = 5;
    }
    if (counts.saves > counts.reloads) {
        std::fprintf(stderr, "--saves can be at most --reloads: each save follows a reload\n");
        return 2;
    }

    const int status = soak(counts);
    if (stopping()) {
        std::fprintf(stderr, "bench_soak: stopped by signal %d; broker, simulator and temporary folders removed\n",
                     int(stopSignal));
        // End by the signal, as the caller that sent it expects.
        std::signal(int(stopSignal), SIG_DFL);
        std::raise(int(stopSignal));
    }
    return status;
}
