#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace joyra {

// The store cannot be used at all: unreadable, malformed, not a file, or a write would lose what is in it. The text
// names the store and the reason.
class SettingsStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // store: the file, or empty for a store that is no file. what() is the whole sentence for the console.
    SettingsStoreError(const QString& store, const QString& reason, const QString& sentence)
        : std::runtime_error(sentence.toStdString()), _store(store), _reason(reason)
    {}

    const QString& store() const { return _store; }
    // Why the store cannot be used; the whole sentence when the thrower named no reason of its own.
    QString reason() const { return _reason.isEmpty() ? QString::fromStdString(what()) : _reason; }

private:
    QString _store;
    QString _reason;
};

// The persistent key-value store. The application keeps exactly two keys in it.
class SettingsStore
{
public:
    static inline const QString serialNumberKey = QStringLiteral("serial_number");
    static inline const QString appUuid16Key = QStringLiteral("app_uuid16");

    virtual ~SettingsStore() = default;
    // An absent key gives nullopt. Throws SettingsStoreError when the store cannot be read.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Returns whether the store kept the value. A store that can be read but not written keeps nothing and returns
    // false; the caller goes on with the value in memory. Throws SettingsStoreError when the store is unusable, so
    // the caller can leave everything as it was.
    virtual bool write(const QString& key, const QString& value) = 0;
    // The lock file for a read-then-write step that must not interleave with another process on the same store;
    // empty for a store no other process can reach.
    virtual QString lockFilePath() const { return {}; }
};

// QSettings underneath: the platform's store, or an INI file when one is named.
class QSettingsStore : public SettingsStore
{
public:
    QSettingsStore();
    explicit QSettingsStore(const QString& iniFile);

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    QString lockFilePath() const override;
    // The file the store is kept in; empty for a platform store that is no file (the Windows registry).
    const QString& filePath() const { return _path; }
    // The store's names however its file was reached, taken when the store was made (see storeIdentities()).
    const QStringList& identities() const { return _identities; }

private:
    // Throws, and keeps throwing for the rest of the run, with the reason given.
    [[noreturn]] void fail(const QString& reason);
    // Fails when the file is there but is no regular file, or cannot be read.
    void checkReadable();
    // Why the store cannot take a write, or nullopt when it can.
    std::optional<QString> writeRefusal() const;

    QString _iniFile;
    // The file QSettings reads and writes; empty for a platform store that is no file (the Windows registry).
    QString _path;
    QStringList _identities;
    // Set once the store was found unusable; from then on every operation fails rather than write over it.
    QString _failure;
    QString _failureReason;
    bool _toldReadOnly = false;
};

} // namespace joyra
