#include "ZoneCheckFixture.h"
#include "support/TestVariant.h"

using namespace joyra;
using namespace joyra::test;

using namespace std::chrono_literals;

// Zone checks that end at the reply limit, counted from the subscribe. Run twice: with a short limit for the
// behaviour, and once, for the reply that never comes, with the product's five seconds (JOYRA_REAL_LIMITS), which
// only the slow run waits out.
const std::chrono::milliseconds replyLimit = realLimits() ? ZoneTimings{}.zoneCheckReplyLimit : 300ms;

class TestZoneCheckLimit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_fixture.start(), qPrintable(_fixture.broker.errorString()));
        if (realLimits())
            QCOMPARE(replyLimit.count(), 5000);
        _fixture.replyLimit = replyLimit;
    }
    void cleanup() { setConsoleTap({}); }

    void endsAtLimit_data();
    void endsAtLimit();

private:
    ZoneCheckFixture _fixture;
};

void TestZoneCheckLimit::endsAtLimit_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<bool>("checkSent");
    QTest::newRow("no reply") << QStringLiteral("ZONE-1") << QStringList{} << 0 << true;
    QTest::newRow("three fields") << QStringLiteral("ZONE-2") << QStringList{"A/1/1"} << 0 << true;
    QTest::newRow("not UTF-8") << QStringLiteral("ZONE-3") << QStringList{QString(QChar(0xC0)) + "/1/1/1"} << 0 << true;
    QTest::newRow("reply after the limit")
        << QStringLiteral("ZONE-4") << QStringList{"Z/1/1/1"} << int(replyLimit.count()) + 1000 << true;
    QTest::newRow("wildcard beside other characters") << QStringLiteral("AB+C") << QStringList{"Z/1/1/1"} << 0 << false;
    QTest::newRow("multi-level wildcard") << QStringLiteral("AB#") << QStringList{"Z/1/1/1"} << 0 << false;
}

void TestZoneCheckLimit::endsAtLimit()
{
    QFETCH(QString, serial);
    QFETCH(QStringList, replies);
    QFETCH(int, replyDelayMs);
    QFETCH(bool, checkSent);
    _fixture.prepare(serial);
    _fixture.session->setZoneFlags({true, false, false});
    _fixture.answerWith(serial, replies, replyDelayMs);
    const int requestsBefore = _fixture.server.requests().size();
    const int answersBefore = _fixture.server.answersSent();

    const ZoneCheckRun run = _fixture.run(ZoneSession::Trace::Console);
    QCOMPARE(run.answer, std::optional<bool>(false));
    QVERIFY2(run.elapsedMs >= replyLimit.count(), qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(_fixture.server.requests().size() - requestsBefore, checkSent ? 1 : 0);
    // Flags stay as the last positive check left them.
    QCOMPARE(_fixture.flags(), (QList<bool>{true, false, false}));
    QCOMPARE(_fixture.traceLines(), (QStringList{QStringLiteral("▶ MQTT 연결됨"), QStringLiteral("▶ MQTT 끊김")}));
    // A late reply, once the stand-in has sent it, changes nothing either.
    if (replyDelayMs > 0) {
        // The wait covers the delay plus five seconds, 6300 ms in the short build.
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.server.answersSent(), answersBefore + 1, replyDelayMs + 5000);
        // Sent after the late answer, so its arrival at the server shows that the broker has had
        // time to pass that answer on.
        const QByteArray marker = _fixture.server.mark(QStringLiteral("toServer/MARK/") + uuid16);
        QTRY_VERIFY(_fixture.server.requests().contains(marker));
        QCOMPARE(_fixture.flags(), (QList<bool>{true, false, false}));
    }
}

QTEST_GUILESS_MAIN(TestZoneCheckLimit)
#include "tst_zonecheck_limit.moc"
