#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "core/SettingsStore.h"
#include "signin/SerialInputScreen.h"
#include "support/TempSettings.h"
#include "connection/ConnectionSettingsDialog.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "zone/ZoneSession.h"

#include <QAction>
#include <QCheckBox>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace joyra;

namespace {

// Finishes without suspending, so whoever awaits it goes on at once.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// A page with unsaved changes: leaving it asks, and the answer is the test's.
class AskingPage : public Page
{
public:
    // mayLeave is read when the question is asked, so a test can change the answer between two
    // saves, and the count shows that each save asked anew.
    int questions = 0;
    bool mayLeave = false;

    bool asksBeforeLeaving() const override { return true; }
    QCoro::Task<bool> confirmLeave() override
    {
        ++questions;
        co_return mayLeave;
    }
};

// Written into the settings file by open(), and expected again in the sign-in field after a change
// of broker.
const QString storedSerial = QStringLiteral("ZONE-7");

} // namespace

class TestConnectionSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test, so no window, settings file or
    // count carries over to the next.
    void init();
    void cleanup();

    void shortcutOpensOneDialog();
    void signInButtonOpensTheDialog();
    void otherBrokerSendsBackToSignIn();
    void sameBrokerKeepsTheList();
    void unsavedPageIsAskedFirst();
    void checkUnderWayIsOvertaken();
    void nameCheckOffStaysVisibleOverEveryPage();

private:
    // A window on a stored serial the zone accepts (or none: sign-in), over the given broker.
    void open(bool withSerial, const BrokerEndpoint& broker = {QStringLiteral("broker.local"), 1883});
    // Null when no dialog came up or it did not reach the screen in time; callers verify the
    // result before using it.
    ConnectionSettingsDialog* openDialog();
    void save(ConnectionSettingsDialog* dialog);
    QLineEdit* field(ConnectionSettingsDialog* dialog, const char* name)
    {
        return dialog->findChild<QLineEdit*>(QLatin1String(name));
    }

    std::unique_ptr<test::TempSettings> _settings;
    std::unique_ptr<MainWindow> _window;
    ZoneSession* _session = nullptr;
    // Zone checks the root page has started, a held one included. Tests compare it to show that a
    // change of broker started no further check.
    int _checks = 0;
    // While set, the zone check waits for the test's answer.
    std::function<QCoro::Task<ZoneCheck>()> _heldCheck;
};

void TestConnectionSettings::init()
{
    _checks = 0;
    // A held check captures local variables of the test that set it, so it must not live on into
    // the next test.
    _heldCheck = {};
    _settings = std::make_unique<test::TempSettings>();
}

void TestConnectionSettings::cleanup()
{
    // The window goes while the settings file it was opened on is still there.
    _window.reset();
    _settings.reset();
    // Pages and a dialog still open ended their waits with the window; the waiting coroutines resume on posted
    // calls, which must run before the next test (or the end of the run) so that their frames are freed.
    QCoreApplication::sendPostedEvents();
}

// Waits until the root page has settled: on the device list with a serial, on sign-in without one,
// or on the check itself when a test holds it back. A test that wants to hold the check must
// therefore set _heldCheck first.
void TestConnectionSettings::open(bool withSerial, const BrokerEndpoint& broker)
{
    QByteArray stored = "[General]\napp_uuid16=0000000000000042\n";
    if (withSerial)
        stored += "serial_number=" + storedSerial.toUtf8() + "\n";
    // Written before the store is made on the same path, so that the store finds these values when
    // it is read.
    _settings->writeRaw(stored);
    auto store = std::make_shared<QSettingsStore>(_settings->path());
    _session = new ZoneSession(broker);
    RootPageDeps deps;
    deps.store = store;
    deps.checkInternet = [] { return answer(true); };
    deps.validateSerialNo = [this]() -> QCoro::Task<ZoneCheck> {
        // Counted before any waiting, so a check that is still held already shows as started.
        ++_checks;
        if (_heldCheck)
            co_return co_await _heldCheck();
        co_return ZoneCheck{true};
    };
    ZoneSession* session = _session;
    // The sign-in screen gets a check of its own that answers not accepted, so it cannot sign in
    // by itself, and _checks counts only the root page's checks.
    deps.makeSignIn = [session](std::function<void(const QString&)> onSaved) -> QWidget* {
        return new SerialInputScreen(*session, std::move(onSaved),
                                     []() -> QCoro::Task<ZoneCheck> { co_return ZoneCheck{}; });
    };
    deps.makeHome = []() -> QWidget* {
        auto* home = new QLabel(QStringLiteral("home"));
        home->setObjectName(QStringLiteral("home"));
        return home;
    };
    _window = std::make_unique<MainWindow>(_session, std::move(deps));
    _window->show();
    _window->activateWindow();
    // Keyboard shortcuts reach a window only while it is active, which the shortcut test depends
    // on.
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    RootPage::State expected = withSerial ? RootPage::State::DeviceList : RootPage::State::SignIn;
    if (_heldCheck && withSerial)
        expected = RootPage::State::Checking;
    QTRY_COMPARE(_window->rootPage()->state(), expected);
}

ConnectionSettingsDialog* TestConnectionSettings::openDialog()
{
    _window->connectionSettingsAction()->trigger();
    ConnectionSettingsDialog* dialog = _window->connectionSettingsDialog();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

// The click only starts the save. A page may have to be asked first, so callers wait for the
// result rather than reading it straight away.
void TestConnectionSettings::save(ConnectionSettingsDialog* dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
}

void TestConnectionSettings::shortcutOpensOneDialog()
{
    open(true);
    QCOMPARE(_window->connectionSettingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QTest::keyClick(_window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(_window->connectionSettingsDialog());
    // Turns null when the dialog is deleted, so the wait after the cancel button proves that it is
    // gone and not merely hidden.
    QPointer<ConnectionSettingsDialog> dialog = _window->connectionSettingsDialog();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("연결 설정"));
    QCOMPARE(field(dialog, "hostField")->text(), QStringLiteral("broker.local"));
    // A second request brings the same dialog forward rather than opening another.
    _window->connectionSettingsAction()->trigger();
    QCOMPARE(_window->findChildren<ConnectionSettingsDialog*>().size(), 1);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QCOMPARE(_window->rootPage()->state(), RootPage::State::DeviceList);
}

void TestConnectionSettings::signInButtonOpensTheDialog()
{
    open(false);
    auto* button = _window->rootPage()->content()->findChild<QToolButton*>(QStringLiteral("connectionSettingsButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(_window->connectionSettingsDialog());
    QTRY_VERIFY(_window->connectionSettingsDialog()->isVisible());
}

void TestConnectionSettings::otherBrokerSendsBackToSignIn()
{
    open(true);
    // The one check made at start-up, the baseline for the same comparison at the end.
    QCOMPARE(_checks, 1);
    auto* page = new Page;
    QPointer<Page> guard(page);
    _window->push(page);
    QCOMPARE(_window->navigation()->depth(), 2);
    // Made after open(), so that it records only what the save causes.
    QSignalSpy changes(_session, &ZoneSession::brokerChanged);

    ConnectionSettingsDialog* dialog = openDialog();
    QVERIFY(dialog);
    field(dialog, "hostField")->setText(QStringLiteral("other.local"));
    save(dialog);

    QTRY_COMPARE(_window->rootPage()->state(), RootPage::State::SignIn);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toBool(), true);
    QCOMPARE(_session->broker().host, QStringLiteral("other.local"));
    // The page over the list is gone; sign-in waits with the stored serial in its field, and no check ran.
    QTRY_VERIFY(!guard);
    QCOMPARE(_window->navigation()->depth(), 1);
    // The cast gives null if the root page shows anything other than the sign-in screen.
    auto* signIn = qobject_cast<SerialInputScreen*>(_window->rootPage()->content());
    QVERIFY(signIn);
    QTRY_VERIFY(signIn->isVisible());
    QCOMPARE(signIn->findChild<QLineEdit*>(QStringLiteral("serialField"))->text(), storedSerial);
    QCOMPARE(_checks, 1);
    QTRY_VERIFY(!_window->connectionSettingsDialog());
}

void TestConnectionSettings::sameBrokerKeepsTheList()
{
    open(true);
    auto* page = new Page;
    QPointer<Page> guard(page);
    _window->push(page);
    QSignalSpy changes(_session, &ZoneSession::brokerChanged);
    ConnectionSettingsDialog* dialog = openDialog();
    QVERIFY(dialog);
    // A login is no other broker: the zone stays signed in, the page stays open.
    field(dialog, "userField")->setText(QStringLiteral("operator"));
    save(dialog);
    // Waits on the signal rather than the state: the device list is showing before the save too,
    // so a wait for that state would succeed before anything had happened.
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toBool(), false);
    QCOMPARE(_session->broker().user, QStringLiteral("operator"));
    QCOMPARE(_window->rootPage()->state(), RootPage::State::DeviceList);
    QVERIFY(guard);
    QCOMPARE(_window->navigation()->top(), page);
}

void TestConnectionSettings::unsavedPageIsAskedFirst()
{
    open(true);
    auto* page = new AskingPage;
    QPointer<Page> guard(page);
    _window->push(page);
    ConnectionSettingsDialog* dialog = openDialog();
    QVERIFY(dialog);
    field(dialog, "hostField")->setText(QStringLiteral("other.local"));

    // Staying on the page keeps everything as it was, the dialog included.
    save(dialog);
    QTRY_COMPARE(page->questions, 1);
    // The refusal has been handled in full only once the dialog stops saving, so the unchanged
    // broker is checked after that.
    QTRY_VERIFY(!dialog->isSaving());
    QVERIFY(dialog->isVisible());
    QCOMPARE(_session->broker().host, QStringLiteral("broker.local"));
    QCOMPARE(_window->navigation()->top(), page);

    // The same dialog is saved again with its edit still in place, and the page is asked a second
    // time.
    page->mayLeave = true;
    save(dialog);
    QTRY_COMPARE(_window->rootPage()->state(), RootPage::State::SignIn);
    QCOMPARE(page->questions, 2);
    QTRY_VERIFY(!guard);
    QCOMPARE(_session->broker().host, QStringLiteral("other.local"));
}

void TestConnectionSettings::checkUnderWayIsOvertaken()
{
    // The start-up's zone check against the old broker is still waiting when the operator picks another one.
    std::optional<ZoneCheck> answer;
    int answered = 0;
    // Polls every 5 ms until the test fills in the answer. The variables are captured by
    // reference, so they must outlive the coroutine, and the wait on the count below lets it
    // finish before the test returns.
    _heldCheck = [&answer, &answered]() -> QCoro::Task<ZoneCheck> {
        while (!answer)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // The root page takes the answer as this returns, before the test looks again.
        ++answered;
        co_return *answer;
    };
    open(true);
    ConnectionSettingsDialog* dialog = openDialog();
    QVERIFY(dialog);
    // The host stays the same: a different port alone is enough to make it another broker.
    field(dialog, "portField")->setText(QStringLiteral("2883"));
    save(dialog);
    QTRY_COMPARE(_window->rootPage()->state(), RootPage::State::SignIn);
    // Kept to show later that the late answer did not replace the screen, which the state alone
    // would not reveal if sign-in were built anew.
    auto* signIn = _window->rootPage()->content();
    // The old broker's late yes signs nobody in to the new one.
    answer = ZoneCheck{true};
    QTRY_COMPARE(answered, 1);
    QCOMPARE(_checks, 1);
    QCOMPARE(_window->rootPage()->state(), RootPage::State::SignIn);
    QCOMPARE(_window->rootPage()->content(), signIn);
}

void TestConnectionSettings::nameCheckOffStaysVisibleOverEveryPage()
{
    BrokerEndpoint unchecked(QStringLiteral("broker.local"), 8883);
    // The check of the server's name belongs to TLS, so the warning needs a TLS connection with
    // that check turned off.
    unchecked.tls.enabled = true;
    unchecked.tls.verifyServerName = false;
    open(true, unchecked);
    QFrame* warning = _window->serverNameWarning();
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->findChild<QLabel*>(QStringLiteral("serverNameWarningText"))->text(),
             QStringLiteral("서버 이름 확인이 꺼져 있습니다: 연결한 서버가 진짜인지 확인하지 않습니다."));
    auto* page = new Page;
    _window->push(page);
    QVERIFY(warning->isVisible());
    // Above the pages, never over what they show.
    QVERIFY(warning->geometry().bottom() < _window->navigation()->geometry().top());

    ConnectionSettingsDialog* dialog = openDialog();
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("verifyNameSwitch"))->setChecked(true);
    save(dialog);
    QTRY_VERIFY(!warning->isVisible());
    QVERIFY(_session->broker().tls.verifyServerName);

    dialog = openDialog();
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("verifyNameSwitch"))->setChecked(false);
    // The dialog says it too, before anything is saved.
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("verifyNameWarning"))->isVisible());
    // The window's warning follows the saved settings, so flipping the switch changes nothing
    // there until the save.
    QVERIFY(!warning->isVisible());
    save(dialog);
    QTRY_VERIFY(warning->isVisible());
}

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
