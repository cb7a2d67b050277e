// The device list's rules without widgets or a broker: the flow against a zone the test scripts.
#include "protocol/DeviceCatalogue.h"
#include "protocol/ZoneProtocol.h"
#include "support/Launch.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QSignalSpy>
#include <QtTest>

#include <coroutine>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

// The zone as the flow sees it: every call in order, and each load waits until the test answers it, which resumes
// it at once. Loads still waiting when the zone goes are answered as given up.
class ScriptedZone
{
public:
    // Shared between the list and the coroutine that waits on it, so an entry keeps its index and
    // stays valid after it has been answered.
    struct Load
    {
        int family = 0;
        int detail = 0;
        // Kept so that a test can see whether the flow cancelled the load. The zone never acts on
        // it, which lets a test answer a cancelled load all the same.
        std::shared_ptr<ExchangeCancel> cancel;
        std::optional<DeviceListLoad> answer;
        // Null until the coroutine suspends, and null again once answer() has taken the handle to
        // resume it.
        std::coroutine_handle<> waiting;
    };

    // A coroutine left suspended would never finish, so each open load gets an empty answer. The
    // tests declare the zone before the flow, so the flow is already gone here and the resumed
    // code has to cope with that. The loop goes by index and rereads the size because resumed code
    // runs inside it.
    ~ScriptedZone()
    {
        for (qsizetype i = 0; i < loads.size(); ++i)
            if (!loads.at(i)->answer)
                answer(int(i), DeviceListLoad{});
    }

    DeviceListRequests requests()
    {
        DeviceListRequests requests;
        requests.loadDeviceList = [this](int family, int detail, std::shared_ptr<ExchangeCancel> cancel) {
            auto entry = std::make_shared<Load>(Load{family, detail, std::move(cancel), {}, {}});
            loads << entry;
            calls << QStringLiteral("load %1/%2").arg(family).arg(detail);
            return waitForAnswer(std::move(entry));
        };
        requests.saveRemark = [this](std::shared_ptr<DeviceRecord> record,
                                     const QString& text) -> QCoro::Task<ExchangeOutcome> {
            calls << QStringLiteral("memo %1 %2").arg(record->mac(), text);
            // Every memo save ends as the test's next outcome says, at once; Done when it says nothing.
            co_return memoOutcomes.isEmpty() ? ExchangeOutcome{} : memoOutcomes.takeFirst();
        };
        return requests;
    }

    void answer(int index, const DeviceListLoad& load)
    {
        // A copy of the pointer, not a reference into the list: the resumed code may start another
        // load, and appending can move the list's storage.
        const std::shared_ptr<Load> entry = loads.at(index);
        // The answer must be stored before the resume, because await_resume reads it straight
        // away. Taking the handle out first means a second answer to the same load cannot resume a
        // finished coroutine.
        entry->answer = load;
        if (const auto waiting = std::exchange(entry->waiting, {}))
            waiting.resume();
    }

    // The requests the loads sent, as "family/detail".
    QStringList requestCodes() const
    {
        // Built from the loads alone, so memo saves, which also stand in calls, do not disturb the
        // comparison.
        QStringList codes;
        for (const auto& load : loads)
            codes << QStringLiteral("%1/%2").arg(load->family).arg(load->detail);
        return codes;
    }

    QList<std::shared_ptr<Load>> loads;
    QStringList calls;
    QList<ExchangeOutcome> memoOutcomes;

private:
    // Ready at once if the answer is already there; otherwise it leaves the coroutine's handle in
    // the load for answer() to pick up. await_resume may dereference the optional because both
    // ways lead there only after an answer is set.
    struct Answered
    {
        std::shared_ptr<Load> load;
        bool await_ready() const noexcept { return load->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { load->waiting = waiting; }
        DeviceListLoad await_resume() const { return *load->answer; }
    };

    // The load is taken by value so that the coroutine frame owns a share of it through the
    // suspension.
    static QCoro::Task<DeviceListLoad> waitForAnswer(std::shared_ptr<Load> load)
    {
        // A named awaiter: GCC 12 destroys a temporary one twice.
        Answered answered{std::move(load)};
        const DeviceListLoad result = co_await answered;
        co_return result;
    }
};

// The only places that build a load's outcome.
DeviceListLoad loaded(const QString& reply)
{
    // The text goes through the real parser, so the tests write replies as the zone would send
    // them, records parted by "|" and fields by "/".
    return DeviceListLoad{ExchangeOutcome::ended(ExchangeOutcome::Status::Done), readDeviceList(reply)};
}

// An exchange that ended badly, with no records. It differs from a default DeviceListLoad{}, which
// the flow treats as given up and does not announce.
DeviceListLoad failed()
{
    return DeviceListLoad{ExchangeOutcome::ended(ExchangeOutcome::Status::NoReply, {}, ConnectionTrouble::Silent), {}};
}

// A record of exactly 16 fields whose latest version is the text given.
QString reporting(const QString& mac, const QString& version)
{
    // Fields not set stay empty but still take their place, so the version lands at index 15. With
    // "AA:0" and "2.1" the text is "g/1/AA:0", thirteen slashes, then "2.1".
    QStringList fields(16);
    fields[0] = QStringLiteral("g");
    fields[1] = QStringLiteral("1");
    fields[2] = mac;
    fields[15] = version;
    return fields.join(QLatin1Char('/'));
}

// The number of records so far makes each address distinct: two versions give AA:0 and AA:1. An
// empty list gives an empty text, a reply without devices.
QString reportingAll(const QStringList& versions)
{
    QStringList records;
    for (const QString& version : versions)
        records << reporting(QStringLiteral("AA:%1").arg(records.size()), version);
    return records.join(QLatin1Char('|'));
}

// The last member, "2.0", is the running version that reported versions are compared with. The
// wait is short by default so that cases that go through a reload stay quick.
DeviceListFlow::Settings settings(ZoneFlags flags = {true, true, true},
                                  std::chrono::milliseconds reloadAfterSave = 50ms)
{
    return DeviceListFlow::Settings{flags, reloadAfterSave, QStringLiteral("2.0")};
}

// A record with the settings fields a save writes: rotation, volume and nickname.
QString stored(const QString& mac, const QString& rotation, const QString& volume, const QString& nickname = {})
{
    // The nickname at index 12 is the last field. For example "AA:01", "2", "55" and "홉" give
    // "g/1/AA:01//1///2/55////홉".
    QStringList fields(13);
    fields[0] = QStringLiteral("g");
    fields[1] = QStringLiteral("1");
    fields[2] = mac;
    fields[4] = QStringLiteral("1");
    fields[7] = rotation;
    fields[8] = volume;
    fields[12] = nickname;
    return fields.join(QLatin1Char('/'));
}

// Keeps the order and any duplicates, so one string comparison checks both which devices came and
// how they were sorted.
QString macs(const DeviceListLoad& load)
{
    QStringList out;
    for (const auto& record : load.records)
        out << record->mac();
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestDeviceListFlow : public QObject
{
    Q_OBJECT
private slots:
    void familiesFromTheFlagsOnce_data();
    void familiesFromTheFlagsOnce();
    void requestCodesOfEveryChoice_data();
    void requestCodesOfEveryChoice();
    void newestLoadWins_data();
    void newestLoadWins();
    void loadTheZoneGaveUpChangesNothing();
    void stoppedLoadEndsNowAndLeavesItsReadBack();
    void reloadsOnlyAfterASavedPageAndNotBeforeTheWait_data();
    void reloadsOnlyAfterASavedPageAndNotBeforeTheWait();
    void flowGoneDuringTheWaitLoadsNothing();
    void holdsSaved_data();
    void holdsSaved();
    void readBackSaysOnlyWhatWasChecked_data();
    void readBackSaysOnlyWhatWasChecked();
    void readBackWaitsForALoadThatCanTell();
    void readBackAfterASavedPage_data();
    void readBackAfterASavedPage();
    void readBackByTheLoadThatReplacesTheReload();
    void updatePromptAtMostOncePerPage_data();
    void updatePromptAtMostOncePerPage();
    void memoBeingEditedIsHandedOnFirst();
    void failedMemoIsKeptUntilSavedStoredOrDiscarded();
    void filterHoldsThroughReloads();
    void flowGoneCancelsItsLoad();
    void selectionKeepsListedDevicesThroughLoads();
};

void TestDeviceListFlow::familiesFromTheFlagsOnce_data()
{
    QTest::addColumn<ZoneFlags>("flags");
    QTest::addColumn<QList<int>>("families");
    // The entry for all families comes first in every row, even when no flag is set, so the list
    // offered is never empty.
    QTest::newRow("none") << ZoneFlags{false, false, false} << QList<int>{FamilyCode::all};
    QTest::newRow("all three, tindo before vexa")
        << ZoneFlags{true, true, true}
        << QList<int>{FamilyCode::all, FamilyCode::hopmatTindo, FamilyCode::hopmatVexa, FamilyCode::munto};
    QTest::newRow("vexa only") << ZoneFlags{false, true, false} << QList<int>{FamilyCode::all, FamilyCode::hopmatVexa};
    QTest::newRow("tindo and munto") << ZoneFlags{true, false, true}
                                     << QList<int>{FamilyCode::all, FamilyCode::hopmatTindo, FamilyCode::munto};
}

void TestDeviceListFlow::familiesFromTheFlagsOnce()
{
    QFETCH(ZoneFlags, flags);
    QFETCH(QList<int>, families);
    ZoneSession session(BrokerEndpoint{QStringLiteral("127.0.0.1"), 1});
    session.setZoneFlags(flags);
    // The flags are taken when the flow is built, so they must be set on the session before this
    // line.
    DeviceListFlow flow(session);
    QCOMPARE(flow.families(), families);
    QCOMPARE(flow.family(), FamilyCode::all);
    QCOMPARE(flow.detailFamily(), FamilyCode::all);
    // Flags changed later do not alter the choice offered, nor can a family not offered be chosen.
    session.setZoneFlags({true, true, true});
    QCOMPARE(flow.families(), families);
    QSignalSpy started(&flow, &DeviceListFlow::loadStarted);
    // Rows that already offer munto skip this part: there the choice would be valid and would
    // start a load on the real session.
    if (!families.contains(FamilyCode::munto)) {
        flow.chooseFamily(FamilyCode::munto);
        QCOMPARE(flow.family(), FamilyCode::all);
        QCOMPARE(started.size(), 0);
    }
}

void TestDeviceListFlow::requestCodesOfEveryChoice_data()
{
    // Choices: "family:CODE" or "detail:CODE"; after each, the family whose details show.
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QList<int>>("detailFamilies");
    // The first "0/0" is the load made before any choice, so requests has one entry more than the
    // choices that were taken. Here family 1 asks "1/0", detail 2 asks "1/2", family 2 asks "2/0"
    // and detail 2 then asks "2/2".
    QTest::newRow("vexa then wall, then munto, then ambulance")
        << QStringList{"family:1", "detail:2", "family:2", "detail:2"} << QStringList{"0/0", "1/0", "1/2", "2/0", "2/2"}
        << QList<int>{1, 1, 2, 2};
    // Choosing the current family again is not ignored but loads afresh, hence "3/0" twice. Family
    // 3 has no details of its own, so the detail family stays 0.
    QTest::newRow("tindo, and the same entry again")
        << QStringList{"family:3", "family:3"} << QStringList{"0/0", "3/0", "3/0"} << QList<int>{0, 0};
    QTest::newRow("munto details, then back to all")
        << QStringList{"family:2", "detail:1", "detail:3", "detail:4", "family:0"}
        << QStringList{"0/0", "2/0", "2/1", "2/3", "2/4", "0/0"} << QList<int>{2, 2, 2, 2, 0};
    // Returning to family 1 asks "1/0" and not "1/1": the detail chosen earlier is not remembered
    // per family.
    QTest::newRow("a family choice resets the detail")
        << QStringList{"family:1", "detail:1", "family:2", "family:1"} << QStringList{"0/0", "1/0", "1/1", "2/0", "1/0"}
        << QList<int>{1, 1, 2, 1};
    // Of six choices only the two family ones load. Detail 1 is refused under families 0 and 3,
    // and details 3 and -1 under family 1, although family 2 accepts 3 in the row above, so the
    // limit depends on the family.
    QTest::newRow("no detail where the family has none, nor past the last")
        << QStringList{"detail:1", "family:3", "detail:1", "family:1", "detail:3", "detail:-1"}
        << QStringList{"0/0", "3/0", "1/0"} << QList<int>{0, 0, 0, 1, 1, 1};
}

void TestDeviceListFlow::requestCodesOfEveryChoice()
{
    QFETCH(QStringList, choices);
    QFETCH(QStringList, requests);
    QFETCH(QList<int>, detailFamilies);
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy changed(&flow, &DeviceListFlow::choiceChanged);
    flow.loadDeviceList();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // Takes the text after the colon, sign included, so "detail:-1" really passes -1 to the
        // flow.
        const int code = choices.at(i).section(QLatin1Char(':'), 1).toInt();
        const qsizetype loadsBefore = zone.loads.size();
        const qsizetype changesBefore = changed.size();
        if (choices.at(i).startsWith(u"family"))
            flow.chooseFamily(code);
        else
            flow.chooseDetail(code);
        // A choice that takes loads at once, and says so; one that does not changes nothing.
        QCOMPARE(zone.loads.size() - loadsBefore, changed.size() - changesBefore);
        QCOMPARE(flow.detailFamily(), detailFamilies.at(i));
        // Holds after a refused choice too: neither the flow's choice nor the last request has
        // moved, so the two still agree.
        QCOMPARE(QStringLiteral("%1/%2").arg(flow.family()).arg(flow.detail()), zone.requestCodes().last());
    }
    QCOMPARE(zone.requestCodes(), requests);
}

void TestDeviceListFlow::newestLoadWins_data()
{
    QTest::addColumn<bool>("olderAnswersFirst");
    QTest::newRow("the older answers last") << false;
    QTest::newRow("the older answers first") << true;
}

void TestDeviceListFlow::newestLoadWins()
{
    QFETCH(bool, olderAnswersFirst);
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy started(&flow, &DeviceListFlow::loadStarted);
    QList<QString> ended;
    // Collects the addresses of each load announced, so the test sees whose records arrived and
    // not only how many loads ended.
    connect(&flow, &DeviceListFlow::loadEnded, this, [&ended](const DeviceListLoad& load) { ended << macs(load); });
    QSignalSpy prompts(&flow, &DeviceListFlow::updatePromptWanted);

    flow.loadDeviceList();
    QVERIFY(flow.isLoading());
    flow.loadDeviceList();
    QCOMPARE(zone.loads.size(), 2);
    QCOMPARE(started.size(), 2);
    // Starting the second load cancels the first, but the scripted zone can still answer it, as a
    // reply already on its way would.
    QVERIFY(zone.loads.at(0)->cancel->isCancelled());
    QVERIFY(!zone.loads.at(1)->cancel->isCancelled());

    // The older reply arrived all the same, from a version that would ask for the prompt.
    const DeviceListLoad older = loaded(reporting(QStringLiteral("OLD"), QStringLiteral("9.9")));
    // In this order the older reply comes while the newer load still waits. It must neither be
    // announced nor clear the loading state, which by now belongs to the newer load.
    if (olderAnswersFirst) {
        zone.answer(0, older);
        QVERIFY(ended.isEmpty());
        QVERIFY(flow.isLoading());
    }
    // These records are too short to carry a version, so a prompt could only come from the older
    // reply's 9.9.
    zone.answer(1, loaded(QStringLiteral("g/1/AA:01|g/2/AA:02")));
    QCOMPARE(ended, QList<QString>{"AA:01 AA:02"});
    QVERIFY(!flow.isLoading());
    // In the other order the older reply comes when nothing is loading any more, and must not
    // announce a second end or replace the records shown.
    if (!olderAnswersFirst)
        zone.answer(0, older);
    QCOMPARE(ended, QList<QString>{"AA:01 AA:02"});
    QCOMPARE(prompts.size(), 0);
    QVERIFY(!flow.isLoading());
}

void TestDeviceListFlow::loadTheZoneGaveUpChangesNothing()
{
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::loadEnded);
    flow.loadDeviceList();
    zone.answer(0, failed());
    QCOMPARE(ended.size(), 1);
    flow.loadDeviceList();
    // A load given up clears the loading state without a signal, whereas the failed one before it
    // was announced. The count therefore stays at 1.
    zone.answer(1, DeviceListLoad{});
    QCOMPARE(ended.size(), 1);
    QVERIFY(!flow.isLoading());
}

void TestDeviceListFlow::stoppedLoadEndsNowAndLeavesItsReadBack()
{
    // The operator stops the reload after a save: its connection is told to close, it says nothing when it ends,
    // the records stay, and the save is read back by the next load instead.
    const QString mac = QStringLiteral("AA:01");
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, 10ms), zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::loadEnded);
    QSignalSpy stopped(&flow, &DeviceListFlow::loadStopped);
    QStringList readBacks;
    connect(&flow, &DeviceListFlow::saveReadBack, this,
            [&readBacks](const SavedSettings& s, bool stored) { readBacks << s.mac + (stored ? " yes" : " no"); });
    flow.stopLoading();
    QCOMPARE(stopped.size(), 0);
    flow.loadDeviceList();
    zone.answer(0, loaded(stored(mac, "1", "50")));
    flow.pageClosed(QVariant::fromValue(SavedSettings{mac, 55, 2, {}}));
    QTRY_COMPARE(zone.loads.size(), 2);
    QVERIFY(flow.isLoading());
    flow.stopLoading();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(zone.loads.at(1)->cancel->isCancelled());
    QVERIFY(!flow.isLoading());
    zone.answer(1, loaded(stored(mac, "2", "55")));
    QCOMPARE(ended.size(), 1);
    QVERIFY(readBacks.isEmpty());
    QCOMPARE(flow.records().first()->volume(), QStringLiteral("50"));
    flow.stopLoading();
    QCOMPARE(stopped.size(), 1);

    flow.loadDeviceList();
    zone.answer(2, loaded(stored(mac, "2", "55")));
    QCOMPARE(ended.size(), 2);
    QCOMPARE(readBacks, QStringList{mac + " yes"});
}

void TestDeviceListFlow::reloadsOnlyAfterASavedPageAndNotBeforeTheWait_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("reloads");
    // The result is what the closed page hands back. True or a SavedSettings value counts as
    // saved; an invalid variant or false does not.
    QTest::newRow("saved") << QVariant(true) << 1;
    QTest::newRow("saved with its values")
        << QVariant::fromValue(SavedSettings{QStringLiteral("AA:01"), 50, {}, {}}) << 1;
    QTest::newRow("left without saving") << QVariant() << 0;
    QTest::newRow("false") << QVariant(false) << 0;
}

void TestDeviceListFlow::reloadsOnlyAfterASavedPageAndNotBeforeTheWait()
{
    QFETCH(QVariant, result);
    QFETCH(int, reloads);
    constexpr auto wait = 150ms;
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, wait), zone.requests());
    flow.loadDeviceList();
    zone.answer(0, loaded(QStringLiteral("g/1/AA:01")));

    QElapsedTimer clock;
    clock.start();
    flow.pageClosed(result);
    QCOMPARE(zone.loads.size(), 1);
    if (reloads)
        QTRY_COMPARE(zone.loads.size(), 2);
    else
        // A reload could only come at the end of the wait; three waits pass without one.
        QTRY_VERIFY(clock.elapsed() > 3 * wait.count());
    QCOMPARE(zone.loads.size(), 1 + reloads);
    if (reloads) {
        QVERIFY2(clock.elapsed() >= wait.count(), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(zone.requestCodes().last(), QStringLiteral("0/0"));
    }
}

void TestDeviceListFlow::flowGoneDuringTheWaitLoadsNothing()
{
    ScriptedZone zone;
    auto flow = std::make_unique<DeviceListFlow>(settings(), zone.requests());
    flow->loadDeviceList();
    zone.answer(0, loaded(QStringLiteral("g/1/AA:01")));
    QElapsedTimer clock;
    clock.start();
    flow->pageClosed(true);
    flow.reset();
    // The wait was the flow's; three of them pass without a load.
    QTRY_VERIFY(clock.elapsed() > 3 * 50);
    QCOMPARE(zone.loads.size(), 1);
}

void TestDeviceListFlow::holdsSaved_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<SavedSettings>("saved");
    QTest::addColumn<bool>("holds");
    const QString mac = QStringLiteral("AA:01");
    QTest::newRow("volume and rotation stored") << stored(mac, "2", "55") << SavedSettings{mac, 55, 2, {}} << true;
    QTest::newRow("volume as the zone writes a number")
        << stored(mac, "0", "55.0") << SavedSettings{mac, 55, {}, {}} << true;
    QTest::newRow("old volume") << stored(mac, "2", "50") << SavedSettings{mac, 55, 2, {}} << false;
    QTest::newRow("old rotation") << stored(mac, "1", "55") << SavedSettings{mac, 55, 2, {}} << false;
    QTest::newRow("rotation not sent is not compared")
        << stored(mac, "3", "55") << SavedSettings{mac, 55, {}, {}} << true;
    QTest::newRow("nickname stored") << stored(mac, "0", "40", "홉 1") << SavedSettings{mac, 40, {}, "홉 1"} << true;
    QTest::newRow("nickname cleared") << stored(mac, "0", "40", "") << SavedSettings{mac, 40, {}, ""} << true;
    QTest::newRow("nickname not stored") << stored(mac, "0", "40", "old") << SavedSettings{mac, 40, {}, "new"} << false;
    QTest::newRow("nickname not sent is not compared")
        << stored(mac, "0", "40", "old") << SavedSettings{mac, 40, {}, {}} << true;
    QTest::newRow("another device") << stored("AA:02", "0", "40") << SavedSettings{mac, 40, {}, {}} << false;
    // The save sends the MAC trimmed; the zone may list it with the blanks it keeps.
    QTest::newRow("blank-padded MAC as listed")
        << stored(QStringLiteral(" AA:01 "), "0", "40") << SavedSettings{mac, 40, {}, {}} << true;
    // The zone shows "/" and "|" in a form of its own: such a nickname cannot be compared, the rest still is.
    QTest::newRow("nickname with a slash is not compared")
        << stored(mac, "0", "40", "A／B") << SavedSettings{mac, 40, {}, "A/B"} << true;
    QTest::newRow("nickname with a bar, old volume")
        << stored(mac, "0", "50", "A｜B") << SavedSettings{mac, 40, {}, "A|B"} << false;
    QTest::newRow("short record reads volume 0")
        << QStringLiteral("g/1/AA:01") << SavedSettings{mac, 40, {}, {}} << false;
}

void TestDeviceListFlow::holdsSaved()
{
    QFETCH(QString, record);
    QFETCH(SavedSettings, saved);
    QFETCH(bool, holds);
    const DeviceList records = readDeviceList(record);
    QCOMPARE(records.size(), 1);
    // The namespace must be written out, because inside this class the plain name finds the test
    // method of the same name.
    QCOMPARE(joyra::holdsSaved(*records.first(), saved), holds);
}

void TestDeviceListFlow::readBackSaysOnlyWhatWasChecked_data()
{
    QTest::addColumn<SavedSettings>("saved");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<ReadBackFinding>("finding");
    const QString mac = QStringLiteral("AA:01");
    SavedSettings nicknameOnly{mac, 50, 0, "1/2"};
    nicknameOnly.valuesChanged = false;
    SavedSettings plainNicknameOnly{mac, 50, 0, "홉"};
    plainNicknameOnly.valuesChanged = false;
    QTest::newRow("not stored") << SavedSettings{mac, 55, 2, {}} << false << ReadBackFinding::NotStored;
    QTest::newRow("values stored") << SavedSettings{mac, 55, 2, {}} << true << ReadBackFinding::Stored;
    QTest::newRow("values and a plain nickname") << SavedSettings{mac, 55, 2, "홉"} << true << ReadBackFinding::Stored;
    QTest::newRow("a plain nickname alone") << plainNicknameOnly << true << ReadBackFinding::Stored;
    QTest::newRow("values and a nickname with a slash")
        << SavedSettings{mac, 55, 2, "1/2"} << true << ReadBackFinding::StoredNicknameUnchecked;
    QTest::newRow("a nickname with a slash alone") << nicknameOnly << true << ReadBackFinding::NothingChecked;
    SavedSettings barOnly = nicknameOnly;
    barOnly.nickname = QStringLiteral("A|B");
    QTest::newRow("a nickname with a bar alone") << barOnly << true << ReadBackFinding::NothingChecked;
    QTest::newRow("a nickname with a slash alone, old volume found")
        << nicknameOnly << false << ReadBackFinding::NotStored;
}

void TestDeviceListFlow::readBackSaysOnlyWhatWasChecked()
{
    QFETCH(SavedSettings, saved);
    QFETCH(bool, stored);
    QFETCH(ReadBackFinding, finding);
    QCOMPARE(readBackFinding(saved, stored), finding);
}

void TestDeviceListFlow::readBackAfterASavedPage_data()
{
    // The reload after the save, then one later load; whether the first said stored and whether the mark stays
    // after each.
    QTest::addColumn<std::optional<QString>>("reload");
    // In both load columns an empty optional stands for a load that failed.
    QTest::addColumn<std::optional<QString>>("later");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QList<bool>>("marked");
    const QString mac = QStringLiteral("AA:01");
    const QString other = stored("AA:02", "0", "10");
    // This text holds the values the test saves, rotation 2 and volume 55, while the next one
    // still has 1 and 50. Both list AA:02 as well, so the device has to be found by its address.
    const QString saved = stored(mac, "2", "55", "홉") + QLatin1Char('|') + other;
    const QString old = stored(mac, "1", "50", "홉") + QLatin1Char('|') + other;
    QTest::newRow("stored") << std::optional(saved) << std::optional(saved) << true << QList<bool>{false, false};
    QTest::newRow("not stored, stored later")
        << std::optional(old) << std::optional(saved) << false << QList<bool>{true, false};
    QTest::newRow("not stored, still not")
        << std::optional(old) << std::optional(old) << false << QList<bool>{true, true};
    // A successful reply that leaves the device out does not confirm the save. The mark stays
    // until a load lists the device with the saved values.
    QTest::newRow("missing from the reply")
        << std::optional(other) << std::optional(saved) << false << QList<bool>{true, false};
    QTest::newRow("reload failed, a later load agrees")
        << std::optional<QString>() << std::optional(saved) << false << QList<bool>{true, false};
    // Once a save has been read back as stored it is settled, so a later reply without the device
    // does not bring a mark back.
    QTest::newRow("stored, a later load without it keeps no mark")
        << std::optional(saved) << std::optional(other) << true << QList<bool>{false, false};
    QTest::newRow("reload failed, the next failed too")
        << std::optional<QString>() << std::optional<QString>() << false << QList<bool>{true, true};
}

void TestDeviceListFlow::readBackAfterASavedPage()
{
    QFETCH(std::optional<QString>, reload);
    QFETCH(std::optional<QString>, later);
    QFETCH(bool, confirmed);
    QFETCH(QList<bool>, marked);
    const QString mac = QStringLiteral("AA:01");
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, 10ms), zone.requests());
    QStringList events;
    connect(&flow, &DeviceListFlow::loadEnded, this, [&events] { events << QStringLiteral("ended"); });
    connect(&flow, &DeviceListFlow::notStoredChanged, this, [&events] { events << QStringLiteral("marks"); });
    connect(&flow, &DeviceListFlow::saveReadBack, this, [&events](const SavedSettings& s, bool stored) {
        events << QStringLiteral("%1 %2").arg(s.mac, stored ? "stored" : "not stored");
    });
    flow.loadDeviceList();
    zone.answer(0, loaded(stored(mac, "1", "50", "홉")));
    QCOMPARE(events, QStringList{"ended"});
    events.clear();

    flow.pageClosed(QVariant::fromValue(SavedSettings{mac, 55, 2, "홉"}));
    QTRY_COMPARE(zone.loads.size(), 2);
    zone.answer(1, reload ? loaded(*reload) : failed());
    const QStringList expected =
        confirmed ? QStringList{"ended", "AA:01 stored"} : QStringList{"ended", "marks", "AA:01 not stored"};
    QCOMPARE(events, expected);
    QCOMPARE(flow.isNotStored(mac), marked.at(0));
    QCOMPARE(flow.notStoredMacs(), marked.at(0) ? QStringList{mac} : QStringList{});

    // A later load of its own: it reads back nothing, but it may clear the mark.
    events.clear();
    flow.loadDeviceList();
    zone.answer(2, later ? loaded(*later) : failed());
    QCOMPARE(events.first(), QStringLiteral("ended"));
    QVERIFY(!events.join(' ').contains(QStringLiteral("stored")));
    QCOMPARE(flow.isNotStored(mac), marked.at(1));
    QCOMPARE(events.contains(QStringLiteral("marks")), marked.at(0) != marked.at(1));
}

void TestDeviceListFlow::readBackWaitsForALoadThatCanTell()
{
    // The operator picks another family while the reload after the save waits: that load does not list the device
    // and says nothing of it; the next load of every family does.
    const QString mac = QStringLiteral("AA:01");
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, 10ms), zone.requests());
    QStringList readBacks;
    connect(&flow, &DeviceListFlow::saveReadBack, this,
            [&readBacks](const SavedSettings& s, bool stored) { readBacks << s.mac + (stored ? " yes" : " no"); });
    flow.loadDeviceList();
    zone.answer(0, loaded(stored(mac, "1", "50")));
    flow.pageClosed(QVariant::fromValue(SavedSettings{mac, 55, 2, {}}));
    QTRY_COMPARE(zone.loads.size(), 2);
    flow.chooseFamily(FamilyCode::munto);
    QCOMPARE(zone.loads.size(), 3);
    zone.answer(2, loaded(stored(QStringLiteral("AA:09"), "0", "10")));
    QVERIFY(readBacks.isEmpty());
    QVERIFY(!flow.isNotStored(mac));

    flow.chooseFamily(FamilyCode::all);
    zone.answer(3, loaded(stored(mac, "2", "55")));
    QCOMPARE(readBacks, QStringList{mac + " yes"});
    QVERIFY(!flow.isNotStored(mac));
}

void TestDeviceListFlow::readBackByTheLoadThatReplacesTheReload()
{
    // The operator refreshes while the reload after the save still waits: the newer load reads back, the replaced
    // one never does; and a load that ended before the save was closed reads back nothing.
    const QString mac = QStringLiteral("AA:01");
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, 10ms), zone.requests());
    QStringList readBacks;
    connect(&flow, &DeviceListFlow::saveReadBack, this,
            [&readBacks](const SavedSettings& s, bool stored) { readBacks << s.mac + (stored ? " yes" : " no"); });
    flow.loadDeviceList();
    flow.pageClosed(QVariant::fromValue(SavedSettings{mac, 30, {}, {}}));
    // The first load ends during the wait, before the save is read back.
    zone.answer(0, loaded(stored(mac, "0", "10")));
    QVERIFY(readBacks.isEmpty());
    QTRY_COMPARE(zone.loads.size(), 2);
    flow.loadDeviceList();
    zone.answer(1, loaded(stored(mac, "0", "10")));
    QVERIFY(readBacks.isEmpty());
    zone.answer(2, loaded(stored(mac, "0", "30")));
    QCOMPARE(readBacks, QStringList{"AA:01 yes"});
    QVERIFY(!flow.isNotStored(mac));
}

void TestDeviceListFlow::updatePromptAtMostOncePerPage_data()
{
    // Each load's reported versions in reply order; "failed" for a load that brought no records.
    QTest::addColumn<QList<QStringList>>("loads");
    QTest::addColumn<QStringList>("prompts");
    // " 2.0 " equals the running version once trimmed, so 2.0.1 is the first that differs. Neither
    // 2.1 in the same reply nor 3.5 in the next load asks again.
    QTest::newRow("the first differing in reply order, and only once")
        << QList<QStringList>{{" 2.0 ", "2.0.1", "2.1"}, {"3.5"}} << QStringList{"2.0.1"};
    // The first load leaves the one prompt unused, and the blank version in the second is skipped,
    // so 2.1 asks. After that 2.2 is silent.
    QTest::newRow("the running version asks nothing; a later other one does")
        << QList<QStringList>{{"2.0"}, {" ", "2.1"}, {"2.2"}} << QStringList{"2.1"};
    QTest::newRow("a failed load asks nothing") << QList<QStringList>{{"failed"}, {"2.1"}} << QStringList{"2.1"};
    // The second load has no versions at all, so its reply is empty. It still ends normally.
    QTest::newRow("blank and running only") << QList<QStringList>{{"", " 2.0"}, {}} << QStringList{};
}

void TestDeviceListFlow::updatePromptAtMostOncePerPage()
{
    QFETCH(QList<QStringList>, loads);
    QFETCH(QStringList, prompts);
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    QStringList asked;
    connect(&flow, &DeviceListFlow::updatePromptWanted, this, [&asked](const QString& v) { asked << v; });
    QSignalSpy ended(&flow, &DeviceListFlow::loadEnded);
    for (qsizetype i = 0; i < loads.size(); ++i) {
        flow.loadDeviceList();
        const QStringList& versions = loads.at(i);
        // The list {"failed"} is a marker and not a version: it is swapped for a failed load
        // before any record is built.
        zone.answer(int(i), versions == QStringList{"failed"} ? failed() : loaded(reportingAll(versions)));
        // Decided as the load ends, not later.
        QCOMPARE(ended.size(), i + 1);
    }
    QCOMPARE(asked, prompts);
    QCOMPARE(flow.promptShown(), !prompts.isEmpty());

    // A new page asks again.
    DeviceListFlow next(settings(), zone.requests());
    QSignalSpy nextAsked(&next, &DeviceListFlow::updatePromptWanted);
    next.loadDeviceList();
    // Both flows share the zone, so the new flow's load is the last in the list and not number 0.
    zone.answer(int(zone.loads.size() - 1), loaded(reportingAll({"2.1"})));
    QCOMPARE(nextAsked.size(), 1);
}

void TestDeviceListFlow::memoBeingEditedIsHandedOnFirst()
{
    // The screen answers the flow's call by ending the edit, which hands the memo on.
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    const std::shared_ptr<DeviceRecord> record = readDeviceList(QStringLiteral("g/1/AA:07")).first();
    QStringList editing{QStringLiteral("새 메모")};
    QStringList order;
    connect(&flow, &DeviceListFlow::memoEditDue, this, [&] {
        order << QStringLiteral("due");
        if (!editing.isEmpty())
            flow.submitMemo(record, editing.takeFirst());
    });
    connect(&flow, &DeviceListFlow::loadStarted, this, [&] { order << QStringLiteral("started"); });
    connect(&flow, &DeviceListFlow::filterChanged, this, [&] { order << QStringLiteral("filtered"); });

    flow.loadDeviceList();
    QCOMPARE(zone.calls, (QStringList{"memo AA:07 새 메모", "load 0/0"}));
    // Before a narrowing too: the memo's card may hide.
    editing << QStringLiteral("둘째");
    flow.setFilter(QStringLiteral("x"), false);
    QCOMPARE(zone.calls.last(), QStringLiteral("memo AA:07 둘째"));
    QCOMPARE(order, (QStringList{"due", "started", "due", "filtered"}));
}

void TestDeviceListFlow::filterHoldsThroughReloads()
{
    ScriptedZone zone;
    DeviceListFlow flow(settings({true, true, true}, 10ms), zone.requests());
    QSignalSpy filtered(&flow, &DeviceListFlow::filterChanged);
    flow.loadDeviceList();
    zone.answer(0, loaded(QStringLiteral("g/1/AA:01")));
    flow.setFilter(QStringLiteral("1층"), true);
    QCOMPARE(filtered.size(), 1);
    // The same filter again is no change.
    flow.setFilter(QStringLiteral("1층"), true);
    QCOMPARE(filtered.size(), 1);

    // A reload, a choice and the reload after a save.
    flow.loadDeviceList();
    zone.answer(1, loaded(QStringLiteral("g/1/AA:02")));
    flow.chooseFamily(FamilyCode::munto);
    zone.answer(2, failed());
    flow.pageClosed(true);
    QTRY_COMPARE(zone.loads.size(), 4);
    zone.answer(3, loaded(QStringLiteral("g/1/AA:03")));
    QCOMPARE(flow.searchText(), QStringLiteral("1층"));
    QVERIFY(flow.offlineOnly());
    QCOMPARE(filtered.size(), 1);

    flow.setFilter({}, false);
    QCOMPARE(filtered.size(), 2);
    QVERIFY(flow.searchText().isEmpty());
    QVERIFY(!flow.offlineOnly());
}

void TestDeviceListFlow::flowGoneCancelsItsLoad()
{
    ScriptedZone zone;
    auto flow = std::make_unique<DeviceListFlow>(settings(), zone.requests());
    QSignalSpy ended(flow.get(), &DeviceListFlow::loadEnded);
    flow->loadDeviceList();
    flow.reset();
    // The flow's destruction must cancel the open load, since no one is left to use its reply.
    QVERIFY(zone.loads.at(0)->cancel->isCancelled());
    // Its reply, arriving late, reaches nothing.
    zone.answer(0, loaded(QStringLiteral("g/1/AA:01")));
    QCOMPARE(ended.size(), 0);
}

void TestDeviceListFlow::failedMemoIsKeptUntilSavedStoredOrDiscarded()
{
    ScriptedZone zone;
    DeviceListFlow flow(DeviceListFlow::Settings{{}, 0ms, QStringLiteral("2.0")}, zone.requests());
    QSignalSpy ended(&flow, &DeviceListFlow::memoSaveEnded);
    const auto record = readDeviceList(QStringLiteral("g/2/AA:07")).first();
    using Status = ExchangeOutcome::Status;
    zone.memoOutcomes = {ExchangeOutcome::ended(Status::NotAcknowledged, QStringLiteral("lib"))};
    flow.submitMemo(record, QStringLiteral(" 새 메모 "));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(2).value<ExchangeOutcome>().status, Status::NotAcknowledged);
    QCOMPARE(flow.unsavedMemos().value(QStringLiteral("AA:07")).text, QStringLiteral("새 메모"));

    // A reload that brings another memo keeps it; one that brings it as stored drops it.
    flow.loadDeviceList();
    zone.answer(0, loaded(QStringLiteral("g/2/AA:07//1/s/p/0/50/1////n/옛 메모")));
    QVERIFY(flow.unsavedMemos().contains(QStringLiteral("AA:07")));
    flow.loadDeviceList();
    zone.answer(1, loaded(QStringLiteral("g/2/AA:07//1/s/p/0/50/1////n/새 메모")));
    QVERIFY(flow.unsavedMemos().isEmpty());

    // A retry that succeeds drops it; a discard drops it and outranks the save still under way.
    zone.memoOutcomes = {ExchangeOutcome::ended(Status::ConnectFailed), ExchangeOutcome{}};
    flow.submitMemo(record, QStringLiteral("셋째"));
    QVERIFY(flow.unsavedMemos().contains(QStringLiteral("AA:07")));
    flow.submitMemo(record, QStringLiteral("셋째"));
    QVERIFY(flow.unsavedMemos().isEmpty());
    zone.memoOutcomes = {ExchangeOutcome::ended(Status::PublishFailed)};
    flow.submitMemo(record, QStringLiteral("넷째"));
    QVERIFY(flow.unsavedMemos().contains(QStringLiteral("AA:07")));
    flow.discardMemo(QStringLiteral("AA:07"));
    QVERIFY(flow.unsavedMemos().isEmpty());
    QCOMPARE(zone.calls.filter(QStringLiteral("memo")).size(), 4);
}

void TestDeviceListFlow::selectionKeepsListedDevicesThroughLoads()
{
    ScriptedZone zone;
    DeviceListFlow flow(settings(), zone.requests());
    QSignalSpy changed(&flow.selection(), &DeviceSelection::changed);
    QVERIFY(flow.records().empty());
    QVERIFY(flow.selectedRecords().empty());
    flow.loadDeviceList();
    zone.answer(0, loaded(QStringLiteral("g/1/AA:01|g/1/AA:02|h/2/AA:03|h/2/AA:04")));
    flow.selection().selectAll({"AA:04", "AA:02", "AA:03"});
    // Three devices picked in one call give one signal, not three.
    QCOMPARE(changed.size(), 1);
    // In reply order, whatever the order they were picked in.
    QCOMPARE(macs(DeviceListLoad{{}, flow.selectedRecords()}), QStringLiteral("AA:02 AA:03 AA:04"));

    // A load that fails proves nothing gone: the selection and the records stay.
    flow.loadDeviceList();
    // No records come with this answer. Taking it for an empty list would clear the selection.
    zone.answer(1, failed());
    QCOMPARE(flow.selection().count(), 3);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(macs(DeviceListLoad{{}, flow.selectedRecords()}), QStringLiteral("AA:02 AA:03 AA:04"));

    // A load that succeeds keeps those it lists, in its new order, with its new records, and drops the rest; a
    // device listed twice gives both records.
    flow.loadDeviceList();
    // Starting a load leaves the selection alone; only a successful reply may shrink it.
    QCOMPARE(flow.selection().count(), 3);
    zone.answer(2, loaded(QStringLiteral("h/2/AA:04/new|g/1/AA:01|g/1/AA:02|k/2/AA:04/twice")));
    // AA:03 is missing from the new reply and is dropped, which makes the second signal. AA:01 is
    // listed but was never picked, so it stays out.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(flow.selection().macs(), (QSet<QString>{"AA:02", "AA:04"}));
    const DeviceList selected = flow.selectedRecords();
    QCOMPARE(macs(DeviceListLoad{{}, selected}), QStringLiteral("AA:04 AA:02 AA:04"));
    // Compares pointers: the selection gives the records of the latest load itself and not ones
    // kept from an earlier load.
    QCOMPARE(selected.front(), flow.records().front());
    QCOMPARE(selected.front()->fields().value(3), QStringLiteral("new"));

    // A reply given up (the zone's own cancel) changes nothing either.
    flow.loadDeviceList();
    flow.loadDeviceList();
    // Load 3 was replaced by load 4, so its empty reply must not count. If it did, the two devices
    // still selected would be dropped here.
    zone.answer(3, loaded(QString()));
    QCOMPARE(flow.selection().count(), 2);
    // An empty zone drops every device.
    zone.answer(4, loaded(QString()));
    QVERIFY(flow.selection().isEmpty());
    QVERIFY(flow.selectedRecords().empty());
    // One signal for the pick, one for losing AA:03 and one for the emptied zone. The failed and
    // the replaced loads added none.
    QCOMPARE(changed.size(), 3);
}

QTEST_GUILESS_MAIN(TestDeviceListFlow)
#include "tst_devicelistflow.moc"
