// What TLS costs the zone check: the check's whole exchange (connect, subscribe, request, the reply, disconnect)
// against one real mosquitto broker on loopback that has a TLS listener and a plain one, with a stand-in zone server
// answering on the plain listener. Plain and TLS checks alternate in the same run, so a busy moment of the machine
// shows on all sides alike; the ratio of the medians is the handshake's cost (a person notices 100 ms). Three kinds
// alternate: plain TCP; TLS with the same settings each time, as a console makes every exchange (the connections
// share one TLS context and resume the session of an earlier one); and TLS with settings that are new each time (a
// CA file of another name), so that each connection sets up its context and checks the server in a full handshake,
// which is what every TLS exchange cost before connections shared them.
//
// The handshake's cost depends on OpenSSL's configuration, which is the machine's administrator's to choose: the key
// exchange groups it lists first decide how much arithmetic both sides do. So the figures come twice: once under the
// configuration this machine gives the client and the broker (OPENSSL_CONF, else OpenSSL's own file), and once under
// OpenSSL's built-in defaults, which is what a fresh Debian 12 gives (its /etc/ssl/openssl.cnf sets no TLS policy):
// the program runs itself and its broker again with OPENSSL_CONF naming an empty file.
//
// Beside it, what setting up one connection's TLS context costs when it trusts the system's CA store, for the first
// connection of the run and for later ones.
//
// Run: bench_tlszonecheck [--smoke] [iterations] (it makes its own certificates with openssl and starts its own
// broker; needs mosquitto in PATH or JOYRA_MOSQUITTO). --smoke makes one check of each kind after the warm-up: it
// shows that they still work. A check that fails ends the run non-zero.

#include "messaging/BrokerConnection.h"
#include "messaging/Exchanges.h"
#include "messaging/TlsContext.h"
#include "protocol/Topics.h"
#include "support/CertificateKit.h"
#include "support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <openssl/ssl.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <numeric>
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

// Milliseconds for one zone check's exchange, or a negative value when it failed. `cpu` gets the milliseconds of
// processor time this process spent meanwhile (the client, and the stand-in zone server's share), so that what is left
// of the time is the broker's and the wire's.
double timedCheck(const BrokerEndpoint& endpoint, std::vector<double>* cpu = nullptr)
{
    RequestReply exchange;
    exchange.kind = ConnectionKind::ZoneCheck;
    exchange.endpoint = endpoint;
    exchange.zoneSerial = serial;
    exchange.appUuid16 = uuid16;
    exchange.request = QStringLiteral("check");
    exchange.listener = [](const QString&) { return true; };
    QElapsedTimer clock;
    const std::clock_t cpuStart = std::clock();
    clock.start();
    const ExchangeOutcome outcome = QCoro::waitFor(requestAndReply(exchange));
    const double took = double(clock.nsecsElapsed()) / 1e6;
    if (cpu)
        cpu->push_back(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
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

// Whether one more connection with these settings resumed an earlier session, as the same-settings checks should.
bool resumes(const BrokerEndpoint& endpoint)
{
    BrokerConnection c(endpoint, QStringLiteral("bench-resume-probe"));
    const bool ok = QCoro::waitFor(c.connectToBroker()).ok();
    const bool resumed = ok && c.tlsSessionResumed();
    c.disconnectFromBroker();
    return resumed;
}

void printSeries(const char* label, const std::vector<double>& times, const std::vector<double>& cpu)
{
    std::printf("  %-44s median %.2f ms (min %.2f, max %.2f); this process's CPU: mean %.2f ms\n", label, median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size()));
}

// One configuration's figures, measured in this process against a broker it starts. False when something failed.
bool measure(const char* name, const QByteArray& configuration, bool smoke, int iterations)
{
    const double firstSystemContext = timedSystemContext();
    std::vector<double> systemContexts;
    for (int i = 0; i < (smoke ? 1 : 21); ++i)
        systemContexts.push_back(timedSystemContext());
    if (firstSystemContext < 0 || *std::min_element(systemContexts.begin(), systemContexts.end()) < 0)
        return false;

    test::CertificateKit kit;
    if (!kit.make()) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: %s\n", qPrintable(kit.errorString()));
        return false;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: no free loopback port: %s\n",
                     qPrintable(probe.errorString()));
        return false;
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
        return false;
    }
    const BrokerEndpoint tls = broker.endpoint();
    const BrokerEndpoint plain(QStringLiteral("127.0.0.1"), plainPort);
    // Settings no connection had before: the same CA under a name of its own. A copy that failed leaves a name no
    // file has, and the check fails.
    int freshCount = 0;
    const auto freshTls = [&] {
        BrokerEndpoint endpoint = tls;
        endpoint.tls.caFile = kit.folder() + QStringLiteral("/fresh-ca-%1.pem").arg(++freshCount);
        QFile::copy(kit.caFile(), endpoint.tls.caFile);
        return endpoint;
    };

    // The zone server stand-in: answers every request at once.
    BrokerConnection server(plain, QStringLiteral("bench-zone-server"));
    QObject::connect(&server, &BrokerConnection::messageReceived, &server,
                     [&server](const QString&, const QByteArray&) {
                         server.publish(replyTopic(serial, uuid16), QStringLiteral("ok"));
                     });
    QSignalSpy subscribed(&server, &BrokerConnection::subscribed);
    if (!QCoro::waitFor(server.connectToBroker()).ok()) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: the zone server stand-in cannot connect\n");
        return false;
    }
    server.subscribe(serverTopic(serial, uuid16));
    if (!subscribed.wait(5000)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: the zone server stand-in cannot subscribe\n");
        return false;
    }

    // One of each first, so none pays for loading what another loaded already.
    if (timedCheck(plain) < 0 || timedCheck(tls) < 0 || timedCheck(freshTls()) < 0)
        return false;
    std::vector<double> plainTimes;
    std::vector<double> tlsTimes;
    std::vector<double> freshTimes;
    std::vector<double> plainCpu;
    std::vector<double> tlsCpu;
    std::vector<double> freshCpu;
    for (int i = 0; i < iterations; ++i) {
        const double p = timedCheck(plain, &plainCpu);
        const double t = timedCheck(tls, &tlsCpu);
        const double f = timedCheck(freshTls(), &freshCpu);
        if (p < 0 || t < 0 || f < 0)
            return false;
        plainTimes.push_back(p);
        tlsTimes.push_back(t);
        freshTimes.push_back(f);
    }
    const double plainMedian = median(plainTimes);
    const double tlsMedian = median(tlsTimes);
    const double freshMedian = median(freshTimes);
    std::printf("== %s: %s\n", name, configuration.constData());
    std::printf("zone check on loopback, %d each, alternating\n", iterations);
    printSeries("plain TCP:", plainTimes, plainCpu);
    printSeries("TLS, same settings (shared, resumed):", tlsTimes, tlsCpu);
    printSeries("TLS, new settings each time (full handshake):", freshTimes, freshCpu);
    std::printf("  a later TLS connection with the same settings resumed its session: %s\n",
                resumes(tls) ? "yes" : "no");
    std::printf("  ratio full handshake / plain: %.2f (TLS adds %.2f ms), as every TLS exchange cost before\n",
                freshMedian / plainMedian, freshMedian - plainMedian);
    std::printf("  ratio TLS / plain: %.2f (TLS adds %.2f ms)\n", tlsMedian / plainMedian, tlsMedian - plainMedian);
    std::printf("  goal under %s: a TLS zone check <= 3x the plain one: %s\n", name,
                verdict(tlsMedian <= 3 * plainMedian));
    std::printf("TLS context on the system CA store: first of the run %.2f ms, later ones median %.2f ms\n",
                firstSystemContext, median(systemContexts));
    server.disconnectFromBroker();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool smoke = arguments.removeAll(QStringLiteral("--smoke")) > 0;
    // Set when this run is the second one, under OpenSSL's built-in defaults.
    const QString builtInMarker = QStringLiteral("--under-openssl-defaults");
    const bool builtIn = arguments.removeAll(builtInMarker) > 0;
    const int iterations = smoke ? 1 : std::max(3, arguments.value(0, QStringLiteral("41")).toInt());

    if (builtIn)
        return measure("OpenSSL's built-in defaults", "OPENSSL_CONF " + qgetenv("OPENSSL_CONF") + " (empty)", smoke,
                       iterations)
                   ? 0
                   : 1;

    const QByteArray conf = qgetenv("OPENSSL_CONF");
    // OpenSSL names its folder as 'OPENSSLDIR: "/usr/lib/ssl"'.
    const QByteArray machine =
        conf.isEmpty() ? QByteArray("openssl.cnf in ") + OpenSSL_version(OPENSSL_DIR) : "OPENSSL_CONF " + conf;
    if (!measure("this machine's OpenSSL configuration", machine, smoke, iterations))
        return 1;
    std::fflush(stdout);

    // The same again in a process of its own, with its broker, under an empty configuration file: OpenSSL then reads
    // no policy, as on a fresh Debian 12.
    QTemporaryDir dir;
    QFile empty(dir.filePath(QStringLiteral("empty-openssl.cnf")));
    if (!dir.isValid() || !empty.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: no empty OpenSSL configuration file\n");
        return 1;
    }
    empty.close();
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), empty.fileName());
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList againArguments{builtInMarker, QString::number(iterations)};
    if (smoke)
        againArguments << QStringLiteral("--smoke");
    again.start(QCoreApplication::applicationFilePath(), againArguments);
    if (!again.waitForFinished(-1) || again.exitStatus() != QProcess::NormalExit || again.exitCode() != 0) {
        std::fprintf(stderr, "bench_tlszonecheck: FAILED: the run under OpenSSL's built-in defaults failed\n");
        return 1;
    }
    return 0;
}
