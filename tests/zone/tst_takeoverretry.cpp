// A list load or memo save that the broker closed under the zone serial (another console of the zone, most likely)
// is tried once more after a random wait, and only once; anything the operator starts meanwhile takes its place.
// The flow against a zone whose answers the test lines up.
#include "protocol/ZoneProtocol.h"
#include "support/Launch.h"
#include "zone/DeviceListFlow.h"

#include <QSignalSpy>
#include <QtTest>

using namespace joyra;
using namespace std::chrono_literals;
using Status = ExchangeOutcome::Status;

namespace {

ExchangeOutcome takenOver()
{
    return ExchangeOutcome::ended(Status::ConnectionLost, QStringLiteral("The broker closed the connection."),
                                  ConnectionTrouble::IdentifierTakenOver);
}

ExchangeOutcome lost()
{
    return ExchangeOutcome::ended(Status::ConnectionLost, QStringLiteral("The broker closed the connection."));
}

// Each call ends at once as the next outcome lined up says; Done (with one record for a load) when none is left.
struct LinedUpZone
{
    QList<ExchangeOutcome> loadOutcomes;
    QList<ExchangeOutcome> memoOutcomes;
    int loads = 0;
    int remarks = 0;

    DeviceListRequests requests()
    {
        DeviceListRequests requests;
        requests.loadDeviceList = [this](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
            ++loads;
            const ExchangeOutcome outcome = loadOutcomes.isEmpty() ? ExchangeOutcome{} : loadOutcomes.takeFirst();
            co_return DeviceListLoad{outcome,
                                     outcome.ok() ? readDeviceList(QStringLiteral("g/1/AA:01")) : DeviceList{}};
        };
        requests.saveRemark = [this](std::shared_ptr<DeviceRecord>, const QString&) -> QCoro::Task<ExchangeOutcome> {
            ++remarks;
            co_return memoOutcomes.isEmpty() ? ExchangeOutcome{} : memoOutcomes.takeFirst();
        };
        return requests;
    }
};

DeviceListFlow::Settings settings()
{
    DeviceListFlow::Settings s{{true, true, true}, 0ms, QStringLiteral("2.0")};
    s.takeoverRetryMin = 40ms;
    s.takeoverRetryMax = 80ms;
    return s;
}

} // namespace

class TestTakeoverRetry : public QObject
{
    Q_OBJECT
private slots:
    void loadIsRetriedOnceAfterTheRandomWait_data();
    void loadIsRetriedOnceAfterTheRandomWait();
    void theOperatorsLoadTakesTheRetrysPlace();
    void memoIsRetriedOnce_data();
    void memoIsRetriedOnce();
    void memoEditedMeanwhileIsNotOverwritten();
};

void TestTakeoverRetry::loadIsRetriedOnceAfterTheRandomWait_data()
{
    QTest::addColumn<QList<ExchangeOutcome>>("outcomes");
    QTest::addColumn<int>("loads");
    QTest::addColumn<bool>("shown");
    QTest::newRow("retry loads the list") << QList<ExchangeOutcome>{takenOver()} << 2 << true;
    QTest::newRow("pushed off twice: the banner stays")
        << QList<ExchangeOutcome>{takenOver(), takenOver()} << 2 << false;
    // Without the identifier to blame, nothing is tried again by itself.
    QTest::newRow("lost for another reason") << QList<ExchangeOutcome>{lost()} << 1 << false;
}

void TestTakeoverRetry::loadIsRetriedOnceAfterTheRandomWait()
{
    QFETCH(QList<ExchangeOutcome>, outcomes);
    QFETCH(int, loads);
    QFETCH(bool, shown);
    LinedUpZone zone;
    zone.loadOutcomes = outcomes;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy scheduled(&flow, &DeviceListFlow::takeoverRetryScheduled);
    QSignalSpy ended(&flow, &DeviceListFlow::loadEnded);
    flow.loadDeviceList();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<DeviceListLoad>().outcome.trouble, outcomes.first().trouble);
    if (loads == 1) {
        QVERIFY(!flow.isTakeoverRetryPending());
        QCOMPARE(scheduled.size(), 0);
        return;
    }
    QCOMPARE(scheduled.size(), 1);
    const auto wait = scheduled.first().first().value<std::chrono::milliseconds>();
    QVERIFY2(wait >= 40ms && wait <= 80ms, qPrintable(QString::number(wait.count())));
    QVERIFY(flow.isTakeoverRetryPending());
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(zone.loads, 2);
    QCOMPARE(!flow.records().empty(), shown);
    // One retry only: whatever the second load met, nothing more is scheduled.
    QVERIFY(!flow.isTakeoverRetryPending());
    QCOMPARE(scheduled.size(), 1);
}

void TestTakeoverRetry::theOperatorsLoadTakesTheRetrysPlace()
{
    LinedUpZone zone;
    zone.loadOutcomes = {takenOver()};
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::loadEnded);
    flow.loadDeviceList();
    QVERIFY(flow.isTakeoverRetryPending());
    // The operator presses "다시 시도" before the wait is over.
    flow.loadDeviceList();
    // Nothing is left to come.
    QVERIFY(!flow.isTakeoverRetryPending());
    QCOMPARE(zone.loads, 2);
    QCOMPARE(ended.size(), 2);
}

void TestTakeoverRetry::memoIsRetriedOnce_data()
{
    QTest::addColumn<QList<ExchangeOutcome>>("outcomes");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("retry saves the memo") << QList<ExchangeOutcome>{takenOver()} << 2 << false;
    QTest::newRow("pushed off twice: kept unsaved") << QList<ExchangeOutcome>{takenOver(), takenOver()} << 2 << true;
}

void TestTakeoverRetry::memoIsRetriedOnce()
{
    QFETCH(QList<ExchangeOutcome>, outcomes);
    QFETCH(int, saves);
    QFETCH(bool, unsaved);
    LinedUpZone zone;
    zone.memoOutcomes = outcomes;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::memoSaveEnded);
    const auto record = readDeviceList(QStringLiteral("g/1/AA:01")).front();
    flow.submitMemo(record, QStringLiteral("배터리 교체"));
    QCOMPARE(ended.size(), 1);
    // Meanwhile the field shows it unsaved, with the reason.
    QCOMPARE(flow.unsavedMemos().value(QStringLiteral("AA:01")).outcome.trouble,
             ConnectionTrouble::IdentifierTakenOver);
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(zone.remarks, saves);
    QCOMPARE(flow.unsavedMemos().contains(QStringLiteral("AA:01")), unsaved);
    // One retry only, whatever it met.
    QVERIFY(!flow.isTakeoverRetryPending());
}

void TestTakeoverRetry::memoEditedMeanwhileIsNotOverwritten()
{
    LinedUpZone zone;
    zone.memoOutcomes = {takenOver()};
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::memoSaveEnded);
    const auto record = readDeviceList(QStringLiteral("g/1/AA:01")).front();
    flow.submitMemo(record, QStringLiteral("처음 메모"));
    // The administrator hands on a newer text before the retry: that save is the one that counts.
    flow.submitMemo(record, QStringLiteral("고친 메모"));
    QCOMPARE(zone.remarks, 2);
    QVERIFY(flow.isTakeoverRetryPending());
    // The retry's wait passes, and the retry finds itself superseded.
    QTRY_VERIFY(!flow.isTakeoverRetryPending());
    QCOMPARE(zone.remarks, 2);
    QCOMPARE(ended.size(), 2);
    QVERIFY(flow.unsavedMemos().isEmpty());
}

QTEST_GUILESS_MAIN(TestTakeoverRetry)
#include "tst_takeoverretry.moc"
