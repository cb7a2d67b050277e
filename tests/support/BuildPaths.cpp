#include "support/BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <cstdlib>

namespace joyra::test {

namespace {

const QString fileName = QStringLiteral("joyra-build-paths.ini");

[[noreturn]] void giveUp(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::fflush(stderr);
    std::abort();
}

QString findFile()
{
    const QString named = qEnvironmentVariable("JOYRA_BUILD_PATHS");
    if (!named.isEmpty())
        return named;
    if (!QCoreApplication::instance())
        giveUp(QStringLiteral("the build paths are looked up beside the program, which needs its application first"));
    QDir folder(QCoreApplication::applicationDirPath());
    do {
        if (folder.exists(fileName))
            return folder.filePath(fileName);
    } while (folder.cdUp());
    giveUp(QStringLiteral("%1 was not found above %2; run the program from its build folder or set JOYRA_BUILD_PATHS")
               .arg(fileName, QCoreApplication::applicationDirPath()));
}

// key=value lines, nothing else: a path may hold any character but a line break, so no INI quoting rules apply.
QHash<QString, QString> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        giveUp(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QHash<QString, QString> paths;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            paths.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return paths;
}

} // namespace

QString buildPath(const char* key)
{
    static const QString file = findFile();
    static const QHash<QString, QString> paths = readFile(file);
    const QString value = paths.value(QString::fromUtf8(key));
    if (value.isEmpty())
        giveUp(QStringLiteral("%1 names no path for \"%2\"").arg(file, QString::fromUtf8(key)));
    return value;
}

} // namespace joyra::test
