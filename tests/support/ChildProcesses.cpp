/*
 * Finds leftover processes by comparing two looks at /proc. The constructor notes the children
 * that exist already; leftovers() lists them again and describes, kills and reaps those that are
 * new. Without Linux both do nothing and the result is empty.
 */
#include "support/ChildProcesses.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace joyra::test {

namespace {

#ifdef Q_OS_LINUX
struct Child
{
    qint64 pid = 0;
    bool ended = false;
};

// The children of this process, from the parent field of every /proc/<pid>/stat.
QList<Child> children()
{
    QList<Child> found;
    const qint64 self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can vanish between the listing and this open; it is simply left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the command name may hold blanks and parentheses, so read after the last ")".
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skips the parenthesis and the blank after it. For "812 (my (x) tool) S 640 1" the fields
        // start at "S", so index 0 is the state and index 1 the parent, 640. State "Z" is a
        // zombie: ended, but not waited for.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLongLong() != self)
            continue;
        found.append({pid, fields.at(0) == "Z"});
    }
    return found;
}

QString describe(const Child& child)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(child.pid));
    QString command;
    if (file.open(QIODevice::ReadOnly))
        command = QString::fromLocal8Bit(file.readAll()).replace(QChar(0), QLatin1Char(' ')).trimmed();
    // A zombie's cmdline is empty, while comm still holds its name.
    if (command.isEmpty()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(child.pid));
        if (comm.open(QIODevice::ReadOnly))
            command = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return QStringLiteral("pid %1 (%2)%3")
        .arg(QString::number(child.pid), command,
             child.ended ? QStringLiteral(", ended but never waited for") : QStringLiteral(", still running"));
}
#endif

} // namespace

ChildProcesses::ChildProcesses()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (const Child& child : children())
        _before.append(child.pid);
#endif
}

QStringList ChildProcesses::leftovers()
{
    QStringList left;
#ifdef Q_OS_LINUX
    for (const Child& child : children()) {
        if (_before.contains(child.pid))
            continue;
        // Described first, because the /proc entry is gone once waitpid() has reaped the process.
        // waitpid() blocks until the end, which SIGKILL brings about; a zombie is collected at
        // once.
        left.append(describe(child));
        if (!child.ended)
            ::kill(static_cast<pid_t>(child.pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(child.pid), nullptr, 0);
    }
#endif
    return left;
}

} // namespace joyra::test
