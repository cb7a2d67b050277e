// Typing in the device list's search must stay cheap with thousands of devices. Every figure is a ratio against a
// baseline measured in the same run: sorting a plain QStringList of the same records' shown labels.
//  - keystroke, model: the filter applied to 5,000 loaded records (administrator mode, so memos and group notes are
//    searched too), for each kind of word: initial consonants, Hangul, a MAC without separators, one Latin letter
//    that nearly every record holds, a word that nothing holds, and the offline switch;
//  - keystroke, painted: the same, and the list laid out again and one frame painted, as the operator sees it;
//  - load: the 5,000 records set into the model, search keys included, for scale.
//
// Run: bench_devicelistsearch [--smoke] [Google Benchmark flags]; the ratios follow the table.

#include "BenchmarkRun.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/ZoneProtocol.h"
#include "ui/Theme.h"
#include "support/SourcePictures.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int recordCount = 5000;
constexpr int viewWidth = 480;
constexpr int viewHeight = 800;

// A reply of full records as the zone server sends them: groups of forty, Hangul in group, nickname, note and memo,
// every type and variant, half of them online.
QString reply(int count)
{
    QStringList records;
    records.reserve(count);
    for (int n = 0; n < count; ++n) {
        records << QStringLiteral("%1층 점프존/%2/A0:B1:C2:%3:%4:%5/fw 1.4.%6/%7/zone-wifi/pass%6/%8/%9/%10/x/y/"
                                  "%11/단체 손님 많음/점검 완료 %6/2.0")
                       .arg(n / 40 + 1)
                       .arg(n % 3 + 1)
                       .arg(n >> 16 & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n % 100)
                       .arg(n % 5)
                       .arg(n % 4)
                       .arg(n % 21 * 5)
                       .arg(n % 2)
                       .arg(n % 3 == 0 ? QStringLiteral("거실 벽 %1").arg(n) : QString());
    }
    return records.join(QLatin1Char('|'));
}

struct Fixture
{
    Fixture() : records(joyra::readDeviceList(reply(recordCount)))
    {
        for (const auto& record : std::as_const(records)) {
            if (const std::optional<joyra::DeviceLook> look = joyra::listLook(*record))
                labels << joyra::nickOr(look->label, *record);
        }
        model.setRecords(records, true);
        view.setModel(&model);
        view.resize(viewWidth, viewHeight);
        view.show();
        QCoreApplication::processEvents();
    }

    joyra::DeviceList records;
    QStringList labels;
    joyra::DeviceListModel model;
    joyra::DeviceListView view;
    QImage frame{viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied};
};

std::unique_ptr<Fixture> theFixture;

Fixture& fixture()
{
    if (!theFixture)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

struct Keystroke
{
    const char* name;
    QString text;
    bool offlineOnly;
};

const std::vector<Keystroke>& keystrokes()
{
    static const std::vector<Keystroke> all{
        {"initials", QStringLiteral("ㄱㅅ"), false},
        {"hangul", QStringLiteral("거실"), false},
        {"mac", QStringLiteral("0a1f"), false},
        {"letter", QStringLiteral("a"), false},
        {"nothing", QStringLiteral("없는말"), false},
        {"offline", QString(), true},
        {"two words", QStringLiteral("점프 ㅈㄱ"), false},
    };
    return all;
}

void sortLabels(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QStringList labels = f.labels;
        labels.sort();
        benchmark::DoNotOptimize(labels.constData());
    }
    state.counters["labels"] = double(f.labels.size());
}

// From the unfiltered list to the keystroke's filter: a full pass over every record, as every keystroke makes.
void keystroke(benchmark::State& state, bool paint)
{
    Fixture& f = fixture();
    const Keystroke& k = keystrokes().at(state.range(0));
    state.SetLabel(k.name);
    for (auto _ : state) {
        state.PauseTiming();
        f.model.setFilter(QString(), false);
        if (paint) {
            f.view.doItemsLayout();
            f.view.render(&f.frame);
        }
        state.ResumeTiming();
        f.model.setFilter(k.text, k.offlineOnly);
        if (paint) {
            f.view.doItemsLayout();
            f.view.render(&f.frame);
        }
    }
    state.counters["shown"] = f.model.shownDeviceCount();
    f.model.setFilter(QString(), false);
}

void keystrokeModel(benchmark::State& state)
{
    keystroke(state, false);
}

void keystrokePainted(benchmark::State& state)
{
    keystroke(state, true);
}

void loadRecords(benchmark::State& state)
{
    Fixture& f = fixture();
    joyra::DeviceListModel model;
    for (auto _ : state)
        model.setRecords(f.records, true);
}

void registerBenchmarks(const joyra::bench::Mode& mode)
{
    const auto add = [&mode](const char* name, void (*function)(benchmark::State&)) {
        return joyra::bench::shape(benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond), mode,
                                   5);
    };
    const int lastKeystroke = int(keystrokes().size()) - 1;
    add("sortLabels", sortLabels);
    add("keystrokeModel", keystrokeModel)->DenseRange(0, lastKeystroke);
    add("keystrokePainted", keystrokePainted)->DenseRange(0, lastKeystroke);
    add("loadRecords", loadRecords);
}

} // namespace

int main(int argc, char** argv)
{
    const joyra::bench::Mode mode = joyra::bench::takeMode(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::test::useSourcePictures();
    joyra::theme::applyTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerBenchmarks(mode);
    joyra::bench::Reporter reporter("bench_devicelistsearch", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theFixture.reset();

    // Median CPU milliseconds: on a shared machine wall time mostly measures the neighbours.
    const auto baseline = reporter.cpuTime("sortLabels");
    if (baseline)
        std::printf("\nbaseline: sorting the %d records' labels, median CPU ms %.3f\n", recordCount, *baseline);
    // The worst keystroke only counts when every keystroke reported.
    std::optional<double> worstModel = 0.0;
    std::optional<double> worstPainted = 0.0;
    for (std::size_t i = 0; i < keystrokes().size(); ++i) {
        const auto model = reporter.cpuTime("keystrokeModel/" + std::to_string(i));
        const auto painted = reporter.cpuTime("keystrokePainted/" + std::to_string(i));
        worstModel = model && worstModel ? std::optional(std::max(*worstModel, *model)) : std::nullopt;
        worstPainted = painted && worstPainted ? std::optional(std::max(*worstPainted, *painted)) : std::nullopt;
        if (!baseline)
            continue;
        if (model)
            std::printf("keystroke %-10s model %.3f ms (%.2f x baseline)", keystrokes().at(i).name, *model,
                        *model / *baseline);
        if (painted)
            std::printf("%s laid out and painted %.3f ms (%.2f x)", model ? "," : "", *painted, *painted / *baseline);
        if (model || painted)
            std::printf("\n");
    }
    if (worstModel && baseline) {
        const double ratio = *worstModel / *baseline;
        std::printf("worst keystroke / baseline, model: %.2f, goal <= 2: %s\n", ratio,
                    joyra::bench::verdict(ratio <= 2));
    }
    if (worstPainted && baseline)
        std::printf("worst keystroke / baseline, laid out and painted: %.2f\n", *worstPainted / *baseline);
    const auto load = reporter.cpuTime("loadRecords");
    if (load && baseline)
        std::printf("load of %d records with their search keys: %.3f ms (%.2f x baseline)\n", recordCount, *load,
                    *load / *baseline);
    return reporter.exitStatus();
}
