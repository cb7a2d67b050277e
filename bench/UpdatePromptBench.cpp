// The update prompt must cost no more for a huge version text than for a short one. The figure is a ratio against a
// baseline measured in the same run, on Qt's offscreen platform: the prompt made, laid out and shown over a window
// for a 4 MiB version (2 Mi UTF-16 units) against the same for "2.1" (1 would be the same cost).
//
// Run: bench_updateprompt [Google Benchmark flags]; the ratio follows the table.

#include "devices/UpdatePrompt.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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
        delete prompt;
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

BENCHMARK(shortVersion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(hugeVersion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// Keeps each benchmark's median real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::theme::applyTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double small = reporter.medians["shortVersion"];
    const double huge = reporter.medians["hugeVersion"];
    if (small > 0 && huge > 0)
        std::printf("4 MiB version against \"2.1\": %.2f (1 is the same cost)\n", huge / small);
    delete theWindow();
    return 0;
}
