/*
 * Counts this process's sockets on Linux by reading where the links in /proc/self/fd point.
 */
#include "support/OpenSockets.h"

#include <QDir>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace joyra::test {

int openSocketCount()
{
#ifdef Q_OS_LINUX
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray path = fds.filePath(name).toLocal8Bit();
        // readlink() adds no terminator; the zeroed buffer and the byte held back provide it.
        // Socket links read like "socket:[12345]".
        if (readlink(path.constData(), target, sizeof target - 1) > 0 && qstrncmp(target, "socket:", 7) == 0)
            ++count;
    }
    return count;
#else
    return -1;
#endif
}

} // namespace joyra::test
