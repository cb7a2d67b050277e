/*
 * Takes write access to a path away and proves it by trying to write. The constructor tries the
 * immutable attribute first and the permission bits second, undoing a method that did not hold
 * before it goes on. _how records the method in force, which tells undo() what to reverse.
 */
#include "support/ReadOnlyPath.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace joyra::test {

namespace {

bool runChattr(const QString& flag, const QString& path)
{
    const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
    if (chattr.isEmpty())
        return false;
    QProcess process;
    process.start(chattr, {flag, path});
    return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

ReadOnlyPath::ReadOnlyPath(const QString& path) : _path(path), _folder(QFileInfo(path).isDir())
{
    if (runChattr(QStringLiteral("+i"), _path)) {
        // Set before the check because undo() reverses whatever _how names.
        _how = How::Immutable;
        if (!canStillWrite())
            return;
        undo();
    }
    const QFileDevice::Permissions readOnly =
        _folder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::ExeOther
                : QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFile::setPermissions(_path, readOnly)) {
        _how = How::Permissions;
        if (!canStillWrite())
            return;
        undo();
    }
    _failure = QStringLiteral("%1 cannot be made read-only for this process: neither the immutable attribute "
                              "(chattr +i) nor the permission bits keep it from writing")
                   .arg(_path);
}

ReadOnlyPath::~ReadOnlyPath()
{
    undo();
}

// A folder is tested by creating a temporary file, which removes itself again, and a file by
// opening it for writing. ExistingOnly keeps a missing file from being created, and the content is
// not changed.
bool ReadOnlyPath::canStillWrite() const
{
    if (_folder) {
        QTemporaryFile probe(_path + QStringLiteral("/probe-XXXXXX"));
        return probe.open();
    }
    QFile file(_path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

void ReadOnlyPath::undo()
{
    switch (_how) {
    case How::Immutable:
        runChattr(QStringLiteral("-i"), _path);
        break;
    case How::Permissions:
        QFile::setPermissions(_path, _folder ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        break;
    case How::None:
        break;
    }
    // Makes a second undo() do nothing, and isReadOnly() false after a method that failed.
    _how = How::None;
}

} // namespace joyra::test
