#include "ZoneCheckFixture.h"

using namespace joyra;
using namespace joyra::test;

// Zone checks that end without waiting out the reply limit.
class TestZoneCheck : public QObject
{
    Q_OBJECT
private slots:
    // A failure here makes QtTest skip every test of the class, so the tests may rely on a running
    // broker.
    void initTestCase() { QVERIFY2(_fixture.start(), qPrintable(_fixture.broker.errorString())); }
    // Runs after each test and each data row, so a console tap does not carry over into the next
    // one.
    void cleanup() { setConsoleTap({}); }

    void replyDecides_data();
    void replyDecides();
    void firstReplyDecides_data();
    void firstReplyDecides();
    void laterReplyOfSameBurstStillSetsFlags_data();
    void laterReplyOfSameBurstStillSetsFlags();
    void presentsSerialAsIdentifier();
    void consoleLinesOfEachTrace_data();
    void consoleLinesOfEachTrace();
    void nonAsciiSerialFailsAtConnect();
    void veryLongSerialIsRejectedCleanly();
    void unreachableBrokerFailsAtOnce();
    void failureNamesTheConnectionsTrouble_data();
    void failureNamesTheConnectionsTrouble();

private:
    ZoneCheckFixture _fixture;
};

void TestZoneCheck::replyDecides_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<bool>>("flags");
    // Flags before the check are all false except Munto, so an unchanged set is recognisable.
    const QList<bool> unchanged{false, false, true};
    // A flag is false only when its field is exactly "0"; other text, even an empty field, makes
    // it true. The first field is free: "ZONE/1/0/1" gives true, false, true.
    QTest::newRow("1 0 1") << QStringLiteral("ZONE/1/0/1") << true << QList<bool>{true, false, true};
    QTest::newRow("0 1 2") << QStringLiteral("A/0/1/2") << true << QList<bool>{false, true, true};
    // After "A" come "0", "" and "0", hence false, true, false.
    QTest::newRow("empty field is not 0") << QStringLiteral("A/0//0") << true << QList<bool>{false, true, false};
    QTest::newRow("00 and blank-0 are not 0") << QStringLiteral("A/00/ 0/0 ") << true << QList<bool>{true, true, true};
    // The shortest reply that counts: four fields, the last three empty, so all flags become true.
    QTest::newRow("one char and three slashes") << QStringLiteral("x///") << true << QList<bool>{true, true, true};
    QTest::newRow("fields after the fourth ignored")
        << QStringLiteral("A/0/0/0/1/1") << true << QList<bool>{false, false, false};
    QTest::newRow("no zone") << QStringLiteral("ERR_NO_ZONE") << false << unchanged;
    // The reply has enough fields with valid flags, yet the error text anywhere in it wins, and
    // the flags stay as they were.
    QTest::newRow("no zone inside a longer text") << QStringLiteral("A/1/1/1/ERR_NO_ZONE!") << false << unchanged;
}

void TestZoneCheck::replyDecides()
{
    QFETCH(QString, reply);
    QFETCH(bool, answer);
    QFETCH(QList<bool>, flags);
    const QString serial = QStringLiteral("ZONE-A");
    _fixture.prepare(serial);
    _fixture.session->setZoneFlags({false, false, true});
    _fixture.answerWith(serial, {reply});
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Quiet);
    // The answer is optional, so a run that ended without one equals neither true nor false and
    // fails here.
    QCOMPARE(run.answer, std::optional<bool>(answer));
    // Decided by the reply, not by the limit.
    QVERIFY2(run.elapsedMs < 4000, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(_fixture.flags(), flags);
}

void TestZoneCheck::firstReplyDecides_data()
{
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<bool>("answer");
    // Opposite replies in both orders show that the answer comes from the first reply that counts,
    // not from the last or from an accept anywhere in the list.
    QTest::newRow("accept then reject") << QStringList{"Z/1/1/1", "ERR_NO_ZONE"} << true;
    QTest::newRow("reject then accept") << QStringList{"ERR_NO_ZONE", "Z/1/1/1"} << false;
    // "Z/1/1" has only three fields, so it decides nothing and the check goes on listening.
    QTest::newRow("short reply then accept") << QStringList{"Z/1/1", "Z/1/1/1"} << true;
    // The byte 0xFF occurs in no valid UTF-8 text. Such a reply is passed over although it has
    // four fields.
    QTest::newRow("not UTF-8 then accept") << QStringList{QString(QChar(0xFF)) + "/1/1/1", "Z/1/1/1"} << true;
}

void TestZoneCheck::firstReplyDecides()
{
    QFETCH(QStringList, replies);
    QFETCH(bool, answer);
    const QString serial = QStringLiteral("ZONE-B");
    _fixture.prepare(serial);
    _fixture.answerWith(serial, replies);
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Quiet);
    QCOMPARE(run.answer, std::optional<bool>(answer));
    // 4000 ms lies below the five-second reply limit, so a check that waited the limit out would
    // fail here.
    QVERIFY(run.elapsedMs < 4000);
}

void TestZoneCheck::laterReplyOfSameBurstStillSetsFlags_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<bool>>("flags");
    // The first reply fixes the answer, but the flags are taken from the second, so both are
    // compared separately.
    QTest::newRow("accept, then other flags")
        << QByteArray("Z/1/1/1") << QByteArray("Z/0/0/0") << true << QList<bool>{false, false, false};
    // The answer stays false and the flags still change: a rejection does not stop a later accept
    // in the same burst from setting them.
    QTest::newRow("reject, then accept") << QByteArray("ERR_NO_ZONE") << QByteArray("Z/1/0/1") << false
                                         << QList<bool>{true, false, true};
}

// Both replies leave the broker in one write, so they reach the check in one burst, before it stops listening.
void TestZoneCheck::laterReplyOfSameBurstStillSetsFlags()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, answer);
    QFETCH(QList<bool>, flags);
    FakeBroker broker;
    QVERIFY(broker.listen());
    const QString serial = QStringLiteral("ZONE-BURST");
    _fixture.prepare(serial, broker.endpoint());
    const QByteArray reply = replyTopic(serial, uuid16).toLatin1();
    // Only the CHECK publish sets off the replies. Joining both packets into one send() is what
    // makes the burst; two sends could arrive apart.
    broker.onPacket = [&](int connection, const MqttPacket& packet) {
        if (packet.type == MqttPacket::Publish && packet.payload() == "CHECK")
            broker.send(connection, FakeBroker::publishPacket(reply, first) + FakeBroker::publishPacket(reply, second));
    };
    // The second argument is false whenever the peer is a FakeBroker;
    // failureNamesTheConnectionsTrouble derives it from its peer in the same way.
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Quiet, false);
    QCOMPARE(run.answer, std::optional<bool>(answer));
    QCOMPARE(_fixture.flags(), flags);
    // The check closed its connection itself, with a DISCONNECT.
    QTRY_VERIFY(broker.allClosedByPeer());
    // Counted after the close has been seen, since the DISCONNECT travels ahead of the close on
    // the same connection.
    QCOMPARE(broker.packets(MqttPacket::Disconnect).size(), 1);
}

void TestZoneCheck::presentsSerialAsIdentifier()
{
    const QString serial = QStringLiteral("ZONE-ID-1");
    _fixture.prepare(serial);
    _fixture.answerWith(serial, {QStringLiteral("Z/1/1/1")});
    QCOMPARE(_fixture.run(ZoneSession::Trace::Quiet).answer, std::optional<bool>(true));
    // The client identifier has to be the serial, and the installation's own id must not appear as
    // one.
    QVERIFY(_fixture.broker.connectedClientIds().contains(serial));
    QVERIFY(!_fixture.broker.connectedClientIds().contains(uuid16));
    // Compared as one exact text, so a change to any of the connection parameters it lists fails
    // here.
    QCOMPARE(_fixture.broker.connectionDetails(serial), QStringLiteral("p1, c1, k20"));
    // One CHECK reached the server, on this installation's server topic.
    QVERIFY(_fixture.server.requests().contains("CHECK"));
}

void TestZoneCheck::consoleLinesOfEachTrace_data()
{
    QTest::addColumn<ZoneSession::Trace>("trace");
    QTest::addColumn<QStringList>("lines");
    // The two lines say "MQTT connected" and "MQTT disconnected". The whole list is compared, so
    // their order counts and no further line may appear.
    QTest::newRow("traced, as for a typed serial")
        << ZoneSession::Trace::Console << QStringList{QStringLiteral("▶ MQTT 연결됨"), QStringLiteral("▶ MQTT 끊김")};
    QTest::newRow("quiet") << ZoneSession::Trace::Quiet << QStringList{};
}

void TestZoneCheck::consoleLinesOfEachTrace()
{
    QFETCH(ZoneSession::Trace, trace);
    QFETCH(QStringList, lines);
    const QString serial = QStringLiteral("ZONE-C");
    _fixture.prepare(serial);
    _fixture.answerWith(serial, {QStringLiteral("Z/1/1/1")});
    QCOMPARE(_fixture.run(trace).answer, std::optional<bool>(true));
    QCOMPARE(_fixture.traceLines(), lines);
}

void TestZoneCheck::nonAsciiSerialFailsAtConnect()
{
    const QString serial = QStringLiteral("조이라-1");
    _fixture.prepare(serial);
    // An accepting reply stands ready, so the false answer below cannot come from a silent server.
    _fixture.answerWith(serial, {QStringLiteral("Z/1/1/1")});
    const int requestsBefore = _fixture.server.requests().size();
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Console);
    QCOMPARE(run.answer, std::optional<bool>(false));
    QVERIFY(run.elapsedMs < 4000);
    // Nothing reaches the zone server: a marker sent now arrives first.
    const QByteArray marker = _fixture.server.mark(QStringLiteral("toServer/MARK/") + uuid16);
    // Everything received since the count was taken must be the marker alone; a CHECK sent earlier
    // would stand before it in the list.
    QTRY_COMPARE(_fixture.server.requests().mid(requestsBefore), QByteArrayList{marker});
    QVERIFY(!_fixture.traceLines().contains(QStringLiteral("▶ MQTT 연결됨")));
}

void TestZoneCheck::veryLongSerialIsRejectedCleanly()
{
    // 10,000 ASCII bytes still fit MQTT's limit of 65,535 bytes for a string, so the serial can be
    // encoded. Only the answer is asserted, not how soon it comes.
    const QString serial(10'000, QLatin1Char('S'));
    _fixture.prepare(serial);
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Quiet);
    QCOMPARE(run.answer, std::optional<bool>(false));
}

void TestZoneCheck::unreachableBrokerFailsAtOnce()
{
    // Listening once obtains a free port from the system; after close() nobody listens there, so
    // the connection is refused. The port must be read before close(), which resets it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const BrokerEndpoint closed{QStringLiteral("127.0.0.1"), probe.serverPort()};
    probe.close();
    _fixture.prepare(QStringLiteral("ZONE-D"), closed);
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Console);
    QCOMPARE(run.answer, std::optional<bool>(false));
    QVERIFY(run.elapsedMs < 4000);
    QVERIFY(!_fixture.traceLines().contains(QStringLiteral("▶ MQTT 연결됨")));
}

namespace {
// Where a check of the trouble table connects to.
enum class Peer
{
    ClosedPort,
    FakeBroker,
    RealBroker,
};
} // namespace

void TestZoneCheck::failureNamesTheConnectionsTrouble_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<FakeBroker::OnConnect>("onConnect");
    QTest::addColumn<int>("refuseCode");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<ConnectionTrouble>("trouble");
    const auto accept = FakeBroker::OnConnect::Accept;
    const QString serial = QStringLiteral("ZONE-WHY");
    QTest::newRow("TCP refused") << Peer::ClosedPort << accept << 0 << serial << QStringList{}
                                 << ConnectionTrouble::Unreachable;
    QTest::newRow("TCP accepted, no CONNACK") << Peer::FakeBroker << FakeBroker::OnConnect::Silent << 0 << serial
                                              << QStringList{} << ConnectionTrouble::Silent;
    QTest::newRow("closed without CONNACK") << Peer::FakeBroker << FakeBroker::OnConnect::Close << 0 << serial
                                            << QStringList{} << ConnectionTrouble::Silent;
    QTest::newRow("broker unavailable") << Peer::FakeBroker << FakeBroker::OnConnect::Refuse << 3 << serial
                                        << QStringList{} << ConnectionTrouble::ServerUnavailable;
    // The broker turns away the serial as identifier: the zone server was never asked, so the operator hears why.
    QTest::newRow("identifier rejected") << Peer::FakeBroker << FakeBroker::OnConnect::Refuse << 2 << serial
                                         << QStringList{} << ConnectionTrouble::IdentifierRejected;
    QTest::newRow("protocol refused") << Peer::FakeBroker << FakeBroker::OnConnect::Refuse << 1 << serial
                                      << QStringList{} << ConnectionTrouble::ProtocolRefused;
    QTest::newRow("zone server silent") << Peer::RealBroker << accept << 0 << QStringLiteral("ZONE-WHY-SILENT")
                                        << QStringList{} << ConnectionTrouble::Silent;
    QTest::newRow("unknown zone") << Peer::RealBroker << accept << 0 << QStringLiteral("ZONE-WHY-UNKNOWN")
                                  << QStringList{QStringLiteral("ERR_NO_ZONE")} << ConnectionTrouble::None;
    QTest::newRow("serial outside ASCII")
        << Peer::RealBroker << accept << 0 << QStringLiteral("조이라-2") << QStringList{} << ConnectionTrouble::None;
    // No broker takes the reply topic, so no request leaves: the wait is no sign of a silent server.
    QTest::newRow("wildcard in the serial")
        << Peer::RealBroker << accept << 0 << QStringLiteral("ZONE+1") << QStringList{} << ConnectionTrouble::None;
}

void TestZoneCheck::failureNamesTheConnectionsTrouble()
{
    QFETCH(Peer, peer);
    QFETCH(FakeBroker::OnConnect, onConnect);
    QFETCH(int, refuseCode);
    QFETCH(QString, serial);
    QFETCH(QStringList, replies);
    QFETCH(ConnectionTrouble, trouble);
    FakeBroker fake;
    QVERIFY(fake.listen());
    fake.script.onConnect = onConnect;
    fake.script.refuseCode = refuseCode;
    // Left empty for RealBroker, in which case prepare() uses the fixture's own broker.
    std::optional<BrokerEndpoint> endpoint;
    if (peer == Peer::FakeBroker) {
        endpoint = fake.endpoint();
    } else if (peer == Peer::ClosedPort) {
        // The probe closes when this block ends, which leaves a port without a listener by the
        // time the check runs.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        endpoint = BrokerEndpoint{QStringLiteral("127.0.0.1"), probe.serverPort()};
    }
    // The short limit has to be in place for prepare(), which hands it to the session. It is put
    // back at once because the fixture is shared with the other tests.
    _fixture.replyLimit = std::chrono::milliseconds(300);
    _fixture.prepare(serial, endpoint);
    _fixture.replyLimit = ZoneTimings{}.zoneCheckReplyLimit;
    // Starts from the session's own timings so that the 300 ms reply limit survives; only the wait
    // for CONNACK changes.
    ZoneTimings timings = _fixture.session->timings();
    timings.connackWait = std::chrono::milliseconds(150);
    _fixture.session->setTimings(timings);
    // With no replies scripted the zone server stays quiet, which is what the silent row needs.
    if (!replies.isEmpty())
        _fixture.answerWith(serial, replies);
    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Quiet, peer != Peer::FakeBroker);
    QCOMPARE(run.answer, std::optional<bool>(false));
    // The answer is false in every row, so the trouble is all that tells the causes apart.
    QCOMPARE(run.trouble, trouble);
}

QTEST_GUILESS_MAIN(TestZoneCheck)
#include "tst_zonecheck.moc"
