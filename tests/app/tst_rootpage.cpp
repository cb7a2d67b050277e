#include "app/RootPage.h"
#include "core/SettingsStore.h"
#include "signin/SerialInputScreen.h"
#include "support/ConsoleLines.h"
#include "zone/ZoneSession.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>
#include <optional>

using namespace joyra;

namespace {

// An in-memory store that logs every operation and fails where it is told to.
class FakeStore : public SettingsStore
{
public:
    std::map<QString, QString> values;
    QStringList log;
    QString failReadOf;
    QString failWriteOf;
    bool reportWriteFailure = false;
    QString path = QStringLiteral("/srv/joyra/settings.ini");

    std::optional<QString> read(const QString& key) override
    {
        log << QStringLiteral("read ") + key;
        if (key == failReadOf)
            throw SettingsStoreError(path, QStringLiteral("unreadable"), QStringLiteral("store unreadable"));
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    bool write(const QString& key, const QString& value) override
    {
        log << QStringLiteral("write ") + key;
        if (key == failWriteOf)
            throw SettingsStoreError(path, QStringLiteral("unwritable"), QStringLiteral("store unwritable"));
        values[key] = value;
        return !reportWriteFailure;
    }
};

// A wait the test ends by hand: each call starts one, and open() ends every wait started so far (each resumes from
// the event loop).
class Gate : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    // Waits started and not yet ended.
    int waiting = 0;
    QStringList serialsSeen;
    // The session whose serial each wait records.
    const ZoneSession* session = nullptr;

    std::function<QCoro::Task<bool>()> function()
    {
        return [this] { return wait(); };
    }
    // The same wait as a zone check's answer.
    std::function<QCoro::Task<ZoneCheck>()> checkFunction()
    {
        return [this] { return check(); };
    }
    // The same wait as a step that answers nothing.
    std::function<QCoro::Task<>()> stepFunction()
    {
        return [this] { return step(); };
    }
    void open(bool answer) { emit opened(answer, false); }
    void fail() { emit opened(false, true); }

signals:
    void opened(bool answer, bool error);

private:
    QCoro::Task<bool> wait()
    {
        ++calls;
        serialsSeen << session->zoneSerial().value_or(QStringLiteral("<absent>"));
        ++waiting;
        const auto [answer, error] = co_await qCoro(this, &Gate::opened);
        --waiting;
        if (error)
            throw std::runtime_error("failed");
        co_return answer;
    }
    QCoro::Task<> step() { co_await wait(); }
    QCoro::Task<ZoneCheck> check()
    {
        const bool answer = co_await wait();
        co_return ZoneCheck{answer, ConnectionTrouble::None};
    }
};

// Stands in for the serial entry screen: keeps the hand-back so the test can press "save".
class SignInDouble : public QLabel
{
    Q_OBJECT
public:
    explicit SignInDouble(std::function<void(const QString&)> onSaved)
        : QLabel(QStringLiteral("sign in")), onSaved(std::move(onSaved))
    {
        setObjectName(QStringLiteral("signIn"));
    }
    std::function<void(const QString&)> onSaved;
};

} // namespace

class TestRootPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartDerivesIdThenSignsIn();
    void storedSerialOutcomes_data();
    void storedSerialOutcomes();
    void failedProbeCountsAsFinished();
    void storedEmptySerialIsChecked();
    void saveStoresThenChecksAgain();
    void failedCheckLeavesStoredSerialForEnter();
    void saveWithReportedFailureGoesOn();
    void saveWriteErrorChangesNothing();
    void storeFailureDuringBootstrapShowsWhy_data();
    void storeFailureDuringBootstrapShowsWhy();
    void connectionSettledBeforeAnythingElse();

private:
    RootPage* makePage();
    QString shown() const { return _page->content() ? _page->content()->objectName() : QString(); }

    std::shared_ptr<FakeStore> _store;
    Gate _probe;
    Gate _check;
    // Stands for the credential store's answer when set.
    std::optional<Gate> _prepare;
    int _homes = 0;
    // The real serial entry screen in place of the stand-in, checking through the same gate.
    bool _realSignIn = false;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<RootPage> _page;
};

void TestRootPage::init()
{
    _session = std::make_unique<ZoneSession>(BrokerEndpoint{});
    _probe.session = _check.session = _session.get();
    _store = std::make_shared<FakeStore>();
    _probe.calls = _check.calls = _homes = 0;
    _realSignIn = false;
    _probe.serialsSeen.clear();
    _check.serialsSeen.clear();
    _prepare.reset();
}

void TestRootPage::cleanup()
{
    _page.reset();
    // A probe or check the test left waiting ends now; its coroutine finds the page gone and finishes, instead of
    // staying suspended past the end of the test. The waits resume from the event loop, so the test waits for them
    // here: a wait still suspended when the program ends is a leaked coroutine frame.
    const bool settled = QTest::qWaitFor([this] {
        _probe.open(false);
        _check.open(false);
        if (_prepare)
            _prepare->open(false);
        return _probe.waiting == 0 && _check.waiting == 0 && (!_prepare || _prepare->waiting == 0);
    });
    QVERIFY2(settled, "a probe or check was still waiting after the test");
}

RootPage* TestRootPage::makePage()
{
    RootPageDeps deps;
    deps.store = _store;
    deps.checkInternet = _probe.function();
    deps.validateSerialNo = _check.checkFunction();
    deps.makeSignIn = [this](std::function<void(const QString&)> onSaved) -> QWidget* {
        if (_realSignIn)
            return new SerialInputScreen(*_session, std::move(onSaved), _check.checkFunction());
        return new SignInDouble(std::move(onSaved));
    };
    deps.makeHome = [this]() -> QWidget* {
        ++_homes;
        auto* home = new QLabel(QStringLiteral("home"));
        home->setObjectName(QStringLiteral("home"));
        return home;
    };
    deps.clock = [] { return std::int64_t(1'700'000'000'000'000); };
    if (_prepare)
        deps.prepareConnection = _prepare->stepFunction();
    _page = std::make_unique<RootPage>(*_session, std::move(deps));
    return _page.get();
}

void TestRootPage::firstStartDerivesIdThenSignsIn()
{
    makePage();
    // The first drawing does not wait for the store.
    QCOMPARE(_page->state(), RootPage::State::Starting);
    QCOMPARE(shown(), QStringLiteral("progressScreen"));

    QTRY_COMPARE(_page->state(), RootPage::State::Probing);
    QCOMPARE(shown(), QStringLiteral("progressScreen"));
    QCOMPARE(_store->log, QStringList({QStringLiteral("read app_uuid16"), QStringLiteral("write app_uuid16"),
                                       QStringLiteral("read serial_number")}));
    QCOMPARE(_store->values[SettingsStore::appUuid16Key], QStringLiteral("9345879113937468"));
    QCOMPARE(_session->appUuidDisplay(), QStringLiteral("9345-8791-1393-7468"));
    QCOMPARE(_probe.calls, 1);

    _probe.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    QCOMPARE(shown(), QStringLiteral("signIn"));
    QCOMPARE(_check.calls, 0);
    QVERIFY(!_session->zoneSerial());
}

void TestRootPage::storedSerialOutcomes_data()
{
    QTest::addColumn<bool>("probeAnswer");
    QTest::addColumn<int>("checkOutcome"); // 1 true, 0 false, -1 error
    QTest::addColumn<RootPage::State>("expected");
    QTest::newRow("accepted") << true << 1 << RootPage::State::DeviceList;
    QTest::newRow("accepted without internet") << false << 1 << RootPage::State::DeviceList;
    QTest::newRow("rejected") << true << 0 << RootPage::State::SignIn;
    QTest::newRow("check failed with an error") << true << -1 << RootPage::State::SignIn;
}

void TestRootPage::storedSerialOutcomes()
{
    QFETCH(bool, probeAnswer);
    QFETCH(int, checkOutcome);
    QFETCH(RootPage::State, expected);
    _store->values[SettingsStore::serialNumberKey] = QStringLiteral("ZONE-7");
    _store->values[SettingsStore::appUuid16Key] = QStringLiteral("0000000000000042");
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    QCOMPARE(_check.calls, 0);
    _probe.open(probeAnswer);
    QTRY_COMPARE(_page->state(), RootPage::State::Checking);
    QCOMPARE(shown(), QStringLiteral("progressScreen"));
    QCOMPARE(_check.serialsSeen, QStringList{QStringLiteral("ZONE-7")});
    if (checkOutcome < 0)
        _check.fail();
    else
        _check.open(checkOutcome == 1);
    QTRY_COMPARE(_page->state(), expected);
    QCOMPARE(shown(), expected == RootPage::State::DeviceList ? QStringLiteral("home") : QStringLiteral("signIn"));
    // A rejected serial is neither forgotten nor cleared.
    QCOMPARE(_store->values[SettingsStore::serialNumberKey], QStringLiteral("ZONE-7"));
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(QStringLiteral("ZONE-7")));
    QCOMPARE(_session->appUuid16(), QStringLiteral("0000000000000042"));
    QVERIFY(!_store->log.contains(QStringLiteral("write app_uuid16")));
    QCOMPARE(_probe.calls, 1);
    QCOMPARE(_check.calls, 1);
}

void TestRootPage::failedProbeCountsAsFinished()
{
    _store->values[SettingsStore::serialNumberKey] = QStringLiteral("ZONE-7");
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.fail();
    QTRY_COMPARE(_check.calls, 1);
    _check.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::DeviceList);
}

void TestRootPage::storedEmptySerialIsChecked()
{
    _store->values[SettingsStore::serialNumberKey] = QString();
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_check.calls, 1);
    QCOMPARE(_check.serialsSeen, QStringList{QString()});
    _check.open(false);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
}

void TestRootPage::saveStoresThenChecksAgain()
{
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    QPointer<SignInDouble> first = qobject_cast<SignInDouble*>(_page->content());
    QVERIFY(first);

    _store->log.clear();
    first->onSaved(QStringLiteral("ZONE-8"));
    QCOMPARE(_store->log, QStringList{QStringLiteral("write serial_number")});
    QCOMPARE(_store->values[SettingsStore::serialNumberKey], QStringLiteral("ZONE-8"));
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(QStringLiteral("ZONE-8")));
    QCOMPARE(_page->state(), RootPage::State::Probing);
    QCOMPARE(shown(), QStringLiteral("progressScreen"));
    QTRY_VERIFY(!first);

    // The second, root-page check fails: a fresh sign-in screen, while the store keeps the saved serial.
    QCOMPARE(_probe.calls, 2);
    _probe.open(true);
    QTRY_COMPARE(_check.calls, 1);
    QCOMPARE(_check.serialsSeen, QStringList{QStringLiteral("ZONE-8")});
    _check.open(false);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    auto* second = qobject_cast<SignInDouble*>(_page->content());
    QVERIFY(second);
    QCOMPARE(_store->values[SettingsStore::serialNumberKey], QStringLiteral("ZONE-8"));

    // Saving again leads through probe and check to the device list.
    second->onSaved(QStringLiteral("ZONE-9"));
    QTRY_COMPARE(_probe.calls, 3);
    _probe.open(false);
    QTRY_COMPARE(_check.calls, 2);
    _check.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::DeviceList);
    QCOMPARE(_homes, 1);
}

// The server is down at start: the stored serial's check fails, and the sign-in screen holds that serial, so one Enter
// tries it again and, accepted, leads on as a typed serial would.
void TestRootPage::failedCheckLeavesStoredSerialForEnter()
{
    _realSignIn = true;
    _store->values[SettingsStore::serialNumberKey] = QStringLiteral("ZONE-7");
    _store->values[SettingsStore::appUuid16Key] = QStringLiteral("0000000000000042");
    makePage();
    _page->show();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_check.calls, 1);
    _check.fail();
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    auto* field = _page->content()->findChild<QLineEdit*>(QStringLiteral("serialField"));
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("ZONE-7"));

    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(_check.calls, 2);
    QCOMPARE(_check.serialsSeen, (QStringList{QStringLiteral("ZONE-7"), QStringLiteral("ZONE-7")}));
    _check.open(true);
    QTRY_COMPARE(_probe.calls, 2);
    QCOMPARE(_page->state(), RootPage::State::Probing);
    QCOMPARE(_store->values[SettingsStore::serialNumberKey], QStringLiteral("ZONE-7"));
}

void TestRootPage::saveWithReportedFailureGoesOn()
{
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    _store->reportWriteFailure = true;
    qobject_cast<SignInDouble*>(_page->content())->onSaved(QStringLiteral("ZONE-8"));
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(QStringLiteral("ZONE-8")));
    QCOMPARE(_page->state(), RootPage::State::Probing);
}

void TestRootPage::saveWriteErrorChangesNothing()
{
    makePage();
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::SignIn);
    QWidget* screen = _page->content();
    _store->failWriteOf = SettingsStore::serialNumberKey;
    {
        const test::ConsoleLines console;
        qobject_cast<SignInDouble*>(screen)->onSaved(QStringLiteral("ZONE-8"));
        // The failed write is reported on the console; whatever the press would have started comes after it.
        QTRY_VERIFY(console.lines().join(QLatin1Char('\n')).contains(QStringLiteral("store unwritable")));
    }
    // A probe the press had started would run from the event loop: give every queued step its turn first.
    bool drained = false;
    QTimer::singleShot(0, this, [&drained] { drained = true; });
    QTRY_VERIFY(drained);
    QCOMPARE(_page->state(), RootPage::State::SignIn);
    QCOMPARE(_page->content(), screen);
    QVERIFY(!_session->zoneSerial());
    QCOMPARE(_probe.calls, 1);

    // The operator presses again once the store works.
    _store->failWriteOf.clear();
    qobject_cast<SignInDouble*>(screen)->onSaved(QStringLiteral("ZONE-8"));
    QCOMPARE(_page->state(), RootPage::State::Probing);
    QCOMPARE(_probe.calls, 2);
}

void TestRootPage::storeFailureDuringBootstrapShowsWhy_data()
{
    QTest::addColumn<QString>("failRead");
    QTest::addColumn<QString>("failWrite");
    QTest::newRow("reading the ID") << SettingsStore::appUuid16Key << QString();
    QTest::newRow("writing the ID") << QString() << SettingsStore::appUuid16Key;
    QTest::newRow("reading the serial") << SettingsStore::serialNumberKey << QString();
}

// An unusable store ends the run on a screen that names the store and the reason, where a spinner used to turn for
// ever; nothing after the failure touches the store.
void TestRootPage::storeFailureDuringBootstrapShowsWhy()
{
    QFETCH(QString, failRead);
    QFETCH(QString, failWrite);
    _store->values[SettingsStore::serialNumberKey] = QStringLiteral("ZONE-7");
    _store->failReadOf = failRead;
    _store->failWriteOf = failWrite;
    makePage();
    QSignalSpy states(_page.get(), &RootPage::stateChanged);
    QTRY_COMPARE(_page->state(), RootPage::State::StoreUnusable);
    QVERIFY(!_page->isLoaded());
    QCOMPARE(shown(), QStringLiteral("storeErrorScreen"));
    QCOMPARE(states.count(), 1);
    const auto line = [this](const char* name) { return _page->content()->findChild<QLabel*>(QLatin1String(name)); };
    QCOMPARE(line("storeErrorPath")->text(), _store->path);
    QCOMPARE(line("storeErrorReason")->text(),
             failRead.isEmpty() ? QStringLiteral("unwritable") : QStringLiteral("unreadable"));
    QVERIFY(line("storeErrorPath")->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(line("storeErrorReason")->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QStringList log = _store->log;
    QTest::qWait(100);
    QCOMPARE(_store->log, log);
    QCOMPARE(_page->state(), RootPage::State::StoreUnusable);
    QCOMPARE(_probe.calls, 0);
    QCOMPARE(_check.calls, 0);
}

// The stored password may keep the credential store busy a while: nothing is read, probed or checked before the
// connection settings are complete, so the first zone check carries them.
void TestRootPage::connectionSettledBeforeAnythingElse()
{
    _store->values[SettingsStore::serialNumberKey] = QStringLiteral("ZONE-7");
    _store->values[SettingsStore::appUuid16Key] = QStringLiteral("0000000000000042");
    _prepare.emplace();
    _prepare->session = _session.get();
    makePage();
    QTRY_COMPARE(_prepare->calls, 1);
    QCOMPARE(_page->state(), RootPage::State::Starting);
    QCOMPARE(shown(), QStringLiteral("progressScreen"));
    QVERIFY(_store->log.isEmpty());
    QCOMPARE(_probe.calls, 0);

    _prepare->open(true);
    QTRY_COMPARE(_probe.calls, 1);
    _probe.open(true);
    QTRY_COMPARE(_check.calls, 1);
    _check.open(true);
    QTRY_COMPARE(_page->state(), RootPage::State::DeviceList);
    QCOMPARE(_prepare->calls, 1);
}

QTEST_MAIN(TestRootPage)
#include "tst_rootpage.moc"
