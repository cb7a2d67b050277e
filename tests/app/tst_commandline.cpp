#include "app/CommandLine.h"

#include <QTest>

using namespace joyra;

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void brokerReadsBackAsPrinted_data();
    void brokerReadsBackAsPrinted();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("settings");

    const auto run = CommandLine::Action::Run;
    const auto fail = CommandLine::Action::Fail;
    QTest::newRow("defaults") << QStringList{} << run << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("host only") << QStringList{"--broker", "mqtt.local"} << run << QStringLiteral("mqtt.local") << 1883
                               << QString();
    QTest::newRow("host and port") << QStringList{"--broker=127.0.0.1:18830"} << run << QStringLiteral("127.0.0.1")
                                   << 18830 << QString();
    QTest::newRow("bracketed IPv6") << QStringList{"--broker", "[::1]:2000"} << run << QStringLiteral("::1") << 2000
                                    << QString();
    QTest::newRow("settings file") << QStringList{"--settings", "/tmp/x.ini"} << run << QStringLiteral("localhost")
                                   << 1883 << QStringLiteral("/tmp/x.ini");
    QTest::newRow("help") << QStringList{"--help"} << CommandLine::Action::ShowHelp << QString() << 0 << QString();
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Action::ShowVersion << QString() << 0
                             << QString();
    QTest::newRow("unknown option") << QStringList{"--brokr", "x"} << fail << QString() << 0 << QString();
    QTest::newRow("stray argument") << QStringList{"extra"} << fail << QString() << 0 << QString();
    QTest::newRow("port zero") << QStringList{"--broker", "h:0"} << fail << QString() << 0 << QString();
    QTest::newRow("port too large") << QStringList{"--broker", "h:65536"} << fail << QString() << 0 << QString();
    QTest::newRow("port not a number") << QStringList{"--broker", "h:x1"} << fail << QString() << 0 << QString();
    QTest::newRow("port with sign") << QStringList{"--broker", "h:+80"} << fail << QString() << 0 << QString();
    QTest::newRow("empty port") << QStringList{"--broker", "h:"} << fail << QString() << 0 << QString();
    QTest::newRow("empty host") << QStringList{"--broker", ":1883"} << fail << QString() << 0 << QString();
    QTest::newRow("blank in host") << QStringList{"--broker", "a b"} << fail << QString() << 0 << QString();
    QTest::newRow("unclosed bracket") << QStringList{"--broker", "[::1"} << fail << QString() << 0 << QString();
    QTest::newRow("probe targets") << QStringList{"--probe-targets", "127.0.0.1,::1"} << run
                                   << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("probe target not an address")
        << QStringList{"--probe-targets", "localhost"} << fail << QString() << 0 << QString();
    QTest::newRow("missing value") << QStringList{"--broker"} << fail << QString() << 0 << QString();
    QTest::newRow("log file") << QStringList{"--log-file", "/tmp/j.log"} << run << QStringLiteral("localhost") << 1883
                              << QString();
    QTest::newRow("empty log file") << QStringList{"--log-file="} << fail << QString() << 0 << QString();
    // Read by the toolkit, which starts after the parse.
    QTest::newRow("toolkit options") << QStringList{"-platform", "offscreen", "-reverse", "--settings", "/tmp/x.ini"}
                                     << run << QStringLiteral("localhost") << 1883 << QStringLiteral("/tmp/x.ini");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, settings);
    const CommandLine result = CommandLine::parse(QStringList{QStringLiteral("joyra-manager")} + arguments);
    QCOMPARE(result.action, action);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(result.broker.host, host);
        QCOMPARE(result.broker.port, port);
        QCOMPARE(result.settingsFile, settings);
        if (arguments.contains(QStringLiteral("--probe-targets")))
            QCOMPARE(result.probeTargets, (QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost),
                                                               QHostAddress(QHostAddress::LocalHostIPv6)}));
        if (arguments.contains(QStringLiteral("--log-file")))
            QCOMPARE(result.logFile, arguments.last());
    } else {
        QVERIFY(!result.message.isEmpty());
    }
}

void TestCommandLine::brokerReadsBackAsPrinted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");

    QTest::newRow("host") << "mqtt.local"
                          << "mqtt.local:1883";
    QTest::newRow("IPv6") << "[::1]:2000"
                          << "[::1]:2000";
    // A "%" followed by a digit in the host once took part in the text's own placeholders.
    QTest::newRow("IPv6 with zone index") << "fe80::1%2"
                                          << "[fe80::1%2]:1883";
    QTest::newRow("bracketed zone index") << "[fe80::1%1]:18830"
                                          << "[fe80::1%1]:18830";
    QTest::newRow("percent in host name") << "broker%2a:1884"
                                          << "broker%2a:1884";
}

// The form the simulator prints its broker in, which parse() must read back as the same broker.
void TestCommandLine::brokerReadsBackAsPrinted()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    const auto endpoint = BrokerEndpoint::parse(text);
    QVERIFY(endpoint);
    QCOMPARE(endpoint->toString(), printed);
    const auto again = BrokerEndpoint::parse(endpoint->toString());
    QVERIFY(again);
    QCOMPARE(again->host, endpoint->host);
    QCOMPARE(again->port, endpoint->port);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
