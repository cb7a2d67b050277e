#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace joyra {

// One value a save sent: what the record held before it, and what was sent.
struct HistoryChange
{
    QString before;
    QString after;

    bool operator==(const HistoryChange&) const = default;
};

// One save of one device, as this console made it.
struct HistoryEntry
{
    enum class Origin
    {
        DevicePage = 0,
        Bulk = 1,
        Memo = 2,
    };
    enum class Outcome
    {
        // The broker acknowledged every message; nothing read back yet.
        Applied = 0,
        // The list loaded afterwards holds what was sent.
        Stored = 1,
        // The list loaded afterwards does not hold it.
        NotStored = 2,
        // Something went wrong while sending; `failure` and `trouble` say what.
        Failed = 3,
        // Nothing was sent (a bulk change stopped or broken off before this device).
        NotSent = 4,
    };

    // Positive for an entry in the file, negative for one kept in memory only.
    qint64 id = 0;
    QDateTime time;
    QString zone;
    QString mac;
    // The device's nickname as the list showed it when the save began (trimmed, may be empty), and its type, from
    // which the page names a device without one in the language it shows.
    QString deviceName;
    QString typeCode;
    QString variant;
    Origin origin = Origin::DevicePage;
    // The bulk change the entry belongs to.
    std::optional<qint64> batch;
    // Only what the save sent is present.
    std::optional<HistoryChange> volume;
    std::optional<HistoryChange> rotation;
    std::optional<HistoryChange> nickname;
    std::optional<HistoryChange> memo;
    Outcome outcome = Outcome::Applied;
    // For Failed: the exchange's status and connection trouble, as numbers of their enums.
    int failure = 0;
    int trouble = 0;
};

// A device that has entries, named as its newest entry names it.
struct HistoryDevice
{
    QString mac;
    QString deviceName;
    QString typeCode;
    QString variant;
};

// The record of this console's changes, kept in an SQLite file of its own (one per settings store). Every entry is
// written in a transaction of its own, so a crash loses at most the entry being written. The file carries its schema
// version (SQLite's user_version); a file of a later version is read by nothing here and never written.
//
// A file that cannot be opened, is no database or is of another version, or one that cannot be written, never
// stops a save: the history says what is wrong (problem()) and keeps the entries it could not write in memory for the
// rest of the run, newest first before those of the file, so that the page still lists them. After one failed write
// nothing more goes to the file in this run, so the order stays true.
class ChangeHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int schemaVersion = 1;

    enum class State
    {
        // The file is open for reading and writing.
        Ready,
        // The file's entries can be read, but new entries are kept in memory only (read-only file, failed write).
        ReadOnly,
        // Nothing of the file can be used (cannot be opened, is no database, is of another version).
        Unavailable,
    };

    // Opens the file; a missing one is made when the first entry is recorded. Never throws; see state() and
    // problem().
    explicit ChangeHistory(const QString& path, QObject* parent = nullptr);
    ~ChangeHistory() override;

    // The file for the settings store with these identities, in the application's data folder.
    static QString defaultPath(const QStringList& storeIdentities);

    const QString& path() const { return _path; }
    State state() const { return _state; }
    // What is wrong with the file, for the operator's page and the console; empty while nothing is.
    const QString& problem() const { return _problem; }

    // Adds an entry (its id and, when unset, its time are filled in) and returns its id.
    qint64 record(HistoryEntry entry);
    // The list loaded after a save shows whether the zone server holds it: the newest entry of that device in that
    // zone that waits for it becomes Stored or NotStored. One NotStored waits on, for a later load that finds it
    // stored. Nothing happens when none waits.
    void noteReadBack(const QString& zone, const QString& mac, bool stored);

    // Newest first, the zone's entries (of one device when `mac` is not empty) older than `beforeId` (0: from the
    // newest), at most `limit`: first those kept in memory, then those of the file.
    QList<HistoryEntry> entries(const QString& zone, const QString& mac, qint64 beforeId, int limit);
    // How many entries entries() can list.
    int count(const QString& zone, const QString& mac);
    // The zone's devices that have entries, newest first.
    QList<HistoryDevice> devices(const QString& zone);

signals:
    void recorded(const joyra::HistoryEntry& entry);
    void entryUpdated(const joyra::HistoryEntry& entry);
    void problemChanged();

private:
    void open();
    bool createSchema();
    void fail(State state, const QString& problem);
    bool writeEntry(HistoryEntry& entry);
    bool writeOutcome(qint64 id, HistoryEntry::Outcome outcome);
    QList<HistoryEntry> unwritten(const QString& zone, const QString& mac, qint64 beforeId, int limit) const;

    QString _path;
    QString _connection;
    QSqlDatabase _db;
    State _state = State::Unavailable;
    // No file yet: it is made with the first entry.
    bool _deferred = false;
    QString _problem;
    // Newest last.
    QList<HistoryEntry> _memory;
    qint64 _nextMemoryId = -1;
    // By zone and MAC: the entry that waits for its read-back.
    QHash<QPair<QString, QString>, qint64> _awaitingReadBack;
};

} // namespace joyra

Q_DECLARE_METATYPE(joyra::HistoryEntry)
