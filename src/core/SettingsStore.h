#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace joyra {

// The store could not be used at all: unreadable, malformed or otherwise failing before a value was had.
class SettingsStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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
    // Returns whether the store reports the value as kept. Throws SettingsStoreError when the write could not be
    // attempted, so the caller can leave everything as it was.
    virtual bool write(const QString& key, const QString& value) = 0;
};

// QSettings underneath: the platform's store, or an INI file when one is named.
class QSettingsStore : public SettingsStore
{
public:
    QSettingsStore();
    explicit QSettingsStore(const QString& iniFile);

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;

private:
    QString _iniFile;
    // Set once the store was found unusable; from then on every operation fails rather than write over it.
    QString _failure;
};

} // namespace joyra
