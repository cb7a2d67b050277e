// The device page's rules without widgets or a broker: the flow against a settings send the test scripts.
#include "support/ConsoleLines.h"
#include "zone/DeviceSettingsFlow.h"
#include "zone/VolumeScale.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <coroutine>

using namespace joyra;

namespace {

// The settings send as the flow sees it: every call in order, each waiting until the test answers it.
class ScriptedSend
{
public:
    struct Call
    {
        DeviceSettings settings;
        std::optional<ExchangeOutcome> answer;
        std::coroutine_handle<> waiting;
    };

    ~ScriptedSend()
    {
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (!calls.at(i)->answer)
                answer(int(i), ExchangeOutcome::ended(ExchangeOutcome::Status::Cancelled));
    }

    DeviceSettingsFlow::Save save()
    {
        return [this](DeviceSettings settings) {
            auto call = std::make_shared<Call>(Call{std::move(settings), {}, {}});
            calls << call;
            return waitForAnswer(std::move(call));
        };
    }

    void answer(int index, const ExchangeOutcome& outcome)
    {
        const std::shared_ptr<Call> call = calls.at(index);
        call->answer = outcome;
        if (const auto waiting = std::exchange(call->waiting, {}))
            waiting.resume();
    }

    QList<std::shared_ptr<Call>> calls;

private:
    struct Answered
    {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { call->waiting = waiting; }
        ExchangeOutcome await_resume() const { return *call->answer; }
    };

    static QCoro::Task<ExchangeOutcome> waitForAnswer(std::shared_ptr<Call> call)
    {
        // A named awaiter: GCC 12 destroys a temporary one twice.
        Answered answered{std::move(call)};
        const ExchangeOutcome outcome = co_await answered;
        co_return outcome;
    }
};

// A record of 16 fields: group, type, MAC, info, variant, SSID, password, rotation, volume, online, -, -, nickname,
// note, memo, version.
std::shared_ptr<DeviceRecord> record(const QString& type, const QString& rotation, const QString& volume,
                                     const QString& nickname = QString())
{
    return std::make_shared<DeviceRecord>(
        QStringList{QStringLiteral("g"), type, QStringLiteral(" AA:01 "), QStringLiteral("v2.1"), QStringLiteral("1"),
                    QStringLiteral("Net"), QStringLiteral("pw"), rotation, volume, QStringLiteral("1"), QString(),
                    QString(), nickname, QString(), QString(), QStringLiteral("2.0")});
}

ExchangeOutcome outcome(ExchangeOutcome::Status status, const QString& error = {},
                        ConnectionTrouble trouble = ConnectionTrouble::None)
{
    return ExchangeOutcome::ended(status, error, trouble);
}

} // namespace

Q_DECLARE_METATYPE(ExchangeOutcome)

class TestDeviceSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    void volumeScale_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("sliderValue");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("thumbStep");
        QTest::newRow("on a step") << 35.0 << 7.0 << 35 << 7;
        QTest::newRow("between steps, not rounded") << 37.0 << 7.4 << 35 << 7;
        QTest::newRow("a half rounds away from zero") << 12.5 << 2.5 << 15 << 3;
        QTest::newRow("negative half") << -2.5 << -0.5 << -5 << 0;
        QTest::newRow("above the scale") << 150.0 << 30.0 << 150 << 20;
        QTest::newRow("below the scale") << -40.0 << -8.0 << -40 << 0;
        QTest::newRow("beyond int reads as 0") << 1e12 << 0.0 << 0 << 0;
        QTest::newRow("not a number reads as 0") << std::nan("") << 0.0 << 0 << 0;
    }
    void volumeScale()
    {
        QFETCH(double, stored);
        QFETCH(double, sliderValue);
        QFETCH(int, percent);
        QFETCH(int, thumbStep);
        const VolumeReading reading = readVolume(stored);
        QCOMPARE(reading.sliderValue, sliderValue);
        QCOMPARE(reading.percent, percent);
        QCOMPARE(reading.thumbStep, thumbStep);
        QCOMPARE(percentForStep(13), 65);
    }

    void readsTheRecordByFamily_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("takesRotation");
        QTest::addColumn<int>("rotation");
        QTest::newRow("Hopmat Vexa") << QStringLiteral("1") << true << 2;
        QTest::newRow("Munto: its rotation is not read") << QStringLiteral("2") << false << 0;
        QTest::newRow("Hopmat Tindo") << QStringLiteral("3") << true << 2;
    }
    void readsTheRecordByFamily()
    {
        QFETCH(QString, type);
        QFETCH(bool, takesRotation);
        QFETCH(int, rotation);
        ScriptedSend send;
        DeviceSettingsFlow flow(record(type, QStringLiteral("2"), QStringLiteral("37")), send.save());
        QCOMPARE(flow.takesRotation(), takesRotation);
        QCOMPARE(flow.rotation(), rotation);
        QCOMPARE(flow.sliderValue(), 7.4);
        QCOMPARE(flow.volumePercent(), 35);
        QCOMPARE(flow.mac(), QStringLiteral(" AA:01 "));
        QCOMPARE(flow.shownName(), flow.deviceTypeLabel());
        QVERIFY(!flow.hasUnsavedChanges());
    }

    void missingRecordReadsAsEmpty()
    {
        ScriptedSend send;
        DeviceSettingsFlow flow(nullptr, send.save());
        QVERIFY(flow.record());
        QCOMPARE(flow.volumePercent(), 0);
        QVERIFY(!flow.takesRotation());
    }

    void unsavedChangesFollowTheValues()
    {
        ScriptedSend send;
        DeviceSettingsFlow flow(
            record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35"), QStringLiteral("Pad")), send.save());
        QSignalSpy changed(&flow, &DeviceSettingsFlow::changed);
        flow.chooseRotation(3);
        QVERIFY(flow.hasUnsavedChanges());
        QVERIFY(flow.asksBeforeLeaving());
        flow.chooseRotation(1);
        QVERIFY(!flow.hasUnsavedChanges());
        // A step that lands on the loaded percentage is no change, though the slider value was 7.0 before too.
        flow.moveVolume(8);
        QCOMPARE(flow.volumePercent(), 40);
        QVERIFY(flow.hasUnsavedChanges());
        flow.moveVolume(7);
        QVERIFY(!flow.hasUnsavedChanges());
        QVERIFY(flow.takeNickname(QStringLiteral("Pad 2")));
        QCOMPARE(flow.shownName(), QStringLiteral("Pad 2"));
        QVERIFY(flow.hasUnsavedChanges());
        QCOMPARE(changed.count(), 5);
        // Left, nothing more is asked about.
        flow.leaveState().left = true;
        QVERIFY(!flow.asksBeforeLeaving());
    }

    void nicknameOverTheLimitIsRefused()
    {
        ScriptedSend send;
        DeviceSettingsFlow flow(
            record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35"), QStringLiteral("Pad")), send.save());
        QSignalSpy notices(&flow, &DeviceSettingsFlow::notice);
        QVERIFY(flow.takeNickname(QStringLiteral("0123456789")));
        QVERIFY(!flow.takeNickname(QStringLiteral("0123456789A")));
        QCOMPARE(flow.nickname(), QStringLiteral("0123456789"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("별명은 10자 이내로 입력해주세요."));
    }

    void loadedNicknameOverTheLimitSendsNothing()
    {
        // The zone server may hold a longer nickname than the page lets the operator type; the save refuses it
        // rather than sending a value the field cannot take.
        ScriptedSend send;
        DeviceSettingsFlow flow(
            record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35"), QStringLiteral("0123456789AB")),
            send.save());
        QSignalSpy notices(&flow, &DeviceSettingsFlow::notice);
        QVERIFY(!QCoro::waitFor(flow.save()));
        QVERIFY(send.calls.isEmpty());
        QCOMPARE(notices.count(), 1);
        QVERIFY(!flow.isSaving());
    }

    void saveSendsWhatTheFamilyTakes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<int>>("volume");
        QTest::addColumn<std::optional<int>>("rotation");
        QTest::addColumn<bool>("valuesChanged");
        QTest::newRow("Hopmat: volume and rotation")
            << QStringLiteral("1") << std::optional<int>(60) << std::optional<int>(3) << true;
        QTest::newRow("Munto: the volume only")
            << QStringLiteral("2") << std::optional<int>(60) << std::optional<int>() << true;
        QTest::newRow("unknown type: the nickname only")
            << QStringLiteral("9") << std::optional<int>() << std::optional<int>() << false;
    }
    void saveSendsWhatTheFamilyTakes()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<int>, volume);
        QFETCH(std::optional<int>, rotation);
        QFETCH(bool, valuesChanged);
        ScriptedSend send;
        DeviceSettingsFlow flow(record(type, QStringLiteral("1"), QStringLiteral("35"), QStringLiteral("Old")),
                                send.save());
        QSignalSpy saved(&flow, &DeviceSettingsFlow::saved);
        flow.chooseRotation(3);
        flow.moveVolume(12);
        flow.takeNickname(QStringLiteral("  New  "));
        auto task = flow.save();
        QVERIFY(flow.isSaving());
        QCOMPARE(send.calls.size(), 1);
        const DeviceSettings& sentSettings = send.calls.first()->settings;
        QCOMPARE(sentSettings.record, flow.record());
        QCOMPARE(sentSettings.mac, QStringLiteral("AA:01"));
        QCOMPARE(sentSettings.volumePercent, volume);
        QCOMPARE(sentSettings.rotation, rotation);
        QCOMPARE(sentSettings.nickname, std::optional<QString>(QStringLiteral("New")));
        // A second press while the first runs sends nothing.
        QVERIFY(!QCoro::waitFor(flow.save()));
        QCOMPARE(send.calls.size(), 1);

        send.answer(0, outcome(ExchangeOutcome::Status::Done));
        QVERIFY(QCoro::waitFor(task));
        QCOMPARE(saved.count(), 1);
        const auto sent = saved.first().first().value<SavedSettings>();
        QCOMPARE(sent.mac, QStringLiteral("AA:01"));
        QCOMPARE(sent.volumePercent, volume);
        QCOMPARE(sent.rotation, rotation);
        QCOMPARE(sent.nickname, std::optional<QString>(QStringLiteral("New")));
        QCOMPARE(sent.valuesChanged, valuesChanged);
        QCOMPARE(flow.initialNickname(), QStringLiteral("New"));
        QVERIFY(!flow.isSaving());
    }

    void unchangedNicknameIsNotSent()
    {
        ScriptedSend send;
        DeviceSettingsFlow flow(
            record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35"), QStringLiteral("Pad")), send.save());
        auto task = flow.save();
        QCOMPARE(send.calls.size(), 1);
        QVERIFY(!send.calls.first()->settings.nickname);
        send.answer(0, outcome(ExchangeOutcome::Status::Done));
        QVERIFY(QCoro::waitFor(task));
    }

    void outcomeIsToldToTheOperator_data()
    {
        QTest::addColumn<ExchangeOutcome>("ended");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<bool>("saved");
        using Status = ExchangeOutcome::Status;
        QTest::newRow("done") << outcome(Status::Done) << QStringLiteral("설정이 적용되었습니다.") << QStringList{}
                              << true;
        QTest::newRow("not connected: the session has printed why")
            << outcome(Status::NotConnected, QStringLiteral("refused"), ConnectionTrouble::Unreachable)
            << QStringLiteral("MQTT 연결 실패") << QStringList{} << false;
        QTest::newRow("no reply: our words on screen, the library's in the log")
            << outcome(Status::NotAcknowledged, QStringLiteral("no PUBACK"))
            << QStringLiteral("전송 중 오류 발생: 서버가 메시지 수신을 확인하지 않았습니다")
            << QStringList{QStringLiteral("Settings save error: no PUBACK")} << false;
        QTest::newRow("connect failed with a cause")
            << outcome(Status::ConnectFailed, QStringLiteral("lookup"), ConnectionTrouble::HostNotFound)
            << QStringLiteral("전송 중 오류 발생: 서버 주소를 찾을 수 없습니다")
            << QStringList{QStringLiteral("Settings save error: lookup")} << false;
        QTest::newRow("cancelled: no reason to give")
            << outcome(Status::Cancelled) << QStringLiteral("전송 중 오류 발생") << QStringList{} << false;
    }
    void outcomeIsToldToTheOperator()
    {
        QFETCH(ExchangeOutcome, ended);
        QFETCH(QString, notice);
        QFETCH(QStringList, console);
        QFETCH(bool, saved);
        test::ConsoleLines lines;
        ScriptedSend send;
        DeviceSettingsFlow flow(record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35")), send.save());
        flow.moveVolume(3);
        QSignalSpy notices(&flow, &DeviceSettingsFlow::notice);
        QSignalSpy savedSpy(&flow, &DeviceSettingsFlow::saved);
        auto task = flow.save();
        send.answer(0, ended);
        QCOMPARE(QCoro::waitFor(task), saved);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        QCOMPARE(lines.lines(), console);
        QCOMPARE(savedSpy.count(), saved ? 1 : 0);
        QVERIFY(!flow.isSaving());
        // A failure keeps the change, so the operator can try again.
        if (!saved)
            QVERIFY(flow.hasUnsavedChanges());
    }

    void leftOrGonePageHearsNothingOfItsSave()
    {
        ScriptedSend send;
        auto flow = std::make_unique<DeviceSettingsFlow>(
            record(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("35")), send.save());
        flow->moveVolume(3);
        QSignalSpy notices(flow.get(), &DeviceSettingsFlow::notice);
        QSignalSpy saved(flow.get(), &DeviceSettingsFlow::saved);
        auto left = flow->save();
        flow->leaveState().left = true;
        QVERIFY(!QCoro::waitFor(flow->save()));
        QCOMPARE(send.calls.size(), 1);
        send.answer(0, outcome(ExchangeOutcome::Status::Done));
        QVERIFY(!QCoro::waitFor(left));
        QCOMPARE(notices.count(), 0);
        QCOMPARE(saved.count(), 0);

        // Gone while its send runs: the send is the call's own and ends without it.
        auto other = std::make_unique<DeviceSettingsFlow>(
            record(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("35")), send.save());
        auto gone = other->save();
        QCOMPARE(send.calls.size(), 2);
        other.reset();
        send.answer(1, outcome(ExchangeOutcome::Status::Done));
        QVERIFY(!QCoro::waitFor(gone));
    }
};

QTEST_GUILESS_MAIN(TestDeviceSettingsFlow)
#include "tst_devicesettingsflow.moc"
