// The broker password stays a secret on a zone reached over TLS with a login: the console (with the MQTT library's
// trace on) and the log file never hold it, and a listener on the path reads neither the password nor anything of
// MQTT in the bytes. The same listener in front of a plain broker shows what it would read otherwise.
#include "TlsZoneFixture.h"

#include "core/Console.h"
#include "messaging/BrokerConnection.h"
#include "support/ConsoleLines.h"
#include "support/Launch.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace joyra;
using joyra::test::launch;

namespace {

// Forwards every connection it takes to a port on this machine, and keeps the bytes that crossed it each way.
class Relay : public QObject
{
public:
    explicit Relay(quint16 upstreamPort) : _upstreamPort(upstreamPort)
    {
        connect(&_server, &QTcpServer::newConnection, this, &Relay::forwardNew);
    }
    ~Relay() override
    {
        // A socket closing as it is destroyed must not reach one that is half destroyed already.
        for (QTcpSocket* socket : _server.findChildren<QTcpSocket*>())
            socket->disconnect();
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return _server.serverPort(); }

    QByteArray fromClients;
    QByteArray fromBroker;
    int connections = 0;

private:
    void forwardNew()
    {
        while (QTcpSocket* client = _server.nextPendingConnection()) {
            ++connections;
            // What the client sends before the broker's side is up waits in the socket's buffer.
            auto* upstream = new QTcpSocket(client);
            connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                fromClients += bytes;
                upstream->write(bytes);
            });
            connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                const QByteArray bytes = upstream->readAll();
                fromBroker += bytes;
                client->write(bytes);
            });
            connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            upstream->connectToHost(QHostAddress::LocalHost, _upstreamPort);
        }
    }

    QTcpServer _server;
    quint16 _upstreamPort;
};

QStringList containing(const QStringList& lines, const QString& text)
{
    return lines.filter(text);
}

} // namespace

class TestTlsSecretsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void consoleAndLogNeverHoldThePassword();
    void wireShowsNothingReadable_data();
    void wireShowsNothingReadable();

private:
    test::TlsZoneFixture _zone;
    // Plain MQTT with the same login, where only an agreement lets the password go.
    test::MosquittoBroker _plain;
};

void TestTlsSecretsEndToEnd::initTestCase()
{
    QVERIFY2(_zone.start(QStringLiteral("zonesim-tls-secrets")), qPrintable(_zone.error()));
    test::MosquittoBroker::Options options;
    options.logins = {{test::tlsUser, test::tlsPassword}};
    QVERIFY2(_plain.start(options), qPrintable(_plain.errorString()));
}

void TestTlsSecretsEndToEnd::cleanup()
{
    openConsoleLog(QString());
    BrokerConnection::setDiagnosticLog(false);
}

// Every operation that prints, and the library's trace of each connection that has it on; a failed login too, which
// is where an error text could carry what was sent.
void TestTlsSecretsEndToEnd::consoleAndLogNeverHoldThePassword()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("joyra.log"));
    QCOMPARE(openConsoleLog(logPath), QString());
    test::ConsoleLines console;
    BrokerConnection::setDiagnosticLog(true);

    auto zone = test::TlsZoneFixture::session(test::demoSerial, _zone.endpoint());
    const auto check = launch(zone->validateSerial(ZoneSession::Trace::Console));
    QTRY_VERIFY_WITH_TIMEOUT(check->has_value(), 15'000);
    QVERIFY(check->value().accepted);

    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(load->has_value(), 15'000);
    QVERIFY2(load->value().outcome.ok(), qPrintable(load->value().outcome.error));
    QVERIFY(!load->value().records.isEmpty());
    const std::shared_ptr<DeviceRecord> device = load->value().records.first();

    const auto saved =
        launch(zone->saveSettings(DeviceSettings{device, device->mac(), 1, 65, QStringLiteral("비밀 없는 매트")}));
    QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), 15'000);
    QVERIFY2(saved->value().ok(), qPrintable(saved->value().error));

    const QString wrongPassword = QStringLiteral("Wr0ng-") + test::tlsPassword;
    BrokerEndpoint wrong = _zone.endpoint();
    wrong.password = wrongPassword;
    auto refused = test::TlsZoneFixture::session(test::demoSerial, wrong);
    const auto refusedCheck = launch(refused->validateSerial(ZoneSession::Trace::Console));
    QTRY_VERIFY_WITH_TIMEOUT(refusedCheck->has_value(), 15'000);
    QCOMPARE(refusedCheck->value().trouble, ConnectionTrouble::NotAuthorised);

    // The trace did run, on the connections that carried the login: the check's, the save's and the refused ones.
    const QStringList lines = console.lines();
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(containing(lines, QStringLiteral("sending CONNECT")).size() >= 3, qPrintable(all));
    QVERIFY2(!containing(lines, QStringLiteral("▶ MQTT 연결됨")).isEmpty(), qPrintable(all));
    for (const QString& secret : {test::tlsPassword, wrongPassword}) {
        QVERIFY2(!all.contains(secret), qPrintable(containing(lines, secret).join(QLatin1Char('\n'))));
    }

    openConsoleLog(QString());
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // The same lines went to the file.
    QVERIFY(logged.contains("sending CONNECT"));
    QVERIFY(logged.contains(QStringLiteral("▶ MQTT 연결됨").toUtf8()));
    QVERIFY(!logged.contains(test::tlsPassword.toUtf8()));
    QVERIFY(!logged.contains(wrongPassword.toUtf8()));
}

void TestTlsSecretsEndToEnd::wireShowsNothingReadable_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("TLS") << true;
    // The control: without TLS the same relay reads the CONNECT, so its silence over TLS means something.
    QTest::newRow("plain, the operator agreed to send the password") << false;
}

void TestTlsSecretsEndToEnd::wireShowsNothingReadable()
{
    QFETCH(bool, tls);
    Relay relay(tls ? _zone.broker.port() : _plain.port());
    QVERIFY(relay.listen());
    BrokerEndpoint endpoint = tls ? _zone.endpoint() : _plain.endpoint();
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = relay.port();
    endpoint.user = test::tlsUser;
    endpoint.password = test::tlsPassword;
    endpoint.allowPlainPassword = !tls;
    auto zone = test::TlsZoneFixture::session(test::demoSerial, endpoint);
    // Nobody serves the plain broker; its check only has to send its CONNECT and request.
    ZoneTimings timings = zone->timings();
    timings.zoneCheckReplyLimit = std::chrono::milliseconds(tls ? 3000 : 200);
    zone->setTimings(timings);

    const auto check = launch(zone->validateSerial(ZoneSession::Trace::Quiet));
    QTRY_VERIFY_WITH_TIMEOUT(check->has_value(), 15'000);
    QCOMPARE(check->value().accepted, tls);
    QCOMPARE(check->value().trouble, tls ? ConnectionTrouble::None : ConnectionTrouble::Silent);
    QCOMPARE(relay.connections, 1);
    if (tls) {
        // A list load too, whose reply holds the zone's Wi-Fi passwords.
        const auto load = launch(zone->loadDeviceList(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(load->has_value(), 15'000);
        QVERIFY2(load->value().outcome.ok(), qPrintable(load->value().outcome.error));
        QVERIFY(!load->value().records.isEmpty());
        QCOMPARE(relay.connections, 2);
    }

    QVERIFY(!relay.fromClients.isEmpty());
    QVERIFY(!relay.fromBroker.isEmpty());
    const QByteArrayList readable = {test::tlsPassword.toUtf8(), test::tlsUser.toUtf8(), QByteArray("MQIsdp"),
                                     test::demoSerial.toUtf8(), test::uuid16.toUtf8()};
    for (const QByteArray& text : readable)
        QVERIFY2(relay.fromClients.contains(text) != tls, text.constData());
    if (tls) {
        const QByteArray wifiPassword =
            _zone.zone(test::demoSerial).devices.front().get(zonesim::Field::WifiPassword).toUtf8();
        QVERIFY(!relay.fromBroker.contains(wifiPassword));
        QVERIFY(!relay.fromBroker.contains(test::demoSerial.toUtf8()));
    }
}

QTEST_GUILESS_MAIN(TestTlsSecretsEndToEnd)
#include "tst_tls_secrets_e2e.moc"
