// The device list must stay quick and small with thousands of devices. Every figure is a ratio against a baseline
// measured in the same run, on Qt's offscreen platform:
//  - reply to painted list: from a reply text to the list laid out and painted once, against a plain QListView that
//    shows one short plain string per record (its MAC), as it comes and with uniform item sizes; and 5,000 records
//    against 500 (linear would be 10);
//  - bad input: 100,000 one-field records (all rows empty) to the painted list, against the plain list of them;
//  - scrolling: one frame of the list scrolled to the middle of 5,000 records, against the plain list's frame;
//  - memory: resident memory that 5,000 listed records add, against 500 (each measured in a fresh process);
//  - the window's longest stall for one list reply: from the reply's bytes as they come off the connection to the
//    painted list, all in one turn of the event loop, for 5,000 devices and for a reply just under the message
//    limit, against the plain list of 5,000;
//  - memory through the reply path: a reply's bytes decoded, read into records, listed and painted, as the window
//    loads them, at 5,000 and 38,000 devices, against the same bytes decoded and split into a plain list of one string
//    per row: the resident memory a listed device keeps once the payload is gone (goal <= 0.4 KiB), and the process's
//    peak at 38,000 (goal <= 1.5 times the plain list's), each in a fresh process.
//
// Run: bench_devicelistview [--smoke] [Google Benchmark flags]; the ratios follow the table.

#include "BenchmarkRun.h"
#include "JoyraConfig.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "protocol/Payload.h"
#include "protocol/ZoneProtocol.h"
#include "ui/Theme.h"
#include "support/SourcePictures.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int viewWidth = 480;
constexpr int viewHeight = 800;

// Record `n` of a reply as the zone server sends it: groups of forty, Hangul in group, nickname, note and memo,
// every type and variant.
QString replyRecord(int n)
{
    return QStringLiteral("%1층 구역/%2/A0:B1:C2:%3:%4:%5/fw 1.4.%6/%7/zone-wifi/pass%6/%8/%9/%10/x/y/"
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

// A reply of `count` such records.
QString makeReply(int count)
{
    QStringList records;
    records.reserve(count);
    for (int n = 0; n < count; ++n)
        records << replyRecord(n);
    return records.join(QLatin1Char('|'));
}

// The same reply's bytes as they come off the connection, made a record at a time so that making them leaves no
// peak of its own.
QByteArray makeReplyBytes(int count)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            bytes += '|';
        bytes += replyRecord(n).toUtf8();
    }
    return bytes;
}

QString reply(int count)
{
    static std::map<int, QString> cache;
    auto found = cache.find(count);
    if (found != cache.end())
        return found->second;
    return cache.emplace(count, makeReply(count)).first->second;
}

// A reply of `count` one-field records: every row empty, as a broken or hostile zone server could send.
QString oneFieldReply(int count)
{
    static std::map<int, QString> cache;
    auto found = cache.find(count);
    if (found != cache.end())
        return found->second;
    QString text;
    text.reserve(2 * count);
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            text += QLatin1Char('|');
        text += QLatin1Char(char('a' + n % 26));
    }
    return cache.emplace(count, text).first->second;
}

// The list under test and the baseline, each in a window of its own, built once.
struct Lists
{
    Lists()
    {
        cards.setModel(&cardModel);
        plain.setModel(&plainModel);
        for (QListView* view : {static_cast<QListView*>(&cards), &plain}) {
            view->resize(viewWidth, viewHeight);
            view->show();
        }
        // The plain list scrolls per pixel too, so both frames do the same work for the same scroll position.
        plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        QCoreApplication::processEvents();
    }

    void showCards(const QString& text, bool administrator)
    {
        cardModel.setRecords(joyra::readDeviceList(text), administrator);
        cards.doItemsLayout();
    }
    // The baseline's strings are short, as a card's texts are: each record's MAC.
    void showPlain(const QString& text)
    {
        QStringList strings;
        for (const QStringView record : QStringView(text).split(QLatin1Char('|')))
            strings << record.split(QLatin1Char('/')).value(2).toString();
        plainModel.setStringList(strings);
        plain.doItemsLayout();
    }

    joyra::DeviceListModel cardModel;
    joyra::DeviceListView cards;
    QStringListModel plainModel;
    QListView plain;
    QImage frame{viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied};
};

// Made on first use and dropped by main() while the application still exists.
std::unique_ptr<Lists> theLists;

Lists& lists()
{
    if (!theLists)
        theLists = std::make_unique<Lists>();
    return *theLists;
}

void replyToPaintedCards(benchmark::State& state)
{
    const QString text = reply(int(state.range(0)));
    const bool administrator = state.range(1) != 0;
    Lists& l = lists();
    for (auto _ : state) {
        l.showCards(text, administrator);
        l.cards.render(&l.frame);
    }
    state.counters["rows"] = l.cardModel.rowCount();
    // A list that dropped records would be quick for nothing.
    if (l.cardModel.rowCount() < state.range(0))
        state.SkipWithError("not every record was listed");
}

// One turn of the event loop in the window when a list reply arrives: decode, read, list, lay out and paint. The
// zone server's replies come as UTF-8, which is what decodePayload reads.
void replyBytesToPaintedCards(benchmark::State& state, int count)
{
    const QByteArray bytes = reply(count).toUtf8();
    if (!joyra::decodePayload(bytes)) {
        state.SkipWithError("the reply's bytes do not decode");
        return;
    }
    Lists& l = lists();
    for (auto _ : state) {
        l.showCards(*joyra::decodePayload(bytes), false);
        l.cards.render(&l.frame);
    }
    state.counters["rows"] = l.cardModel.rowCount();
    if (l.cardModel.rowCount() < count)
        state.SkipWithError("not every record was listed");
    state.counters["bytes"] = double(bytes.size());
}

// The most records of the benchmark's kind that still fit under the message limit.
int recordsAtTheLimit()
{
    const double perRecord = double(reply(1000).toUtf8().size()) / 1000.0;
    int count = int(double(joyra::config::maxMessageBytes) / perRecord);
    while (count > 0 && reply(count).toUtf8().size() > joyra::config::maxMessageBytes)
        count -= std::max(1, count / 200);
    return count;
}

// The plain list as QListView comes (range(1) 0), and told that its rows are all alike (1), which spares it a text
// layout per row: the strictest baseline.
void replyToPaintedPlainList(benchmark::State& state)
{
    const QString text = reply(int(state.range(0)));
    Lists& l = lists();
    l.plain.setUniformItemSizes(state.range(1) != 0);
    for (auto _ : state) {
        l.showPlain(text);
        l.plain.render(&l.frame);
    }
    l.plain.setUniformItemSizes(false);
    state.counters["rows"] = l.plainModel.rowCount();
}

void oneFieldRecordsToPaintedCards(benchmark::State& state)
{
    const QString text = oneFieldReply(int(state.range(0)));
    Lists& l = lists();
    for (auto _ : state) {
        l.showCards(text, false);
        l.cards.render(&l.frame);
    }
}

void oneFieldRecordsToPaintedPlainList(benchmark::State& state)
{
    const QString text = oneFieldReply(int(state.range(0)));
    Lists& l = lists();
    for (auto _ : state) {
        l.plainModel.setStringList(text.split(QLatin1Char('|')));
        l.plain.doItemsLayout();
        l.plain.render(&l.frame);
    }
}

// One frame per iteration while scrolling around the middle, three wheel steps up or down each time.
void scrollFrame(benchmark::State& state, QListView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int middle = bar->maximum() / 2;
    int step = 0;
    for (auto _ : state) {
        bar->setValue(middle + (step++ % 8 - 4) * 60);
        view.viewport()->render(&lists().frame);
    }
}

void scrollFrameCards(benchmark::State& state)
{
    lists().showCards(reply(5000), state.range(0) != 0);
    scrollFrame(state, lists().cards);
}

void scrollFramePlainList(benchmark::State& state)
{
    lists().showPlain(reply(5000));
    scrollFrame(state, lists().plain);
}

void registerBenchmarks(const joyra::bench::Mode& mode, int atLimit)
{
    const auto add = [&mode](const char* name, auto&& function, int repetitions) {
        return joyra::bench::shape(benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond), mode,
                                   repetitions);
    };
    add("replyToPaintedCards", replyToPaintedCards, 5)->Args({500, 0})->Args({5000, 0})->Args({5000, 1});
    add("replyToPaintedPlainList", replyToPaintedPlainList, 5)->Args({500, 0})->Args({5000, 0})->Args({5000, 1});
    add("oneFieldRecordsToPaintedCards", oneFieldRecordsToPaintedCards, 3)->Arg(100'000);
    add("oneFieldRecordsToPaintedPlainList", oneFieldRecordsToPaintedPlainList, 3)->Arg(100'000);
    add("scrollFrameCards", scrollFrameCards, 5)->Arg(0)->Arg(1);
    add("scrollFramePlainList", scrollFramePlainList, 5);
    add(
        "stall/5000", [](benchmark::State& state) { replyBytesToPaintedCards(state, 5000); }, 5);
    add(
        "stall/atLimit", [atLimit](benchmark::State& state) { replyBytesToPaintedCards(state, atLimit); }, 3);
}

// ---- Memory -------------------------------------------------------------------------------------------------------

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

// In a fresh process: the resident memory that listing `count` records adds, after a small list has loaded fonts,
// pictures and symbols. Prints it in KiB.
int rssProbe(int count, bool plain)
{
    Lists& l = lists();
    const QString warmUp = reply(20);
    l.showCards(warmUp, true);
    l.cards.render(&l.frame);
    l.showPlain(warmUp);
    l.plain.render(&l.frame);
    const QString text = reply(count);
    QCoreApplication::processEvents();
    const qint64 before = residentKiB();
    if (plain) {
        l.showPlain(text);
        l.plain.render(&l.frame);
    } else {
        l.showCards(text, false);
        l.cards.render(&l.frame);
    }
    QCoreApplication::processEvents();
    std::printf("%lld\n", static_cast<long long>(residentKiB() - before));
    theLists.reset();
    return 0;
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Hands freed heap back to the system, so that resident memory counts what is still held.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// In a fresh process: a list reply of `count` devices loaded as the application loads it, from the payload's bytes
// (decoded, read into records, listed, painted), or for the baseline the same bytes decoded and split into one
// plain string per record in a plain list. Prints the resident memory the listed rows keep once the payload is gone,
// the growth at the peak, and the process's peak, in KiB.
int replyRssProbe(int count, bool plain)
{
    Lists& l = lists();
    const QString warmUp = reply(20);
    l.showCards(warmUp, false);
    l.cards.render(&l.frame);
    l.showPlain(warmUp);
    l.plain.render(&l.frame);
    QByteArray bytes = makeReplyBytes(count);
    QCoreApplication::processEvents();
    releaseFreedMemory();
    const qint64 before = residentKiB();
    const qint64 peakBefore = peakKiB();
    {
        const std::optional<QString> text = joyra::decodePayload(bytes);
        if (!text)
            return 1;
        if (plain) {
            l.plainModel.setStringList(text->split(QLatin1Char('|')));
            l.plain.doItemsLayout();
            l.plain.render(&l.frame);
        } else {
            l.cardModel.setRecords(joyra::readDeviceList(*text), false);
            l.cards.doItemsLayout();
            l.cards.render(&l.frame);
        }
    }
    const int rows = plain ? l.plainModel.rowCount() : l.cardModel.deviceCount();
    if (rows != count)
        return 1;
    bytes = QByteArray();
    QCoreApplication::processEvents();
    releaseFreedMemory();
    const qint64 kept = residentKiB() - before;
    const qint64 peak = peakKiB();
    std::printf("%lld %lld %lld\n", static_cast<long long>(kept),
                static_cast<long long>(peak - std::max(before, peakBefore)), static_cast<long long>(peak));
    theLists.reset();
    return 0;
}

// The figures a probe printed, each the median of `processes` fresh processes; none when a probe did not end well or
// said no figure.
std::optional<std::vector<qint64>> probeKiB(const QString& program, const QString& argument, int processes)
{
    std::vector<std::vector<qint64>> runs;
    for (int i = 0; i < processes; ++i) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(program, {argument});
        if (!probe.waitForFinished(120'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return std::nullopt;
        std::vector<qint64> figures;
        for (const QByteArray& word : probe.readAllStandardOutput().simplified().split(' ')) {
            bool ok = false;
            figures.push_back(word.toLongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
        if (!runs.empty() && figures.size() != runs.front().size())
            return std::nullopt;
        runs.push_back(std::move(figures));
    }
    std::vector<qint64> medians;
    for (std::size_t k = 0; k < runs.front().size(); ++k) {
        std::vector<qint64> column;
        for (const auto& run : runs)
            column.push_back(run[k]);
        std::sort(column.begin(), column.end());
        medians.push_back(column[column.size() / 2]);
    }
    return medians;
}

// The median of `processes` fresh processes; none when a probe did not end well or said no figure.
std::optional<qint64> addedKiB(const QString& program, int count, bool plain, int processes)
{
    const auto figures =
        probeKiB(program, QStringLiteral("--rss-probe=%1%2").arg(count).arg(plain ? ":plain" : ""), processes);
    if (!figures || figures->size() != 1)
        return std::nullopt;
    return figures->front();
}

} // namespace

int main(int argc, char** argv)
{
    const joyra::bench::Mode mode = joyra::bench::takeMode(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::test::useSourcePictures();
    joyra::theme::applyTheme();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rss-probe=", 12) == 0) {
            const QString value = QString::fromLatin1(argv[i] + 12);
            return rssProbe(value.section(u':', 0, 0).toInt(), value.endsWith(QLatin1String(":plain")));
        }
        if (std::strncmp(argv[i], "--reply-rss-probe=", 18) == 0) {
            const QString value = QString::fromLatin1(argv[i] + 18);
            return replyRssProbe(value.section(u':', 0, 0).toInt(), value.endsWith(QLatin1String(":plain")));
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int atLimit = recordsAtTheLimit();
    registerBenchmarks(mode, atLimit);
    joyra::bench::Reporter reporter("bench_devicelistview", mode);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theLists.reset();

    using joyra::bench::verdict;
    // Median CPU milliseconds: on a shared machine wall time mostly measures the neighbours.
    const auto cards500 = reporter.cpuTime("replyToPaintedCards/500/0");
    const auto cards5000 = reporter.cpuTime("replyToPaintedCards/5000/0");
    const auto admin5000 = reporter.cpuTime("replyToPaintedCards/5000/1");
    const auto plain500 = reporter.cpuTime("replyToPaintedPlainList/500/0");
    const auto plain5000 = reporter.cpuTime("replyToPaintedPlainList/5000/0");
    const auto uniform5000 = reporter.cpuTime("replyToPaintedPlainList/5000/1");
    const auto frame = reporter.cpuTime("scrollFrameCards/0");
    const auto adminFrame = reporter.cpuTime("scrollFrameCards/1");
    const auto plainFrame = reporter.cpuTime("scrollFramePlainList");
    if (cards500 && cards5000 && admin5000 && plain500 && plain5000 && uniform5000) {
        std::printf("\nreply to painted list, median CPU ms: cards %.2f (500) %.2f (5000) %.2f (5000, administrator); "
                    "plain list %.2f (500) %.2f (5000)\n",
                    *cards500, *cards5000, *admin5000, *plain500, *plain5000);
        std::printf("cards / plain list at 5000: %.2f, goal <= 2: %s; administrator %.2f; at 500: %.2f\n",
                    *cards5000 / *plain5000, verdict(*cards5000 / *plain5000 <= 2), *admin5000 / *plain5000,
                    *cards500 / *plain500);
        std::printf("cards / plain list with uniform item sizes at 5000 (%.2f ms): %.2f\n", *uniform5000,
                    *cards5000 / *uniform5000);
        std::printf("cards 5000 / 500: %.2f, goal <= 12: %s; plain list 5000 / 500: %.2f\n", *cards5000 / *cards500,
                    verdict(*cards5000 / *cards500 <= 12), *plain5000 / *plain500);
    }
    const auto empty = reporter.cpuTime("oneFieldRecordsToPaintedCards/100000");
    const auto plainEmpty = reporter.cpuTime("oneFieldRecordsToPaintedPlainList/100000");
    if (empty && plainEmpty) {
        std::printf("100000 one-field records to painted list, median CPU ms: cards %.1f, plain list %.1f; "
                    "cards / plain %.2f\n",
                    *empty, *plainEmpty, *empty / *plainEmpty);
    }
    if (frame && adminFrame && plainFrame) {
        std::printf("scrolled frame in the middle of 5000, median CPU ms: cards %.3f, administrator %.3f, plain %.3f; "
                    "cards / plain %.2f, administrator / plain %.2f\n",
                    *frame, *adminFrame, *plainFrame, *frame / *plainFrame, *adminFrame / *plainFrame);
    }

    const auto stall5000 = reporter.cpuTime("stall/5000");
    const auto stallAtLimit = reporter.cpuTime("stall/atLimit");
    if (stall5000 && stallAtLimit && plain5000) {
        std::printf("longest stall for one list reply, bytes to painted list, median CPU ms: 5000 devices %.1f; at the "
                    "limit (%d devices, %lld bytes) %.1f; plain list of 5000 %.1f; 5000 / plain %.2f\n",
                    *stall5000, atLimit, static_cast<long long>(joyra::config::maxMessageBytes), *stallAtLimit,
                    *plain5000, *stall5000 / *plain5000);
    }

    // One process each shows that the probe works; a figure worth reading is the median of three.
    const int processes = mode.smoke ? 1 : 3;
    const QString self = QCoreApplication::applicationFilePath();
    const auto memory500 = addedKiB(self, 500, false, processes);
    const auto memory5000 = addedKiB(self, 5000, false, processes);
    const auto plainMemory5000 = addedKiB(self, 5000, true, processes);
    if (!memory500 || *memory500 <= 0)
        reporter.missing("the memory probe of 500 cards");
    if (!memory5000)
        reporter.missing("the memory probe of 5000 cards");
    if (!plainMemory5000)
        reporter.missing("the memory probe of the plain list of 5000");
    // The plain list keeps one short string per record where the cards keep every field of the shared records, so
    // its figure is a floor, not a baseline; the ratio to watch is 5000 / 500.
    if (memory500 && *memory500 > 0 && memory5000 && plainMemory5000) {
        std::printf("resident memory added, KiB (median of %d processes): cards %lld (500) %lld (5000); cards 5000 / "
                    "500: %.2f (linear 10); plain list of MACs %lld (5000)\n",
                    processes, static_cast<long long>(*memory500), static_cast<long long>(*memory5000),
                    double(*memory5000) / double(*memory500), static_cast<long long>(*plainMemory5000));
    }

    // Through the reply path, against a plain list of the same rows: what a device costs once listed, and the peak.
    for (const int count : {5000, 38000}) {
        const auto cards = probeKiB(self, QStringLiteral("--reply-rss-probe=%1").arg(count), processes);
        const auto rows = probeKiB(self, QStringLiteral("--reply-rss-probe=%1:plain").arg(count), processes);
        if (!cards || cards->size() != 3 || !rows || rows->size() != 3) {
            reporter.missing("the reply-path memory probes of " + std::to_string(count));
            continue;
        }
        const double perDevice = double((*cards)[0]) / count;
        const double perRow = double((*rows)[0]) / count;
        std::printf("through the reply path, %d devices (median of %d processes): kept %.3f KiB per device, goal <= "
                    "0.4: %s; plain list of the rows %.3f KiB per row; growth at the peak %lld KiB against %lld KiB\n",
                    count, processes, perDevice, verdict(perDevice <= 0.4), perRow, static_cast<long long>((*cards)[1]),
                    static_cast<long long>((*rows)[1]));
        if (count == 38000) {
            const double peakRatio = double((*cards)[2]) / double((*rows)[2]);
            std::printf("peak resident memory at 38000: cards %.1f MiB, plain list of the rows %.1f MiB; cards / plain "
                        "%.2f, goal <= 1.5: %s; growth at the peak cards / plain %.2f\n",
                        double((*cards)[2]) / 1024.0, double((*rows)[2]) / 1024.0, peakRatio, verdict(peakRatio <= 1.5),
                        double((*cards)[1]) / double(std::max<qint64>(1, (*rows)[1])));
        }
    }
    return reporter.exitStatus();
}
