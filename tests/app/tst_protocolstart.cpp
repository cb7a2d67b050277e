// The built application on a broker that takes MQTT 3.1.1 and 5 only (mosquitto behind a front that refuses 3.1 with
// CONNACK 1), with the zone simulator behind it: with --mqtt 3.1.1, or with 3.1.1 kept in the connection settings, it
// signs in with the stored serial and loads the list; with the default 3.1 it is refused, and the console says why.
#include "support/BuildPaths.h"
#include "support/ConsoleLines.h"
#include "support/MosquittoBroker.h"
#include "support/ProtocolFront.h"
#include "support/TempSettings.h"
#include "zonesim/Simulator.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace joyra;

class TestProtocolStart : public QObject
{
    Q_OBJECT
private slots:
    void startsOnAnMqtt311OnlyBroker_data();
    void startsOnAnMqtt311OnlyBroker();
};

void TestProtocolStart::startsOnAnMqtt311OnlyBroker_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Settings kept beyond the serial; "PORT" stands for the front's port.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("signsIn");
    const QStringList kept{"connection/host=127.0.0.1", "connection/port=PORT", "connection/mqtt=3.1.1"};
    QTest::newRow("--mqtt 3.1.1") << QStringList{"--broker", "127.0.0.1:PORT", "--mqtt", "3.1.1"} << QStringList{}
                                  << true;
    QTest::newRow("kept in the connection settings") << QStringList{} << kept << true;
    QTest::newRow("--mqtt 3.1 over the kept 3.1.1") << QStringList{"--mqtt", "3.1"} << kept << false;
    QTest::newRow("the default") << QStringList{"--broker", "127.0.0.1:PORT"} << QStringList{} << false;
}

void TestProtocolStart::startsOnAnMqtt311OnlyBroker()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, stored);
    QFETCH(bool, signsIn);
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    test::ProtocolFront front;
    QVERIFY(front.listen(broker.port()));
    const QString port = QString::number(front.endpoint().port);

    auto model = zonesim::ZoneModel::load(test::sampleFixturePath());
    QVERIFY(std::holds_alternative<zonesim::ZoneModel>(model));
    zonesim::SimulatorOptions options;
    options.broker = broker.endpoint();
    options.clientId = QStringLiteral("zonesim-protocol");
    zonesim::Simulator simulator(std::get<zonesim::ZoneModel>(std::move(model)), options);
    const test::ConsoleLines served;
    QSignalSpy ready(&simulator, &zonesim::Simulator::ready);
    simulator.start();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10'000);

    test::TempSettings settings;
    {
        // Written as the settings store writes it, which takes back only what it would write itself.
        QSettings ini(settings.path(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("serial_number"), QStringLiteral("JOYRA-DEMO-0001"));
        for (const QString& entry : stored)
            ini.setValue(entry.section(QLatin1Char('='), 0, 0),
                         entry.section(QLatin1Char('='), 1).replace(QStringLiteral("PORT"), port));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(environment);
    arguments.replaceInStrings(QStringLiteral("PORT"), port);
    app.start(test::buildPath("manager"),
              arguments + QStringList{QStringLiteral("--settings"), settings.path(), QStringLiteral("--probe-targets"),
                                      QStringLiteral("127.0.0.1")});
    QVERIFY2(app.waitForStarted(20'000), qPrintable(app.errorString()));
    const auto servedLine = [&served](const QString& pattern) {
        return !served.lines().filter(QRegularExpression(pattern)).isEmpty();
    };
    QByteArray console;
    if (signsIn) {
        // The zone check and then the list, both answered by the zone server through the front.
        QTRY_VERIFY_WITH_TIMEOUT(servedLine(QStringLiteral("^JOYRA-DEMO-0001/[0-9]{16}: LOAD_DEVICE_LIST/0/0 -> "
                                                           "\\d+ record\\(s\\)$")) ||
                                     app.state() == QProcess::NotRunning,
                                 20'000);
        QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
        QVERIFY(servedLine(QStringLiteral("^JOYRA-DEMO-0001/[0-9]{16}: CHECK -> OK/1/1/1$")));
        QVERIFY2(broker.connectionDetails(QStringLiteral("JOYRA-DEMO-0001")).startsWith(QStringLiteral("p2")),
                 qPrintable(broker.connectionDetails(QStringLiteral("JOYRA-DEMO-0001"))));
        QCOMPARE(front.refused(), 0);
    } else {
        // Refused three times at the front: the zone server never hears of it, and the console says why.
        QTRY_VERIFY_WITH_TIMEOUT((console += app.readAllStandardOutput()).contains("Zone check error: ") ||
                                     app.state() == QProcess::NotRunning,
                                 20'000);
        QVERIFY2(app.state() == QProcess::Running, app.readAllStandardError().constData());
        QVERIFY2(console.contains("return code 1"), console.constData());
        QCOMPARE(front.refused(), 3);
        QVERIFY(!servedLine(QStringLiteral("CHECK")));
        QVERIFY(!broker.connectedClientIds().contains(QStringLiteral("JOYRA-DEMO-0001")));
    }
    app.kill();
    QVERIFY(app.waitForFinished(20'000));
}

QTEST_GUILESS_MAIN(TestProtocolStart)
#include "tst_protocolstart.moc"
