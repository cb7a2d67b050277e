// The device list as a table must stay as quick as the cards with thousands of devices. Every figure is a ratio
// against a baseline measured in the same run: a plain QTableView over a QStandardItemModel holding the same strings
// (the cells the table shows, worked out beforehand).
//  - reply to painted: the reply read into records, set into the list model and the table's models, one frame
//    painted; against the same strings put into the standard model and painted (goal <= 1.5 times);
//  - a sort by each column, fresh after a load (so the sort keys are made too), and the frame painted; against the
//    standard model's sort of the same column (goal: the slowest column <= 2 times);
//  - a keystroke in the search with the table on screen, sorted by name: the filter through the list model and the
//    table's models (goal <= 2 times sorting the 5,000 shown labels, the baseline and goal of bench_devicelistsearch),
//    and the same laid out again and painted, beside the same keystroke with the cards on screen.
//
// Run: bench_devicetableview [--smoke] [Google Benchmark flags]; the ratios follow the table.

#include "BenchmarkRun.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceTableModel.h"
#include "devices/DeviceTableView.h"
#include "protocol/ZoneProtocol.h"
#include "support/SourcePictures.h"
#include "ui/Theme.h"
#include "zone/DeviceColumns.h"

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int recordCount = 5000;
constexpr int viewWidth = 1366;
constexpr int viewHeight = 620;
// The columns an operator's table shows.
constexpr int shownColumns = 7;

// Full records as the zone server sends them: groups of forty, Hangul names with numbers, every type, half online.
QString reply(int count)
{
    QStringList records;
    records.reserve(count);
    for (int n = 0; n < count; ++n) {
        records << QStringLiteral(
                       "%1층 점프존/%2/A0:B1:C2:%3:%4:%5/fw 1.4/%6/zone-wifi/pass%7/%8/%9/%10/x/y/%11//memo/2.0")
                       .arg(n / 40 + 1)
                       .arg(n % 3 + 1)
                       .arg(n >> 16 & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(n % 5)
                       .arg(n % 100)
                       .arg(n % 4)
                       .arg(n % 21 * 5)
                       .arg(n % 2)
                       .arg(n % 3 == 0 ? QStringLiteral("패드 %1").arg(n * 7919 % recordCount) : QString());
    }
    return records.join(QLatin1Char('|'));
}

struct Fixture
{
    Fixture() : text(reply(recordCount)), records(joyra::readDeviceList(text))
    {
        for (const auto& record : std::as_const(records)) {
            QStringList row;
            for (int column = 0; column < shownColumns; ++column)
                row << joyra::deviceCell(*record, joyra::DeviceColumn(column));
            cells << row;
        }
        table.resize(viewWidth, viewHeight);
        cards.setModel(&model);
        cards.resize(viewWidth, viewHeight);
        plain.resize(viewWidth, viewHeight);
        plain.setSortingEnabled(true);
        showTable(true);
        plain.show();
        QCoreApplication::processEvents();
    }

    // As the page does: the cards stay on the model while hidden, the table lets go of it.
    void showTable(bool shown)
    {
        table.setListModel(shown ? &model : nullptr);
        table.setVisible(shown);
        cards.setVisible(!shown);
        QCoreApplication::processEvents();
    }

    QString text;
    joyra::DeviceList records;
    QList<QStringList> cells;
    joyra::DeviceListModel model;
    joyra::DeviceTableView table;
    joyra::DeviceListView cards;
    QTableView plain;
    QImage frame{viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied};
};

std::unique_ptr<Fixture> theFixture;

Fixture& fixture()
{
    if (!theFixture)
        theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void fillPlain(QStandardItemModel& model, const QList<QStringList>& cells)
{
    model.clear();
    model.setColumnCount(shownColumns);
    model.setRowCount(int(cells.size()));
    for (int row = 0; row < cells.size(); ++row)
        for (int column = 0; column < shownColumns; ++column)
            model.setItem(row, column, new QStandardItem(cells.at(row).at(column)));
}

void replyPlain(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.plain.setModel(nullptr);
        state.ResumeTiming();
        auto model = std::make_unique<QStandardItemModel>();
        fillPlain(*model, f.cells);
        f.plain.setModel(model.get());
        f.plain.render(&f.frame);
        state.PauseTiming();
        f.plain.setModel(nullptr);
        model.reset();
        state.ResumeTiming();
    }
}

void replyTable(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.model.setRecords(joyra::readDeviceList(f.text), false);
        f.table.render(&f.frame);
    }
    state.counters["rows"] = f.table.sortModel()->rowCount();
}

void sortPlain(benchmark::State& state)
{
    Fixture& f = fixture();
    QStandardItemModel model;
    fillPlain(model, f.cells);
    f.plain.setModel(&model);
    const int column = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.plain.sortByColumn(-1, Qt::AscendingOrder);
        fillPlain(model, f.cells);
        state.ResumeTiming();
        f.plain.sortByColumn(column, Qt::AscendingOrder);
        f.plain.render(&f.frame);
    }
    f.plain.setModel(nullptr);
}

void sortTable(benchmark::State& state)
{
    Fixture& f = fixture();
    const int column = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.table.sortByColumn(-1, Qt::AscendingOrder);
        // As after a load: the keys of the column are made by this sort.
        f.model.setRecords(joyra::readDeviceList(f.text), false);
        state.ResumeTiming();
        f.table.sortByColumn(column, Qt::AscendingOrder);
        f.table.render(&f.frame);
    }
    f.table.sortByColumn(-1, Qt::AscendingOrder);
}

void sortLabels(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList labels;
    for (const QStringList& row : std::as_const(f.cells))
        labels << row.at(0);
    for (auto _ : state) {
        QStringList sorted = labels;
        sorted.sort();
        benchmark::DoNotOptimize(sorted.constData());
    }
}

// Typing "패드" with the view on screen, the table sorted by name; painted, or only through the models.
void keystroke(benchmark::State& state, QAbstractItemView& view, bool paint)
{
    Fixture& f = fixture();
    f.showTable(&view == &f.table);
    f.model.setRecords(f.records, false);
    f.table.sortByColumn(0, Qt::AscendingOrder);
    for (auto _ : state) {
        state.PauseTiming();
        f.model.setFilter(QString(), false);
        view.doItemsLayout();
        view.render(&f.frame);
        state.ResumeTiming();
        f.model.setFilter(QStringLiteral("패드"), false);
        if (paint) {
            view.doItemsLayout();
            view.render(&f.frame);
        }
    }
    state.counters["shown"] = f.model.shownDeviceCount();
    f.model.setFilter(QString(), false);
    f.table.sortByColumn(-1, Qt::AscendingOrder);
    f.showTable(true);
}

void keystrokeCards(benchmark::State& state)
{
    keystroke(state, fixture().cards, true);
}

void keystrokeTable(benchmark::State& state)
{
    keystroke(state, fixture().table, true);
}

void keystrokeTableModels(benchmark::State& state)
{
    keystroke(state, fixture().table, false);
}

void registerBenchmarks(const joyra::bench::Mode& mode)
{
    // A fixed number of iterations: each one rebuilds its models untimed, which would otherwise dominate the run.
    const auto add = [&mode](const char* name, void (*function)(benchmark::State&)) {
        return joyra::bench::shape(benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond), mode, 5,
                                   20);
    };
    add("replyPlain", replyPlain);
    add("replyTable", replyTable);
    add("sortPlain", sortPlain)->DenseRange(0, shownColumns - 1);
    add("sortTable", sortTable)->DenseRange(0, shownColumns - 1);
    add("sortLabels", sortLabels);
    add("keystrokeTableModels", keystrokeTableModels);
    add("keystrokeCards", keystrokeCards);
    add("keystrokeTable", keystrokeTable);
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
    joyra::bench::Reporter reporter("bench_devicetableview", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theFixture.reset();

    using joyra::bench::verdict;
    // Median CPU milliseconds: on a shared machine wall time mostly measures the neighbours.
    const auto plain = reporter.cpuTime("replyPlain");
    const auto table = reporter.cpuTime("replyTable");
    if (plain && table)
        std::printf("\nreply to painted, %d devices: table %.2f ms, plain QTableView %.2f ms; table / plain %.2f, "
                    "goal <= 1.5: %s\n",
                    recordCount, *table, *plain, *table / *plain, verdict(*table / *plain <= 1.5));
    double worst = 0;
    bool everyColumn = true;
    for (int column = 0; column < shownColumns; ++column) {
        const auto ours = reporter.cpuTime("sortTable/" + std::to_string(column));
        const auto theirs = reporter.cpuTime("sortPlain/" + std::to_string(column));
        if (!ours || !theirs) {
            everyColumn = false;
            continue;
        }
        std::printf("sort by %-10s table %.2f ms, plain %.2f ms (%.2f x)\n",
                    joyra::deviceColumnTitle(joyra::DeviceColumn(column)).toUtf8().constData(), *ours, *theirs,
                    *ours / *theirs);
        worst = std::max(worst, *ours / *theirs);
    }
    if (everyColumn)
        std::printf("slowest column's sort / plain: %.2f, goal <= 2: %s\n", worst, verdict(worst <= 2));
    const auto labels = reporter.cpuTime("sortLabels");
    const auto models = reporter.cpuTime("keystrokeTableModels");
    const auto cards = reporter.cpuTime("keystrokeCards");
    const auto tableKey = reporter.cpuTime("keystrokeTable");
    if (labels && models)
        std::printf("keystroke through the table's models %.2f ms, sorting the labels %.2f ms; keystroke / baseline "
                    "%.2f, goal <= 2: %s\n",
                    *models, *labels, *models / *labels, verdict(*models / *labels <= 2));
    if (labels && cards && tableKey)
        std::printf("keystroke laid out and painted: table %.2f ms (%.2f x baseline), cards %.2f ms (%.2f x)\n",
                    *tableKey, *tableKey / *labels, *cards, *cards / *labels);
    return reporter.exitStatus();
}
