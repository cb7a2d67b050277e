// Connections over TLS and with a broker login, against real mosquitto brokers with certificates made for the run,
// and the faults a real broker will not make (a TLS port that never answers) against stand-ins.
#include "messaging/BrokerConnection.h"
#include "support/CertificateKit.h"
#include "support/ConsoleLines.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "support/UnansweredPort.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <map>
#include <memory>

using namespace joyra;
using joyra::test::launch;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds connackWait = 500ms;
const QString user = QStringLiteral("operator");
const QString password = QStringLiteral("pw-7f3c9Qx-secret");

enum class Peer
{
    Tls,
    TlsOtherName,
    TlsExpired,
    TlsClientCertificate,
    TlsLogin,
    Plain,
};

enum class Ca
{
    Right,
    Other,
    System,
    Missing,
    Garbage,
};

int newConnections(test::MosquittoBroker& broker)
{
    return int(broker.logLines().filter(QStringLiteral("New connection from")).size());
}

} // namespace

Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(Ca)

class TestBrokerTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(_kit.make(), qPrintable(_kit.errorString()));
        using Options = test::MosquittoBroker::Options;
        using Listener = test::MosquittoBroker::TlsListener;
        const auto tls = [&](const test::CertificateKit::Pair& server, bool requireCertificate = false) {
            Options options;
            options.tls = Listener{_kit.caFile(), server.certFile, server.keyFile, requireCertificate};
            return options;
        };
        Options login = tls(_kit.server());
        login.logins = {{user, password}};
        const std::map<Peer, Options> peers{
            {Peer::Tls, tls(_kit.server())},
            {Peer::TlsOtherName, tls(_kit.otherNameServer())},
            {Peer::TlsExpired, tls(_kit.expiredServer())},
            {Peer::TlsClientCertificate, tls(_kit.server(), true)},
            {Peer::TlsLogin, login},
            {Peer::Plain, Options{}},
        };
        for (const auto& [peer, options] : peers) {
            auto broker = std::make_unique<test::MosquittoBroker>();
            QVERIFY2(broker->start(options), qPrintable(broker->errorString()));
            _brokers[peer] = std::move(broker);
        }
    }

    void cleanup() { BrokerConnection::setDiagnosticLog(false); }

    void connects_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("host");
        QTest::addColumn<Ca>("ca");
        QTest::addColumn<bool>("verifyName");
        QTest::addColumn<bool>("clientCertificate");
        QTest::addColumn<QString>("login");
        QTest::addColumn<ConnectionTrouble>("trouble");
        QTest::addColumn<int>("attempts");
        // A pattern the error text must contain.
        QTest::addColumn<QString>("reason");

        const QString ip = QStringLiteral("127.0.0.1");
        const QString name = QStringLiteral("localhost");
        const auto ok = ConnectionTrouble::None;
        QTest::newRow("right CA") << Peer::Tls << true << ip << Ca::Right << true << false << QString() << ok << 1
                                  << QString();
        QTest::newRow("right CA, by name")
            << Peer::Tls << true << name << Ca::Right << true << false << QString() << ok << 1 << QString();
        QTest::newRow("other CA") << Peer::Tls << true << ip << Ca::Other << true << false << QString()
                                  << ConnectionTrouble::CertificateUntrusted << 1
                                  << QStringLiteral("self-signed certificate in certificate chain");
        QTest::newRow("no CA given: the system's store does not know the test CA")
            << Peer::Tls << true << ip << Ca::System << true << false << QString()
            << ConnectionTrouble::CertificateUntrusted << 1
            << QStringLiteral("self-signed certificate in certificate chain");
        QTest::newRow("wrong name, by IP")
            << Peer::TlsOtherName << true << ip << Ca::Right << true << false << QString()
            << ConnectionTrouble::CertificateNameMismatch << 1 << QStringLiteral("IP address mismatch");
        QTest::newRow("wrong name, by name")
            << Peer::TlsOtherName << true << name << Ca::Right << true << false << QString()
            << ConnectionTrouble::CertificateNameMismatch << 1 << QStringLiteral("hostname mismatch");
        QTest::newRow("wrong name, name check off")
            << Peer::TlsOtherName << true << ip << Ca::Right << false << false << QString() << ok << 1 << QString();
        QTest::newRow("name check off still checks the CA")
            << Peer::TlsOtherName << true << ip << Ca::Other << false << false << QString()
            << ConnectionTrouble::CertificateUntrusted << 1
            << QStringLiteral("self-signed certificate in certificate chain");
        QTest::newRow("expired") << Peer::TlsExpired << true << ip << Ca::Right << true << false << QString()
                                 << ConnectionTrouble::CertificateExpired << 1
                                 << QStringLiteral("certificate has expired");
        QTest::newRow("right password") << Peer::TlsLogin << true << ip << Ca::Right << true << false << password << ok
                                        << 1 << QString();
        // mosquitto answers a wrong password with CONNACK 5 under MQTT 3.1, not 4.
        QTest::newRow("wrong password") << Peer::TlsLogin << true << ip << Ca::Right << true << false
                                        << QStringLiteral("not-the-password") << ConnectionTrouble::NotAuthorised << 3
                                        << QStringLiteral("return code 5");
        QTest::newRow("no login where one is needed")
            << Peer::TlsLogin << true << ip << Ca::Right << true << false << QString()
            << ConnectionTrouble::NotAuthorised << 3 << QStringLiteral("return code 5");
        QTest::newRow("client certificate required and given") << Peer::TlsClientCertificate << true << ip << Ca::Right
                                                               << true << true << QString() << ok << 1 << QString();
        // Under TLS 1.3 the server turns the missing certificate down only after the client has finished its part
        // of the handshake, and the MQTT library writes the CONNECT right behind it. When the server's reset comes
        // before that write, the library closes the socket with the server's alert still unread in it: the failure
        // and its kind are the same, but OpenSSL's reason is then unknown. Which comes first is the two processes'
        // scheduling.
        QTest::newRow("client certificate required and not given")
            << Peer::TlsClientCertificate << true << ip << Ca::Right << true << false << QString()
            << ConnectionTrouble::TlsFailed << 1 << QStringLiteral("certificate required|The TLS handshake failed\\.");
        QTest::newRow("TLS asked of a plain port") << Peer::Plain << true << ip << Ca::Right << true << false
                                                   << QString() << ConnectionTrouble::TlsFailed << 1 << QString();
        // The broker takes the CONNECT for a broken handshake and resets the connection. Whether that reset
        // arrives before the client has seen its TCP connection open decides between "cannot be reached" and
        // "does not answer" (attempts -1: either one or three); it is never a success.
        QTest::newRow("plain asked of a TLS port") << Peer::Tls << false << ip << Ca::Right << true << false
                                                   << QString() << ConnectionTrouble::Silent << -1 << QString();
        QTest::newRow("CA file missing") << Peer::Tls << true << ip << Ca::Missing << true << false << QString()
                                         << ConnectionTrouble::TlsFileUnusable << 0 << QStringLiteral("cannot be read");
        QTest::newRow("CA file holds no certificate")
            << Peer::Tls << true << ip << Ca::Garbage << true << false << QString()
            << ConnectionTrouble::TlsFileUnusable << 0 << QStringLiteral("no PEM certificate");
    }

    void connects()
    {
        QFETCH(Peer, peer);
        QFETCH(bool, tls);
        QFETCH(QString, host);
        QFETCH(Ca, ca);
        QFETCH(bool, verifyName);
        QFETCH(bool, clientCertificate);
        QFETCH(QString, login);
        QFETCH(ConnectionTrouble, trouble);
        QFETCH(int, attempts);
        QFETCH(QString, reason);

        test::MosquittoBroker& broker = *_brokers.at(peer);
        BrokerEndpoint endpoint(host, broker.port());
        endpoint.tls.enabled = tls;
        endpoint.tls.verifyServerName = verifyName;
        switch (ca) {
        case Ca::Right:
            endpoint.tls.caFile = _kit.caFile();
            break;
        case Ca::Other:
            endpoint.tls.caFile = _kit.otherCaFile();
            break;
        case Ca::System:
            break;
        case Ca::Missing:
            endpoint.tls.caFile = _kit.folder() + QStringLiteral("/no-such-ca.pem");
            break;
        case Ca::Garbage:
            endpoint.tls.caFile = _kit.garbageFile();
            break;
        }
        if (clientCertificate) {
            endpoint.tls.certFile = _kit.client().certFile;
            endpoint.tls.keyFile = _kit.client().keyFile;
        }
        if (!login.isEmpty()) {
            endpoint.user = user;
            endpoint.password = login;
        }
        const int connectionsBefore = newConnections(broker);

        BrokerConnection c(endpoint, QStringLiteral("tls-probe"));
        c.setConnackWait(connackWait);
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 8);
        const BrokerResult outcome = result->value();
        QVERIFY2(outcome.ok() == (trouble == ConnectionTrouble::None), qPrintable(outcome.error));
        if (attempts < 0) {
            QVERIFY2(outcome.trouble == ConnectionTrouble::Silent || outcome.trouble == ConnectionTrouble::Unreachable,
                     qPrintable(outcome.error));
            return;
        }
        QCOMPARE(outcome.trouble, trouble);
        QVERIFY2(outcome.error.contains(QRegularExpression(reason)), qPrintable(outcome.error));
        if (outcome.ok()) {
            // Really through: the broker took the client and its session works.
            QCOMPARE(c.state(), BrokerConnection::State::Connected);
            QSignalSpy subscribed(&c, &BrokerConnection::subscribed);
            c.subscribe(QStringLiteral("tls/probe"));
            QTRY_COMPARE(subscribed.size(), 1);
            c.disconnectFromBroker();
        } else {
            QCOMPARE(c.state(), BrokerConnection::State::Faulted);
        }
        // A TLS failure is not tried again; a refusal is, as over plain TCP.
        QTRY_COMPARE(newConnections(broker) - connectionsBefore, attempts);
    }

    // What each refusing CONNACK is reported as; the three attempts stay as for every refusal.
    void refusalsAreNamed_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<ConnectionTrouble>("trouble");
        QTest::newRow("1 protocol version") << 1 << ConnectionTrouble::ProtocolRefused;
        QTest::newRow("2 identifier rejected") << 2 << ConnectionTrouble::IdentifierRejected;
        QTest::newRow("3 server unavailable") << 3 << ConnectionTrouble::ServerUnavailable;
        QTest::newRow("4 bad user name or password") << 4 << ConnectionTrouble::BadLogin;
        QTest::newRow("5 not authorised") << 5 << ConnectionTrouble::NotAuthorised;
    }

    void refusalsAreNamed()
    {
        QFETCH(int, code);
        QFETCH(ConnectionTrouble, trouble);
        test::FakeBroker fake;
        fake.script.onConnect = test::FakeBroker::OnConnect::Refuse;
        fake.script.refuseCode = code;
        QVERIFY(fake.listen());
        BrokerConnection c(fake.endpoint(), QStringLiteral("refused"));
        c.setConnackWait(connackWait);
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 8);
        QVERIFY(!result->value().ok());
        QCOMPARE(result->value().trouble, trouble);
        QVERIFY2(result->value().error.contains(QStringLiteral("return code %1").arg(code)),
                 qPrintable(result->value().error));
        QCOMPARE(fake.connectionCount(), BrokerConnection::maxAttempts);
    }

    void hostThatCannotBeLookedUpIsNotFound()
    {
        // An empty host name fails inside the lookup, without asking any name server.
        BrokerConnection c({QString(), 1883}, QStringLiteral("ZONE"));
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value().trouble, ConnectionTrouble::HostNotFound);
    }

    void passwordCrossesPlainTcpOnlyWhenAgreed()
    {
        for (const bool agreed : {false, true}) {
            test::FakeBroker fake;
            QVERIFY(fake.listen());
            BrokerEndpoint endpoint = fake.endpoint();
            endpoint.user = user;
            endpoint.password = password;
            endpoint.allowPlainPassword = agreed;
            BrokerConnection c(endpoint, QStringLiteral("plain-login"));
            c.setConnackWait(connackWait);
            const auto result = launch(c.connectToBroker());
            QTRY_VERIFY(result->has_value());
            if (!agreed) {
                QCOMPARE(result->value().trouble, ConnectionTrouble::PasswordNotProtected);
                // Refused before anything was opened: the broker never saw a connection.
                QCOMPARE(fake.connectionCount(), 0);
                continue;
            }
            QVERIFY2(result->value().ok(), qPrintable(result->value().error));
            const QList<test::MqttPacket> connects = fake.packets(test::MqttPacket::Connect);
            QCOMPARE(connects.size(), 1);
            // User name and password flags set, and both in the payload as the operator gave them.
            QCOMPARE(connects.first().connectFlags() & 0xC0, 0xC0);
            QVERIFY(fake.connection(0).received.contains(user.toUtf8()));
            QVERIFY(fake.connection(0).received.contains(password.toUtf8()));
            c.disconnectFromBroker();
        }
    }

    void traceLinesNeverHoldThePassword()
    {
        test::ConsoleLines console;
        BrokerConnection::setDiagnosticLog(true);
        BrokerEndpoint endpoint = _brokers.at(Peer::TlsLogin)->endpoint();
        endpoint.user = user;
        endpoint.password = password;
        BrokerConnection c(endpoint, QStringLiteral("trace-login"));
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY(result->has_value());
        QVERIFY2(result->value().ok(), qPrintable(result->value().error));
        c.disconnectFromBroker();
        // The trace did run: it shows the CONNECT that carried the login.
        QVERIFY2(!console.lines().filter(QStringLiteral("sending CONNECT")).isEmpty(),
                 qPrintable(console.lines().join('\n')));
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    // What a listener on the path sees of a TLS connection with a login: neither the password nor the MQTT
    // protocol's own words.
    void tlsBytesHoldNothingReadable()
    {
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost, 0));
        QByteArray fromClient;
        std::unique_ptr<QTcpSocket> client;
        QTcpSocket upstream;
        connect(&relay, &QTcpServer::newConnection, this, [&] {
            client.reset(relay.nextPendingConnection());
            upstream.connectToHost(QHostAddress::LocalHost, _brokers.at(Peer::TlsLogin)->port());
            connect(client.get(), &QTcpSocket::readyRead, this, [&] {
                const QByteArray bytes = client->readAll();
                fromClient += bytes;
                upstream.write(bytes);
            });
            connect(&upstream, &QTcpSocket::readyRead, this, [&] { client->write(upstream.readAll()); });
        });
        BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), relay.serverPort());
        endpoint.tls.enabled = true;
        endpoint.tls.caFile = _kit.caFile();
        endpoint.user = user;
        endpoint.password = password;
        BrokerConnection c(endpoint, QStringLiteral("relayed-login"));
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY(result->has_value());
        QVERIFY2(result->value().ok(), qPrintable(result->value().error));
        QVERIFY(!fromClient.isEmpty());
        QVERIFY(!fromClient.contains(password.toUtf8()));
        QVERIFY(!fromClient.contains(user.toUtf8()));
        QVERIFY(!fromClient.contains("MQIsdp"));
        QVERIFY(!fromClient.contains("relayed-login"));
        c.disconnectFromBroker();
    }

    // A TLS port that takes the connection and never answers the handshake, and one whose TCP handshake is never
    // answered: each attempt ends at the CONNACK wait, three of them, and no socket is left behind.
    void unansweredTlsPortEndsLikeASilentBroker_data()
    {
        QTest::addColumn<bool>("acceptsTcp");
        QTest::newRow("accepts, never answers the TLS handshake") << true;
        QTest::newRow("never answers the TCP handshake") << false;
    }

    void unansweredTlsPortEndsLikeASilentBroker()
    {
        QFETCH(bool, acceptsTcp);
        const int socketsBefore = test::openSocketCount();
        {
            test::FakeBroker silent;
            silent.script.onConnect = test::FakeBroker::OnConnect::Silent;
            test::UnansweredPort unanswered;
            BrokerEndpoint endpoint;
            // Never even reading: parsed as MQTT, the ClientHello's random bytes now and then make a packet the
            // stand-in answers, and that answer is rightly a broken handshake, not silence.
            silent.script.stalled = true;
            if (acceptsTcp) {
                QVERIFY(silent.listen());
                endpoint = silent.endpoint();
            } else {
                QVERIFY2(unanswered.start(), qPrintable(unanswered.errorString()));
                endpoint = unanswered.endpoint();
            }
            endpoint.tls.enabled = true;
            endpoint.tls.caFile = _kit.caFile();
            BrokerConnection c(endpoint, QStringLiteral("tls-silent"));
            c.setConnackWait(connackWait);
            const auto result = launch(c.connectToBroker());
            QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 8);
            QCOMPARE(result->value().trouble, ConnectionTrouble::Silent);
            QVERIFY2(result->value().error.contains(QLatin1String("Maximum number of connection attempts (3)")),
                     qPrintable(result->value().error));
            QCOMPARE(c.state(), BrokerConnection::State::Faulted);
            if (acceptsTcp)
                QCOMPARE(silent.connectionCount(), 3);
        }
        QTRY_COMPARE(test::openSocketCount(), socketsBefore);
    }

    // A broker that wants a client certificate refuses one that gives none with an alert after the client's side of
    // the handshake is done (TLS 1.3); the reset that follows can wipe that alert before it is read. This stand-in
    // asks for a certificate, finishes the handshake without one and ends the session in good order, so nothing
    // the client reads says why.
    void certificateAskedAndNoneGivenFailsAtOnce()
    {
        class Dropper : public QTcpServer
        {
        public:
            explicit Dropper(const test::CertificateKit& kit) : _kit(kit) {}
            int accepted = 0;

        protected:
            void incomingConnection(qintptr descriptor) override
            {
                ++accepted;
                auto* socket = new QSslSocket(this);
                if (!socket->setSocketDescriptor(descriptor))
                    return;
                socket->setLocalCertificate(_kit.server().certFile);
                socket->setPrivateKey(_kit.server().keyFile, QSsl::Ec);
                socket->setPeerVerifyMode(QSslSocket::QueryPeer);
                connect(socket, &QSslSocket::encrypted, socket, [socket] {
                    if (socket->peerCertificate().isNull())
                        socket->disconnectFromHost();
                });
                socket->startServerEncryption();
            }

        private:
            const test::CertificateKit& _kit;
        };
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        Dropper dropper(_kit);
        QVERIFY(dropper.listen(QHostAddress::LocalHost));
        BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), dropper.serverPort());
        endpoint.tls.enabled = true;
        endpoint.tls.caFile = _kit.caFile();
        BrokerConnection c(endpoint, QStringLiteral("tls-no-certificate"));
        c.setConnackWait(connackWait);
        const auto result = launch(c.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 8);
        QCOMPARE(result->value().trouble, ConnectionTrouble::TlsFailed);
        QVERIFY2(result->value().error.contains(QLatin1String("client certificate")),
                 qPrintable(result->value().error));
        QCOMPARE(c.state(), BrokerConnection::State::Faulted);
        // Not tried again: another attempt would meet the same.
        QCOMPARE(dropper.accepted, 1);
    }

private:
    test::CertificateKit _kit;
    std::map<Peer, std::unique_ptr<test::MosquittoBroker>> _brokers;
};

QTEST_GUILESS_MAIN(TestBrokerTls)
#include "tst_brokertls.moc"
