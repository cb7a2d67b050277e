// TLS connections resume the session of an earlier connection with the same settings, against real mosquitto brokers
// with certificates made for the run. Resuming skips the check of the server's certificate, so these cases make sure
// a session is only ever resumed under exactly the settings it was checked with, and never after a failure.
#include "messaging/BrokerConnection.h"
#include "support/CertificateKit.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

using namespace joyra;
using joyra::test::launch;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds connackWait = 500ms;
const QString user = QStringLiteral("operator");
const QString password = QStringLiteral("pw-2b8Kq4-secret");

enum class Peer
{
    Tls,
    TlsOtherName,
    TlsClientCertificate,
    TlsLogin,
};

struct Outcome
{
    BrokerResult result;
    bool resumed = false;
};

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestTlsResumption : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(_kit.make(), qPrintable(_kit.errorString()));
        using Listener = test::MosquittoBroker::TlsListener;
        const auto tls = [this](const test::CertificateKit::Pair& server, bool requireCertificate = false) {
            test::MosquittoBroker::Options options;
            options.tls = Listener{_kit.caFile(), server.certFile, server.keyFile, requireCertificate};
            return options;
        };
        test::MosquittoBroker::Options login = tls(_kit.server());
        login.logins = {{user, password}};
        const std::map<Peer, test::MosquittoBroker::Options> peers{
            {Peer::Tls, tls(_kit.server())},
            {Peer::TlsOtherName, tls(_kit.otherNameServer())},
            {Peer::TlsClientCertificate, tls(_kit.server(), true)},
            {Peer::TlsLogin, login},
        };
        for (const auto& [peer, options] : peers) {
            auto broker = std::make_unique<test::MosquittoBroker>();
            QVERIFY2(broker->start(options), qPrintable(broker->errorString()));
            _brokers[peer] = std::move(broker);
        }
    }

    // The first connection checks the server in a full handshake; later ones with the same settings resume, and
    // still reach a working MQTT session.
    void laterConnectionsResume()
    {
        const BrokerEndpoint endpoint = endpointFor(Peer::Tls, freshCaFile());
        const Outcome first = connectOnce(endpoint);
        QVERIFY2(first.result.ok(), qPrintable(first.result.error));
        QVERIFY(!first.resumed);
        for (int i = 0; i < 3; ++i) {
            const Outcome later = connectOnce(endpoint);
            QVERIFY2(later.result.ok(), qPrintable(later.result.error));
            QVERIFY2(later.resumed, qPrintable(QStringLiteral("connection %1 after the first").arg(i + 1)));
        }
    }

    // After a good connection (whose session is kept), a change of what decides whom the connection trusts or who it
    // says it is gets a full handshake: the server is checked afresh under the new settings, and a server those
    // settings do not accept is refused although the same server was accepted a moment ago.
    void changedSettingsAreCheckedAfresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<ConnectionTrouble>("trouble");

        // The CA file replaced under the same name by a CA that signed nothing of the server's.
        QTest::newRow("CA file's bytes changed")
            << QStringLiteral("ca-bytes") << Peer::Tls << ConnectionTrouble::CertificateUntrusted;
        // Accepted first with the name check off; with it on, the other-name certificate is refused.
        QTest::newRow("name check switched on")
            << QStringLiteral("name-check") << Peer::TlsOtherName << ConnectionTrouble::CertificateNameMismatch;
        // Accepted first with a client certificate; without one, the broker that wants one refuses.
        QTest::newRow("client certificate left out")
            << QStringLiteral("client-certificate") << Peer::TlsClientCertificate << ConnectionTrouble::TlsFailed;
        // The same broker by name instead of address: accepted, but checked against the name.
        QTest::newRow("host by name") << QStringLiteral("host") << Peer::Tls << ConnectionTrouble::None;
    }

    void changedSettingsAreCheckedAfresh()
    {
        QFETCH(QString, change);
        QFETCH(Peer, peer);
        QFETCH(ConnectionTrouble, trouble);

        const QString caFile = freshCaFile();
        BrokerEndpoint before = endpointFor(peer, caFile);
        if (change == QLatin1String("name-check"))
            before.tls.verifyServerName = false;
        if (change == QLatin1String("client-certificate")) {
            before.tls.certFile = _kit.client().certFile;
            before.tls.keyFile = _kit.client().keyFile;
        }
        // Twice, so a session is certainly kept for these settings: the second one resumed.
        QVERIFY2(connectOnce(before).result.ok(), "the first connection failed");
        const Outcome again = connectOnce(before);
        QVERIFY2(again.result.ok(), qPrintable(again.result.error));
        QVERIFY(again.resumed);

        BrokerEndpoint after = endpointFor(peer, caFile);
        if (change == QLatin1String("ca-bytes")) {
            QVERIFY(QFile::remove(caFile));
            QVERIFY(QFile::copy(_kit.otherCaFile(), caFile));
        } else if (change == QLatin1String("host")) {
            after.host = QStringLiteral("localhost");
        }
        const Outcome changed = connectOnce(after);
        QVERIFY2(changed.result.ok() == (trouble == ConnectionTrouble::None), qPrintable(changed.result.error));
        QCOMPARE(changed.result.trouble, trouble);
        QVERIFY(!changed.resumed);
    }

    // A connection that fails after a resumed handshake (here the broker refuses the login, over TLS) drops the
    // sessions of its settings: the next connection, with the right login, checks the server in a full handshake.
    void failedConnectionDropsTheSessions()
    {
        BrokerEndpoint endpoint = endpointFor(Peer::TlsLogin, freshCaFile());
        endpoint.user = user;
        endpoint.password = password;
        QVERIFY2(connectOnce(endpoint).result.ok(), "the first connection failed");
        const Outcome resumed = connectOnce(endpoint);
        QVERIFY2(resumed.result.ok(), qPrintable(resumed.result.error));
        QVERIFY(resumed.resumed);

        BrokerEndpoint wrong = endpoint;
        wrong.password = QStringLiteral("not-the-password");
        const Outcome refused = connectOnce(wrong);
        QCOMPARE(refused.result.trouble, ConnectionTrouble::NotAuthorised);

        const Outcome after = connectOnce(endpoint);
        QVERIFY2(after.result.ok(), qPrintable(after.result.error));
        QVERIFY(!after.resumed);
        // And from then on it resumes again.
        const Outcome next = connectOnce(endpoint);
        QVERIFY2(next.result.ok(), qPrintable(next.result.error));
        QVERIFY(next.resumed);
    }

    // A session is not resumed past the end of the server certificate it was checked with: once that certificate has
    // expired, the next connection checks it in a full handshake and is refused, although the broker would still
    // take the session.
    void sessionEndsWithTheServersCertificate()
    {
        const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(6);
        test::CertificateKit::Pair server;
        QVERIFY2(_kit.makeServerUntil(end, &server), qPrintable(_kit.errorString()));
        test::MosquittoBroker broker;
        test::MosquittoBroker::Options options;
        options.tls = test::MosquittoBroker::TlsListener{_kit.caFile(), server.certFile, server.keyFile, false};
        QVERIFY2(broker.start(options), qPrintable(broker.errorString()));
        BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), broker.port());
        endpoint.tls.enabled = true;
        endpoint.tls.caFile = freshCaFile();

        QVERIFY2(connectOnce(endpoint).result.ok(), "the first connection failed");
        const Outcome resumed = connectOnce(endpoint);
        QVERIFY2(resumed.result.ok(), qPrintable(resumed.result.error));
        QVERIFY(resumed.resumed);

        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > end, 10000);
        const Outcome expired = connectOnce(endpoint);
        QCOMPARE(expired.result.trouble, ConnectionTrouble::CertificateExpired);
        QVERIFY(!expired.resumed);
    }

    // A certificate the settings do not accept fails every time; its failed handshake leaves nothing to resume.
    void refusedCertificateFailsEveryTime_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<bool>("otherCa");
        QTest::addColumn<ConnectionTrouble>("trouble");
        QTest::newRow("other host") << Peer::TlsOtherName << false << ConnectionTrouble::CertificateNameMismatch;
        QTest::newRow("other CA") << Peer::Tls << true << ConnectionTrouble::CertificateUntrusted;
    }

    void refusedCertificateFailsEveryTime()
    {
        QFETCH(Peer, peer);
        QFETCH(bool, otherCa);
        QFETCH(ConnectionTrouble, trouble);
        const BrokerEndpoint endpoint = endpointFor(peer, otherCa ? freshCaFile(_kit.otherCaFile()) : freshCaFile());
        for (int i = 0; i < 3; ++i) {
            const Outcome outcome = connectOnce(endpoint);
            QCOMPARE(outcome.result.trouble, trouble);
            QVERIFY(!outcome.resumed);
        }
    }

private:
    // A CA file of its own for each case, so no case finds sessions another one left.
    QString freshCaFile(const QString& from = {})
    {
        const QString path = _kit.folder() + QStringLiteral("/ca-%1.pem").arg(++_caFiles);
        if (!QFile::copy(from.isEmpty() ? _kit.caFile() : from, path))
            qFatal("cannot copy the CA file");
        return path;
    }

    BrokerEndpoint endpointFor(Peer peer, const QString& caFile) const
    {
        BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), _brokers.at(peer)->port());
        endpoint.tls.enabled = true;
        endpoint.tls.caFile = caFile;
        return endpoint;
    }

    // One connection: connected, a subscription that gets its SUBACK (the MQTT session works), disconnected.
    static Outcome connectOnce(const BrokerEndpoint& endpoint)
    {
        BrokerConnection c(endpoint, QStringLiteral("tls-resume"));
        c.setConnackWait(connackWait);
        const auto result = launch(c.connectToBroker());
        if (!QTest::qWaitFor([&] { return result->has_value(); }, int(connackWait.count()) * 8))
            return {BrokerResult::failure(QStringLiteral("the connect did not end")), false};
        Outcome outcome{result->value(), c.tlsSessionResumed()};
        if (outcome.result.ok()) {
            QSignalSpy subscribed(&c, &BrokerConnection::subscribed);
            c.subscribe(QStringLiteral("tls/resume"));
            if (!QTest::qWaitFor([&] { return subscribed.size() == 1; }, 5000))
                outcome.result = BrokerResult::failure(QStringLiteral("no SUBACK"));
        }
        c.disconnectFromBroker();
        return outcome;
    }

    test::CertificateKit _kit;
    std::map<Peer, std::unique_ptr<test::MosquittoBroker>> _brokers;
    int _caFiles = 0;
};

QTEST_GUILESS_MAIN(TestTlsResumption)
#include "tst_tlsresumption.moc"
