// What connections make of the CA file they are given, against a real mosquitto with a TLS listener and certificates
// made for the run. Connections share what a CA file's certificates were parsed into, so the parsing is not paid
// again by every exchange; these cases make sure that sharing never trusts what the file no longer says.
#include "messaging/BrokerConnection.h"
#include "support/CertificateKit.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"

#include <QFile>
#include <QtTest>

using namespace joyra;
using joyra::test::launch;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds connackWait = 500ms;

} // namespace

class TestTlsCaFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(_kit.make(), qPrintable(_kit.errorString()));
        test::MosquittoBroker::Options options;
        options.tls =
            test::MosquittoBroker::TlsListener{_kit.caFile(), _kit.server().certFile, _kit.server().keyFile, false};
        QVERIFY2(_broker.start(options), qPrintable(_broker.errorString()));
    }

    // A file replaced under the same name (the operator installs the broker's new CA) counts from the next
    // connection on, either way round: a store kept by the file's name would still trust the old CA, or still
    // refuse the new one. A file that turns into garbage is refused as before, and the good file after it works.
    void replacedCaFileCountsFromTheNextConnection()
    {
        const QString caFile = _kit.folder() + QStringLiteral("/replaced-ca.pem");
        const struct
        {
            QString ca;
            ConnectionTrouble trouble;
        } steps[] = {
            {_kit.caFile(), ConnectionTrouble::None},
            {_kit.otherCaFile(), ConnectionTrouble::CertificateUntrusted},
            {_kit.caFile(), ConnectionTrouble::None},
            {_kit.caFile(), ConnectionTrouble::None},
            {_kit.garbageFile(), ConnectionTrouble::TlsFileUnusable},
            {_kit.caFile(), ConnectionTrouble::None},
            {_kit.otherCaFile(), ConnectionTrouble::CertificateUntrusted},
        };
        for (const auto& step : steps) {
            QFile::remove(caFile);
            QVERIFY(QFile::copy(step.ca, caFile));
            BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), _broker.port());
            endpoint.tls.enabled = true;
            endpoint.tls.caFile = caFile;
            BrokerConnection c(endpoint, QStringLiteral("tls-replaced-ca"));
            c.setConnackWait(connackWait);
            const auto result = launch(c.connectToBroker());
            QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), int(connackWait.count()) * 8);
            const BrokerResult outcome = result->value();
            QVERIFY2(outcome.ok() == (step.trouble == ConnectionTrouble::None), qPrintable(outcome.error));
            QCOMPARE(outcome.trouble, step.trouble);
            if (outcome.ok())
                QCOMPARE(c.state(), BrokerConnection::State::Connected);
            c.disconnectFromBroker();
        }
    }

private:
    test::CertificateKit _kit;
    test::MosquittoBroker _broker;
};

QTEST_GUILESS_MAIN(TestTlsCaFile)
#include "tst_tlscafile.moc"
