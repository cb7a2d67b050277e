// The change history page with 10,000 entries: opening it (page built, entries read, table painted) and narrowing it
// to one device (read and painted again), each within one frame (16 ms), beside a plain QSqlQueryModel in a
// QTableView over the same file doing the same, measured in the same run on Qt's offscreen platform.
//
// Run: bench_history [--smoke]; medians of 25 runs (one in smoke mode), then the goals.

#include "history/HistoryPage.h"
#include "ui/Theme.h"
#include "zone/ChangeHistory.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString zone = QStringLiteral("BENCH-ZONE");
constexpr int entries = 10'000;
constexpr int devices = 50;

QString macOf(int device)
{
    return QStringLiteral("AA:BB:CC:DD:%1:%2")
        .arg(device / 10, 2, 10, QLatin1Char('0'))
        .arg(device % 10, 2, 10, QLatin1Char('0'));
}

bool fill(const QString& path)
{
    {
        // The file and its schema come with a first entry, as in the product; it is cleared again below.
        joyra::ChangeHistory schema(path);
        joyra::HistoryEntry first;
        first.time = QDateTime::currentDateTime();
        first.zone = zone;
        first.mac = macOf(0);
        first.volume = joyra::HistoryChange{QStringLiteral("50"), QStringLiteral("40")};
        if (schema.record(first) <= 0 || schema.state() != joyra::ChangeHistory::State::Ready)
            return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery clear(db);
        ok = ok && clear.exec(QStringLiteral("DELETE FROM entries")) &&
             clear.exec(QStringLiteral("DELETE FROM devices"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO entries (time_ms, zone, mac, device_name, type_code, variant, "
                                      "origin, volume_before, volume_after, outcome) VALUES (?, ?, ?, ?, '1', '1', "
                                      "1, '50', ?, 1)"));
        for (int i = 0; ok && i < entries; ++i) {
            insert.addBindValue(qint64(1'800'000'000'000) + i * 1000);
            insert.addBindValue(zone);
            insert.addBindValue(macOf(i % devices));
            insert.addBindValue(QStringLiteral("패드 %1").arg(i % devices));
            insert.addBindValue(QString::number(i % 100));
            ok = insert.exec();
        }
        QSqlQuery devicesRows(db);
        ok = ok && devicesRows.exec(QStringLiteral(
                       "INSERT OR REPLACE INTO devices (zone, mac, newest, device_name, type_code, variant) "
                       "SELECT zone, mac, MAX(id), device_name, type_code, variant FROM entries GROUP BY zone, mac"));
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs `step` `runs` times and gives the median in milliseconds; each run ends with the widget painted.
double timed(int runs, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

void paintNow(QWidget& widget)
{
    widget.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    joyra::theme::applyTheme();
    const bool smoke = QCoreApplication::arguments().contains(QStringLiteral("--smoke"));
    const int runs = smoke ? 1 : 25;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (!dir.isValid() || !fill(path)) {
        std::fprintf(stderr, "bench_history: the history file could not be filled\n");
        return 1;
    }
    joyra::ChangeHistory history(path);
    if (history.count(zone, {}) != entries) {
        std::fprintf(stderr, "bench_history: the history does not list its %d entries\n", entries);
        return 1;
    }

    QWidget window;
    window.resize(1366, 768);
    window.show();
    int rows = 0;
    const double open = timed(runs, [&] {
        auto* page = new joyra::HistoryPage(&history, zone, {}, &window);
        page->resize(window.size());
        page->show();
        paintNow(*page);
        rows = page->findChild<QTableView*>()->model()->rowCount();
        delete page;
    });
    auto* page = new joyra::HistoryPage(&history, zone, {}, &window);
    page->resize(window.size());
    page->show();
    paintNow(*page);
    int device = 0;
    int filtered = 0;
    const double filter = timed(runs, [&] {
        page->setDevice(macOf(device++ % devices));
        paintNow(*page);
        filtered = page->findChild<QTableView*>()->model()->rowCount();
    });
    delete page;

    // The plain form: a query model over the same table and a table view, as Qt's documentation writes it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
    db.setDatabaseName(path);
    if (!db.open()) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    const QString columns =
        QStringLiteral("SELECT time_ms, device_name, mac, origin, volume_after, outcome FROM entries");
    const auto query = [&](const QString& where) {
        QSqlQuery q(db);
        q.prepare(columns + where + QStringLiteral(" ORDER BY id DESC"));
        q.addBindValue(zone);
        return q;
    };
    const double plainOpen = timed(runs, [&] {
        QTableView view(&window);
        QSqlQueryModel model;
        QSqlQuery q = query(QStringLiteral(" WHERE zone = ?"));
        q.exec();
        model.setQuery(std::move(q));
        view.setModel(&model);
        view.resize(window.size());
        view.show();
        paintNow(view);
    });
    QTableView view(&window);
    QSqlQueryModel model;
    view.setModel(&model);
    view.resize(window.size());
    view.show();
    const double plainFilter = timed(runs, [&] {
        QSqlQuery q = query(QStringLiteral(" WHERE zone = ? AND mac = ?"));
        q.addBindValue(macOf(device++ % devices));
        q.exec();
        model.setQuery(std::move(q));
        paintNow(view);
    });
    // What a save adds on the GUI thread: one entry written in its own transaction, to the disk, into the full file.
    int written = 0;
    const double record = timed(runs, [&] {
        joyra::HistoryEntry entry;
        entry.zone = zone;
        entry.mac = macOf(written++ % devices);
        entry.typeCode = QStringLiteral("1");
        entry.variant = QStringLiteral("1");
        entry.volume = joyra::HistoryChange{QStringLiteral("50"), QStringLiteral("40")};
        history.record(entry);
    });
    if (history.state() != joyra::ChangeHistory::State::Ready || history.count(zone, {}) != entries + written) {
        std::fprintf(stderr, "bench_history: the entries were not written\n");
        return 1;
    }
    if (rows == 0 || filtered == 0) {
        std::fprintf(stderr, "bench_history: the page listed nothing\n");
        return 1;
    }

    std::printf("history of %d entries, %d devices (medians of %d runs)\n", entries, devices, runs);
    std::printf("  open and paint: %.2f ms (plain QSqlQueryModel + QTableView %.2f ms, ratio %.2f)\n", open, plainOpen,
                open / plainOpen);
    std::printf("  filter by device and paint: %.2f ms (plain %.2f ms, ratio %.2f)\n", filter, plainFilter,
                filter / plainFilter);
    std::printf("  one entry recorded (its own transaction): %.2f ms\n", record);
    std::printf("goal: 10,000 entries listed within a frame (<= 16 ms): %s\n", open <= 16.0 ? "met" : "NOT MET");
    std::printf("goal: filtered by device within a frame (<= 16 ms): %s\n", filter <= 16.0 ? "met" : "NOT MET");
    std::printf("goal: an entry recorded within a frame (<= 16 ms): %s\n", record <= 16.0 ? "met" : "NOT MET");
    return 0;
}
