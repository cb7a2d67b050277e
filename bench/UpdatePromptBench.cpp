// The update prompt must cost no more for a huge version text than for a short one. The figure is a ratio against a
// baseline measured in the same run, on Qt's offscreen platform: the prompt made, laid out and shown over a window
// for a 4 MiB version (2 Mi UTF-16 units) against the same for "2.1" (1 would be the same cost).
//
// Run: bench_updateprompt [--smoke] [Google Benchmark flags]; the ratio follows the table.

#include "BenchmarkRun.h"
#include "devices/UpdatePrompt.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QWidget* theWindow()
{
    static QWidget* window = [] {
        auto* w = new QWidget;
        w->resize(1295, 660);
        w->show();
        return w;
    }();
    return window;
}

void promptShown(benchmark::State& state, const QString& version)
{
    for (auto _ : state) {
        auto* prompt = new joyra::UpdatePrompt(QStringLiteral("2.0"), version, theWindow());
        prompt->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(prompt->width());
        const bool shown = prompt->isVisible();
        delete prompt;
        if (!shown) {
            state.SkipWithError("the prompt was not shown");
            break;
        }
    }
}

void shortVersion(benchmark::State& state)
{
    promptShown(state, QStringLiteral("2.1"));
}

void hugeVersion(benchmark::State& state)
{
    // Made once, outside the timing: the list holds the reply's text already when it asks for the prompt.
    static const QString huge(2 * 1024 * 1024, QLatin1Char('9'));
    promptShown(state, huge);
}

void registerBenchmarks(const joyra::bench::Mode& mode)
{
    for (auto* family : {benchmark::RegisterBenchmark("shortVersion", shortVersion),
                         benchmark::RegisterBenchmark("hugeVersion", hugeVersion)})
        joyra::bench::shape(family->Unit(benchmark::kMillisecond), mode, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const joyra::bench::Mode mode = joyra::bench::takeMode(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::theme::applyTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerBenchmarks(mode);
    joyra::bench::Reporter reporter("bench_updateprompt", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Wall time: showing the prompt includes what the event loop does for it.
    const auto small = reporter.realTime("shortVersion");
    const auto huge = reporter.realTime("hugeVersion");
    if (small && huge)
        std::printf("4 MiB version against \"2.1\": %.2f (1 is the same cost)\n", *huge / *small);
    delete theWindow();
    return reporter.exitStatus();
}
