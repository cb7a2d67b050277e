// Reading a device-list reply must stay linear in its size: the zone server can send a large zone in one message
// and the window waits for the result. Each figure is compared with a plain nested QString::split of the same text,
// measured in the same run, and the 16 MiB cost per MiB is compared with the 1 MiB cost per MiB.
//
// Run: bench_devicelist [--smoke] [Google Benchmark flags]; the ratios are printed after the table.

#include "BenchmarkRun.h"
#include "protocol/ZoneProtocol.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

// A reply of about `mebibytes` MiB of UTF-8, made of full sixteen-field records with Hangul in group, nickname and
// note, so both separators and multi-byte text are exercised.
const QString& reply(int mebibytes)
{
    static std::map<int, QString> cache;
    auto found = cache.find(mebibytes);
    if (found != cache.end())
        return found->second;

    const qsizetype target = qsizetype(mebibytes) * 1024 * 1024;
    QString text;
    qsizetype bytes = 0;
    for (int n = 0; bytes < target; ++n) {
        const QString record =
            QStringLiteral("%1층 구역/%2/A0:B1:C2:%3:%4:%5/fw 1.4.%6/%7/zone-wifi-%1/pass%6/%8/%9/%10/"
                           "x/y/거실 벽 %6/단체 손님 많음/점검 완료 %6/2.0")
                .arg(n / 40 + 1)
                .arg(n % 3 + 1)
                .arg(n >> 16 & 0xFF, 2, 16, QLatin1Char('0'))
                .arg(n >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
                .arg(n & 0xFF, 2, 16, QLatin1Char('0'))
                .arg(n % 100)
                .arg(n % 5)
                .arg(n % 4)
                .arg(n % 21 * 5)
                .arg(n % 2);
        if (n > 0) {
            text += QLatin1Char('|');
            ++bytes;
        }
        text += record;
        bytes += record.toUtf8().size();
    }
    return cache.emplace(mebibytes, std::move(text)).first->second;
}

qint64 utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

void readDeviceListBench(benchmark::State& state)
{
    const QString& text = reply(int(state.range(0)));
    for (auto _ : state) {
        joyra::DeviceList records = joyra::readDeviceList(text);
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Size(text));
    const qsizetype records = joyra::readDeviceList(text).size();
    state.counters["records"] = double(records);
    // A reader that gave up on part of the text would be quick for nothing.
    if (records != text.count(QLatin1Char('|')) + 1)
        state.SkipWithError("not every record of the reply was read");
}

// The baseline: the same splitting with Qt's own split, into plain string lists.
void nestedSplitBaseline(benchmark::State& state)
{
    const QString& text = reply(int(state.range(0)));
    for (auto _ : state) {
        QList<QStringList> records;
        const QStringList recordTexts = text.split(QLatin1Char('|'));
        records.reserve(recordTexts.size());
        for (const QString& recordText : recordTexts)
            records.append(recordText.split(QLatin1Char('/')));
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Size(text));
}

void registerBenchmarks(const joyra::bench::Mode& mode)
{
    for (auto* family : {benchmark::RegisterBenchmark("readDeviceListBench", readDeviceListBench),
                         benchmark::RegisterBenchmark("nestedSplitBaseline", nestedSplitBaseline)})
        joyra::bench::shape(family->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond), mode, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const joyra::bench::Mode mode = joyra::bench::takeMode(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerBenchmarks(mode);
    joyra::bench::Reporter reporter("bench_devicelist", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU milliseconds per MiB.
    const auto read1 = reporter.cpuTime("readDeviceListBench/1");
    const auto read16 = reporter.cpuTime("readDeviceListBench/16");
    const auto split1 = reporter.cpuTime("nestedSplitBaseline/1");
    const auto split16 = reporter.cpuTime("nestedSplitBaseline/16");
    if (read1 && read16 && split1 && split16) {
        const double r1 = *read1;
        const double r16 = *read16 / 16;
        const double s1 = *split1;
        const double s16 = *split16 / 16;
        std::printf("\nmedian CPU time per MiB (ms): readDeviceList %.3f at 1 MiB, %.3f at 16 MiB; "
                    "nested split %.3f at 1 MiB, %.3f at 16 MiB\n",
                    r1, r16, s1, s16);
        std::printf("linearity, cost per MiB at 16 MiB / at 1 MiB: readDeviceList %.2f, nested split %.2f\n", r16 / r1,
                    s16 / s1);
        std::printf("readDeviceList / nested split: %.2f at 1 MiB, %.2f at 16 MiB\n", r1 / s1, r16 / s16);
        // Caches and the allocator make every reader pay somewhat more per MiB on the larger text; the baseline shows
        // how much, so this quotient isolates what the reader itself adds. Near 1 means linear; a cost growing with
        // the square of the size would give about 16.
        std::printf("readDeviceList linearity relative to the baseline's: %.2f\n", (r16 / r1) / (s16 / s1));
    }
    return reporter.exitStatus();
}
