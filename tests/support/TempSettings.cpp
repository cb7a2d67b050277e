/*
 * Keeps a settings file in a temporary folder and lets tests write and read its bytes directly.
 */
#include "support/TempSettings.h"

#include <QFile>

namespace joyra::test {

TempSettings::TempSettings() = default;

QString TempSettings::path() const
{
    return _dir.filePath(QStringLiteral("settings.ini"));
}

void TempSettings::writeRaw(const QByteArray& bytes) const
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty.
QByteArray TempSettings::readRaw() const
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace joyra::test
