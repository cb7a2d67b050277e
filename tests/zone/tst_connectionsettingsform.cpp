// The connection dialog's rules without widgets or a broker: the form against a check, a store and a question
// before another broker that the test scripts.
#include "support/ConsoleLines.h"
#include "zone/ConnectionSettings.h"
#include "zone/ConnectionSettingsForm.h"
#include "zone/ZoneSession.h"

#include <QSignalSpy>
#include <QtTest>

#include <coroutine>

using namespace joyra;
using Form = ConnectionSettingsForm;

namespace {

// The check as the form sees it: every call in order, each waiting until the test answers it.
class ScriptedCheck
{
public:
    struct Call
    {
        BrokerEndpoint endpoint;
        std::optional<ExchangeOutcome> answer;
        std::coroutine_handle<> waiting;
    };

    ~ScriptedCheck()
    {
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (!calls.at(i)->answer)
                answer(int(i), ExchangeOutcome::ended(ExchangeOutcome::Status::Cancelled));
    }

    Form::Check check()
    {
        return [this](BrokerEndpoint endpoint, ExchangeTimings) {
            auto call = std::make_shared<Call>(Call{std::move(endpoint), {}, {}});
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

// Keeps what it is given, or says why not.
class MemoryStore : public ConnectionSettingsStore
{
public:
    QCoro::Task<StoredConnection> load() override { co_return StoredConnection{saved.value_or(BrokerEndpoint{}), {}}; }
    QCoro::Task<QString> save(BrokerEndpoint settings) override
    {
        if (!refusal.isEmpty())
            co_return refusal;
        saved = settings;
        co_return QString();
    }

    std::optional<BrokerEndpoint> saved;
    QString refusal;
};

BrokerEndpoint plain(const QString& host, quint16 port)
{
    return BrokerEndpoint(host, port);
}

// What the status says last.
struct Status
{
    explicit Status(Form& form) : shown(&form, &Form::statusShown) {}
    QString text() const { return shown.isEmpty() ? QString() : shown.last().at(0).toString(); }
    Form::StatusKind kind() const { return shown.last().at(1).value<Form::StatusKind>(); }
    QSignalSpy shown;
};

} // namespace

Q_DECLARE_METATYPE(ConnectionSettingsForm::StatusKind)

class TestConnectionSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Form::StatusKind>(); }

    void unusableValuesAreSaidAndNotTried_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("certFile");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server") << "  "
                                   << "1883" << false << ""
                                   << ""
                                   << "" << QStringLiteral("서버 주소를 입력해주세요.");
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0" << false << ""
                                << ""
                                << "" << QStringLiteral("포트는 1부터 65535까지의 숫자로 입력해주세요.");
        QTest::newRow("port beyond 65535") << "127.0.0.1"
                                           << "65536" << false << ""
                                           << ""
                                           << "" << QStringLiteral("포트는 1부터 65535까지의 숫자로 입력해주세요.");
        QTest::newRow("certificate without its key")
            << "127.0.0.1"
            << "8883" << true << "c.pem"
            << ""
            << "" << QStringLiteral("클라이언트 인증서와 키는 함께 지정해주세요.");
        QTest::newRow("password without a user")
            << "127.0.0.1"
            << "1883" << false << ""
            << " "
            << "pw" << QStringLiteral("비밀번호를 쓰려면 사용자 이름도 입력해주세요.");
        QTest::newRow("a certificate alone is no matter without TLS") << "127.0.0.1"
                                                                      << "1883" << false << "c.pem"
                                                                      << ""
                                                                      << "" << QString();
    }
    void unusableValuesAreSaidAndNotTried()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, tls);
        QFETCH(QString, certFile);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        ZoneSession session(plain(QStringLiteral("127.0.0.1"), 1883));
        ScriptedCheck checks;
        Form form(session, {}, checks.check());
        form.setEndpoint(session.broker());
        Form::Draft draft = form.draft();
        draft.tls = tls;
        draft.host = host;
        draft.port = port;
        draft.certFile = certFile;
        draft.user = user;
        draft.password = password;
        form.edit(draft);
        Status status(form);
        QCOMPARE(form.invalidReason(), reason);
        form.check();
        QCOMPARE(checks.calls.size(), reason.isEmpty() ? 1 : 0);
        if (!reason.isEmpty()) {
            QCOMPARE(status.text(), reason);
            QCOMPARE(status.kind(), Form::StatusKind::Problem);
        }
    }

    void portFollowsTheTransport_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain default to TLS") << "1883" << true << "8883";
        QTest::newRow("empty to TLS") << "" << true << "8883";
        QTest::newRow("TLS default to plain") << "8883" << false << "1883";
        QTest::newRow("the operator's own port stays") << "1900" << true << "1900";
    }
    void portFollowsTheTransport()
    {
        QFETCH(QString, port);
        QFETCH(bool, tls);
        QFETCH(QString, shown);
        ZoneSession session(plain(QStringLiteral("127.0.0.1"), 1883));
        Form form(session);
        BrokerEndpoint start = session.broker();
        start.tls.enabled = !tls;
        form.setEndpoint(start);
        Form::Draft draft = form.draft();
        draft.port = port;
        form.edit(draft);
        QSignalSpy followed(&form, &Form::portFollowed);
        draft.tls = tls;
        form.edit(draft);
        QCOMPARE(form.draft().port, shown);
        QCOMPARE(followed.count(), shown == port ? 0 : 1);
        QCOMPARE(form.endpoint().port, shown.toUShort());
    }

    void plainPasswordNeedsAgreementForTheseValues()
    {
        ZoneSession session(plain(QStringLiteral("127.0.0.1"), 1883));
        ScriptedCheck checks;
        Form form(session, {}, checks.check());
        BrokerEndpoint start = session.broker();
        start.user = QStringLiteral("operator");
        start.password = QStringLiteral("secret");
        form.setEndpoint(start);
        Status status(form);
        QSignalSpy asked(&form, &Form::plainPasswordAsked);

        form.check();
        QVERIFY(form.isAsking());
        QCOMPARE(asked.count(), 1);
        QVERIFY(checks.calls.isEmpty());
        form.answerPlainPassword(false);
        QVERIFY(!form.isAsking());
        QCOMPARE(status.text(), QStringLiteral("비밀번호를 보내지 않았습니다. TLS를 켜거나 비밀번호를 지우세요."));
        QVERIFY(checks.calls.isEmpty());

        form.check();
        form.answerPlainPassword(true);
        QCOMPARE(checks.calls.size(), 1);
        QVERIFY(checks.calls.first()->endpoint.allowPlainPassword);
        QVERIFY(form.endpoint().allowPlainPassword);

        // A file of the TLS section is not the login or the transport: the agreement holds.
        Form::Draft draft = form.draft();
        draft.caFile = QStringLiteral("ca.pem");
        form.edit(draft);
        QVERIFY(form.endpoint().allowPlainPassword);
        // Another password is another question.
        draft.password = QStringLiteral("other");
        form.edit(draft);
        QVERIFY(!form.endpoint().allowPlainPassword);
        QVERIFY(form.needsPlainPasswordAgreement());
    }

    void anEditOrANewerCheckLeavesAnOlderResultUnseen()
    {
        ZoneSession session(plain(QStringLiteral("127.0.0.1"), 1883));
        ScriptedCheck checks;
        Form form(session, {}, checks.check());
        form.setEndpoint(session.broker());
        Status status(form);
        QSignalSpy ended(&form, &Form::checkEnded);
        QSignalSpy cleared(&form, &Form::statusCleared);

        form.check();
        QVERIFY(form.isChecking());
        QCOMPARE(status.text(), QStringLiteral("연결하는 중…"));
        Form::Draft draft = form.draft();
        draft.host = QStringLiteral("localhost");
        form.edit(draft);
        QVERIFY(!form.isChecking());
        QCOMPARE(cleared.count(), 1);
        int shownBefore = int(status.shown.count());
        checks.answer(0, ExchangeOutcome{});
        QCOMPARE(status.shown.count(), shownBefore);
        QCOMPARE(ended.count(), 0);

        // A newer check wins over one still running.
        form.check();
        form.check();
        QCOMPARE(checks.calls.size(), 3);
        QCOMPARE(checks.calls.at(2)->endpoint.host, QStringLiteral("localhost"));
        shownBefore = int(status.shown.count());
        checks.answer(1, ExchangeOutcome{});
        QCOMPARE(status.shown.count(), shownBefore);
        QCOMPARE(ended.count(), 0);
        checks.answer(2, ExchangeOutcome::ended(ExchangeOutcome::Status::NoReply, {}, ConnectionTrouble::Silent));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(status.text(), QStringLiteral("서버가 응답하지 않습니다"));
        QCOMPARE(status.kind(), Form::StatusKind::Problem);
        QVERIFY(!form.isChecking());

        // Closing the dialog leaves a running check unseen too.
        form.check();
        form.abandonCheck();
        checks.answer(3, ExchangeOutcome{});
        QCOMPARE(ended.count(), 1);
    }

    void saveAsksKeepsThenHandsOver()
    {
        ZoneSession session(plain(QStringLiteral("127.0.0.1"), 1883));
        auto store = std::make_shared<MemoryStore>();
        session.setConnectionSettings(store);
        bool mayChange = false;
        int asked = 0;
        Form form(session, [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return mayChange;
        });
        form.setEndpoint(session.broker());
        Status status(form);
        QSignalSpy accepted(&form, &Form::accepted);
        Form::Draft draft = form.draft();
        draft.host = QStringLiteral("localhost");
        form.edit(draft);

        // Another broker: the pages over the list must be left first.
        QCoro::waitFor(form.save());
        QCOMPARE(asked, 1);
        QCOMPARE(status.text(), QStringLiteral("열린 화면을 닫지 않아 저장하지 않았습니다."));
        QVERIFY(!form.isSaving());
        QVERIFY(!store->saved);

        // The store refuses: the console hears why, the operator our words.
        mayChange = true;
        store->refusal = QStringLiteral("read-only");
        {
            test::ConsoleLines lines;
            QCoro::waitFor(form.save());
            QCOMPARE(lines.lines(), QStringList{QStringLiteral("Connection settings not saved: read-only")});
        }
        QCOMPARE(status.text(), QStringLiteral("연결 설정을 저장하지 못했습니다."));
        QCOMPARE(session.broker().host, QStringLiteral("127.0.0.1"));

        // Kept: the dialog closes while the session still has the old broker, then the session takes the new one.
        store->refusal.clear();
        QString brokerWhenAccepted;
        connect(&form, &Form::accepted, this, [&] { brokerWhenAccepted = session.broker().host; });
        QCoro::waitFor(form.save());
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(brokerWhenAccepted, QStringLiteral("127.0.0.1"));
        QCOMPARE(session.broker().host, QStringLiteral("localhost"));
        QCOMPARE(store->saved->host, QStringLiteral("localhost"));
        QCOMPARE(asked, 3);
    }
};

QTEST_GUILESS_MAIN(TestConnectionSettingsForm)
#include "tst_connectionsettingsform.moc"
