#include "core/SettingsStore.h"

#include "core/Console.h"
#include "core/StoreIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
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

// The file QSettings keeps the store in. The platform's store is an INI file on Linux and the other Unix systems,
// under the user's configuration folder as QSettings places it; the Windows registry and macOS property lists are
// no such file and are left to QSettings alone.
QString storeFile(const QString& iniFile)
{
    if (!iniFile.isEmpty())
        return QFileInfo(iniFile).absoluteFilePath();
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/%1/%2.conf").arg(QLatin1String(organisation), QLatin1String(application));
#endif
}

// A line of the file as it can be shown on one console line: bytes that are not printable UTF-8 text as \xNN.
QString excerpt(const QByteArray& line)
{
    constexpr qsizetype limit = 60;
    const QString text = QString::fromUtf8(line);
    QString shown;
    if (text.toUtf8() == line) {
        for (const QChar c : text) {
            if (c.unicode() < 32 || c.unicode() == 127)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    } else {
        for (const char byte : line) {
            const auto u = static_cast<unsigned char>(byte);
            if (u < 32 || u >= 127)
                shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                shown += QLatin1Char(byte);
        }
    }
    if (shown.size() > limit)
        shown = shown.left(limit) + QStringLiteral("…");
    return QStringLiteral("\"%1\"").arg(shown);
}

struct Line
{
    int number = 0;
    QByteArray text;
};

// The lines that hold anything, without their line ends: blank lines and the choice between "\n" and "\r\n" carry
// nothing QSettings could lose.
QList<Line> contentLines(const QByteArray& bytes)
{
    QList<Line> lines;
    int number = 0;
    for (QByteArray text : bytes.split('\n')) {
        ++number;
        if (text.endsWith('\r'))
            text.chop(1);
        if (!text.trimmed().isEmpty())
            lines.append({number, text});
    }
    return lines;
}

// What QSettings would lose of the file when it writes it back: the first line that does not come back as it
// stands, or nullopt when every line does. QSettings writes the whole file on every change, so this is decided
// before the first write, on a copy.
std::optional<QString> writeBackLoss(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const QByteArray original = file.readAll();
    file.close();
    if (original.isEmpty())
        return std::nullopt;

    const QTemporaryDir scratch;
    const QString copyPath = scratch.filePath(QStringLiteral("copy.ini"));
    QFile copy(copyPath);
    if (!scratch.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(original) != original.size())
        return QStringLiteral("no temporary copy could be made to check what QSettings would write back");
    copy.close();
    {
        QSettings settings(copyPath, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError)
            return QStringLiteral("QSettings cannot parse it");
        // A key the file does not have, added and taken out again: the second write holds exactly what QSettings
        // makes of the file as it is.
        QString probe = QStringLiteral("joyra_write_back_probe");
        while (settings.contains(probe))
            probe += QLatin1Char('_');
        settings.setValue(probe, 0);
        settings.sync();
        settings.remove(probe);
        settings.sync();
        // Qt parses some of a file only when it is first needed, so a format error can show up only now.
        if (settings.status() == QSettings::FormatError)
            return QStringLiteral("QSettings cannot parse it");
        if (settings.status() != QSettings::NoError)
            return QStringLiteral("QSettings could not write a copy of it");
    }
    if (!copy.open(QIODevice::ReadOnly))
        return QStringLiteral("the copy QSettings wrote cannot be read back");
    const QByteArray rewritten = copy.readAll();

    const QList<Line> before = contentLines(original);
    QList<Line> after = contentLines(rewritten);
    // Keys that stand before any section are written under a [General] header QSettings adds for them.
    const auto isGeneral = [](const Line& line) { return line.text == "[General]"; };
    if (!after.isEmpty() && isGeneral(after.first()) && std::none_of(before.begin(), before.end(), isGeneral))
        after.removeFirst();
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i >= after.size() || after.at(i).text != before.at(i).text) {
            return QStringLiteral("line %1 (%2) would not be written back as it stands")
                .arg(QString::number(before.at(i).number), excerpt(before.at(i).text));
        }
    }
    if (after.size() > before.size())
        return QStringLiteral("QSettings would add the line %1").arg(excerpt(after.at(before.size()).text));
    return std::nullopt;
}

} // namespace

QSettingsStore::QSettingsStore() : _path(storeFile({})), _identities(storeIdentities(_path))
{}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : _iniFile(iniFile), _path(storeFile(iniFile)), _identities(storeIdentities(_path))
{}

void QSettingsStore::fail(const QString& reason)
{
    const QString where = _path.isEmpty() ? QStringLiteral("the platform's settings store")
                                          : QStringLiteral("the settings store %1").arg(_path);
    _failure = QStringLiteral("%1 cannot be used: %2").arg(where, reason);
    _failureReason = reason;
    throw SettingsStoreError(_path, _failureReason, _failure);
}

void QSettingsStore::checkReadable()
{
    if (_path.isEmpty())
        return;
    const QFileInfo info(_path);
    if (!info.exists())
        return;
    // QSettings would open a FIFO and wait for a writer, and replace any non-regular file by a regular one.
    if (!info.isFile())
        fail(QStringLiteral("it is not a regular file"));
    QFile file(_path);
    // A file that cannot be read must not pass for an empty one: it may hold the ID that a write would replace.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
}

std::optional<QString> QSettingsStore::writeRefusal() const
{
    if (_path.isEmpty()) {
        if (open(_iniFile)->isWritable())
            return std::nullopt;
        return QStringLiteral("QSettings reports it as not writable");
    }
    const QFileInfo info(_path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 cannot be made").arg(folder);
    if (info.exists()) {
        QFile file(_path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return QStringLiteral("the file cannot be opened for writing: %1").arg(file.errorString());
    }
    // QSettings replaces the file through a new one beside it, under a lock file beside it as well.
    QTemporaryFile probe(folder + QStringLiteral("/.joyra-write-probe-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("its folder takes no new files: %1").arg(probe.errorString());
    return std::nullopt;
}

std::optional<QString> QSettingsStore::read(const QString& key)
{
    if (!_failure.isEmpty())
        throw SettingsStoreError(_path, _failureReason, _failure);
    checkReadable();
    auto settings = open(_iniFile);
    if (settings->status() == QSettings::FormatError)
        fail(QStringLiteral("QSettings cannot parse it"));
    // For a file found readable, an access error only says that Qt still holds a change the file did not take;
    // what is read is still there.
    if (settings->status() == QSettings::AccessError && _path.isEmpty())
        fail(QStringLiteral("it cannot be accessed"));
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
    if (!_failure.isEmpty())
        throw SettingsStoreError(_path, _failureReason, _failure);
    checkReadable();
    // Asking QSettings to write a file it cannot write leaves the change in Qt's per-process cache of that file, and
    // every later QSettings on it then reports an access error; so a store that cannot take the write is not asked.
    if (const auto refusal = writeRefusal()) {
        if (!_toldReadOnly) {
            _toldReadOnly = true;
            consoleLine(QStringLiteral("the settings store %1 is read-only (%2): this run keeps its values in memory "
                                       "and writes nothing")
                            .arg(_path.isEmpty() ? QStringLiteral("of the platform") : _path, *refusal));
        }
        return false;
    }
    // QSettings writes the whole file back; one it would not write back as it stands is not written at all.
    if (!_path.isEmpty() && QFileInfo::exists(_path)) {
        if (const auto loss = writeBackLoss(_path))
            fail(QStringLiteral("writing would change what is in it: %1; nothing was written").arg(*loss));
    }
    auto settings = open(_iniFile);
    if (settings->status() == QSettings::FormatError)
        fail(QStringLiteral("QSettings cannot parse it"));
    if (settings->status() == QSettings::AccessError && _path.isEmpty())
        fail(QStringLiteral("it cannot be accessed"));
    const bool existed = settings->contains(key);
    settings->setValue(key, value);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    // The file refused the write after all (it changed a moment ago). A key it never had is taken back out of
    // Qt's cache, so later reads see the file as it is.
    if (!existed)
        settings->remove(key);
    return false;
}

QString QSettingsStore::lockFilePath() const
{
    // Not QSettings' own "<file>.lock", which it takes while it writes: holding that would shut out our own writes.
    return storeLockPath(_identities.first(), QStringLiteral(".id-lock"));
}

} // namespace joyra
