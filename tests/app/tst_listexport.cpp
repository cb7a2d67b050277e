// joyra-manager --export, the built program as a scheduled job runs it: against mosquitto and the zone simulator on
// loopback, the stored zone's whole list in the file and exit 0; otherwise a line that says why, a non-zero exit
// code and no file.
#include "support/BuildPaths.h"
#include "support/MosquittoBroker.h"
#include "support/StartedSimulator.h"
#include "support/TempSettings.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace joyra;

namespace {

const QString administratorSerial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The sample zone's devices as the fixture lists them.
QJsonArray fixtureDevices(const QString& serial)
{
    QFile file(test::sampleFixturePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue zone : QJsonDocument::fromJson(file.readAll()).object().value("zones").toArray())
        if (zone.toObject().value("serial").toString() == serial)
            return zone.toObject().value("devices").toArray();
    return {};
}

} // namespace

class TestListExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void writesTheWholeListAfterOneCheckAndOneLoad_data();
    void writesTheWholeListAfterOneCheckAndOneLoad();
    void failsWithACodeAndNoFile_data();
    void failsWithACodeAndNoFile();

private:
    Run run(const QStringList& arguments);
    void store(const QString& serial);

    test::MosquittoBroker _broker;
    std::unique_ptr<zonesim::Simulator> _simulator;
    std::unique_ptr<test::TempSettings> _settings;
    QTemporaryDir _folder;
};

void TestListExport::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    auto model = zonesim::ZoneModel::load(test::sampleFixturePath());
    QVERIFY(std::holds_alternative<zonesim::ZoneModel>(model));
    _simulator = test::startedSimulator(std::get<zonesim::ZoneModel>(std::move(model)), _broker.endpoint(),
                                        QStringLiteral("zonesim-export"));
    QVERIFY(_simulator);
}

void TestListExport::cleanupTestCase()
{
    _simulator.reset();
    _broker.stop();
}

void TestListExport::init()
{
    _settings = std::make_unique<test::TempSettings>();
}

void TestListExport::store(const QString& serial)
{
    QByteArray ini = "[General]\napp_uuid16=0000000000000042\n";
    if (!serial.isEmpty())
        ini += "serial_number=" + serial.toUtf8() + "\n";
    _settings->writeRaw(ini);
}

Run TestListExport::run(const QStringList& arguments)
{
    // The simulator answers on this process's event loop: the program is waited for with the loop running.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A scheduled job has no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(test::buildPath("manager"), QStringList{"--settings", _settings->path()} + arguments);
    if (!QTest::qWaitFor([&] { return finished.size() == 1; }, 60'000))
        process.kill();
    process.waitForFinished(5'000);
    return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

void TestListExport::writesTheWholeListAfterOneCheckAndOneLoad_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("titles");
    QTest::newRow("administrator, Korean") << administratorSerial << QStringLiteral("ko")
                                           << QStringLiteral("이름,종류,그룹,MAC,상태,볼륨 (%),회전,메모,불러온 시각");
    QTest::newRow("operator, English") << QStringLiteral("JOYRA-DEMO-0001") << QStringLiteral("en")
                                       << QStringLiteral("Name,Type,Group,MAC,Status,Volume (%),Rotation,Loaded at");
}

void TestListExport::writesTheWholeListAfterOneCheckAndOneLoad()
{
    QFETCH(QString, serial);
    QFETCH(QString, language);
    QFETCH(QString, titles);
    store(serial);
    const QString file = _folder.filePath(QStringLiteral("inventory-%1.csv").arg(language));
    const int connectsBefore = int(_broker.connectedClientIds().count(serial));
    const Run result = run({"--broker", _broker.endpoint().toString(), "--lang", language, "--export", file});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.out.contains(QStringLiteral("written to")), qPrintable(result.out));
    // One zone check and one load, each on a connection of its own, both closed.
    QCOMPARE(int(_broker.connectedClientIds().count(serial)) - connectsBefore, 2);

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    const QJsonArray devices = fixtureDevices(serial);
    QVERIFY(!devices.isEmpty());
    // The titles, a row per device, and the line end after the last row.
    QCOMPARE(lines.size(), devices.size() + 2);
    QCOMPARE(lines.first(), titles);
    QCOMPARE(lines.last(), QString());
    for (int i = 0; i < devices.size(); ++i) {
        const QJsonObject device = devices.at(i).toObject();
        QVERIFY2(lines.at(i + 1).contains(QLatin1Char(',') + device.value("mac").toString() + QLatin1Char(',')),
                 qPrintable(lines.at(i + 1)));
        QVERIFY2(!bytes.contains(device.value("wifiPassword").toString().toUtf8()), qPrintable(lines.at(i + 1)));
    }
}

void TestListExport::failsWithACodeAndNoFile_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("no serial stored") << QString() << QString() << QStringLiteral("a.csv") << 3
                                      << QStringLiteral("no zone serial is stored");
    QTest::newRow("zone refused") << QStringLiteral("NO-SUCH-ZONE") << QString() << QStringLiteral("b.csv") << 4
                                  << QStringLiteral("does not accept the stored zone serial");
    QTest::newRow("broker not listening") << administratorSerial << QStringLiteral("closed") << QStringLiteral("c.csv")
                                          << 5 << QStringLiteral("could not be checked");
    QTest::newRow("unwritable file") << administratorSerial << QString() << QStringLiteral("missing/d.csv") << 6
                                     << QStringLiteral("cannot be written");
}

void TestListExport::failsWithACodeAndNoFile()
{
    QFETCH(QString, serial);
    QFETCH(QString, broker);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    store(serial);
    QString address = _broker.endpoint().toString();
    if (broker == u"closed") {
        // A loopback port nothing listens on any more.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    }
    const QString path = _folder.filePath(file);
    const Run result = run({"--broker", address, "--export", path});
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(says), qPrintable(result.err));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestListExport)
#include "tst_listexport.moc"
