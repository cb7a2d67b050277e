#include "messaging/BrokerConnection.h"
#include "support/CertificateKit.h"
#include "support/MosquittoBroker.h"

#include <QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace joyra;

// The broker the tests and the demo run refuses messages far larger than any reply, as a production broker should:
// the application holds a whole message in memory, so an unbounded one could take all of it.
class TestMosquittoBroker : public QObject
{
    Q_OBJECT
private slots:
    void logNamesEachClientAndOutlivesTheBroker();
    void oversizedMessagesAreNotDelivered();
    void certificateKitVerifiesAsNamed_data();
    void certificateKitVerifiesAsNamed();
    void tlsListenerWithLoginsTakesOnlyTheRightClient_data();
    void tlsListenerWithLoginsTakesOnlyTheRightClient();
};

namespace {

// Runs a program to its end; its exit code and what it wrote, or -1 when it could not run.
std::pair<int, QString> runProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.errorString()};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

} // namespace

// The log is what many tests read to see how the application spoke to the broker; it lives in a file, so a broker
// that has stopped can still be asked.
void TestMosquittoBroker::logNamesEachClientAndOutlivesTheBroker()
{
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    BrokerConnection client(broker.endpoint(), QStringLiteral("log-watch"));
    QVERIFY(QCoro::waitFor(client.connectToBroker()).ok());
    QTRY_VERIFY(broker.connectedClientIds().contains(QStringLiteral("log-watch")));
    QVERIFY2(broker.connectionDetails(QStringLiteral("log-watch")).startsWith(QStringLiteral("p1,")),
             qPrintable(broker.connectionDetails(QStringLiteral("log-watch"))));
    client.disconnectFromBroker();
    QTRY_VERIFY(broker.logContains(QStringLiteral("Client log-watch disconnected")));

    broker.stop();
    QVERIFY(!broker.isRunning());
    QCOMPARE(broker.connectedClientIds(), QStringList{QStringLiteral("log-watch")});
    QVERIFY(broker.logContains(QStringLiteral("Client log-watch disconnected")));
}

void TestMosquittoBroker::oversizedMessagesAreNotDelivered()
{
    test::MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    BrokerConnection subscriber(broker.endpoint(), QStringLiteral("size-watch"));
    QSignalSpy received(&subscriber, &BrokerConnection::messageReceived);
    QSignalSpy subscribed(&subscriber, &BrokerConnection::subscribed);
    QVERIFY(QCoro::waitFor(subscriber.connectToBroker()).ok());
    subscriber.subscribe(QStringLiteral("size/#"));
    QTRY_COMPARE(subscribed.size(), 1);

    // The largest reply the tests send, then one far beyond any reply, then a marker. Each publish has been taken
    // by the broker before the next starts, and the broker forwards in order: once the marker is here, a forwarded
    // oversized message would be here too.
    const QByteArray largestReply(1 << 20, 'r');
    const QByteArray oversized(16 << 20, 'x');
    QVERIFY(broker.publish(QStringLiteral("size/largest"), largestReply));
    broker.publish(QStringLiteral("size/oversized"), oversized);
    QVERIFY(broker.publish(QStringLiteral("size/marker"), "end"));
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() && received.last().at(0).toString() == QStringLiteral("size/marker"),
                             30'000);
    QStringList topics;
    for (const QList<QVariant>& message : received)
        topics << message.at(0).toString();
    QCOMPARE(topics, (QStringList{QStringLiteral("size/largest"), QStringLiteral("size/marker")}));
    QCOMPARE(received.first().at(1).toByteArray().size(), largestReply.size());
    subscriber.disconnectFromBroker();
}

// Each certificate of the kit is what its name says, checked by openssl itself rather than by the code under test:
// TLS tests read a failure as "the client saw the fault", which only holds if the fault is in the certificate.
void TestMosquittoBroker::certificateKitVerifiesAsNamed_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("expected");
    const QString ok = QStringLiteral(": OK");
    QTest::newRow("server for this machine, by IP")
        << "server"
        << "ca" << QStringList{QStringLiteral("-verify_ip"), QStringLiteral("127.0.0.1")} << ok;
    QTest::newRow("server for this machine, by IPv6")
        << "server"
        << "ca" << QStringList{QStringLiteral("-verify_ip"), QStringLiteral("::1")} << ok;
    QTest::newRow("server for this machine, by name")
        << "server"
        << "ca" << QStringList{QStringLiteral("-verify_hostname"), QStringLiteral("localhost")} << ok;
    QTest::newRow("server against the other CA")
        << "server"
        << "other-ca" << QStringList{} << QStringLiteral("unable to get local issuer certificate");
    QTest::newRow("other name for this machine")
        << "other-name"
        << "ca" << QStringList{QStringLiteral("-verify_ip"), QStringLiteral("127.0.0.1")}
        << QStringLiteral("IP address mismatch");
    QTest::newRow("other name for its own name")
        << "other-name"
        << "ca" << QStringList{QStringLiteral("-verify_hostname"), test::CertificateKit::otherName()} << ok;
    QTest::newRow("expired") << "expired"
                             << "ca" << QStringList{} << QStringLiteral("certificate has expired");
    QTest::newRow("client as a client") << "client"
                                        << "ca" << QStringList{QStringLiteral("-purpose"), QStringLiteral("sslclient")}
                                        << ok;
    QTest::newRow("client is no server") << "client"
                                         << "ca" << QStringList{QStringLiteral("-purpose"), QStringLiteral("sslserver")}
                                         << QStringLiteral("unsuitable certificate purpose");
}

void TestMosquittoBroker::certificateKitVerifiesAsNamed()
{
    QFETCH(QString, which);
    QFETCH(QString, ca);
    QFETCH(QStringList, checks);
    QFETCH(QString, expected);
    static test::CertificateKit kit;
    static const bool made = kit.make();
    QVERIFY2(made, qPrintable(kit.errorString()));
    const auto [code, output] =
        runProgram(test::CertificateKit::opensslProgram(),
                   QStringList{QStringLiteral("verify"), QStringLiteral("-CAfile"), kit.folder() + '/' + ca + ".pem"} +
                       checks + QStringList{kit.folder() + '/' + which + ".pem"});
    QVERIFY2(output.contains(expected), qPrintable(output));
    QCOMPARE(code == 0, expected == QStringLiteral(": OK"));
}

// The TLS listener and the password file are what TLS and login tests stand on; mosquitto's own client shows
// that they take the right client and refuse the others, apart from the code under test.
void TestMosquittoBroker::tlsListenerWithLoginsTakesOnlyTheRightClient_data()
{
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right CA, right password") << false << QStringLiteral("s3cret-pw") << true;
    QTest::newRow("right CA, wrong password") << false << QStringLiteral("wrong-pw") << false;
    QTest::newRow("other CA, right password") << true << QStringLiteral("s3cret-pw") << false;
}

void TestMosquittoBroker::tlsListenerWithLoginsTakesOnlyTheRightClient()
{
    QFETCH(bool, otherCa);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    test::CertificateKit kit;
    QVERIFY2(kit.make(), qPrintable(kit.errorString()));
    test::MosquittoBroker broker;
    test::MosquittoBroker::Options options;
    options.tls = test::MosquittoBroker::TlsListener{kit.caFile(), kit.server().certFile, kit.server().keyFile};
    options.logins = {{QStringLiteral("operator"), QStringLiteral("s3cret-pw")}};
    QVERIFY2(broker.start(options), qPrintable(broker.errorString()));
    QVERIFY(broker.endpoint().tls.enabled);
    QCOMPARE(broker.endpoint().tls.caFile, kit.caFile());
    // The fixture's own publish uses the right CA and the first login.
    QVERIFY(broker.publish(QStringLiteral("kit/own"), "x"));

    const auto [code, output] =
        runProgram(test::MosquittoBroker::publishProgram(),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(broker.port()), QStringLiteral("-V"), QStringLiteral("mqttv31"),
                    QStringLiteral("--cafile"), otherCa ? kit.otherCaFile() : kit.caFile(), QStringLiteral("-u"),
                    QStringLiteral("operator"), QStringLiteral("-P"), password, QStringLiteral("-t"),
                    QStringLiteral("kit/probe"), QStringLiteral("-m"), QStringLiteral("x")});
    QVERIFY2((code == 0) == accepted, qPrintable(output));
}

QTEST_GUILESS_MAIN(TestMosquittoBroker)
#include "tst_mosquittobroker.moc"
