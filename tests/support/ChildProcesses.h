#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace joyra::test {

// Watches for processes a test starts and leaves behind. On construction this process becomes the reaper of its
// orphaned descendants (Linux), so a program started through a wrapper that died is still seen as a child of the
// test. leftovers() names every child that was not there at construction and is still there: running, or ended
// without anyone waiting for it. Each one named is killed and reaped, so one test's leftover cannot fail the next.
// Where the platform cannot tell (not Linux), leftovers() finds nothing.
class ChildProcesses
{
public:
    ChildProcesses();

    QStringList leftovers();

private:
    QList<qint64> _before;
};

} // namespace joyra::test
