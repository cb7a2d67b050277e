#include "core/Console.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "support/UnansweredPort.h"
#include "connection/ConnectionSettingsDialog.h"
#include "ui/DialogWait.h"
#include "ui/Spinner.h"
#include "zone/ConnectionSettings.h"
#include "zone/ZoneSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

const QString password = QStringLiteral("s3cret-Pa55word");

// Keeps what it is given, and answers as the test says.
class RecordingStore : public ConnectionSettingsStore
{
public:
    QList<BrokerEndpoint> saved;
    QString problem;

    QCoro::Task<StoredConnection> load() override { co_return StoredConnection{}; }
    QCoro::Task<QString> save(BrokerEndpoint settings) override
    {
        saved << settings;
        co_return problem;
    }
};

BrokerEndpoint withLogin(BrokerEndpoint endpoint)
{
    endpoint.user = QStringLiteral("operator");
    endpoint.password = password;
    return endpoint;
}

void compareEndpoints(const BrokerEndpoint& actual, const BrokerEndpoint& expected)
{
    QCOMPARE(actual.host, expected.host);
    QCOMPARE(actual.port, expected.port);
    QCOMPARE(actual.tls, expected.tls);
    QCOMPARE(actual.user, expected.user);
    QCOMPARE(actual.password, expected.password);
    QCOMPARE(actual.allowPlainPassword, expected.allowPlainPassword);
    QCOMPARE(actual.protocol, expected.protocol);
}

} // namespace

class TestConnectionSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldsRoundTripAnEndpoint_data();
    void fieldsRoundTripAnEndpoint();
    void portFollowsTransportUnlessChosen();
    void tlsSectionAndNameCheckWarning();
    void checkSaysConnectedAgainstRealBroker();
    void checkSaysRefusedForClosedPort();
    void checkAgainWhileRunningShowsOnlyTheLatest();
    void closingDuringCheckClosesTheConnection();
    void incompleteValuesAreNotUsed_data();
    void incompleteValuesAreNotUsed();
    void plainPasswordIsSentOnlyAfterAgreement();
    void agreementLapsesWhenTheServerChanges();
    void noQuestionOverTls();
    void saveKeepsAndAppliesTheSettings();
    void failedSaveKeepsDialogAndSession();
    void refusedBrokerChangeKeepsDialog();
    void passwordAppearsInNoDescription();
    void buttonsStayOnAShortScreen_data();
    void tabGoesAlongTheButtonRow();
    void buttonsStayOnAShortScreen();

private:
    void make(const BrokerEndpoint& start);
    QLineEdit* edit(const char* name) const { return _dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return _dialog->findChild<QPushButton*>(QLatin1String(name)); }
    QCheckBox* box(const char* name) const { return _dialog->findChild<QCheckBox*>(QLatin1String(name)); }
    QString status() const { return _dialog->findChild<QLabel*>(QStringLiteral("connectionStatus"))->text(); }
    QWidget* question() const { return _dialog->findChild<QWidget*>(QStringLiteral("plainPasswordQuestion")); }
    void retype(const char* name, const QString& text)
    {
        edit(name)->selectAll();
        QTest::keyClicks(edit(name), text);
    }

    test::MosquittoBroker _broker;
    std::unique_ptr<ZoneSession> _session;
    std::shared_ptr<RecordingStore> _store;
    QPointer<ConnectionSettingsDialog> _dialog;
    std::optional<int> _result;
    QStringList _console;
    int _brokerChangeQuestions = 0;
    bool _mayChangeBroker = true;
};

void TestConnectionSettingsDialog::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
}

void TestConnectionSettingsDialog::init()
{
    _console.clear();
    setConsoleTap([this](const QString& line) { _console << line; });
    _brokerChangeQuestions = 0;
    _mayChangeBroker = true;
    _result.reset();
}

void TestConnectionSettingsDialog::cleanup()
{
    delete _dialog;
    _session.reset();
    _store.reset();
    setConsoleTap({});
    // A dialog still open ended its wait when it was deleted; the waiting coroutine resumes on a posted call, which
    // must run before the next test (or the end of the run) so that its frame is freed.
    QCoreApplication::sendPostedEvents();
}

void TestConnectionSettingsDialog::make(const BrokerEndpoint& start)
{
    _session = std::make_unique<ZoneSession>(start);
    ZoneTimings timings;
    timings.connackWait = 1500ms;
    timings.disconnectLinger = 500ms;
    _session->setTimings(timings);
    _store = std::make_shared<RecordingStore>();
    _session->setConnectionSettings(_store);
    _dialog = new ConnectionSettingsDialog(*_session, [this]() -> QCoro::Task<bool> {
        ++_brokerChangeQuestions;
        co_return _mayChangeBroker;
    });
    [](ConnectionSettingsDialog* dialog, std::optional<int>& result) -> QCoro::Task<> {
        result = co_await openAndWait(dialog);
    }(_dialog, _result);
    QVERIFY(QTest::qWaitForWindowExposed(_dialog));
}

void TestConnectionSettingsDialog::fieldsRoundTripAnEndpoint_data()
{
    QTest::addColumn<BrokerEndpoint>("endpoint");
    QTest::newRow("compiled-in default") << BrokerEndpoint::defaultEndpoint();
    QTest::newRow("plain, own port") << BrokerEndpoint(QStringLiteral("broker.local"), 2883);
    BrokerEndpoint tls(QStringLiteral("mqtt.example.org"), 8883);
    tls.tls.enabled = true;
    QTest::newRow("tls, system store") << tls;
    BrokerEndpoint tlsOnPlainPort(QStringLiteral("mqtt.example.org"), 1883);
    tlsOnPlainPort.tls.enabled = true;
    QTest::newRow("tls on the plain port") << tlsOnPlainPort;
    tls.tls.caFile = QStringLiteral("/etc/joyra/ca.pem");
    tls.tls.certFile = QStringLiteral("/etc/joyra/client.pem");
    tls.tls.keyFile = QStringLiteral("/etc/joyra/client.key");
    tls.tls.verifyServerName = false;
    QTest::newRow("tls, CA, client certificate, no name check") << withLogin(tls);
    BrokerEndpoint agreed = withLogin(BrokerEndpoint(QStringLiteral("::1"), 1883));
    agreed.allowPlainPassword = true;
    QTest::newRow("plain login the operator agreed to") << agreed;
    BrokerEndpoint v311(QStringLiteral("hosted.example.net"), 1883);
    v311.protocol = MqttProtocol::V311;
    QTest::newRow("MQTT 3.1.1") << v311;
}

void TestConnectionSettingsDialog::fieldsRoundTripAnEndpoint()
{
    QFETCH(BrokerEndpoint, endpoint);
    make(endpoint);
    compareEndpoints(_dialog->endpoint(), endpoint);
    QCOMPARE(edit("passwordField")->echoMode(), QLineEdit::Password);
    // Saved unchanged, it reaches store and session as it came.
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Accepted));
    QCOMPARE(_store->saved.size(), 1);
    compareEndpoints(_store->saved.first(), endpoint);
    compareEndpoints(_session->broker(), endpoint);
}

void TestConnectionSettingsDialog::portFollowsTransportUnlessChosen()
{
    make(BrokerEndpoint(QStringLiteral("broker.local"), 1883));
    box("tlsSwitch")->setChecked(true);
    QCOMPARE(edit("portField")->text(), QStringLiteral("8883"));
    box("tlsSwitch")->setChecked(false);
    QCOMPARE(edit("portField")->text(), QStringLiteral("1883"));
    retype("portField", QStringLiteral("4883"));
    box("tlsSwitch")->setChecked(true);
    QCOMPARE(edit("portField")->text(), QStringLiteral("4883"));
    QCOMPARE(_dialog->endpoint().port, quint16(4883));
    QVERIFY(_dialog->endpoint().tls.enabled);
}

void TestConnectionSettingsDialog::tlsSectionAndNameCheckWarning()
{
    make(BrokerEndpoint(QStringLiteral("broker.local"), 1883));
    auto* section = _dialog->findChild<QWidget*>(QStringLiteral("tlsSection"));
    auto* warning = _dialog->findChild<QWidget*>(QStringLiteral("verifyNameWarning"));
    QVERIFY(!section->isVisible());
    box("tlsSwitch")->setChecked(true);
    QVERIFY(section->isVisible());
    QVERIFY(box("verifyNameSwitch")->isChecked());
    QVERIFY(!warning->isVisible());
    // Empty means the system's store, and the dialog says so.
    QCOMPARE(edit("caFileField")->placeholderText(), QStringLiteral("시스템 인증서 저장소"));
    box("verifyNameSwitch")->setChecked(false);
    QVERIFY(warning->isVisible());
    QVERIFY(!_dialog->endpoint().tls.verifyServerName);
    // It stays while the operator goes on editing.
    retype("hostField", QStringLiteral("other.local"));
    QVERIFY(warning->isVisible());
    box("verifyNameSwitch")->setChecked(true);
    QVERIFY(!warning->isVisible());
}

void TestConnectionSettingsDialog::checkSaysConnectedAgainstRealBroker()
{
    make(_broker.endpoint());
    const QStringList before = _broker.connectedClientIds();
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QVERIFY(_dialog->isChecking());
    QVERIFY(_dialog->findChild<Spinner*>(QStringLiteral("connectionCheckSpinner"))->isVisible());
    QVERIFY(!button("checkConnectionButton")->isEnabled());
    QTRY_COMPARE(status(), QStringLiteral("연결되었습니다"));
    QVERIFY(!_dialog->isChecking());
    QVERIFY(button("checkConnectionButton")->isEnabled());
    QVERIFY(!_dialog->findChild<Spinner*>(QStringLiteral("connectionCheckSpinner"))->isVisible());
    // One connection of its own, closed again; the dialog stays open and nothing was applied.
    const QStringList ids = _broker.connectedClientIds().mid(before.size());
    QCOMPARE(ids.size(), 1);
    QVERIFY2(ids.first().startsWith(QStringLiteral("joyra_chk_")), qPrintable(ids.first()));
    // Short enough for a broker that keeps MQTT 3.1's limit.
    QVERIFY2(ids.first().size() <= 23, qPrintable(ids.first()));
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from ") + ids.first()));
    QVERIFY(_dialog->isVisible());
    QVERIFY(_store->saved.isEmpty());
}

void TestConnectionSettingsDialog::checkSaysRefusedForClosedPort()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    make(_broker.endpoint());
    retype("portField", QString::number(port));
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("서버에 연결할 수 없습니다"));
    QVERIFY(!_dialog->isChecking());
}

void TestConnectionSettingsDialog::checkAgainWhileRunningShowsOnlyTheLatest()
{
    test::UnansweredPort silent;
    QVERIFY2(silent.start(), qPrintable(silent.errorString()));
    const int baseline = test::openSocketCount();
    make(silent.endpoint());
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QVERIFY(_dialog->isChecking());
    // Editing ends the wait on screen; the check itself goes on until its limit and closes its connection.
    retype("portField", QString::number(_broker.port()));
    QVERIFY(!_dialog->isChecking());
    QVERIFY(status().isEmpty());
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("연결되었습니다"));
    if (baseline < 0)
        QSKIP("this platform cannot count open sockets, so the first check's end cannot be seen");
    // The first check gives up at its CONNACK limit and closes its socket; its "no answer" never replaces the
    // latest result.
    QTRY_COMPARE_WITH_TIMEOUT(test::openSocketCount(), baseline, 10'000);
    QCOMPARE(status(), QStringLiteral("연결되었습니다"));
}

void TestConnectionSettingsDialog::closingDuringCheckClosesTheConnection()
{
    const int socketsBefore = test::openSocketCount();
    if (socketsBefore < 0)
        QSKIP("this platform cannot count open sockets");
    test::UnansweredPort silent;
    QVERIFY2(silent.start(), qPrintable(silent.errorString()));
    const int withPort = test::openSocketCount();
    make(silent.endpoint());
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QTRY_VERIFY(test::openSocketCount() > withPort);
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Rejected));
    delete _dialog;
    // The check's connection goes at its limit, with nobody left to show it.
    QTRY_COMPARE_WITH_TIMEOUT(test::openSocketCount(), withPort, 10'000);
    QVERIFY(_store->saved.isEmpty());
}

void TestConnectionSettingsDialog::incompleteValuesAreNotUsed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no host") << "hostField"
                             << " "
                             << "서버 주소를 입력해주세요.";
    QTest::newRow("no port") << "portField"
                             << ""
                             << "포트는 1부터 65535까지의 숫자로 입력해주세요.";
    QTest::newRow("certificate without key") << "certFileField"
                                             << "/tmp/client.pem"
                                             << "클라이언트 인증서와 키는 함께 지정해주세요.";
    QTest::newRow("password without user") << "userField"
                                           << ""
                                           << "비밀번호를 쓰려면 사용자 이름도 입력해주세요.";
}

void TestConnectionSettingsDialog::incompleteValuesAreNotUsed()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    BrokerEndpoint start = withLogin(_broker.endpoint());
    start.tls.enabled = true;
    start.port = _broker.port();
    make(start);
    edit(field.toLatin1().constData())->setText(text);
    const QStringList before = _broker.connectedClientIds();
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QCOMPARE(status(), reason);
    QVERIFY(!_dialog->isChecking());
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QCOMPARE(status(), reason);
    QVERIFY(_dialog->isVisible());
    QVERIFY(_store->saved.isEmpty());
    QCOMPARE(_broker.connectedClientIds(), before);
}

void TestConnectionSettingsDialog::plainPasswordIsSentOnlyAfterAgreement()
{
    make(_broker.endpoint());
    QSignalSpy changes(_session.get(), &ZoneSession::brokerChanged);
    QTest::keyClicks(edit("userField"), QStringLiteral("operator"));
    QTest::keyClicks(edit("passwordField"), password);

    // A check asks first, and declining sends nothing.
    const QStringList before = _broker.connectedClientIds();
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QVERIFY(question()->isVisible());
    QCOMPARE(question()->findChild<QLabel*>(QStringLiteral("plainPasswordText"))->text(),
             QStringLiteral("TLS를 사용하지 않는 연결입니다. 암호화되지 않은 연결에서는 비밀번호가 그대로 전송되어 "
                            "같은 네트워크의 누구나 읽을 수 있습니다. 그래도 비밀번호를 보낼까요?"));
    QVERIFY(!_dialog->isChecking());
    QVERIFY(!button("saveButton")->isEnabled());
    QTest::mouseClick(question()->findChild<QPushButton*>(QStringLiteral("plainPasswordDeclineButton")),
                      Qt::LeftButton);
    QVERIFY(!question()->isVisible());
    QVERIFY(!_dialog->isChecking());
    QVERIFY(!_dialog->endpoint().allowPlainPassword);

    // So does a save.
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(question()->isVisible());
    QTest::mouseClick(question()->findChild<QPushButton*>(QStringLiteral("plainPasswordDeclineButton")),
                      Qt::LeftButton);
    QVERIFY(_dialog->isVisible());
    QVERIFY(_store->saved.isEmpty());
    QCOMPARE(changes.size(), 0);
    QCOMPARE(_broker.connectedClientIds(), before);

    // Agreeing runs what was asked, with the agreement in the values.
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QTest::mouseClick(question()->findChild<QPushButton*>(QStringLiteral("plainPasswordAgreeButton")), Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("연결되었습니다"));
    QVERIFY(_dialog->endpoint().allowPlainPassword);
    // The agreement holds for these values: saving now asks no more.
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Accepted));
    QCOMPARE(_store->saved.size(), 1);
    QVERIFY(_store->saved.first().allowPlainPassword);
    QCOMPARE(_session->broker().password, password);
    QVERIFY(_session->broker().allowPlainPassword);
    QVERIFY(!_session->broker().passwordWouldGoInClear());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toBool(), false);
}

void TestConnectionSettingsDialog::agreementLapsesWhenTheServerChanges()
{
    BrokerEndpoint agreed = withLogin(_broker.endpoint());
    agreed.allowPlainPassword = true;
    make(agreed);
    QVERIFY(_dialog->endpoint().allowPlainPassword);
    // The password was agreed for that server only.
    retype("hostField", QStringLiteral("localhost"));
    QVERIFY(!_dialog->endpoint().allowPlainPassword);
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(question()->isVisible());
    QVERIFY(_store->saved.isEmpty());
}

void TestConnectionSettingsDialog::noQuestionOverTls()
{
    make(_broker.endpoint());
    QTest::keyClicks(edit("userField"), QStringLiteral("operator"));
    QTest::keyClicks(edit("passwordField"), password);
    box("tlsSwitch")->setChecked(true);
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QVERIFY(!question()->isVisible());
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Accepted));
    QVERIFY(_session->broker().tls.enabled);
    QVERIFY(!_session->broker().allowPlainPassword);
}

void TestConnectionSettingsDialog::saveKeepsAndAppliesTheSettings()
{
    make(_broker.endpoint());
    QSignalSpy changes(_session.get(), &ZoneSession::brokerChanged);
    retype("hostField", QStringLiteral("localhost"));
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Accepted));
    QCOMPARE(_brokerChangeQuestions, 1);
    QCOMPARE(_store->saved.size(), 1);
    QCOMPARE(_store->saved.first().host, QStringLiteral("localhost"));
    QCOMPARE(_session->broker().host, QStringLiteral("localhost"));
    QCOMPARE(_session->broker().port, _broker.port());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toBool(), true);
}

void TestConnectionSettingsDialog::failedSaveKeepsDialogAndSession()
{
    make(_broker.endpoint());
    _store->problem = QStringLiteral("credential store locked");
    QSignalSpy changes(_session.get(), &ZoneSession::brokerChanged);
    QTest::keyClicks(edit("userField"), QStringLiteral("operator"));
    box("tlsSwitch")->setChecked(true);
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("연결 설정을 저장하지 못했습니다."));
    QVERIFY(!_dialog->isSaving());
    QVERIFY(_dialog->isVisible());
    QVERIFY(button("saveButton")->isEnabled());
    QCOMPARE(changes.size(), 0);
    QVERIFY(!_session->broker().tls.enabled);
    QCOMPARE(_console, QStringList{QStringLiteral("Connection settings not saved: credential store locked")});
}

void TestConnectionSettingsDialog::refusedBrokerChangeKeepsDialog()
{
    make(_broker.endpoint());
    _mayChangeBroker = false;
    retype("hostField", QStringLiteral("localhost"));
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTRY_VERIFY(!_dialog->isSaving());
    QCOMPARE(_brokerChangeQuestions, 1);
    QVERIFY(_dialog->isVisible());
    QVERIFY(_store->saved.isEmpty());
    QCOMPARE(_session->broker().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(edit("hostField")->text(), QStringLiteral("localhost"));
}

void TestConnectionSettingsDialog::passwordAppearsInNoDescription()
{
    make(_broker.endpoint());
    QTest::keyClicks(edit("userField"), QStringLiteral("operator"));
    QTest::keyClicks(edit("passwordField"), password);
    // Every state the dialog can show with a password in it: the question and a check's result.
    QTest::mouseClick(button("checkConnectionButton"), Qt::LeftButton);
    QVERIFY(question()->isVisible());
    QTest::mouseClick(question()->findChild<QPushButton*>(QStringLiteral("plainPasswordAgreeButton")), Qt::LeftButton);
    QTRY_VERIFY(!_dialog->isChecking());
    const auto descriptions = [this] {
        QStringList texts{_dialog->windowTitle(), _dialog->accessibleName(), _dialog->toolTip()};
        for (const QWidget* widget : _dialog->findChildren<QWidget*>()) {
            texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip()
                  << widget->statusTip() << widget->whatsThis() << widget->windowTitle();
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                texts << label->text();
        }
        for (const QAction* action : _dialog->findChildren<QAction*>())
            texts << action->text() << action->toolTip() << action->statusTip();
        return texts;
    };
    for (const QString& text : descriptions())
        QVERIFY2(!text.contains(password), qPrintable(text));
    QVERIFY(!_console.join(QLatin1Char('\n')).contains(password));
    // Nothing in the dialog turns the kept password back into readable text.
    QCOMPARE(edit("passwordField")->echoMode(), QLineEdit::Password);
    QVERIFY(edit("passwordField")->actions().isEmpty());
}

void TestConnectionSettingsDialog::buttonsStayOnAShortScreen_data()
{
    QTest::addColumn<bool>("opensWithTls");
    QTest::newRow("opens with TLS") << true;
    QTest::newRow("TLS switched on while open") << false;
}

void TestConnectionSettingsDialog::buttonsStayOnAShortScreen()
{
    QFETCH(bool, opensWithTls);
    BrokerEndpoint start(QStringLiteral("broker.local"), opensWithTls ? 8883 : 1883);
    start.tls.enabled = opensWithTls;
    make(start);
    if (!opensWithTls)
        box("tlsSwitch")->setChecked(true);
    const QRect available = _dialog->screen()->availableGeometry();
    auto* fields = _dialog->findChild<QScrollArea*>(QStringLiteral("connectionFields"));
    QVERIFY(fields);
    // The screen is too short for every field at once, or this would show nothing.
    QVERIFY2(fields->widget()->sizeHint().height() > available.height() / 2,
             qPrintable(QStringLiteral("screen %1 px tall").arg(available.height())));
    QTRY_VERIFY(fields->verticalScrollBar()->maximum() > 0);
    const auto where = [this] {
        const QRect frame = _dialog->frameGeometry();
        return QStringLiteral("dialog at %1,%2 size %3x%4")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    };
    QTRY_VERIFY2(available.contains(_dialog->frameGeometry()), qPrintable(where()));
    for (const char* name : {"checkConnectionButton", "cancelButton", "saveButton"}) {
        QPushButton* pushButton = button(name);
        const QRect onScreen(pushButton->mapToGlobal(QPoint(0, 0)), pushButton->size());
        QVERIFY2(available.contains(onScreen), name);
        QVERIFY2(pushButton->visibleRegion().boundingRect().size() == pushButton->size(), name);
    }
    // Every field can still be reached: the last one scrolls into view.
    QLineEdit* last = edit("passwordField");
    fields->ensureWidgetVisible(last);
    QTRY_VERIFY(fields->verticalScrollBar()->value() > 0);
    QTRY_COMPARE(last->visibleRegion().boundingRect().size(), last->size());
}

void TestConnectionSettingsDialog::tabGoesAlongTheButtonRow()
{
    make(BrokerEndpoint(QStringLiteral("broker.local"), 1883));
    QVERIFY(QTest::qWaitForWindowActive(_dialog));
    button("checkConnectionButton")->setFocus();
    QTRY_VERIFY(button("checkConnectionButton")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(button("cancelButton")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(button("saveButton")->hasFocus());
}

// The whole suite runs on a laptop's 1366 × 768 screen at 150 %: 512 logical pixels tall, less than the dialog needs
// to show every field at once.
int main(int argc, char* argv[])
{
    QTemporaryDir screenDir;
    const QString screenConfig = screenDir.filePath(QStringLiteral("screen.json"));
    QFile file(screenConfig);
    if (!screenDir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, )"
                   R"("logicalDpi": 96, "logicalBaseDpi": 96}]})") < 0)
        qFatal("cannot write the screen description %s", qPrintable(screenConfig));
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestConnectionSettingsDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_connectionsettingsdialog.moc"
