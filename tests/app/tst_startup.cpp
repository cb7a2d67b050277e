#include "core/StoreIdentity.h"
#include "messaging/LibraryVersion.h"
#include "support/BuildPaths.h"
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
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <unistd.h>

// The real executable, started as an operator would start it.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void optionsWorkWithoutDisplay_data();
    void optionsWorkWithoutDisplay();
    void secondStartHandsOverToTheRunningCopy();
    void sameStoreThroughAnyPathRunsOnce_data();
    void sameStoreThroughAnyPathRunsOnce();
    void terminationSignalEndsCleanly_data();
    void terminationSignalEndsCleanly();
    void consoleLinesGoToTheLogFile_data();
    void consoleLinesGoToTheLogFile();
    void firstStartStoresIdSecondStartKeepsIt();
    void frozenClockGivesKnownId();
    void readOnlyStoreSignsIn_data();
    void readOnlyStoreSignsIn();
    void storeThatWouldLoseLinesIsLeftAndNamed();
    void passwordFileNeverPrinted();
    void passwordFileRefusedAtStart_data();
    void passwordFileRefusedAtStart();
    void unreachableCredentialStoreCostsOneLine();

private:
    // Runs the application until its settings file holds an ID, then stops it; the ID is left in _storedId.
    void runUntilIdStored(const QString& settingsPath, const QProcessEnvironment& environment);

    std::optional<joyra::test::ChildProcesses> _children;
    QString _storedId;
};

namespace {
QString executable()
{
    return joyra::test::buildPath("manager");
}

// A machine without any window system: no display, and no platform chosen for Qt.
QProcessEnvironment displayless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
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
    QTest::newRow("IPv6 without brackets") << QStringList{"--broker", "::1:1883"};
    QTest::newRow("log file in a missing folder")
        << QStringList{"--log-file", QDir::temp().filePath(QStringLiteral("joyra-no-such-folder/sub/joyra.log"))};
}

void TestStartup::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.setProcessEnvironment(displayless());
    process.start(executable(), arguments);
    QVERIFY(process.waitForFinished(20'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().trimmed().isEmpty());
}

void TestStartup::optionsWorkWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << QStringList{"--broker", "--settings", "--log-file"}
                          << QStringList{};
    // The libraries' versions are the ones the process runs with, which are this test's too.
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringList{"joyra-manager 2.0\n",
                                            QStringLiteral("\nQt %1\n").arg(QString::fromLatin1(qVersion())),
                                            QStringLiteral("\nlibmosquitto %1\n").arg(joyra::mosquittoLibraryVersion())}
                             << QStringList{};
    QTest::newRow("bad option") << QStringList{"--bogus"} << 2 << QStringList{} << QStringList{"bogus", "--help"};
    QTest::newRow("help with the toolkit's options")
        << QStringList{"--help-all"} << 0 << QStringList{"--broker", "--log-file", "-platform", "-style"}
        << QStringList{};
}

// Without a window system the toolkit cannot start, so options that need none must be settled before it does.
void TestStartup::optionsWorkWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QProcess process;
    process.setProcessEnvironment(displayless());
    process.start(executable(), arguments);
    QVERIFY(process.waitForFinished(20'000));
    const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(stdErr));
    QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
    for (const QString& text : out)
        QVERIFY2(stdOut.contains(text), qPrintable(stdOut));
    for (const QString& text : err)
        QVERIFY2(stdErr.contains(text), qPrintable(stdErr));
    if (out.isEmpty())
        QVERIFY(stdOut.isEmpty());
}

namespace {
QStringList quietRun(const QString& settingsPath, const QString& logPath)
{
    // A closed loopback port: nothing here may reach a real broker.
    return {QStringLiteral("--settings"),      settingsPath,
            QStringLiteral("--broker"),        QStringLiteral("127.0.0.1:9"),
            QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--log-file"),      logPath};
}
} // namespace

// Two copies started at the same moment on one new settings file: one runs and derives the ID, the other hands over
// to it and ends. A later start reaches the running copy, whose window shows the ID the file keeps; and once that copy
// has died, its lock and its server name are taken over by the next start.
void TestStartup::secondStartHandsOverToTheRunningCopy()
{
    joyra::test::TempSettings settings;
    QTemporaryDir logs;
    const QStringList arguments = quietRun(settings.path(), logs.filePath(QStringLiteral("joyra.log")));
    QProcess a;
    QProcess b;
    for (QProcess* process : {&a, &b})
        process->setProcessEnvironment(offscreen());
    a.start(executable(), arguments);
    b.start(executable(), arguments);
    QVERIFY(a.waitForStarted(20'000) && b.waitForStarted(20'000));
    QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20'000);
    QProcess& second = a.state() == QProcess::NotRunning ? a : b;
    QProcess& first = &second == &a ? b : a;
    const QString handedOver = QString::fromUtf8(second.readAllStandardError());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, qPrintable(handedOver));
    QVERIFY2(handedOver.contains(QStringLiteral("already running")), qPrintable(handedOver));
    QVERIFY2(handedOver.contains(settings.path()), qPrintable(handedOver));
    QCOMPARE(first.state(), QProcess::Running);

    QTRY_VERIFY_WITH_TIMEOUT(!settingsValue(settings.path(), QStringLiteral("app_uuid16")).isEmpty(), 20'000);
    const QString id = settingsValue(settings.path(), QStringLiteral("app_uuid16"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{16}$")).match(id).hasMatch(), qPrintable(id));
    // The file keeps one ID, and it is the one the running window shows.
    const auto askRunning = [&](QString* answer) {
        QProcess later;
        later.setProcessEnvironment(offscreen());
        later.start(executable(), arguments);
        QVERIFY(later.waitForFinished(20'000));
        *answer = QString::fromUtf8(later.readAllStandardError());
        QVERIFY2(later.exitCode() == 0, qPrintable(*answer));
    };
    QString answer;
    askRunning(&answer);
    const QString display = id.mid(0, 4) + QLatin1Char('-') + id.mid(4, 4) + QLatin1Char('-') + id.mid(8, 4) +
                            QLatin1Char('-') + id.mid(12, 4);
    QVERIFY2(answer.contains(QStringLiteral("(UUID %1)").arg(display)), qPrintable(answer));
    QCOMPARE(settingsValue(settings.path(), QStringLiteral("app_uuid16")), id);

    // A copy that dies leaves its lock file and its server name behind; neither keeps the next copy out.
    first.kill();
    QVERIFY(first.waitForFinished(20'000));
    const QString lockFile =
        joyra::storeLockPath(joyra::storeIdentities(settings.path()).first(), QStringLiteral(".instance-lock"));
    QVERIFY(QFile::exists(lockFile));
    const auto lockHolder = [&lockFile] {
        QFile file(lockFile);
        return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
    };
    QProcess next;
    next.setProcessEnvironment(offscreen());
    next.start(executable(), arguments);
    QVERIFY(next.waitForStarted(20'000));
    QTRY_VERIFY_WITH_TIMEOUT(lockHolder() == next.processId() || next.state() != QProcess::Running, 20'000);
    QVERIFY2(next.state() == QProcess::Running, next.readAllStandardError().constData());
    // Asked before it has read the ID, the new copy answers without one.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QString reply;
            askRunning(&reply);
            return reply.contains(QStringLiteral("(UUID %1)").arg(display));
        }(),
        20'000);
    QCOMPARE(next.state(), QProcess::Running);
    next.kill();
    QVERIFY(next.waitForFinished(20'000));
}

void TestStartup::sameStoreThroughAnyPathRunsOnce_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("the same path") << QStringLiteral("same");
    QTest::newRow("a symbolic link") << QStringLiteral("symlink");
    QTest::newRow("a hard link") << QStringLiteral("hardlink");
    QTest::newRow("a relative path") << QStringLiteral("relative");
    QTest::newRow("a path through ..") << QStringLiteral("dotdot");
}

// A copy runs on the store; a second start that names the same file another way hands over to it, and nothing but
// the stored ID is ever shown.
void TestStartup::sameStoreThroughAnyPathRunsOnce()
{
    QFETCH(QString, form);
    joyra::test::TempSettings settings;
    const QString id = QStringLiteral("1234567890123456");
    settings.writeRaw("[General]\napp_uuid16=" + id.toLatin1() + "\n");
    const QFileInfo store(settings.path());
    const QDir folder = store.absoluteDir();
    QString other = settings.path();
    QString workingFolder;
    if (form == QStringLiteral("symlink")) {
        other = folder.filePath(QStringLiteral("link.ini"));
        QVERIFY(QFile::link(settings.path(), other));
    } else if (form == QStringLiteral("hardlink")) {
        other = folder.filePath(QStringLiteral("hard.ini"));
        QCOMPARE(::link(QFile::encodeName(settings.path()).constData(), QFile::encodeName(other).constData()), 0);
    } else if (form == QStringLiteral("relative")) {
        other = store.fileName();
        workingFolder = folder.path();
    } else if (form == QStringLiteral("dotdot")) {
        QVERIFY(folder.mkdir(QStringLiteral("sub")));
        other = folder.path() + QStringLiteral("/sub/../") + store.fileName();
    }
    QTemporaryDir logs;
    QProcess first;
    first.setProcessEnvironment(offscreen());
    first.start(executable(), quietRun(settings.path(), logs.filePath(QStringLiteral("a.log"))));
    QVERIFY(first.waitForStarted(20'000));
    // Answering once its local server is there.
    const QString socketFile =
        QDir::temp().filePath(joyra::storeServerName(joyra::storeIdentities(settings.path()).first()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketFile) || first.state() != QProcess::Running, 20'000);
    QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());

    QProcess second;
    second.setProcessEnvironment(offscreen());
    if (!workingFolder.isEmpty())
        second.setWorkingDirectory(workingFolder);
    second.start(executable(), quietRun(other, logs.filePath(QStringLiteral("b.log"))));
    QVERIFY(second.waitForFinished(20'000));
    const QString said = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("already running")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("(UUID 1234-5678-9012-3456)")), qPrintable(said));
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(settingsValue(settings.path(), QStringLiteral("app_uuid16")), id);
    first.kill();
    QVERIFY(first.waitForFinished(20'000));
}

void TestStartup::terminationSignalEndsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A service manager's stop ends the application the way closing its window does: a normal exit, and neither the
// store's lock nor its local socket left behind for the next start to take over.
void TestStartup::terminationSignalEndsCleanly()
{
    QFETCH(int, signal);
    joyra::test::TempSettings settings;
    QTemporaryDir logs;
    const QString identity = joyra::storeIdentities(settings.path()).first();
    const QString lockFile = joyra::storeLockPath(identity, QStringLiteral(".instance-lock"));
    const QString socketFile = QDir::temp().filePath(joyra::storeServerName(identity));
    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.start(executable(), quietRun(settings.path(), logs.filePath(QStringLiteral("joyra.log"))));
    QVERIFY(app.waitForStarted(20'000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketFile) || app.state() != QProcess::Running, 20'000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
    QVERIFY(QFile::exists(lockFile));

    QCOMPARE(::kill(pid_t(app.processId()), signal), 0);
    QVERIFY(app.waitForFinished(20'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(!QFile::exists(lockFile), qPrintable(lockFile));
    QVERIFY2(!QFile::exists(socketFile), qPrintable(socketFile));
}

void TestStartup::consoleLinesGoToTheLogFile_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("--log-file") << QStringLiteral("option");
    QTest::newRow("application data folder") << QStringLiteral("default");
    QTest::newRow("file that cannot be opened") << QStringLiteral("unopenable");
}

// Every console line also goes to the log, behind its time; a log that cannot be opened costs one line on standard
// error and nothing else.
void TestStartup::consoleLinesGoToTheLogFile()
{
    QFETCH(QString, where);
    joyra::test::TempSettings settings;
    // A file the store refuses to write over prints a console line naming it.
    settings.writeRaw("; front desk PC, do not edit\n[General]\nserial_number=JOYRA-DEMO-0001\n");
    QTemporaryDir data;
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QStringList arguments{QStringLiteral("--settings"),      settings.path(),
                          QStringLiteral("--broker"),        QStringLiteral("127.0.0.1:9"),
                          QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1")};
    QString logPath = data.filePath(QStringLiteral("joyra-manager/joyra-manager.log"));
    if (where == u"option") {
        logPath = data.filePath(QStringLiteral("support/run.log"));
        QVERIFY(QDir(data.path()).mkdir(QStringLiteral("support")));
        arguments << QStringLiteral("--log-file") << logPath;
    } else if (where == u"unopenable") {
        logPath = data.filePath(QStringLiteral("a-folder"));
        QVERIFY(QDir().mkpath(logPath));
        arguments << QStringLiteral("--log-file") << logPath;
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(executable(), arguments);
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += app.readAllStandardOutput()).contains(settings.path().toUtf8()) ||
                                 app.state() == QProcess::NotRunning,
                             20'000);
    const QString err = QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(app.state() == QProcess::Running, qPrintable(err));
    const QString line = QString::fromUtf8(console).split(QLatin1Char('\n')).first();
    if (where == u"unopenable") {
        QVERIFY2(err.contains(QStringLiteral("log file %1 cannot be opened").arg(logPath)), qPrintable(err));
    } else {
        QFile log(logPath);
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logPath));
        const QStringList logged = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(logged.size(), 1);
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) "));
        const auto match = stamp.match(logged.first());
        QVERIFY2(match.hasMatch(), qPrintable(logged.first()));
        QCOMPARE(logged.first().mid(match.capturedLength()), line);
    }
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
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
    auto model = zonesim::ZoneModel::load(joyra::test::sampleFixturePath());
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

namespace {
const QByteArray filePassword("Fi1e-Pa55word-7781");

QString writePasswordFile(const QTemporaryDir& dir, QFile::Permissions permissions)
{
    QFile file(dir.filePath(QStringLiteral("pw")));
    if (!file.open(QIODevice::WriteOnly) || file.write(filePassword + "\n") != filePassword.size() + 1)
        return {};
    file.close();
    file.setPermissions(permissions);
    return file.fileName();
}
} // namespace

// Started for unattended use with a password file, the application runs its zone check with the library's trace on
// (the check's diagnostic lines), and neither the console nor the log ever holds the password.
void TestStartup::passwordFileNeverPrinted()
{
    joyra::test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    QTemporaryDir dir;
    const QString passwordFile = writePasswordFile(dir, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!passwordFile.isEmpty());
    joyra::test::TempSettings settings;
    settings.writeRaw("[General]\nserial_number=JOYRA-DEMO-0001\n");
    const QString logPath = dir.filePath(QStringLiteral("joyra.log"));

    QProcess app;
    app.setProcessEnvironment(offscreen());
    app.start(executable(),
              {QStringLiteral("--settings"), settings.path(), QStringLiteral("--broker"),
               QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.endpoint().port), QStringLiteral("--user"),
               QStringLiteral("operator"), QStringLiteral("--password-file"), passwordFile,
               QStringLiteral("--probe-targets"), QStringLiteral("127.0.0.1"), QStringLiteral("--log-file"), logPath});
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    // The zone check's connection traces itself on the console.
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT(!(console += app.readAllStandardOutput()).isEmpty() || app.state() == QProcess::NotRunning,
                             20'000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
    console += app.readAllStandardOutput();
    const QByteArray err = app.readAllStandardError();
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(!logged.isEmpty(), "the log holds the console lines");
    for (const QByteArray& output : {console, err, logged, settings.readRaw()})
        QVERIFY2(!output.contains(filePassword) && !output.contains(filePassword.toBase64()), output.constData());
}

void TestStartup::passwordFileRefusedAtStart_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("reason");
    const int ownerOnly = int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("readable by others") << QStringLiteral("mqtts://127.0.0.1:9") << int(ownerOnly | QFile::ReadOther)
                                        << QStringLiteral("chmod 600");
    QTest::newRow("readable by the group")
        << QStringLiteral("mqtts://127.0.0.1:9") << int(ownerOnly | QFile::ReadGroup) << QStringLiteral("chmod 600");
    // Nobody can agree on a command line to a password crossing the network readable.
    QTest::newRow("plain broker") << QStringLiteral("127.0.0.1:9") << ownerOnly << QStringLiteral("mqtts://");
}

// Refused before anything is shown or sent, with exit code 2 and a reason that holds no part of the password.
void TestStartup::passwordFileRefusedAtStart()
{
    QFETCH(QString, broker);
    QFETCH(int, permissions);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString passwordFile = writePasswordFile(dir, QFile::Permissions(permissions));
    QVERIFY(!passwordFile.isEmpty());
    QProcess process;
    process.setProcessEnvironment(displayless());
    process.start(executable(), {QStringLiteral("--broker"), broker, QStringLiteral("--user"),
                                 QStringLiteral("operator"), QStringLiteral("--password-file"), passwordFile});
    QVERIFY(process.waitForFinished(20'000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 2, err.constData());
    QVERIFY2(err.contains(reason.toUtf8()), err.constData());
    QVERIFY(!err.contains(filePassword));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// A stored login whose password the credential store cannot give: one console line naming the account and not the
// password, and the run goes on to its zone check without it.
void TestStartup::unreachableCredentialStoreCostsOneLine()
{
    joyra::test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    QTemporaryDir dir;
    joyra::test::TempSettings settings;
    {
        // Written as QSettings writes, so the store takes the identifier it derives on top.
        QSettings ini(settings.path(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("serial_number"), QStringLiteral("JOYRA-DEMO-0001"));
        ini.setValue(QStringLiteral("connection/host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("connection/port"), QString::number(broker.endpoint().port));
        ini.setValue(QStringLiteral("connection/user"), QStringLiteral("operator"));
        ini.setValue(QStringLiteral("connection/allow_plain_password"), QStringLiteral("true"));
    }
    QProcessEnvironment env = offscreen();
    // Never the user's own session bus, where the real credential store answers.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(executable(),
              {QStringLiteral("--settings"), settings.path(), QStringLiteral("--probe-targets"),
               QStringLiteral("127.0.0.1"), QStringLiteral("--log-file"), dir.filePath(QStringLiteral("joyra.log"))});
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    // The zone check that follows traces its CONNECT.
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += app.readAllStandardOutput()).contains("sending CONNECT") ||
                                 app.state() == QProcess::NotRunning,
                             30'000);
    QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
    const QStringList lines = QString::fromUtf8(console).split(QLatin1Char('\n'));
    const QStringList told = lines.filter(QStringLiteral("could not be read"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(
        told.first().startsWith(QStringLiteral("the password of operator@127.0.0.1:%1").arg(broker.endpoint().port)),
        qPrintable(told.first()));
    QVERIFY2(lines.indexOf(told.first()) < lines.indexOf(lines.filter(QStringLiteral("sending CONNECT")).first()),
             console.constData());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
