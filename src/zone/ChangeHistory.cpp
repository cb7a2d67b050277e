#include "zone/ChangeHistory.h"

#include "core/Console.h"

#include <QCryptographicHash>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace joyra {

namespace {

// SQL NULL stands for "not sent", so a text that is present is never bound as a null QString.
QString present(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant textOrNull(const std::optional<HistoryChange>& change, bool after)
{
    if (!change)
        return QVariant(QMetaType::fromType<QString>());
    return present(after ? change->after : change->before);
}

std::optional<HistoryChange> changeOf(const QSqlQuery& query, int beforeColumn)
{
    const QVariant after = query.value(beforeColumn + 1);
    if (after.isNull())
        return std::nullopt;
    return HistoryChange{query.value(beforeColumn).toString(), after.toString()};
}

// The columns entryFrom() reads, in its order.
const QString entryColumns = QStringLiteral(
    "id, time_ms, zone, mac, device_name, type_code, variant, origin, batch, volume_before, volume_after, "
    "rotation_before, rotation_after, nickname_before, nickname_after, memo_before, memo_after, outcome, failure, "
    "trouble");

HistoryEntry entryFrom(const QSqlQuery& query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong());
    entry.zone = query.value(2).toString();
    entry.mac = query.value(3).toString();
    entry.deviceName = query.value(4).toString();
    entry.typeCode = query.value(5).toString();
    entry.variant = query.value(6).toString();
    entry.origin = static_cast<HistoryEntry::Origin>(std::clamp(query.value(7).toInt(), 0, 2));
    if (!query.value(8).isNull())
        entry.batch = query.value(8).toLongLong();
    entry.volume = changeOf(query, 9);
    entry.rotation = changeOf(query, 11);
    entry.nickname = changeOf(query, 13);
    entry.memo = changeOf(query, 15);
    entry.outcome = static_cast<HistoryEntry::Outcome>(std::clamp(query.value(17).toInt(), 0, 4));
    entry.failure = query.value(18).toInt();
    entry.trouble = query.value(19).toInt();
    return entry;
}

bool matches(const HistoryEntry& entry, const QString& zone, const QString& mac)
{
    return entry.zone == zone && (mac.isEmpty() || entry.mac == mac);
}

int nextConnection = 0;

} // namespace

ChangeHistory::ChangeHistory(const QString& path, QObject* parent)
    : QObject(parent), _path(path), _connection(QStringLiteral("joyra-history-%1").arg(++nextConnection))
{
    // A file is made only for a first entry: a run that changes nothing leaves nothing behind.
    const QFileInfo file(_path);
    if (!file.exists() && !file.isSymLink()) {
        _state = State::Ready;
        _deferred = true;
        return;
    }
    open();
}

ChangeHistory::~ChangeHistory()
{
    if (_db.isValid())
        _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_connection);
}

QString ChangeHistory::defaultPath(const QStringList& storeIdentities)
{
    const QByteArray hash =
        QCryptographicHash::hash(storeIdentities.value(0).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/history-") +
           QString::fromLatin1(hash) + QStringLiteral(".sqlite");
}

void ChangeHistory::fail(State state, const QString& problem)
{
    _state = state;
    _problem = problem;
    emit problemChanged();
}

void ChangeHistory::open()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        consoleLine(QStringLiteral("History: the SQLite driver of Qt SQL is not installed"));
        _problem = tr("변경 기록을 저장할 수 없습니다: SQLite 드라이버가 없습니다");
        _state = State::Unavailable;
        return;
    }
    const QFileInfo file(_path);
    QDir().mkpath(file.absolutePath());
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    _db.setDatabaseName(_path);
    const auto unusable = [this](const QString& problem, const QString& detail) {
        consoleLine(QStringLiteral("History: %1 cannot be used (%2)").arg(_path, detail));
        _db.close();
        _state = State::Unavailable;
        _problem = problem;
    };
    if (!_db.open()) {
        unusable(tr("변경 기록 파일을 열 수 없습니다"), _db.lastError().text());
        return;
    }
    QSqlQuery version(_db);
    // Reading the header is where a file that is no database shows it.
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        unusable(tr("변경 기록 파일이 손상되었습니다"), version.lastError().text());
        return;
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > schemaVersion) {
        unusable(tr("변경 기록 파일이 이 프로그램보다 새 버전에서 만들어졌습니다"),
                 QStringLiteral("schema version %1, this program knows %2").arg(found).arg(schemaVersion));
        return;
    }
    if (found == 0) {
        if (!createSchema())
            return;
    } else {
        QSqlQuery check(_db);
        if (!check.exec(QStringLiteral("SELECT COUNT(*) FROM entries WHERE id < 0")) ||
            !check.exec(QStringLiteral("SELECT COUNT(*) FROM devices WHERE newest < 0"))) {
            unusable(tr("변경 기록 파일이 손상되었습니다"), check.lastError().text());
            return;
        }
    }
    // A file the system lets us read but not write opens all the same, and SQLite finds out only when a commit
    // writes. Opening it for writing (which changes nothing) and making a file beside it, where the journal goes,
    // tells now.
    QFile writable(_path);
    const bool fileWritable = writable.open(QIODevice::ReadWrite);
    writable.close();
    QTemporaryFile beside(file.absolutePath() + QStringLiteral("/.history-probe-XXXXXX"));
    if (!fileWritable || !beside.open()) {
        consoleLine(QStringLiteral("History: %1 cannot be written (%2)")
                        .arg(_path, fileWritable ? beside.errorString() : writable.errorString()));
        _state = State::ReadOnly;
        _problem = tr("변경 기록 파일에 쓸 수 없습니다");
        return;
    }
    _state = State::Ready;
}

bool ChangeHistory::createSchema()
{
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS entries ("
                       "id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, zone TEXT NOT NULL, mac TEXT NOT NULL, "
                       "device_name TEXT NOT NULL, type_code TEXT NOT NULL, variant TEXT NOT NULL, "
                       "origin INTEGER NOT NULL, batch INTEGER, volume_before TEXT, volume_after TEXT, "
                       "rotation_before TEXT, rotation_after TEXT, nickname_before TEXT, nickname_after TEXT, "
                       "memo_before TEXT, memo_after TEXT, outcome INTEGER NOT NULL, "
                       "failure INTEGER NOT NULL DEFAULT 0, trouble INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS entries_by_zone ON entries(zone, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS entries_by_device ON entries(zone, mac, id)"),
        // Each device's newest entry, kept with every entry, so that the page's device selector reads one row per
        // device rather than the whole history.
        QStringLiteral("CREATE TABLE IF NOT EXISTS devices (zone TEXT NOT NULL, mac TEXT NOT NULL, "
                       "newest INTEGER NOT NULL, device_name TEXT NOT NULL, type_code TEXT NOT NULL, "
                       "variant TEXT NOT NULL, PRIMARY KEY (zone, mac))"),
        QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion),
    };
    QSqlQuery query(_db);
    const bool began = _db.transaction();
    for (const QString& statement : statements) {
        if (!began || !query.exec(statement)) {
            const QString detail = began ? query.lastError().text() : _db.lastError().text();
            if (began)
                _db.rollback();
            consoleLine(QStringLiteral("History: %1 cannot be written (%2)").arg(_path, detail));
            _db.close();
            // A new file that cannot take its tables holds nothing to read either.
            _state = State::Unavailable;
            _problem = tr("변경 기록 파일에 쓸 수 없습니다");
            return false;
        }
    }
    if (!_db.commit()) {
        consoleLine(QStringLiteral("History: %1 cannot be written (%2)").arg(_path, _db.lastError().text()));
        _db.close();
        _state = State::Unavailable;
        _problem = tr("변경 기록 파일에 쓸 수 없습니다");
        return false;
    }
    return true;
}

bool ChangeHistory::writeEntry(HistoryEntry& entry)
{
    if (!_db.transaction())
        return false;
    QSqlQuery insert(_db);
    insert.prepare(QStringLiteral("INSERT INTO entries (time_ms, zone, mac, device_name, type_code, variant, origin, "
                                  "batch, volume_before, volume_after, rotation_before, rotation_after, "
                                  "nickname_before, nickname_after, memo_before, memo_after, outcome, failure, "
                                  "trouble) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(entry.time.toMSecsSinceEpoch());
    insert.addBindValue(present(entry.zone));
    insert.addBindValue(present(entry.mac));
    insert.addBindValue(present(entry.deviceName));
    insert.addBindValue(present(entry.typeCode));
    insert.addBindValue(present(entry.variant));
    insert.addBindValue(static_cast<int>(entry.origin));
    insert.addBindValue(entry.batch ? QVariant(*entry.batch) : QVariant(QMetaType::fromType<qlonglong>()));
    for (const auto* change : {&entry.volume, &entry.rotation, &entry.nickname, &entry.memo}) {
        insert.addBindValue(textOrNull(*change, false));
        insert.addBindValue(textOrNull(*change, true));
    }
    insert.addBindValue(static_cast<int>(entry.outcome));
    insert.addBindValue(entry.failure);
    insert.addBindValue(entry.trouble);
    if (!insert.exec()) {
        consoleLine(
            QStringLiteral("History: an entry cannot be written to %1 (%2)").arg(_path, insert.lastError().text()));
        _db.rollback();
        return false;
    }
    const qint64 id = insert.lastInsertId().toLongLong();
    QSqlQuery device(_db);
    device.prepare(QStringLiteral("INSERT OR REPLACE INTO devices (zone, mac, newest, device_name, type_code, variant) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"));
    device.addBindValue(present(entry.zone));
    device.addBindValue(present(entry.mac));
    device.addBindValue(id);
    device.addBindValue(present(entry.deviceName));
    device.addBindValue(present(entry.typeCode));
    device.addBindValue(present(entry.variant));
    if (!device.exec()) {
        consoleLine(
            QStringLiteral("History: an entry cannot be written to %1 (%2)").arg(_path, device.lastError().text()));
        _db.rollback();
        return false;
    }
    if (!_db.commit()) {
        consoleLine(
            QStringLiteral("History: an entry cannot be written to %1 (%2)").arg(_path, _db.lastError().text()));
        _db.rollback();
        return false;
    }
    entry.id = id;
    return true;
}

bool ChangeHistory::writeOutcome(qint64 id, HistoryEntry::Outcome outcome)
{
    if (!_db.transaction())
        return false;
    QSqlQuery update(_db);
    update.prepare(QStringLiteral("UPDATE entries SET outcome = ? WHERE id = ?"));
    update.addBindValue(static_cast<int>(outcome));
    update.addBindValue(id);
    if (!update.exec() || !_db.commit()) {
        consoleLine(
            QStringLiteral("History: an entry cannot be written to %1 (%2)").arg(_path, update.lastError().text()));
        _db.rollback();
        return false;
    }
    return true;
}

qint64 ChangeHistory::record(HistoryEntry entry)
{
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTime();
    // Milliseconds are what the file keeps; the entry in memory says the same.
    entry.time = QDateTime::fromMSecsSinceEpoch(entry.time.toMSecsSinceEpoch());
    bool written = false;
    if (std::exchange(_deferred, false)) {
        open();
        if (_state != State::Ready)
            emit problemChanged();
    }
    if (_state == State::Ready) {
        written = writeEntry(entry);
        if (!written)
            fail(State::ReadOnly, tr("변경 기록을 파일에 저장하지 못했습니다"));
    }
    if (!written) {
        entry.id = _nextMemoryId--;
        _memory.append(entry);
    }
    if (entry.outcome == HistoryEntry::Outcome::Applied && entry.origin != HistoryEntry::Origin::Memo)
        _awaitingReadBack.insert({entry.zone, entry.mac}, entry.id);
    else
        _awaitingReadBack.remove({entry.zone, entry.mac});
    emit recorded(entry);
    return entry.id;
}

void ChangeHistory::noteReadBack(const QString& zone, const QString& mac, bool stored)
{
    const auto waiting = _awaitingReadBack.constFind({zone, mac});
    if (waiting == _awaitingReadBack.cend())
        return;
    const qint64 id = *waiting;
    // One found not stored may be found stored by a later load; one found stored is settled.
    if (stored)
        _awaitingReadBack.erase(waiting);
    const auto outcome = stored ? HistoryEntry::Outcome::Stored : HistoryEntry::Outcome::NotStored;
    if (id < 0) {
        for (HistoryEntry& entry : _memory) {
            if (entry.id == id) {
                entry.outcome = outcome;
                emit entryUpdated(entry);
            }
        }
        return;
    }
    if (_state != State::Ready || !writeOutcome(id, outcome)) {
        if (_state == State::Ready)
            fail(State::ReadOnly, tr("변경 기록을 파일에 저장하지 못했습니다"));
        return;
    }
    QSqlQuery select(_db);
    select.prepare(QStringLiteral("SELECT %1 FROM entries WHERE id = ?").arg(entryColumns));
    select.addBindValue(id);
    if (select.exec() && select.next())
        emit entryUpdated(entryFrom(select));
}

QList<HistoryEntry> ChangeHistory::unwritten(const QString& zone, const QString& mac, qint64 beforeId, int limit) const
{
    QList<HistoryEntry> found;
    for (auto it = _memory.crbegin(); it != _memory.crend() && found.size() < limit; ++it) {
        // Memory ids count down from -1: older entries have larger ones.
        if (beforeId < 0 && it->id >= beforeId)
            continue;
        if (matches(*it, zone, mac))
            found.append(*it);
    }
    return found;
}

QList<HistoryEntry> ChangeHistory::entries(const QString& zone, const QString& mac, qint64 beforeId, int limit)
{
    QList<HistoryEntry> found;
    if (beforeId <= 0)
        found = unwritten(zone, mac, beforeId, limit);
    if (found.size() >= limit || _state == State::Unavailable || !_db.isOpen())
        return found;
    QSqlQuery select(_db);
    select.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM entries WHERE zone = ?").arg(entryColumns);
    if (!mac.isEmpty())
        sql += QStringLiteral(" AND mac = ?");
    if (beforeId > 0)
        sql += QStringLiteral(" AND id < ?");
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    select.prepare(sql);
    select.addBindValue(zone);
    if (!mac.isEmpty())
        select.addBindValue(mac);
    if (beforeId > 0)
        select.addBindValue(beforeId);
    select.addBindValue(limit - static_cast<int>(found.size()));
    if (!select.exec()) {
        consoleLine(QStringLiteral("History: %1 cannot be read (%2)").arg(_path, select.lastError().text()));
        return found;
    }
    while (select.next())
        found.append(entryFrom(select));
    return found;
}

int ChangeHistory::count(const QString& zone, const QString& mac)
{
    int total = 0;
    for (const HistoryEntry& entry : _memory)
        total += matches(entry, zone, mac) ? 1 : 0;
    if (_state == State::Unavailable || !_db.isOpen())
        return total;
    QSqlQuery select(_db);
    select.prepare(mac.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM entries WHERE zone = ?")
                                 : QStringLiteral("SELECT COUNT(*) FROM entries WHERE zone = ? AND mac = ?"));
    select.addBindValue(zone);
    if (!mac.isEmpty())
        select.addBindValue(mac);
    if (select.exec() && select.next())
        total += select.value(0).toInt();
    return total;
}

QList<HistoryDevice> ChangeHistory::devices(const QString& zone)
{
    QList<HistoryDevice> found;
    QSet<QString> seen;
    for (auto it = _memory.crbegin(); it != _memory.crend(); ++it) {
        if (it->zone == zone && !seen.contains(it->mac)) {
            seen.insert(it->mac);
            found.append({it->mac, it->deviceName, it->typeCode, it->variant});
        }
    }
    if (_state == State::Unavailable || !_db.isOpen())
        return found;
    QSqlQuery select(_db);
    select.setForwardOnly(true);
    select.prepare(
        QStringLiteral("SELECT mac, device_name, type_code, variant FROM devices WHERE zone = ? ORDER BY newest DESC"));
    select.addBindValue(zone);
    if (!select.exec())
        return found;
    while (select.next()) {
        const QString mac = select.value(0).toString();
        if (seen.contains(mac))
            continue;
        seen.insert(mac);
        found.append({mac, select.value(1).toString(), select.value(2).toString(), select.value(3).toString()});
    }
    return found;
}

} // namespace joyra
