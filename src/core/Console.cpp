/*
 * Sends each console line to standard output, then to the log file if one is open, then to the tap
 * if one is set. The log and the tap live in function-local statics made on first use, so a line
 * can be written before either is set up. Standard output comes first and is flushed, so trouble
 * with the log does not hold a line back from it.
 */
#include "core/Console.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace joyra {

namespace {

std::function<void(const QString&)>& tap()
{
    static std::function<void(const QString&)> t;
    return t;
}

class RotatingLog
{
public:
    QString open(const QString& path, qint64 maxBytes, int keptFiles)
    {
        // Closed first, so if the new file cannot be opened, no log is open and write() does
        // nothing.
        _file.reset();
        _path = path;
        _maxBytes = maxBytes;
        // The current file always counts, so 0 is taken as 1.
        _keptFiles = std::max(keptFiles, 1);
        if (path.isEmpty())
            return {};
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("its folder %1 cannot be made").arg(folder);
        return reopen();
    }

    void write(const QString& line)
    {
        if (!_file)
            return;
        // Local time with its offset: what the operator's clock said, and still unambiguous for support.
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray entry =
            now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n';
        // At a limit of 1000, a file of 950 bytes takes an entry of 50 but rotates for one of 51.
        // An empty file takes an entry of any length, since rotating would make no more room.
        if (_file->size() > 0 && _file->size() + entry.size() > _maxBytes)
            rotate();
        if (!_file)
            return;
        _file->write(entry);
        _file->flush();
    }

private:
    QString reopen()
    {
        auto file = std::make_unique<QFile>(_path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return file->errorString();
        _file = std::move(file);
        return {};
    }

    // The oldest file goes, the others move one place on, and the current one starts empty.
    void rotate()
    {
        // Closed before the renames, which Windows refuses for an open file.
        _file.reset();
        const auto numbered = [this](int n) { return n == 0 ? _path : _path + QLatin1Char('.') + QString::number(n); };
        // With 3 files kept, ".2" is removed, ".1" becomes ".2" and the current file ".1". The
        // order matters, as QFile::rename does not overwrite an existing file. With 1 kept, this
        // removes the current file and the loop does not run.
        QFile::remove(numbered(_keptFiles - 1));
        for (int n = _keptFiles - 2; n >= 0; --n) {
            if (QFile::exists(numbered(n)))
                QFile::rename(numbered(n), numbered(n + 1));
        }
        // Should the file have been impossible to move, it is emptied rather than left to grow.
        QFile::remove(_path);
        if (const QString failure = reopen(); !failure.isEmpty()) {
            const QByteArray text = QStringLiteral("joyra-manager: the log file %1 cannot be opened again (%2); the "
                                                   "console lines go to standard output only")
                                        .arg(_path, failure)
                                        .toUtf8();
            // Written straight to stderr, as consoleLine() would lead back into write() while it
            // is still running.
            std::fprintf(stderr, "%s\n", text.constData());
        }
    }

    QString _path;
    qint64 _maxBytes = 0;
    int _keptFiles = 1;
    std::unique_ptr<QFile> _file;
};

RotatingLog& log()
{
    static RotatingLog l;
    return l;
}

} // namespace

void consoleLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    log().write(line);
    if (tap())
        tap()(line);
}

void setConsoleTap(std::function<void(const QString&)> t)
{
    tap() = std::move(t);
}

QString openConsoleLog(const QString& path, qint64 maxBytes, int keptFiles)
{
    return log().open(path, maxBytes, keptFiles);
}

QString defaultConsoleLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/joyra-manager.log");
}

} // namespace joyra
