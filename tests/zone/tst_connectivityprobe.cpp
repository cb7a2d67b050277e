/*
 * Drives ConnectivityProbe::run to its end with QCoro::waitFor and checks the boolean it yields.
 * The cases script the link kind: anything but Wi-Fi must give true without dialling, while on
 * Wi-Fi the outcome depends on the targets. Real sockets on loopback, one port listening and one
 * closed again, cover acceptance and refusal. A connector put in place of the sockets counts or
 * records the dials and can stay silent, so that only the time bound ends the run. The last case
 * reads the default options without running anything.
 */
#include "zone/ConnectivityProbe.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace joyra;

namespace {

// An attempt that never answers, and tells when it is abandoned.
struct SilentAttempt : QObject
{
    // The counter belongs to the test and must outlive the attempt, since the destructor still
    // writes through the pointer.
    explicit SilentAttempt(int* alive) : _alive(alive) { ++*_alive; }
    ~SilentAttempt() override { --*_alive; }
    int* _alive;
};

quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. The number must be read
    // before close(), because a server that no longer listens reports 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestConnectivityProbe : public QObject
{
    Q_OBJECT
private slots:
    void otherLinksEndAtOnce_data();
    void otherLinksEndAtOnce();
    void firstSuccessEndsIt();
    void allFailuresEndIt();
    void boundEndsSilentAttempts();
    void compiledInDefaults();
};

void TestConnectivityProbe::otherLinksEndAtOnce_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::newRow("ethernet") << LinkKind::Ethernet;
    QTest::newRow("mobile") << LinkKind::Mobile;
    QTest::newRow("vpn") << LinkKind::Vpn;
    QTest::newRow("bluetooth") << LinkKind::Bluetooth;
    QTest::newRow("other or unknown") << LinkKind::Other;
    QTest::newRow("none") << LinkKind::None;
}

void TestConnectivityProbe::otherLinksEndAtOnce()
{
    QFETCH(LinkKind, kind);
    int dialled = 0;
    ConnectivityProbe::Options options;
    options.linkKind = [kind] { return kind; };
    options.targets = {QHostAddress(QHostAddress::LocalHost)};
    options.connector = [&dialled](const QHostAddress&, quint16, std::function<void(bool)>) {
        ++dialled;
        return std::unique_ptr<QObject>();
    };
    QCOMPARE(QCoro::waitFor(ConnectivityProbe::run(options)), true);
    QCOMPARE(dialled, 0);
}

void TestConnectivityProbe::firstSuccessEndsIt()
{
    // The same port listens on IPv4 loopback only, so on IPv6 loopback it is closed.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ConnectivityProbe::Options options;
    options.linkKind = [] { return LinkKind::WiFi; };
    // The refused address comes first, so one failure must not settle the result while another
    // target can still accept.
    options.targets = {QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)};
    options.port = server.serverPort();
    QCOMPARE(QCoro::waitFor(ConnectivityProbe::run(options)), true);
    QTRY_VERIFY(server.hasPendingConnections());
}

void TestConnectivityProbe::allFailuresEndIt()
{
    ConnectivityProbe::Options options;
    options.linkKind = [] { return LinkKind::WiFi; };
    options.targets = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    options.port = closedPort();
    options.bound = std::chrono::minutes(5);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(QCoro::waitFor(ConnectivityProbe::run(options)), false);
    // Refusals decide it, not the bound.
    QVERIFY(timer.elapsed() < 60'000);
}

void TestConnectivityProbe::boundEndsSilentAttempts()
{
    int alive = 0;
    QList<QHostAddress> dialled;
    ConnectivityProbe::Options options;
    options.linkKind = [] { return LinkKind::WiFi; };
    options.targets = {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("127.0.0.2")),
                       QHostAddress(QStringLiteral("::1"))};
    options.bound = std::chrono::milliseconds(300);
    options.connector = [&](const QHostAddress& address, quint16 port, std::function<void(bool)>) {
        dialled.append(address);
        // A failing QCOMPARE executes a bare return, which a lambda that returns a pointer cannot
        // compile; the inner void lambda gives it a place to return from. Port 53 is the default,
        // as this case sets none.
        [&] { QCOMPARE(port, quint16(53)); }();
        return std::make_unique<SilentAttempt>(&alive);
    };
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(QCoro::waitFor(ConnectivityProbe::run(options)), false);
    // The callback is dropped unanswered, so a shorter time would mean something other than the
    // bound ended the run.
    QVERIFY(timer.elapsed() >= 300);
    // All attempts started together, and none is left running afterwards.
    QCOMPARE(dialled, options.targets);
    QCOMPARE(alive, 0);
}

void TestConnectivityProbe::compiledInDefaults()
{
    const ConnectivityProbe::Options options;
    QCOMPARE(options.port, quint16(53));
    QCOMPARE(options.bound, std::chrono::milliseconds(10'000));
    int v4 = 0, v6 = 0;
    for (const QHostAddress& target : options.targets) {
        QVERIFY(!target.isNull());
        (target.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6)++;
    }
    QCOMPARE(v4, 3);
    QCOMPARE(v6, 3);
}

QTEST_GUILESS_MAIN(TestConnectivityProbe)
#include "tst_connectivityprobe.moc"
