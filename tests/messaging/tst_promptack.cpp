// The broker connection acknowledges what it reads at once, against a real mosquitto with its default settings
// (Nagle on, no set_tcp_nodelay): that broker holds a reply behind its unacknowledged PUBACK until our ACK comes, so
// a delayed ACK costs every exchange its timer. Nothing here is timed; the test asks the socket itself, through the
// platform file, at each moment the connection hands on what it has just read.
#include "messaging/BrokerConnection.h"
#include "messaging/PlatformSocket.h"
#include "support/CertificateKit.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"

#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace joyra;
using joyra::test::MosquittoBroker;

namespace {

// The one socket of this process whose peer is the loopback port, or -1 when there is none or more than one. The
// connection does not give its socket away; the test finds it as any tool would.
int socketTo(quint16 port)
{
    int found = -1;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_INET)
            continue;
        if (ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port) != port)
            continue;
        if (found >= 0)
            return -1;
        found = fd;
    }
    return found;
}

} // namespace

class TestPromptAck : public QObject
{
    Q_OBJECT

private slots:
    void everyReadIsAcknowledgedAtOnce_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain TCP") << false;
        QTest::newRow("TLS") << true;
    }

    // Each moment the connection hands on a packet (CONNACK, SUBACK, PUBACK, PUBLISH), the socket it was read from is
    // in prompt-acknowledgement mode. Several rounds of publish and echo: Linux drops the mode on its own once the
    // connection turns into a quick back and forth, which is exactly what the exchanges are.
    void everyReadIsAcknowledgedAtOnce()
    {
        QFETCH(bool, tls);
        test::CertificateKit kit;
        MosquittoBroker broker;
        MosquittoBroker::Options options;
        options.verbose = false;
        if (tls) {
            QVERIFY2(kit.make(), qPrintable(kit.errorString()));
            options.tls = MosquittoBroker::TlsListener{kit.caFile(), kit.server().certFile, kit.server().keyFile};
        }
        QVERIFY2(broker.start(options), qPrintable(broker.errorString()));
        // The broker must keep mosquitto's default (Nagle on): the fixture sets nothing else.
        QVERIFY(options.extraConfig.filter(QStringLiteral("set_tcp_nodelay")).isEmpty());

        const QString topic = QStringLiteral("promptack/echo");
        constexpr int rounds = 6;
        BrokerConnection connection(broker.endpoint(), QStringLiteral("promptack-test"));
        // What the socket said at each hand-on, by the packet handed on.
        QStringList seen;
        int socket = -1;
        const auto record = [&](const QString& packet) {
            if (socket < 0)
                socket = socketTo(broker.port());
            const std::optional<bool> prompt = socket < 0 ? std::nullopt : platform::acknowledgesPromptly(socket);
            seen << packet + (prompt ? (*prompt ? QStringLiteral(": prompt") : QStringLiteral(": delayed"))
                                     : QStringLiteral(": unknown"));
        };
        int echoes = 0;
        int acks = 0;
        // The next round once both answers of this one are in: a publish from inside a handler writes at once,
        // and the socket would then report on that write rather than on the read being handed on.
        const auto nextRound = [&] {
            if (echoes == acks && echoes < rounds)
                connection.publish(topic, QStringLiteral("round %1").arg(echoes));
        };
        connect(&connection, &BrokerConnection::connected, this, [&] { record(QStringLiteral("CONNACK")); });
        connect(&connection, &BrokerConnection::subscribed, this, [&] {
            record(QStringLiteral("SUBACK"));
            nextRound();
        });
        connect(&connection, &BrokerConnection::acknowledged, this, [&] {
            record(QStringLiteral("PUBACK"));
            ++acks;
            nextRound();
        });
        connect(&connection, &BrokerConnection::messageReceived, this, [&] {
            record(QStringLiteral("PUBLISH"));
            ++echoes;
            nextRound();
        });

        const auto connected = test::launch(connection.connectToBroker());
        QTRY_VERIFY_WITH_TIMEOUT(connected->has_value(), 20000);
        QVERIFY2((*connected)->ok(), qPrintable((*connected)->error));
        connection.subscribe(topic);
        QTRY_VERIFY_WITH_TIMEOUT(echoes == rounds && acks == rounds, 20000);
        QCOMPARE(seen.size(), 2 + 2 * rounds);
        connection.disconnectFromBroker();

        // The PUBACK and the echo may come in either order; every one of them must have found the socket prompt.
        QVERIFY2(seen.filter(QStringLiteral(": prompt")) == seen, qPrintable(seen.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestPromptAck)
#include "tst_promptack.moc"
