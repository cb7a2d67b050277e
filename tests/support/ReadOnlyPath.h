#pragma once

#include <QString>

namespace joyra::test {

// Makes a file or a folder read-only in a way this process cannot override, for as long as the object lives: the
// immutable attribute (chattr +i) where the file system and the privileges allow it, since root ignores permission
// bits; otherwise the permission bits, which bind an unprivileged user. Whether it worked is checked by trying to
// write, not assumed.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString& path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool isReadOnly() const { return _how != How::None; }
    // Why the path could not be made read-only, for a QSKIP.
    QString failure() const { return _failure; }

private:
    enum class How
    {
        None,
        Immutable,
        Permissions,
    };

    bool canStillWrite() const;
    void undo();

    QString _path;
    bool _folder = false;
    How _how = How::None;
    QString _failure;
};

} // namespace joyra::test
