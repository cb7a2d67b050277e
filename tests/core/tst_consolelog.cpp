#include "core/Console.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace joyra;

// The log file behind the console: every line with its time, kept small by rotation, and never in the way.
class TestConsoleLog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { openConsoleLog({}); }

    void linesCarryTimestamps();
    void rotationKeepsNewestLinesInOrder();
    void unopenableFileLeavesTheConsoleWorking();
};

namespace {

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The time of writing, with milliseconds and the offset from UTC, then the console line as printed.
const QRegularExpression
    stamped(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:Z|[+-]\\d\\d:\\d\\d)) (.*)$"));

} // namespace

void TestConsoleLog::linesCarryTimestamps()
{
    QTemporaryDir dir;
    // A folder that is not there yet is made.
    const QString path = dir.filePath(QStringLiteral("logs/joyra-manager.log"));
    QCOMPARE(openConsoleLog(path), QString());
    consoleLine(QStringLiteral("▶ MQTT 연결됨"));
    consoleLine(QStringLiteral("MQTT connect failed: Connection refused"));
    const QStringList lines = linesOf(path);
    QCOMPARE(lines.size(), 2);
    QStringList texts;
    for (const QString& line : lines) {
        const auto match = stamped.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QVERIFY(QDateTime::fromString(match.captured(1), Qt::ISODateWithMs).isValid());
        texts << match.captured(2);
    }
    QCOMPARE(texts,
             (QStringList{QStringLiteral("▶ MQTT 연결됨"), QStringLiteral("MQTT connect failed: Connection refused")}));

    // A later run appends to what is there.
    QCOMPARE(openConsoleLog(path), QString());
    consoleLine(QStringLiteral("third"));
    QCOMPARE(linesOf(path).size(), 3);
}

void TestConsoleLog::rotationKeepsNewestLinesInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("joyra-manager.log"));
    constexpr qint64 limit = 400;
    QCOMPARE(openConsoleLog(path, limit, 3), QString());
    constexpr int count = 60;
    for (int i = 0; i < count; ++i)
        consoleLine(QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0')));

    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(path + QStringLiteral(".1")));
    QVERIFY(QFile::exists(path + QStringLiteral(".2")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".3")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QStringList kept;
    for (const QString& file : {path + QStringLiteral(".2"), path + QStringLiteral(".1"), path}) {
        QVERIFY2(QFile(file).size() <= limit, qPrintable(file));
        for (const QString& line : linesOf(file))
            kept << stamped.match(line).captured(2);
    }
    // The newest lines, without a gap, oldest first; the oldest went with the file that was dropped.
    QVERIFY(kept.size() < count);
    QCOMPARE(kept.last(), QStringLiteral("line 059"));
    for (qsizetype i = 1; i < kept.size(); ++i)
        QCOMPARE(kept.at(i).mid(5).toInt(), kept.at(i - 1).mid(5).toInt() + 1);
}

void TestConsoleLog::unopenableFileLeavesTheConsoleWorking()
{
    QTemporaryDir dir;
    // A folder where the file should be.
    const QString path = dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(path));
    QVERIFY(!openConsoleLog(path).isEmpty());
    QStringList seen;
    setConsoleTap([&seen](const QString& line) { seen << line; });
    consoleLine(QStringLiteral("still printed"));
    setConsoleTap({});
    QCOMPARE(seen, QStringList{QStringLiteral("still printed")});
}

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_consolelog.moc"
