/*
 * Drives the serial entry screen inside a test shell while a double stands in for the zone check,
 * so each test decides when a check ends and with what result. A button press or Enter makes the
 * screen call the validator. The double's coroutine then notes the session's serial and stays
 * suspended until the test calls answer(). The screen's save then resumes, and the test looks for
 * a saved serial or a notice in the shell. An answer is not stored, so it has to come after the
 * press that starts the run.
 */
#include "signin/SerialInputScreen.h"
#include "support/TestShell.h"
#include "ui/Spinner.h"
#include "ui/TransientNotice.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace joyra;

namespace {

// The zone check as the screen sees it: each run records the serial it was given and waits for the test's answer.
class CheckDouble : public QObject
{
    Q_OBJECT
public:
    // Filled when a run starts, not when it ends, so its size counts the checks begun, including
    // those still waiting for an answer.
    QStringList serials;
    // Runs that have handed their answer back to the screen's waiting save.
    int handedBack = 0;
    // The session whose serial each run records.
    const ZoneSession* session = nullptr;

    // The returned function captures this object, so the double has to outlive the screen that
    // holds it.
    SerialInputScreen::Validator validator()
    {
        return [this] { return run(); };
    }
    // Wakes whatever run is waiting on the signal; with none waiting the value is lost. Tests
    // follow it with a QTRY_ macro, which lets the event loop turn until the screen has reacted.
    void answer(bool value, ConnectionTrouble trouble = ConnectionTrouble::None)
    {
        emit answered(ZoneCheck{value, trouble});
    }

signals:
    // The parameter is spelled with its namespace because moc records signal types as they are
    // written.
    void answered(joyra::ZoneCheck check);

private:
    // A QCoro task runs at once up to its first suspension, so the serial is already recorded when
    // the call returns. That is why tests can compare serials straight after a press, without
    // waiting.
    QCoro::Task<ZoneCheck> run()
    {
        // A check begun without a serial leaves a visible "<absent>" entry, which fails the
        // comparison instead of passing unnoticed.
        serials << session->zoneSerial().value_or(QStringLiteral("<absent>"));
        const ZoneCheck check = co_await qCoro(this, &CheckDouble::answered);
        // Counted after the wait, so a value of 1 proves the run was resumed, even if the screen
        // that began it is gone.
        ++handedBack;
        co_return check;
    }
};

} // namespace

// One session, double, shell and screen per test function and per data row: QtTest calls init()
// and cleanup() around each of them.
class TestSerialInputScreen : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutShowsIdInDisplayForm();
    void trimsBeforeChecking_data();
    void trimsBeforeChecking();
    void emptyInputShowsNoticeEachTime_data();
    void emptyInputShowsNoticeEachTime();
    void checkingDisablesButtonAndKeepsSerial();
    void failedCheckThenCorrectedSerial();
    void enterSignsIn_data();
    void enterSignsIn();
    void enterDuringCheckStartsNoSecond();
    void sessionSerialIsInTheField();
    void screenClosedDuringCheck();
    void keyboardPressKeepsSerial();
    void failedCheckSaysWhy_data();
    void failedCheckSaysWhy();
    void appBarOpensConnectionSettings();

private:
    // Builds the screen from the session as it stands now. It is separate from init() so that a
    // test can change the session first and then build a new screen.
    void make();
    // These three look the widget up by object name at each call, because make() can replace the
    // screen in the middle of a test.
    QLineEdit* field() const { return _screen->findChild<QLineEdit*>(QStringLiteral("serialField")); }
    QPushButton* button() const { return _screen->findChild<QPushButton*>(QStringLiteral("saveButton")); }
    Spinner* spinner() const { return _screen->findChild<Spinner*>(QStringLiteral("saveSpinner")); }

    std::unique_ptr<ZoneSession> _session;
    CheckDouble _check;
    // Serials the screen passed to its save callback; it stays empty as long as no check was
    // accepted.
    QStringList _saved;
    // Becomes null by itself when the screen is deleted, as one test does while a check is
    // running.
    QPointer<SerialInputScreen> _screen;
    // Declared last and so destroyed first, while the session, the double and the saved list that
    // the screen refers to still exist.
    std::unique_ptr<test::TestShell> _shell;
};

// The double must point at the new session before make(), since each run reads the serial through
// that pointer.
void TestSerialInputScreen::init()
{
    // A default endpoint is enough, because the check that would use it is replaced by the double.
    _session = std::make_unique<ZoneSession>(BrokerEndpoint{});
    _session->setAppUuid16(QStringLiteral("0000000000000042"));
    _check.session = _session.get();
    _check.serials.clear();
    _check.handedBack = 0;
    _saved.clear();
    make();
}

// The shell goes here, before the next init() replaces the session its screen was built on.
void TestSerialInputScreen::cleanup()
{
    _shell.reset();
}

void TestSerialInputScreen::make()
{
    _screen = new SerialInputScreen(
        *_session, [this](const QString& serial) { _saved << serial; }, _check.validator());
    _shell = std::make_unique<test::TestShell>(_screen);
    _shell->show();
    // A failure here returns from make() only. Within init() that is enough, as QtTest does not
    // run the test function after a failed init().
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
}

void TestSerialInputScreen::layoutShowsIdInDisplayForm()
{
    auto* uuid = _screen->findChild<QLabel*>(QStringLiteral("uuidLine"));
    QVERIFY(uuid);
    // The session holds 16 plain digits and the label groups them by four: 0000000000000042
    // becomes 0000-0000-0000-0042.
    QCOMPARE(uuid->text(), QStringLiteral("UUID: 0000-0000-0000-0042"));
    QVERIFY(field()->text().isEmpty());
    QCOMPARE(field()->echoMode(), QLineEdit::Normal);
    QCOMPARE(button()->text(), QStringLiteral("저장하고 계속하기"));
    QVERIFY(button()->isEnabled());
    QVERIFY(!spinner()->isVisible());
    // The button spans the body, inside 16 px margins.
    QCOMPARE(button()->width(), _screen->width() - 32);
}

// Only the ends are trimmed: two leading blanks and a trailing blank and tab go, while the space
// within "AB C123" stays.
void TestSerialInputScreen::trimsBeforeChecking_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("checked");
    QTest::newRow("surrounding blanks") << QStringLiteral("  ABC123 \t") << QStringLiteral("ABC123");
    QTest::newRow("inner space kept") << QStringLiteral("AB C123") << QStringLiteral("AB C123");
    QTest::newRow("Hangul") << QStringLiteral("조이라-1") << QStringLiteral("조이라-1");
}

void TestSerialInputScreen::trimsBeforeChecking()
{
    QFETCH(QString, typed);
    QFETCH(QString, checked);
    // QTest types ASCII only; other text arrives as an input method would commit it.
    field()->insert(typed);
    QTest::mouseClick(button(), Qt::LeftButton);
    // The double reads the session, so this also shows that the trimmed serial was put there
    // before the check began.
    QCOMPARE(_check.serials, QStringList{checked});
    _check.answer(true);
    QTRY_COMPARE(_saved, QStringList{checked});
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(checked));
    QVERIFY(button()->isEnabled());
    QCOMPARE(_shell->noticesShown(), 0);
}

// Both rows come down to the same empty serial once trimmed.
void TestSerialInputScreen::emptyInputShowsNoticeEachTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ");
}

void TestSerialInputScreen::emptyInputShowsNoticeEachTime()
{
    QFETCH(QString, typed);
    QTest::keyClicks(field(), typed);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(_shell->notice()->text(), QStringLiteral("시리얼 번호를 입력해주세요"));
    QVERIFY(_shell->notice()->isVisible());
    // The second press comes while the first notice is still up. It counts as shown again, yet the
    // shell still holds a single TransientNotice, so the notice is reused and not stacked.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(_shell->noticesShown(), 2);
    QCOMPARE(_shell->findChildren<TransientNotice*>().size(), 1);
    QVERIFY(_shell->notice()->isVisible());
    // No run recorded and no serial in the session: empty input stops before either is touched.
    QVERIFY(_check.serials.isEmpty());
    QVERIFY(!_session->zoneSerial());
}

void TestSerialInputScreen::checkingDisablesButtonAndKeepsSerial()
{
    QTest::keyClicks(field(), QStringLiteral("ZONE-1"));
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(_screen->isValidating());
    QVERIFY(!button()->isEnabled());
    QVERIFY(button()->text().isEmpty());
    QVERIFY(spinner()->isVisible());
    QCOMPARE(spinner()->size(), QSize(20, 20));
    QCOMPARE(spinner()->strokeWidth(), 2.0);

    // The field stays editable, but the check goes on with the serial taken at the press.
    QVERIFY(field()->isEnabled() && !field()->isReadOnly());
    // A click 4 px from the right edge lands beyond the short text, which puts the cursor at its
    // end, so the typed keys are appended.
    QTest::mouseClick(field(), Qt::LeftButton, {}, QPoint(field()->width() - 4, field()->height() / 2));
    QTest::keyClicks(field(), QStringLiteral("-EDITED"));
    QCOMPARE(field()->text(), QStringLiteral("ZONE-1-EDITED"));
    // The button is disabled, so this press must not start a run with the edited text; the list
    // still has its one entry.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(_check.serials, QStringList{QStringLiteral("ZONE-1")});
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(QStringLiteral("ZONE-1")));

    _check.answer(false);
    QTRY_VERIFY(button()->isEnabled());
    QCOMPARE(button()->text(), QStringLiteral("저장하고 계속하기"));
    QVERIFY(!spinner()->isVisible());
    QCOMPARE(_shell->notice()->text(), QStringLiteral("시리얼 인증에 실패했습니다"));
    QVERIFY(_saved.isEmpty());
    QCOMPARE(field()->text(), QStringLiteral("ZONE-1-EDITED"));
    // The rejected serial stays in place until the next press.
    QCOMPARE(_session->zoneSerial(), std::optional<QString>(QStringLiteral("ZONE-1")));
}

void TestSerialInputScreen::failedCheckThenCorrectedSerial()
{
    QTest::keyClicks(field(), QStringLiteral("WRONG"));
    QTest::mouseClick(button(), Qt::LeftButton);
    _check.answer(false);
    // The first run has to be over before the next press, which would otherwise meet a disabled
    // button.
    QTRY_VERIFY(button()->isEnabled());
    field()->clear();
    QTest::keyClicks(field(), QStringLiteral("RIGHT"));
    QTest::mouseClick(button(), Qt::LeftButton);
    // Only the second run is waiting by now, so this answer cannot reach the first.
    _check.answer(true);
    QTRY_COMPARE(_saved, QStringList{QStringLiteral("RIGHT")});
    QCOMPARE(_check.serials, (QStringList{QStringLiteral("WRONG"), QStringLiteral("RIGHT")}));
}

// Return and the keypad's Enter are different key codes in Qt, so each is tried from the field and
// from the button.
void TestSerialInputScreen::enterSignsIn_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the field") << false << int(Qt::Key_Return);
    QTest::newRow("Enter in the field") << false << int(Qt::Key_Enter);
    QTest::newRow("Return on the focused button") << true << int(Qt::Key_Return);
    QTest::newRow("Enter on the focused button") << true << int(Qt::Key_Enter);
}

void TestSerialInputScreen::enterSignsIn()
{
    QFETCH(bool, onButton);
    QFETCH(int, key);
    // Without an active window there is no focus widget to send the keys to.
    QApplication::setActiveWindow(_shell.get());
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    field()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field(), QStringLiteral(" ZONE-1 "));
    if (onButton) {
        // Tab has to lead from the field straight to the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(_check.serials, QStringList{QStringLiteral("ZONE-1")});
    QVERIFY(_screen->isValidating());
    _check.answer(true);
    QTRY_COMPARE(_saved, QStringList{QStringLiteral("ZONE-1")});
    QCOMPARE(_shell->noticesShown(), 0);
}

void TestSerialInputScreen::enterDuringCheckStartsNoSecond()
{
    QTest::keyClicks(field(), QStringLiteral("ZONE-1"));
    QTest::keyClick(field(), Qt::Key_Return);
    QVERIFY(_screen->isValidating());
    // Both keys arrive while the first run is suspended; the one recorded serial shows that
    // neither began another.
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::keyClick(field(), Qt::Key_Enter);
    QCOMPARE(_check.serials, QStringList{QStringLiteral("ZONE-1")});
    _check.answer(false);
    QTRY_VERIFY(!_screen->isValidating());
    QCOMPARE(_shell->notice()->text(), QStringLiteral("시리얼 인증에 실패했습니다"));
    // A failed check leaves the serial in place for another Enter, which checks it again.
    QCOMPARE(field()->text(), QStringLiteral("ZONE-1"));
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(_check.serials, (QStringList{QStringLiteral("ZONE-1"), QStringLiteral("ZONE-1")}));
    _check.answer(true);
    QTRY_COMPARE(_saved, QStringList{QStringLiteral("ZONE-1")});
}

// A screen made while the session holds a serial (the stored one, whose check failed) shows it, the cursor after it
// and nothing selected, so a key typed by mistake adds to it instead of replacing it.
void TestSerialInputScreen::sessionSerialIsInTheField()
{
    // init() has already made a screen from a session without a serial. It is dropped first, so
    // that the new one is built with the serial in place.
    _shell.reset();
    _session->setZoneSerial(QStringLiteral("STORED-7"));
    make();
    QCOMPARE(field()->text(), QStringLiteral("STORED-7"));
    // "STORED-7" has 8 characters, so position 8 is just after the last one.
    QCOMPARE(field()->cursorPosition(), 8);
    QVERIFY(!field()->hasSelectedText());
    QVERIFY(_check.serials.isEmpty());
}

void TestSerialInputScreen::screenClosedDuringCheck()
{
    QTest::keyClicks(field(), QStringLiteral("ZONE-1"));
    QTest::mouseClick(button(), Qt::LeftButton);
    // The run is still suspended on the double, which outlives the screen, so the answer below
    // still has a coroutine to resume.
    delete _screen;
    _check.answer(true);
    // The answer reaches the save that was waiting for it; only then is it known that nothing followed.
    QTRY_COMPARE(_check.handedBack, 1);
    QVERIFY(_saved.isEmpty());
    // The shell is still there to count, so a notice raised after the screen's end would show up
    // here.
    QCOMPARE(_shell->noticesShown(), 0);
}

// Tab to the button, Space to press it, Space again while the check runs: the serial must survive the second key,
// and the focus must come back to the button, so that Space tries once more.
void TestSerialInputScreen::keyboardPressKeepsSerial()
{
    QApplication::setActiveWindow(_shell.get());
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    field()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field(), QStringLiteral("ZONE-KEYS"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(_check.serials, QStringList{QStringLiteral("ZONE-KEYS")});
    QVERIFY(_screen->isValidating());
    // Whatever holds the focus now, it is no field with the serial selected.
    QVERIFY(QApplication::focusWidget() != field());
    QVERIFY(!field()->hasSelectedText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(field()->text(), QStringLiteral("ZONE-KEYS"));

    _check.answer(false);
    QTRY_VERIFY(button()->isEnabled());
    // The button was disabled during the check, so its focus does not simply remain; it has to be
    // given back.
    QCOMPARE(QApplication::focusWidget(), button());
    QCOMPARE(field()->text(), QStringLiteral("ZONE-KEYS"));
    QVERIFY(!field()->hasSelectedText());
    // Space on the button again is a second try with the same serial.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(_check.serials, (QStringList{QStringLiteral("ZONE-KEYS"), QStringLiteral("ZONE-KEYS")}));
    // Ends the second run as well, so that no check is left waiting when cleanup() destroys the
    // screen.
    _check.answer(false);
    QTRY_VERIFY(button()->isEnabled());
}

void TestSerialInputScreen::failedCheckSaysWhy_data()
{
    QTest::addColumn<ConnectionTrouble>("trouble");
    QTest::addColumn<QString>("notice");
    // The first line is the same in every row. A connection trouble adds its reason after a line
    // break, and None adds nothing.
    const QString failed = QStringLiteral("시리얼 인증에 실패했습니다");
    QTest::newRow("zone unknown") << ConnectionTrouble::None << failed;
    QTest::newRow("certificate untrusted")
        << ConnectionTrouble::CertificateUntrusted
        << failed + QStringLiteral("\n서버 인증서를 확인할 수 없습니다: 신뢰할 수 없는 발급 기관입니다");
    QTest::newRow("certificate names another host")
        << ConnectionTrouble::CertificateNameMismatch
        << failed + QStringLiteral("\n서버 인증서를 확인할 수 없습니다: 인증서의 이름이 서버 주소와 다릅니다");
    QTest::newRow("bad login") << ConnectionTrouble::BadLogin
                               << failed + QStringLiteral("\n사용자 이름 또는 비밀번호가 올바르지 않습니다");
    QTest::newRow("not authorised")
        << ConnectionTrouble::NotAuthorised
        << failed +
               QStringLiteral("\n서버가 접속을 허가하지 않았습니다: 사용자 이름, 비밀번호 또는 접속 권한을 확인하세요");
}

void TestSerialInputScreen::failedCheckSaysWhy()
{
    QFETCH(ConnectionTrouble, trouble);
    QFETCH(QString, notice);
    QTest::keyClicks(field(), QStringLiteral("ZONE-1"));
    QTest::mouseClick(button(), Qt::LeftButton);
    QTRY_COMPARE(_check.serials.size(), 1);
    _check.answer(false, trouble);
    // The notice appears only once the save has resumed, so its text is read after it becomes
    // visible.
    QTRY_VERIFY(_shell->notice()->isVisible());
    QCOMPARE(_shell->notice()->text(), notice);
    QVERIFY(_saved.isEmpty());
}

void TestSerialInputScreen::appBarOpensConnectionSettings()
{
    auto* settings = _screen->findChild<QToolButton*>(QStringLiteral("connectionSettingsButton"));
    QVERIFY(settings);
    QCOMPARE(settings->toolTip(), QStringLiteral("연결 설정"));
    QVERIFY(settings->isVisible());
    QTest::mouseClick(settings, Qt::LeftButton);
    QCOMPARE(_shell->connectionSettingsRequests(), 1);
    // Asking for the settings leaves the serial entry as it was.
    QCOMPARE(_check.serials.size(), 0);
}

// Both Q_OBJECT classes are defined in this source file, so their moc code has to be included
// below them.
QTEST_MAIN(TestSerialInputScreen)
#include "tst_serialinputscreen.moc"
