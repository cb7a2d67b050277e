// The session's list load and memo save on a real broker, with a stand-in zone server that records what reaches it.
#include "core/Console.h"
#include "protocol/Topics.h"
#include "support/BrokerPeer.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "zone/ZoneSession.h"

#include <QTcpServer>
#include <QtTest>

using namespace joyra;
using joyra::test::launch;
using Status = ExchangeOutcome::Status;
using namespace std::chrono_literals;

namespace {

const QString uuid16 = QStringLiteral("0000000000000042");

// The record is shared because saveRemark writes the new memo into the same object the test holds,
// and the test reads it back from there afterwards.
std::shared_ptr<DeviceRecord> record(const QStringList& fields)
{
    return std::make_shared<DeviceRecord>(fields);
}

// A full Munto record with the memo given.
QStringList muntoFields(const QString& memo)
{
    // Sixteen fields. Position matters: index 1 is the type code that picks the memo table ("2"
    // gives munto), index 2 is the MAC that goes into the request, and index 14 is the memo.
    return {"g", "2", "AA:BB:CC:DD:EE:07", "", "1", "", "", "0", "55", "1", "", "", "", "", memo, "2.0"};
}

} // namespace

class TestDeviceListLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsWithTheSelectionsCodes_data();
    void loadsWithTheSelectionsCodes();
    void messageThatIsNotUtf8IsDropped();
    void replyOverTheLimitIsRefused_data();
    void replyOverTheLimitIsRefused();
    void failedConnectIsPrintedAndReported();
    void noReplyEndsAtTheLimit();
    void cancelledLoadClosesAndIgnoresItsReply();
    void loadWaitsForMemoSavesInFlight();
    void remarkSendsExactBytes_data();
    void remarkSendsExactBytes();
    void remarkUnchangedSendsNothing();
    void remarkWithBrokerDownIsPrinted();
    void remarkSaveOutlivesItsSession();

private:
    // Without an endpoint the session talks to the shared broker; the tests of a refused or silent
    // broker pass their own.
    std::unique_ptr<ZoneSession> session(const QString& serial, std::optional<BrokerEndpoint> endpoint = {});
    QString serverTopicOf(const QString& serial) const { return serverTopic(serial, uuid16); }

    joyra::test::MosquittoBroker _broker;
    joyra::test::BrokerPeer _server;
    QStringList _console;
    // Sockets open when the test began. A test that ends with the same number has left no
    // connection behind.
    int _sockets = 0;
};

void TestDeviceListLoad::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    // The multi-level wildcard covers whatever serial and installation ID follow, so one
    // subscription made here serves all the tests.
    QVERIFY(_server.start(_broker.endpoint(), QStringLiteral("toServer/#")));
}

void TestDeviceListLoad::init()
{
    _console.clear();
    setConsoleTap([this](const QString& line) { _console << line; });
    _sockets = joyra::test::openSocketCount();
}

void TestDeviceListLoad::cleanup()
{
    // The tap holds a pointer to this object, so it is taken off after each test, failed ones
    // included.
    setConsoleTap({});
}

std::unique_ptr<ZoneSession> TestDeviceListLoad::session(const QString& serial, std::optional<BrokerEndpoint> endpoint)
{
    auto zone = std::make_unique<ZoneSession>(endpoint.value_or(_broker.endpoint()));
    zone->setZoneSerial(serial);
    zone->setAppUuid16(uuid16);
    return zone;
}

void TestDeviceListLoad::loadsWithTheSelectionsCodes_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("detail");
    QTest::addColumn<QByteArray>("request");
    // The request carries the two codes as they are, family first: family 1 with detail 2 becomes
    // LOAD_DEVICE_LIST/1/2, and 0/0 asks for everything.
    QTest::newRow("all") << 0 << 0 << QByteArray("LOAD_DEVICE_LIST/0/0");
    QTest::newRow("vexa wall") << 1 << 2 << QByteArray("LOAD_DEVICE_LIST/1/2");
    QTest::newRow("munto ambulance") << 2 << 2 << QByteArray("LOAD_DEVICE_LIST/2/2");
    QTest::newRow("tindo") << 3 << 0 << QByteArray("LOAD_DEVICE_LIST/3/0");
}

void TestDeviceListLoad::loadsWithTheSelectionsCodes()
{
    QFETCH(int, family);
    QFETCH(int, detail);
    QFETCH(QByteArray, request);
    // A serial for each row, such as LIST-1-2. The checks on the broker's log below search by
    // serial and would otherwise match the row before.
    const QString serial = QStringLiteral("LIST-%1-%2").arg(family).arg(detail);
    // A bar separates records and a slash separates fields, so this reply holds two records, of
    // three and of four fields. It is set up before the load starts, since the answer may follow
    // the request at once.
    _server.answerWith(replyTopic(serial, uuid16), {QStringLiteral("g/1/AA|g/2/BB/x")});
    const int requestsBefore = _server.requests().size();
    auto zone = session(serial);
    // The load runs while the test's event loop turns; the holder stays empty until it has ended,
    // which is what the next line waits for.
    const auto load = launch(zone->loadDeviceList(family, detail));
    QTRY_VERIFY(load->has_value());
    QCOMPARE(load->value().outcome.status, Status::Done);
    QCOMPARE(load->value().records.size(), 2);
    QCOMPARE(load->value().records.at(1)->fields(), (QStringList{"g", "2", "BB", "x"}));
    // Comparing the whole tail of the list shows that the request went out once, with nothing
    // before or after it.
    QCOMPARE(_server.requests().mid(requestsBefore), QByteArrayList{request});
    // The list connection presents the zone serial over MQTT 3.1, and closes itself after the reply.
    QCOMPARE(_broker.connectionDetails(serial), QStringLiteral("p1, c1, k20"));
    // The result can be there before the broker has handled the DISCONNECT and before the socket
    // is gone, so both are waited for.
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    QTRY_COMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::messageThatIsNotUtf8IsDropped()
{
    const QString serial = QStringLiteral("LIST-UTF");
    // "é" travels as the single byte E9, which is not UTF-8; the next message is the reply.
    _server.answerWith(replyTopic(serial, uuid16), {QStringLiteral("é/1/AA"), QStringLiteral("g/3/CC")});
    auto zone = session(serial);
    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY(load->has_value());
    QCOMPARE(load->value().outcome.status, Status::Done);
    // One record means that the first message neither ended the load nor left an entry behind: the
    // load went on waiting and took the second message.
    QCOMPARE(load->value().records.size(), 1);
    QCOMPARE(load->value().records.at(0)->typeCode(), QStringLiteral("3"));
}

void TestDeviceListLoad::replyOverTheLimitIsRefused_data()
{
    // Bytes by which the reply exceeds the limit. The limit is derived from it, so -1 puts the
    // limit one byte above the reply's size.
    QTest::addColumn<int>("overLimit");
    QTest::addColumn<bool>("taken");
    QTest::newRow("below the limit") << -1 << true;
    QTest::newRow("at the limit") << 0 << true;
    QTest::newRow("one byte over") << 1 << false;
}

// A reply over the limit is refused before it is read: the load ends at once, with no records, and closes.
void TestDeviceListLoad::replyOverTheLimitIsRefused()
{
    QFETCH(int, overLimit);
    QFETCH(bool, taken);
    // The added one turns -1, 0 and 1 into the suffixes 0, 1 and 2.
    const QString serial = QStringLiteral("LIST-LIMIT-%1").arg(overLimit + 1);
    const QString reply = QStringLiteral("g/1/AA:00|g/2/BB:00/x|g/3/CC:00");
    _server.answerWith(replyTopic(serial, uuid16), {reply});
    auto zone = session(serial);
    // Starting from the session's own timings changes the size limit alone.
    ZoneTimings timings = zone->timings();
    // The reply is 31 characters of plain ASCII, so its size is also its length in bytes. The rows
    // give limits of 32, 31 and 30: a reply exactly as long as the limit is taken, and the last
    // one is refused.
    timings.maxMessageBytes = reply.size() - overLimit;
    zone->setTimings(timings);
    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY(load->has_value());
    if (taken) {
        QCOMPARE(load->value().outcome.status, Status::Done);
        QCOMPARE(load->value().records.size(), 3);
    } else {
        QCOMPARE(load->value().outcome.status, Status::ReplyTooLarge);
        QVERIFY(load->value().records.isEmpty());
        // The error text names the size of the refused reply, here 31, so that the printed reason
        // can be acted on.
        QVERIFY2(load->value().outcome.error.contains(QString::number(reply.size())),
                 qPrintable(load->value().outcome.error));
    }
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    QTRY_COMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::failedConnectIsPrintedAndReported()
{
    // Listening lets the system pick a free port; closing again leaves a port where a connection
    // is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const BrokerEndpoint down{QStringLiteral("127.0.0.1"), closed.serverPort()};
    closed.close();
    auto zone = session(QStringLiteral("LIST-DOWN"), down);
    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY(load->has_value());
    QCOMPARE(load->value().outcome.status, Status::ConnectFailed);
    QVERIFY(!load->value().outcome.error.isEmpty());
    // One line in all, with the same error text that the caller gets in the outcome.
    QCOMPARE(_console, QStringList{QStringLiteral("MQTT connect failed: ") + load->value().outcome.error});
    // Compared at once, without waiting: by the time a failed load reports, its sockets are
    // already closed.
    QCOMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::noReplyEndsAtTheLimit()
{
    const QString serial = QStringLiteral("LIST-SILENT");
    // With an empty list of answers the request is received and nothing comes back.
    _server.answerWith(replyTopic(serial, uuid16), {});
    auto zone = session(serial);
    ZoneTimings timings;
    // Shortened so that the test does not sit through the normal limit. The connection itself
    // works here, so the status must be NoReply and not ConnectFailed.
    timings.listReplyLimit = 200ms;
    zone->setTimings(timings);
    const auto load = launch(zone->loadDeviceList(0, 0));
    QTRY_VERIFY(load->has_value());
    QCOMPARE(load->value().outcome.status, Status::NoReply);
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    QTRY_COMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::cancelledLoadClosesAndIgnoresItsReply()
{
    const QString serial = QStringLiteral("LIST-CANCEL");
    // The reply comes late; by then the load was given up.
    _server.answerWith(replyTopic(serial, uuid16), {QStringLiteral("g/1/AA")}, 400);
    auto zone = session(serial);
    // Shared between the test and the running load, so that either may let go of it first.
    auto cancel = std::make_shared<ExchangeCancel>();
    const auto load = launch(zone->loadDeviceList(0, 0, cancel));
    // Cancelling waits until the broker has the request. The load is then past connecting and
    // inside its wait for the reply, which is 400 ms away.
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received PUBLISH from ") + serial));
    cancel->cancel();
    QTRY_VERIFY(load->has_value());
    QCOMPARE(load->value().outcome.status, Status::Cancelled);
    QVERIFY(load->value().records.isEmpty());
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    QTRY_COMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::loadWaitsForMemoSavesInFlight()
{
    // The memo connection and the list connection present the same identifier. A load started while a memo is
    // being saved must not knock the memo's connection off before the memo is out.
    const QString serial = QStringLiteral("LIST-MEMO");
    _server.answerWith(replyTopic(serial, uuid16), {QStringLiteral("g/2/AA")});
    const int requestsBefore = _server.requests().size();
    auto zone = session(serial);
    auto device = record(muntoFields(QString()));
    const auto saved = launch(zone->saveRemark(device, QStringLiteral("커버 교체")));
    QCOMPARE(zone->memoSavesInFlight(), 1);
    const auto load = launch(zone->loadDeviceList(2, 0));
    QTRY_VERIFY(load->has_value());
    QTRY_VERIFY(saved->has_value());
    QCOMPARE(load->value().outcome.status, Status::Done);
    QCOMPARE(zone->memoSavesInFlight(), 0);
    QCOMPARE(_server.requests().mid(requestsBefore),
             (QByteArrayList{"DB_SET/munto/AA:BB:CC:DD:EE:07/memo/%EC%BB%A4%EB%B2%84%20%EA%B5%90%EC%B2%B4",
                             "LOAD_DEVICE_LIST/2/0"}));
    QCOMPARE(device->memo(), QStringLiteral("커버 교체"));
    QVERIFY(!_broker.logContains(QStringLiteral("Client LIST-MEMO already connected, closing old connection.")));
    QVERIFY(_console.isEmpty());
}

void TestDeviceListLoad::remarkSendsExactBytes_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArrayList>("sent");
    // The memo the record holds afterwards. It differs from the typed text where that is trimmed,
    // where the record has no place for a memo, and where nothing is sent.
    QTest::addColumn<QString>("memoAfter");
    const QString mac = QStringLiteral("AA:BB:CC:DD:EE:07");
    // The blanks and the line break around the text go, the blank inside stays and is sent as %20.
    QTest::newRow("trimmed, Korean percent-encoded")
        << muntoFields(QString()) << QStringLiteral("  거실 벽 \n")
        << QByteArrayList{"DB_SET/munto/" + mac.toLatin1() + "/memo/%EA%B1%B0%EC%8B%A4%20%EB%B2%BD"}
        << QStringLiteral("거실 벽");
    // Slash and bar are the separators of the protocol, so they travel as %2F and %7C while the
    // record keeps them as typed.
    QTest::newRow("slash and bar cannot split the message")
        << muntoFields(QString()) << QStringLiteral("North 1/2|x")
        << QByteArrayList{"DB_SET/munto/" + mac.toLatin1() + "/memo/North%201%2F2%7Cx"}
        << QStringLiteral("North 1/2|x");
    // The typed text is trimmed before it is compared with the stored memo, which is taken as it
    // stands. The two differ here, so the memo is sent although the user changed nothing.
    QTest::newRow("stored memo with blanks is sent trimmed")
        << muntoFields(QStringLiteral(" 점검 ")) << QStringLiteral(" 점검 ")
        << QByteArrayList{"DB_SET/munto/" + mac.toLatin1() + "/memo/%EC%A0%90%EA%B2%80"} << QStringLiteral("점검");
    // An empty memo is a valid value: the request ends right after the last slash.
    QTest::newRow("cleared") << muntoFields(QStringLiteral("old")) << QString()
                             << QByteArrayList{"DB_SET/munto/" + mac.toLatin1() + "/memo/"} << QString();
    // The same record with another type code; only the table name in the request changes.
    QStringList vexa = muntoFields(QString());
    vexa[1] = QStringLiteral("1");
    QTest::newRow("vexa table") << vexa << QStringLiteral("a")
                                << QByteArrayList{"DB_SET/hopmat_vexa/" + mac.toLatin1() + "/memo/a"}
                                << QStringLiteral("a");
    // Three fields do not reach the memo's position at index 14. The memo is sent all the same,
    // but the record is not lengthened to hold it, so reading the memo back gives an empty text.
    QTest::newRow("short record is sent and stays short")
        << QStringList{"g", "3", "M1"} << QStringLiteral("b") << QByteArrayList{"DB_SET/hopmat_tindo/M1/memo/b"}
        << QString();
    // Type 4 has no table, so no request can be formed and the memo stays. The connection is still
    // made and closed, as the checks below expect for all rows.
    QStringList unknown = muntoFields(QStringLiteral("keep"));
    unknown[1] = QStringLiteral("4");
    QTest::newRow("type without a table sends nothing")
        << unknown << QStringLiteral("new") << QByteArrayList{} << QStringLiteral("keep");
}

void TestDeviceListLoad::remarkSendsExactBytes()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, typed);
    QFETCH(QByteArrayList, sent);
    QFETCH(QString, memoAfter);
    // The cut to 20 characters counts the prefix, so 15 characters of the row's name remain, as in
    // MEMO-slash-and-bar-c. Row names must differ within those 15, because the log is searched by
    // this serial.
    const QString serial =
        QStringLiteral("MEMO-%1").arg(QTest::currentDataTag()).left(20).replace(QLatin1Char(' '), QLatin1Char('-'));
    auto zone = session(serial);
    auto device = record(fields);
    const int requestsBefore = _server.requests().size();
    const int connectsBefore = _broker.connectedClientIds().size();
    const auto saved = launch(zone->saveRemark(device, typed));
    QTRY_VERIFY(saved->has_value());
    // The memo connection presents the zone serial, connects once and closes itself.
    QTRY_COMPARE(_broker.connectedClientIds().size(), connectsBefore + 1);
    QCOMPARE(_broker.connectedClientIds().last(), serial);
    QTRY_COMPARE(joyra::test::openSocketCount(), _sockets);
    // What the zone server got, in full, and on this installation's server topic only.
    QTRY_COMPARE(_server.requests().mid(requestsBefore), sent);
    // Nothing more: once the broker has handled the DISCONNECT, a marker sent now arrives behind anything else.
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + serial));
    const QByteArray marker = _server.mark(serverTopicOf(QStringLiteral("MARK")));
    QTRY_COMPARE(_server.requests().mid(requestsBefore), sent + QByteArrayList{marker});
    QCOMPARE(device->field(DeviceField::memo), memoAfter);
    // A save must not lengthen the record, which matters for the row with three fields.
    QCOMPARE(device->size(), fields.size());
    QVERIFY(_console.isEmpty());
}

void TestDeviceListLoad::remarkUnchangedSendsNothing()
{
    auto zone = session(QStringLiteral("MEMO-SAME"));
    auto device = record(muntoFields(QStringLiteral("그대로")));
    const int connectsBefore = _broker.connectedClientIds().size();
    const auto saved = launch(zone->saveRemark(device, QStringLiteral("  그대로 ")));
    QTRY_VERIFY(saved->has_value());
    QCOMPARE(zone->memoSavesInFlight(), 0);
    // The broker logs a connection before the marker it handles after it.
    const QString markTopic = serverTopicOf(QStringLiteral("MARK-SAME"));
    _server.mark(markTopic);
    QTRY_VERIFY(_broker.logContains(QLatin1Char('\'') + markTopic + QLatin1Char('\'')));
    QCOMPARE(_broker.connectedClientIds().size(), connectsBefore);
}

void TestDeviceListLoad::remarkWithBrokerDownIsPrinted()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const BrokerEndpoint down{QStringLiteral("127.0.0.1"), closed.serverPort()};
    closed.close();
    auto zone = session(QStringLiteral("MEMO-DOWN"), down);
    auto device = record(muntoFields(QStringLiteral("before")));
    const auto saved = launch(zone->saveRemark(device, QStringLiteral("after")));
    QTRY_VERIFY(saved->has_value());
    // One line for the whole save, however many attempts to connect it made.
    QCOMPARE(_console.size(), 1);
    QVERIFY2(_console.first().startsWith(QStringLiteral("MQTT remark save error: ")), qPrintable(_console.first()));
    QVERIFY(_console.first().size() > QStringLiteral("MQTT remark save error: ").size());
    // The record takes the new memo after it has been sent, so a failed save leaves the old one.
    QCOMPARE(device->memo(), QStringLiteral("before"));
    QCOMPARE(joyra::test::openSocketCount(), _sockets);
}

void TestDeviceListLoad::remarkSaveOutlivesItsSession()
{
    // The memo's connection belongs to its save, not to the session: a session deleted while the save still connects
    // leaves the save to run to its end and close its connection without touching what went with the session.
    joyra::test::FakeBroker broker;
    QVERIFY(broker.listen());
    broker.script.onConnect = joyra::test::FakeBroker::OnConnect::Silent;
    auto zone = session(QStringLiteral("MEMO-GONE"), broker.endpoint());
    ZoneTimings timings;
    timings.connackWait = 100ms;
    zone->setTimings(timings);
    auto device = record(muntoFields(QStringLiteral("before")));
    const auto saved = launch(zone->saveRemark(device, QStringLiteral("after")));
    QTRY_COMPARE(broker.packets(joyra::test::MqttPacket::Connect).size(), 1);
    QCOMPARE(zone->memoSavesInFlight(), 1);
    zone.reset();

    QTRY_VERIFY(saved->has_value());
    // Every attempt got its wait and was closed by the client; no memo left, none was kept.
    QCOMPARE(broker.connectionCount(), BrokerConnection::maxAttempts);
    QTRY_VERIFY(broker.allClosedByPeer());
    QVERIFY(broker.packets(joyra::test::MqttPacket::Publish).isEmpty());
    QCOMPARE(device->memo(), QStringLiteral("before"));
    QCOMPARE(_console.size(), 1);
    QVERIFY2(_console.first().startsWith(QStringLiteral("MQTT remark save error: ")), qPrintable(_console.first()));
}

// A core application without a GUI is enough: the tests need an event loop for the sockets and
// coroutines and show no windows.
QTEST_GUILESS_MAIN(TestDeviceListLoad)
#include "tst_devicelistload.moc"
