// How long a device save takes against the pauses the devices need, and how long opening a device takes against
// painting the list once. Both against a baseline measured in the same run:
// - save: from the press on "저 장" to the page closed, on a real mosquitto broker on loopback, for a Hopmat save of
//   four messages and one of five (with a nickname), against the mandated 4 or 5 × 25 ms and against the same
//   number of bare 25 ms pauses timed in this process. Goal: no more than the pauses + 15 ms.
// - open: from the Enter key on a device card to the device page built and painted (the layouts it asks for, then
//   the window), with the device list (the real view, model and card delegate over 500 records, filling the window)
//   painted whole, every widget of it, just before each open in the same window. Goal: the median open fits in one
//   frame a person can see, 16 ms. The list's paint over the same iterations is printed beside it as the baseline,
//   so a busy moment of the machine shows on both sides alike.
//
// Run: bench_settingssave [--smoke] [Google Benchmark flags] (it starts its own broker; needs mosquitto in PATH or
// JOYRA_MOSQUITTO); the ratios and the goals are printed after the table.

#include "BenchmarkRun.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "protocol/DeviceRecord.h"
#include "messaging/Exchanges.h"
#include "devicepage/EditDeviceScreen.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/SourcePictures.h"
#include "support/TestShell.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace joyra;

constexpr std::chrono::milliseconds mandatedPause{25};
// What a save may take beyond its pauses: connecting, the acknowledgements and the page closing.
constexpr std::chrono::milliseconds saveSlack{15};

joyra::test::MosquittoBroker* broker = nullptr;

QStringList vexaRecord(const QString& nickname)
{
    return {QStringLiteral("1층"),
            QStringLiteral("1"),
            QStringLiteral("A4:CF:12:9B:3E:01"),
            QStringLiteral("v2.1"),
            QStringLiteral("1"),
            QStringLiteral("JoyraZone-5G"),
            QStringLiteral("pw"),
            QStringLiteral("1"),
            QStringLiteral("35"),
            QStringLiteral("1"),
            QString(),
            QString(),
            nickname,
            QString(),
            QString(),
            QStringLiteral("2.0")};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Press to page closed; messages is 4 (Hopmat, nickname unchanged) or 5 (nickname changed).
void saveEndToEnd(benchmark::State& state)
{
    const int messages = int(state.range(0));
    ZoneSession session(broker->endpoint());
    session.setZoneSerial(QStringLiteral("JOYRA-DEMO-0001"));
    session.setAppUuid16(QStringLiteral("1234567890123456"));
    auto* list = new QWidget;
    joyra::test::TestShell shell(list);
    shell.show();
    for (auto _ : state) {
        // The record loads with a padded nickname when the run is to send one: the page counts it as changed.
        auto record = std::make_shared<DeviceRecord>(vexaRecord(messages == 5 ? QStringLiteral(" 거실") : QString()));
        auto* page = new EditDeviceScreen(session, record, [](const QUrl&) { return true; });
        const auto result = joyra::test::launch(shell.push(page));
        QCoreApplication::processEvents();
        auto* save = page->findChild<QPushButton*>(QStringLiteral("saveButton"));
        if (!save) {
            state.SkipWithError("the page has no save button");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        save->click();
        waitFor([&] { return result->has_value(); });
        const qint64 ns = clock.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        // A saved page finishes with what it sent; closed any other way, with nothing.
        const QVariant& finished = **result;
        if (finished.metaType() != QMetaType::fromType<SavedSettings>()) {
            state.SkipWithError("the save did not succeed");
            break;
        }
        const SavedSettings sent = finished.value<SavedSettings>();
        if (sent.mac != record->mac() || sent.nickname.has_value() != (messages == 5)) {
            state.SkipWithError("the save sent other messages than the ones timed");
            break;
        }
        // Let the closed page and the connection go before the next round.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["mandated_ms"] = double(messages * mandatedPause.count());
}

// The same save without a page: the session's run alone (connect, messages and pauses, disconnect).
void sessionApply(benchmark::State& state)
{
    const int messages = int(state.range(0));
    ZoneSession session(broker->endpoint());
    session.setZoneSerial(QStringLiteral("JOYRA-DEMO-0001"));
    session.setAppUuid16(QStringLiteral("1234567890123456"));
    for (auto _ : state) {
        auto record = std::make_shared<DeviceRecord>(vexaRecord(QString()));
        DeviceSettings settings;
        settings.record = record;
        settings.mac = record->mac();
        settings.volumePercent = 35;
        settings.rotation = 1;
        if (messages == 5)
            settings.nickname = QStringLiteral("거실");
        QElapsedTimer clock;
        clock.start();
        const auto outcome = joyra::test::launch(session.saveSettings(settings));
        waitFor([&] { return outcome->has_value(); });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!outcome->value().ok()) {
            state.SkipWithError("the save did not succeed");
            break;
        }
    }
}

// The baseline: the same number of 25 ms pauses, one after the other, with nothing else to do.
void barePauses(benchmark::State& state)
{
    const int messages = int(state.range(0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto done = joyra::test::launch([](int n) -> QCoro::Task<bool> {
            for (int i = 0; i < n; ++i)
                co_await pauseAtLeast(mandatedPause);
            co_return true;
        }(messages));
        waitFor([&] { return done->has_value(); });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["mandated_ms"] = double(messages * mandatedPause.count());
}

constexpr int listItems = 500;
// One frame at 60 Hz, rounded down: what a person can see as a delay.
constexpr double openBudgetMs = 16.0;

// The device list as the list screen shows it: the real view, model and card delegate, over records of every
// type in groups of ten, filling a window of the product's size.
struct ListWindow
{
    ListWindow()
    {
        DeviceList records;
        for (int i = 0; i < listItems; ++i) {
            QStringList fields = vexaRecord(i % 3 == 0 ? QStringLiteral("거실 %1").arg(i) : QString());
            fields[0] = QStringLiteral("%1층 구역").arg(i / 10 + 1);
            fields[1] = QString::number(i % 3 + 1);
            fields[2] = QStringLiteral("A4:CF:12:9B:%1").arg(i, 4, 16, QLatin1Char('0'));
            fields[4] = QString::number(i % 4 + 1);
            fields[9] = i % 5 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            records << std::make_shared<DeviceRecord>(fields);
        }
        model.setRecords(records, false);
        view = new DeviceListView;
        view->setModel(&model);
        shell = std::make_unique<joyra::test::TestShell>(view);
        shell->show();
        exposed = QTest::qWaitForWindowExposed(shell.get());
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.hasCard(row)) {
                view->setCurrentIndex(model.index(row));
                break;
            }
        }
        view->setFocus();
    }
    DeviceListModel model;
    DeviceListView* view;
    std::unique_ptr<joyra::test::TestShell> shell;
    bool exposed = false;
};

// Counts the paint events a widget receives, to check that a timed paint really drew what it claims to.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Marks every widget of the window for painting and paints the window at once. A plain repaint() of the window is
// not enough: Qt keeps what opaque children such as a list's viewport drew in the backing store and only paints the
// window's own area again.
void paintWholeWindow(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>())
        widget->update();
    window->repaint();
}

// Enter on a list item to the device page built and painted, as the list screen opens a device.
void openDevicePage(benchmark::State& state)
{
    // Nothing is saved here: the page never connects.
    ZoneSession session(BrokerEndpoint{QStringLiteral("127.0.0.1"), 1});
    ListWindow window;
    if (!window.exposed) {
        state.SkipWithError("the list window was not exposed");
        return;
    }
    QPointer<Page> page;
    std::shared_ptr<std::optional<QVariant>> result;
    // As the list screen does: the opened card's own record goes to a page built for it.
    QObject::connect(window.view, &DeviceListView::deviceOpened, window.view,
                     [&](std::shared_ptr<DeviceRecord> record) {
                         page = new EditDeviceScreen(session, std::move(record), [](const QUrl&) { return true; });
                         result = joyra::test::launch(window.shell->push(page));
                     });
    // The list painted whole just before each open, in the same window: the ratio then compares the two under the
    // same conditions, however busy the machine is from one moment to the next.
    std::vector<double> opens;
    std::vector<double> listPaints;
    PaintCount cardsPainted(window.view->viewport());
    for (auto _ : state) {
        state.PauseTiming();
        const int cardsBefore = cardsPainted.count;
        QElapsedTimer listClock;
        listClock.start();
        paintWholeWindow(window.shell.get());
        listPaints.push_back(double(listClock.nsecsElapsed()) / 1e6);
        if (cardsPainted.count != cardsBefore + 1) {
            state.SkipWithError("the list's cards were not painted");
            break;
        }
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(window.view, Qt::Key_Return);
        // What the event loop does before it paints: the layouts the new page asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Painted: the whole window repainted at once with the page on top (a page just shown paints all of it).
        QWidget* const save = page ? page->findChild<QPushButton*>(QStringLiteral("saveButton")) : nullptr;
        std::optional<PaintCount> savePainted;
        if (save)
            savePainted.emplace(save);
        window.shell->repaint();
        const qint64 ns = clock.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        opens.push_back(double(ns) / 1e6);
        if (!page || !savePainted || savePainted->count != 1) {
            state.SkipWithError("the page did not open, or it was not painted whole");
            break;
        }
        state.PauseTiming();
        savePainted.reset();
        page->finish();
        waitFor([&] { return result->has_value(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.view->setFocus();
        state.ResumeTiming();
    }
    if (!opens.empty()) {
        const double open = median(opens);
        const double list = median(listPaints);
        state.counters["open_ms"] = open;
        state.counters["list_paint_ms"] = list;
        state.counters["open_per_list_paint"] = open / list;
    }
}

// The baseline: the list painted once, all of it.
void paintList(benchmark::State& state)
{
    ListWindow window;
    if (!window.exposed) {
        state.SkipWithError("the list window was not exposed");
        return;
    }
    PaintCount cardsPainted(window.view->viewport());
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        paintWholeWindow(window.shell.get());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    if (cardsPainted.count < int(state.iterations()))
        state.SkipWithError("the list's cards were not painted every time");
}

constexpr int paintRuns = 50;

void registerBenchmarks(const joyra::bench::Mode& mode)
{
    using joyra::bench::shape;
    for (auto* family : {benchmark::RegisterBenchmark("saveEndToEnd", saveEndToEnd),
                         benchmark::RegisterBenchmark("sessionApply", sessionApply),
                         benchmark::RegisterBenchmark("barePauses", barePauses)}) {
        shape(family->Arg(4)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond), mode, 3, 20);
    }
    shape(
        benchmark::RegisterBenchmark("openDevicePage", openDevicePage)->UseManualTime()->Unit(benchmark::kMillisecond),
        mode, 3, paintRuns);
    shape(benchmark::RegisterBenchmark("paintList", paintList)->UseManualTime()->Unit(benchmark::kMillisecond), mode, 3,
          paintRuns);
}

} // namespace

int main(int argc, char** argv)
{
    const joyra::bench::Mode mode = joyra::bench::takeMode(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::test::useSourcePictures();
    theme::applyTheme();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    joyra::test::MosquittoBroker mosquitto;
    joyra::test::MosquittoBroker::Options quiet;
    quiet.verbose = false;
    if (!mosquitto.start(quiet)) {
        std::fprintf(stderr, "bench_settingssave: FAILED: %s\n", qPrintable(mosquitto.errorString()));
        return 1;
    }
    broker = &mosquitto;

    registerBenchmarks(mode);
    joyra::bench::Reporter reporter("bench_settingssave", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nmedian wall time (ms):\n");
    for (const char* n : {"4", "5"}) {
        const auto save = reporter.realTime(std::string("saveEndToEnd/") + n);
        const auto pauses = reporter.realTime(std::string("barePauses/") + n);
        const auto run = reporter.realTime(std::string("sessionApply/") + n);
        const double mandated = std::stoi(n) * double(mandatedPause.count());
        if (save && pauses) {
            std::printf("  save of %s messages: %.1f; mandated pauses %.0f, bare pauses timed here %.1f\n"
                        "    save / mandated %.3f, save / bare pauses %.3f\n"
                        "    save of %s - mandated %.1f ms, goal <= %.0f: %s\n",
                        n, *save, mandated, *pauses, *save / mandated, *save / *pauses, n, *save - mandated,
                        double(saveSlack.count()),
                        joyra::bench::verdict(*save - mandated <= double(saveSlack.count())));
        }
        if (save && run)
            std::printf("    of which the session's run (connect, send, pauses, disconnect) %.1f, the page %.1f\n",
                        *run, *save - *run);
    }
    const auto open = reporter.counter("openDevicePage", "open_ms");
    const auto list = reporter.counter("openDevicePage", "list_paint_ms");
    if (open && list) {
        std::printf("  open device page (Enter to built and painted): %.2f, budget %.0f: %s\n    the list of %d "
                    "records painted whole just before, in the same iterations: %.2f; open / list paint %.2f\n",
                    *open, openBudgetMs, joyra::bench::verdict(*open <= openBudgetMs), listItems, *list, *open / *list);
    }
    if (const auto paint = reporter.realTime("paintList"))
        std::printf("  the list painted whole on its own, %d times in a row: %.2f\n", mode.smoke ? 1 : paintRuns,
                    *paint);
    return reporter.exitStatus();
}
