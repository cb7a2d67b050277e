#pragma once

#include "core/SettingsStore.h"

#include <QTemporaryDir>

namespace joyra::test {

// A settings INI file in a fresh temporary folder, so no test touches the user's store.
class TempSettings
{
public:
    TempSettings();

    QString path() const;
    QSettingsStore store() const { return QSettingsStore(path()); }
    // Writes the file's raw bytes, for cases the store itself would never write.
    void writeRaw(const QByteArray& bytes) const;
    QByteArray readRaw() const;

private:
    QTemporaryDir _dir;
};

} // namespace joyra::test
