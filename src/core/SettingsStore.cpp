#include "core/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace joyra {

namespace {

const char* organisation = "Joyra";
const char* application = "JoyraManager";

// A fresh QSettings for every operation: its status is sticky, and one failed write must not make every later
// read look like a broken store. Qt parses a file once per process and reports a format error only to the first
// reader, so the store remembers a failure itself.
std::unique_ptr<QSettings> open(const QString& iniFile)
{
    if (iniFile.isEmpty())
        return std::make_unique<QSettings>(QString::fromLatin1(organisation), QString::fromLatin1(application));
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

QString describe(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError:
        return QStringLiteral("the settings store cannot be accessed");
    case QSettings::FormatError:
        return QStringLiteral("the settings store is malformed");
    case QSettings::NoError:
        break;
    }
    return QString();
}

} // namespace

QSettingsStore::QSettingsStore() = default;

QSettingsStore::QSettingsStore(const QString& iniFile) : _iniFile(iniFile)
{}

std::optional<QString> QSettingsStore::read(const QString& key)
{
    auto settings = open(_iniFile);
    if (settings->status() != QSettings::NoError)
        _failure = describe(settings->status());
    if (!_failure.isEmpty())
        throw SettingsStoreError(_failure.toStdString());
    const QVariant value = settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // A hand-edited INI line with a comma reads back as a list; it is still the text that was stored.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool QSettingsStore::write(const QString& key, const QString& value)
{
    auto settings = open(_iniFile);
    // Writing through a store that could not be read would replace what is in it with the little that was
    // understood; refuse instead, so nothing else in the file is lost.
    if (settings->status() != QSettings::NoError)
        _failure = describe(settings->status());
    if (!_failure.isEmpty())
        throw SettingsStoreError(_failure.toStdString());
    settings->setValue(key, value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace joyra
