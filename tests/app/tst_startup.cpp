#include "support/TempSettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The real executable, started as an operator would start it.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void helpAndVersion();
    void firstStartStoresIdSecondStartKeepsIt();
    void frozenClockGivesKnownId();

private:
    // Runs the application until its settings file holds an ID, then stops it; returns that ID.
    QString runUntilIdStored(const QString& settingsPath, const QStringList& wrapper = {});
};

namespace {
QString executable()
{
    return QStringLiteral(JOYRA_MANAGER_PATH);
}

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // Under faketime only the wall clock is frozen; timers keep running.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return env;
}
} // namespace

void TestStartup::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    QTest::newRow("malformed broker") << QStringList{"--broker", "host:99999"};
    QTest::newRow("broker without host") << QStringList{"--broker", ":1883"};
}

void TestStartup::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.setProcessEnvironment(offscreen());
    process.start(executable(), arguments);
    QVERIFY(process.waitForFinished(20'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().trimmed().isEmpty());
}

void TestStartup::helpAndVersion()
{
    QProcess process;
    process.setProcessEnvironment(offscreen());
    process.start(executable(), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(20'000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY(help.contains(QStringLiteral("--broker")));
    QVERIFY(help.contains(QStringLiteral("--settings")));

    process.start(executable(), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(20'000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("2.0")));
}

QString TestStartup::runUntilIdStored(const QString& settingsPath, const QStringList& wrapper)
{
    QProcess process;
    process.setProcessEnvironment(offscreen());
    // A closed loopback port: nothing here may reach a real broker.
    const QStringList arguments{QStringLiteral("--settings"),      settingsPath,
                                QStringLiteral("--broker"),        QStringLiteral("127.0.0.1:9"),
                                QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1")};
    if (wrapper.isEmpty())
        process.start(executable(), arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{executable()} + arguments);
    if (!process.waitForStarted(20'000))
        return QStringLiteral("<not started>");
    QString id;
    for (int i = 0; i < 200 && id.isEmpty(); ++i) {
        QTest::qWait(100);
        id = QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("app_uuid16")).toString();
    }
    process.kill();
    process.waitForFinished(20'000);
    return id;
}

void TestStartup::firstStartStoresIdSecondStartKeepsIt()
{
    joyra::test::TempSettings settings;
    const QString first = runUntilIdStored(settings.path());
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{16}$")).match(first).hasMatch(), qPrintable(first));
    QCOMPARE(runUntilIdStored(settings.path()), first);
    // Only the ID was written: no serial was entered.
    QCOMPARE(QSettings(settings.path(), QSettings::IniFormat).allKeys(), QStringList{QStringLiteral("app_uuid16")});
}

void TestStartup::frozenClockGivesKnownId()
{
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    if (faketime.isEmpty())
        QSKIP("faketime is not installed");
    joyra::test::TempSettings settings;
    // Speed zero freezes the wall clock at exactly 1,700,000,000,000,000 microseconds.
    QCOMPARE(
        runUntilIdStored(settings.path(), {faketime, QStringLiteral("-f"), QStringLiteral("@2023-11-14 22:13:20 x0")}),
        QStringLiteral("9345879113937468"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
