// A bulk change of 100 devices of one family (Hopmat Vexa pads, volume and rotation: four messages each) through the
// list's flow against a real mosquitto on loopback, against what the devices need: 100 × 4 × the 25 ms pause.
// - time: from the start of the batch to its last device ended, divided by 100 × 4 × 25 ms (goal ≤ 1.1), and by the
//   same number of bare pauses timed in this process just before, so a busy moment of the machine shows on both.
// - memory: the resident size after the first device has ended and after the last (goal: flat).
// The list load at the end is the flow's scripted stand-in, so only the batch itself is timed.
//
// Exits non-zero when a device was not applied or a figure could not be taken; a goal missed only says "NOT MET".
//
// Run: bench_bulksettings [--smoke] [rounds] (it starts its own broker; needs mosquitto in PATH or JOYRA_MOSQUITTO).
// --smoke runs one round of 5 devices: it shows in a second that the batch and every figure still work.

#include "messaging/Exchanges.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "zone/BulkSettings.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

using namespace joyra;

constexpr int fullBatch = 100;
constexpr int smokeBatch = 5;
constexpr int messagesPerDevice = 4;
constexpr std::chrono::milliseconds mandatedPause{25};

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

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

DeviceList vexaPads(int devices)
{
    DeviceList records;
    for (int i = 0; i < devices; ++i) {
        const QString mac = QStringLiteral("A4:CF:12:9B:%1:%2")
                                .arg(i / 256, 2, 16, QLatin1Char('0'))
                                .arg(i % 256, 2, 16, QLatin1Char('0'));
        records.push_back(std::make_shared<DeviceRecord>(QStringList{
            QStringLiteral("1층"), QStringLiteral("1"), mac.toUpper(), QStringLiteral("HV-100"), QStringLiteral("1"),
            QStringLiteral("JoyraZone"), QStringLiteral("pw"), QStringLiteral("0"), QStringLiteral("35"),
            QStringLiteral("1"), QString(), QString(), QString(), QString(), QString(), QStringLiteral("2.0")}));
    }
    return records;
}

double barePausesMs(int n)
{
    QElapsedTimer clock;
    clock.start();
    const auto done = test::launch([](int count) -> QCoro::Task<bool> {
        for (int i = 0; i < count; ++i)
            co_await pauseAtLeast(mandatedPause);
        co_return true;
    }(n));
    waitFor([&] { return done->has_value(); });
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool smoke = arguments.removeAll(QStringLiteral("--smoke")) > 0;
    const int rounds = smoke ? 1 : std::max(1, arguments.value(0, QStringLiteral("1")).toInt());
    const int devices = smoke ? smokeBatch : fullBatch;
    test::MosquittoBroker broker;
    if (!broker.start(test::MosquittoBroker::Options{false, {}, {}, {}})) {
        std::fprintf(stderr, "bench_bulksettings: FAILED: %s\n", qPrintable(broker.errorString()));
        return 1;
    }
    ZoneSession session(broker.endpoint());
    session.setZoneSerial(QStringLiteral("JOYRA-DEMO-0001"));
    session.setAppUuid16(QStringLiteral("1234567890123456"));

    const DeviceList records = vexaPads(devices);
    DeviceListRequests requests = DeviceListRequests::of(session);
    // The reload after the batch: the records as sent, at once.
    requests.loadDeviceList = [records](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
        DeviceListLoad load;
        load.outcome = ExchangeOutcome{};
        load.records = records;
        co_return load;
    };
    DeviceListFlow flow(DeviceListFlow::Settings{{}, std::chrono::milliseconds(0), QStringLiteral("2.0")}, requests);

    const double mandatedMs = double(devices * messagesPerDevice * mandatedPause.count());
    std::printf("bulk settings: %d Hopmat Vexa pads x %d messages, pause %lld ms, %d round(s)\n", devices,
                messagesPerDevice, static_cast<long long>(mandatedPause.count()), rounds);
    int failures = 0;
    int lostFigures = 0;
    for (int round = 0; round < rounds; ++round) {
        const double pausesMs = barePausesMs(devices * messagesPerDevice);
        qint64 afterFirst = -1;
        qint64 afterLast = -1;
        const BulkChange change{35 + 5 * (round % 2), round % 4};
        QElapsedTimer clock;
        clock.start();
        const std::shared_ptr<BulkRun> run = flow.startBulk(records, change);
        if (!run) {
            std::fprintf(stderr, "bench_bulksettings: FAILED: the batch was refused\n");
            return 1;
        }
        double sendMs = -1;
        QObject::connect(run.get(), &BulkRun::deviceEnded, run.get(), [&](int index) {
            if (index == 0)
                afterFirst = residentKiB();
            if (index == devices - 1)
                afterLast = residentKiB();
        });
        QObject::connect(run.get(), &BulkRun::sendingEnded, run.get(),
                         [&] { sendMs = double(clock.nsecsElapsed()) / 1e6; });
        waitFor([&] { return run->phase() == BulkRun::Phase::Finished; });
        failures += run->total() - run->count(BulkDeviceResult::Status::Applied);
        if (sendMs < 0 || afterFirst < 0 || afterLast < 0) {
            std::fprintf(stderr, "bench_bulksettings: round %d: the batch's end or its memory was not seen\n",
                         round + 1);
            ++lostFigures;
            continue;
        }
        std::printf("round %d: batch %.0f ms, mandated %.0f ms, bare pauses %.0f ms\n", round + 1, sendMs, mandatedMs,
                    pausesMs);
        std::printf("  ratio to %d x (messages x pause): %.3f, goal <= 1.1: %s\n", devices, sendMs / mandatedMs,
                    sendMs / mandatedMs <= 1.1 ? "met" : "NOT MET");
        std::printf("  ratio to bare pauses timed here:   %.3f\n", sendMs / pausesMs);
        std::printf("  per device: %.1f ms against %.0f ms of pauses\n", sendMs / devices,
                    double(messagesPerDevice * mandatedPause.count()));
        std::printf("  VmRSS after the first device %lld KiB, after the last %lld KiB (ratio %.3f)\n",
                    static_cast<long long>(afterFirst), static_cast<long long>(afterLast),
                    double(afterLast) / double(afterFirst));
    }
    std::fflush(stdout);
    if (failures > 0)
        std::fprintf(stderr, "bench_bulksettings: FAILED: %d device(s) not applied\n", failures);
    if (lostFigures > 0)
        std::fprintf(stderr, "bench_bulksettings: FAILED: %d round(s) without their figures\n", lostFigures);
    return failures > 0 || lostFigures > 0 ? 1 : 0;
}
