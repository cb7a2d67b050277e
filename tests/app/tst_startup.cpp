#include "support/ChildProcesses.h"
#include "support/ConsoleLines.h"
#include "support/MosquittoBroker.h"
#include "support/ReadOnlyPath.h"
#include "support/TempSettings.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <optional>

// The real executable, started as an operator would start it.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void helpAndVersion();
    void firstStartStoresIdSecondStartKeepsIt();
    void frozenClockGivesKnownId();
    void readOnlyStoreSignsIn_data();
    void readOnlyStoreSignsIn();
    void storeThatWouldLoseLinesIsLeftAndNamed();

private:
    // Runs the application until its settings file holds an ID, then stops it; the ID is left in _storedId.
    void runUntilIdStored(const QString& settingsPath, const QProcessEnvironment& environment);

    std::optional<joyra::test::ChildProcesses> _children;
    QString _storedId;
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
    return env;
}

// libfaketime, which the faketime program preloads into what it runs; empty when it is not installed.
QString fakeTimeLibrary()
{
    QStringList folders{QStringLiteral("/usr/lib/faketime"), QStringLiteral("/usr/local/lib/faketime")};
    for (const QString& multiarch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/lib/%1/faketime").arg(multiarch);
    for (const QString& folder : folders) {
        const QString library = folder + QStringLiteral("/libfaketime.so.1");
        if (QFileInfo::exists(library))
            return library;
    }
    return {};
}

QString settingsValue(const QString& path, const QString& key)
{
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}
} // namespace

void TestStartup::init()
{
    _children.emplace();
    _storedId.clear();
}

void TestStartup::cleanup()
{
    // Every process a test started has ended with it, including what a wrapper started on its behalf.
    const QStringList left = _children->leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: ") + left.join(QStringLiteral("; "))));
}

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

void TestStartup::runUntilIdStored(const QString& settingsPath, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // A closed loopback port: nothing here may reach a real broker.
    process.start(executable(),
                  {QStringLiteral("--settings"), settingsPath, QStringLiteral("--broker"),
                   QStringLiteral("127.0.0.1:9"), QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1")});
    QVERIFY2(process.waitForStarted(20'000), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!settingsValue(settingsPath, QStringLiteral("app_uuid16")).isEmpty() ||
                                 process.state() == QProcess::NotRunning,
                             20'000);
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    _storedId = settingsValue(settingsPath, QStringLiteral("app_uuid16"));
    process.kill();
    QVERIFY(process.waitForFinished(20'000));
}

void TestStartup::firstStartStoresIdSecondStartKeepsIt()
{
    joyra::test::TempSettings settings;
    runUntilIdStored(settings.path(), offscreen());
    const QString first = _storedId;
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{16}$")).match(first).hasMatch(), qPrintable(first));
    runUntilIdStored(settings.path(), offscreen());
    QCOMPARE(_storedId, first);
    // Only the ID was written: no serial was entered.
    QCOMPARE(QSettings(settings.path(), QSettings::IniFormat).allKeys(), QStringList{QStringLiteral("app_uuid16")});
}

void TestStartup::frozenClockGivesKnownId()
{
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        QSKIP("libfaketime is not installed");
    joyra::test::TempSettings settings;
    // The library goes straight into the application's own process, so the test holds the process it stops; a
    // wrapper program in between would be stopped instead and leave the application running.
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    // Speed zero freezes the wall clock at exactly 1,700,000,000,000,000 microseconds; timers keep running.
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2023-11-14 22:13:20 x0"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // A sanitizer build wants its runtime first among the libraries; libfaketime comes before it here.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    runUntilIdStored(settings.path(), env);
    QCOMPARE(_storedId, QStringLiteral("9345879113937468"));
}

void TestStartup::readOnlyStoreSignsIn_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

// A store that can be read but not written: the run goes on with the new ID in memory, signs in with the stored
// serial, writes nothing and says on the console that the store is read-only.
void TestStartup::readOnlyStoreSignsIn()
{
    QFETCH(bool, folder);
    using namespace joyra;
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    auto model = zonesim::ZoneModel::load(QStringLiteral(JOYRA_SAMPLE_FIXTURE));
    QVERIFY(std::holds_alternative<zonesim::ZoneModel>(model));
    zonesim::SimulatorOptions options;
    options.broker = broker.endpoint();
    options.clientId = QStringLiteral("zonesim-startup");
    zonesim::Simulator simulator(std::get<zonesim::ZoneModel>(std::move(model)), options);
    const test::ConsoleLines served;
    QSignalSpy ready(&simulator, &zonesim::Simulator::ready);
    simulator.start();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10'000);

    test::TempSettings settings;
    const QByteArray content("[General]\nserial_number=JOYRA-DEMO-0001\n");
    settings.writeRaw(content);
    const test::ReadOnlyPath readOnly(folder ? QFileInfo(settings.path()).absolutePath() : settings.path());
    if (!readOnly.isReadOnly())
        QSKIP(qPrintable(readOnly.failure()));

    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.start(executable(),
              {QStringLiteral("--settings"), settings.path(), QStringLiteral("--broker"), broker.endpoint().toString(),
               QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1")});
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    // The zone server answers the application's zone check, sent from this installation's new ID.
    static const QRegularExpression answered(QStringLiteral("^JOYRA-DEMO-0001/([0-9]{16}): CHECK -> OK/1/1/1$"));
    const auto answeredLine = [&] {
        for (const QString& line : served.lines()) {
            if (answered.match(line).hasMatch())
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answeredLine() || app.state() == QProcess::NotRunning, 20'000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += app.readAllStandardOutput()).contains("read-only"), 10'000);
    QVERIFY2(console.contains(settings.path().toUtf8()), console.constData());
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
    QCOMPARE(settings.readRaw(), content);
}

// A file QSettings would not write back as it is: nothing is written, the console names the file and the reason,
// and the application stays on its progress screen.
void TestStartup::storeThatWouldLoseLinesIsLeftAndNamed()
{
    joyra::test::TempSettings settings;
    const QByteArray content("; front desk PC, do not edit\n[General]\nserial_number=JOYRA-DEMO-0001\n");
    settings.writeRaw(content);
    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.start(executable(),
              {QStringLiteral("--settings"), settings.path(), QStringLiteral("--broker"), QStringLiteral("127.0.0.1:9"),
               QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1")});
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += app.readAllStandardOutput()).contains(settings.path().toUtf8()) ||
                                 app.state() == QProcess::NotRunning,
                             20'000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
    QVERIFY2(console.contains("; front desk PC"), console.constData());
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
    QCOMPARE(settings.readRaw(), content);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
