// What TLS costs the zone check: the check's whole exchange (connect, subscribe, request, the reply, disconnect)
// against one real mosquitto broker on loopback that has a TLS listener and a plain one, with a stand-in zone server
// answering on the plain listener. Plain and TLS checks alternate in the same run, so a busy moment of the machine
// shows on both sides alike; the ratio of the medians is the handshake's cost (a person notices 100 ms).
//
// Beside it, what setting up one connection's TLS context costs when it trusts the system's CA store, for the first
// connection of the run and for later ones.
//
// Run: bench_tlszonecheck [--smoke] [iterations] (it makes its own certificates with openssl and starts its own
// broker; needs mosquitto in PATH or JOYRA_MOSQUITTO). --smoke makes one check of each kind after the warm-up: it
// shows that both still work. A check that fails ends the run non-zero.

#include "messaging/BrokerConnection.h"
#include "messaging/Exchanges.h"
#include "messaging/TlsContext.h"
#include "protocol/Topics.h"
#include "support/CertificateKit.h"
#include "support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace joyra;

namespace {

const QString serial = QStringLiteral("JOYRA-BENCH-0001");
const QString uuid16 = QStringLiteral("0123456789abcdef");

const char* verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds for one zone check's exchange, or a negative value when it failed.
double timedCheck(const BrokerEndpoint& endpoint)
{
    RequestReply exchange;
    exchange.kind = ConnectionKind::ZoneCheck;
    exchange.endpoint = endpoint;
    exchange.zoneSerial = serial;
    exchange.appUuid16 = uuid16;
    exchange.request = QStringLiteral("check");
    exchange.listener = [](const QString&) { return true; };
    QElapsedTimer clock;
    clock.start();
    const ExchangeOutcome outcome = QCoro::waitFor(requestAndReply(exchange));
    const double took = double(clock.nsecsElapsed()) / 1e6;
    if (!outcome.ok()) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: a check failed: %s\n", qPrintable(outcome.error));
        return -1;
    }
    return took;
}

// Milliseconds to set up one connection's TLS context that trusts the system's CA store (no CA file): the first in
// the run reads and parses the store, later ones share it.
double timedSystemContext()
{
    BrokerEndpoint endpoint(QStringLiteral("broker.invalid"), 8883);
    endpoint.tls.enabled = true;
    QString error;
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<TlsContext> context = TlsContext::create(endpoint, &error);
    const double took = double(clock.nsecsElapsed()) / 1e6;
    if (!context) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: no TLS context on the system store: %s\n", qPrintable(error));
        return -1;
    }
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool smoke = arguments.removeAll(QStringLiteral("--smoke")) > 0;
    const int iterations = smoke ? 1 : std::max(3, arguments.value(0, QStringLiteral("41")).toInt());

    const double firstSystemContext = timedSystemContext();
    std::vector<double> systemContexts;
    for (int i = 0; i < (smoke ? 1 : 21); ++i)
        systemContexts.push_back(timedSystemContext());
    if (firstSystemContext < 0 || *std::min_element(systemContexts.begin(), systemContexts.end()) < 0)
        return 1;

    test::CertificateKit kit;
    if (!kit.make()) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: %s\n", qPrintable(kit.errorString()));
        return 1;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: no free loopback port: %s\n",
                     qPrintable(probe.errorString()));
        return 1;
    }
    const quint16 plainPort = probe.serverPort();
    probe.close();
    test::MosquittoBroker broker;
    test::MosquittoBroker::Options options;
    options.verbose = false;
    options.tls = test::MosquittoBroker::TlsListener{kit.caFile(), kit.server().certFile, kit.server().keyFile};
    options.extraConfig = {QStringLiteral("listener %1 127.0.0.1").arg(plainPort)};
    if (!broker.start(options)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: %s\n", qPrintable(broker.errorString()));
        return 1;
    }
    const BrokerEndpoint tls = broker.endpoint();
    const BrokerEndpoint plain(QStringLiteral("127.0.0.1"), plainPort);

    // The zone server stand-in: answers every request at once.
    BrokerConnection server(plain, QStringLiteral("bench-zone-server"));
    QObject::connect(&server, &BrokerConnection::messageReceived, &server,
                     [&server](const QString&, const QByteArray&) {
                         server.publish(replyTopic(serial, uuid16), QStringLiteral("ok"));
                     });
    QSignalSpy subscribed(&server, &BrokerConnection::subscribed);
    if (!QCoro::waitFor(server.connectToBroker()).ok()) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: the zone server stand-in cannot connect\n");
        return 1;
    }
    server.subscribe(serverTopic(serial, uuid16));
    if (!subscribed.wait(5000)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: the zone server stand-in cannot subscribe\n");
        return 1;
    }

    // One of each first, so neither side pays for loading what the other loaded already.
    if (timedCheck(plain) < 0 || timedCheck(tls) < 0)
        return 1;
    std::vector<double> plainTimes;
    std::vector<double> tlsTimes;
    for (int i = 0; i < iterations; ++i) {
        const double p = timedCheck(plain);
        const double t = timedCheck(tls);
        if (p < 0 || t < 0)
            return 1;
        plainTimes.push_back(p);
        tlsTimes.push_back(t);
    }
    const double plainMedian = median(plainTimes);
    const double tlsMedian = median(tlsTimes);
    std::printf("zone check on loopback, %d each, alternating\n", iterations);
    std::printf("  plain TCP: median %.2f ms (min %.2f, max %.2f)\n", plainMedian,
                *std::min_element(plainTimes.begin(), plainTimes.end()),
                *std::max_element(plainTimes.begin(), plainTimes.end()));
    std::printf("  TLS:       median %.2f ms (min %.2f, max %.2f)\n", tlsMedian,
                *std::min_element(tlsTimes.begin(), tlsTimes.end()),
                *std::max_element(tlsTimes.begin(), tlsTimes.end()));
    std::printf("  ratio TLS / plain: %.2f (TLS adds %.2f ms)\n", tlsMedian / plainMedian, tlsMedian - plainMedian);
    std::printf("  goal: a TLS zone check <= 3x the plain one: %s\n", verdict(tlsMedian <= 3 * plainMedian));
    std::printf("TLS context on the system CA store: first of the run %.2f ms, later ones median %.2f ms\n",
                firstSystemContext, median(systemContexts));
    server.disconnectFromBroker();
    return 0;
}
