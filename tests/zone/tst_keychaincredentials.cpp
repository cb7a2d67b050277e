#include "zone/KeychainCredentials.h"
#include "support/TestVariant.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace joyra;

// The real credential store. Run twice: its first three cases by scripts/with-private-keyring against a Secret
// Service of its own, and the last (JOYRA_NO_SECRET_SERVICE=1) where the test environment's session bus leads
// nowhere. CTest names the cases of each run; a case of the other run skips.
class TestKeychainCredentials : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void writeReadDelete();
    void accountsAreApart();
    void missingPasswordIsNoProblem();
    void unreachableStoreSaysSoAndKeepsNothing();

private:
    QString account(const char* name) const { return _prefix + QLatin1String(name); }

    QString _prefix;
};

namespace {

bool withoutSecretService()
{
    return joyra::test::variant("JOYRA_NO_SECRET_SERVICE") == "1";
}

} // namespace

void TestKeychainCredentials::initTestCase()
{
    if (!withoutSecretService()) {
        // Never the user's own store: refuse to run outside the wrapper that makes a private one.
        const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(!bus.isEmpty() && qEnvironmentVariable("JOYRA_PRIVATE_SECRET_SERVICE") == bus,
                 "run under scripts/with-private-keyring, which starts a Secret Service of the test's own");
    } else {
        QVERIFY2(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("no-session-bus")),
                 "run by CTest, whose session bus address leads nowhere");
    }
    _prefix = QStringLiteral("tst-%1-").arg(QCoreApplication::applicationPid());
}

void TestKeychainCredentials::init()
{
    const bool unreachableCase = QByteArray(QTest::currentTestFunction()) == "unreachableStoreSaysSoAndKeepsNothing";
    if (unreachableCase != withoutSecretService())
        QSKIP("a case of the other run");
}

void TestKeychainCredentials::writeReadDelete()
{
    KeychainCredentials store;
    const QString secret = QStringLiteral("pa=ss;word \"한글\" \\ end");
    QCOMPARE(QCoro::waitFor(store.writePassword(account("a"), secret)), QString());
    CredentialRead read = QCoro::waitFor(store.readPassword(account("a")));
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.password, std::optional<QString>(secret));

    // A second write replaces the first, as a new run of the dialog does.
    QCOMPARE(QCoro::waitFor(store.writePassword(account("a"), QStringLiteral("second"))), QString());
    QCOMPARE(QCoro::waitFor(KeychainCredentials().readPassword(account("a"))).password,
             std::optional<QString>(QStringLiteral("second")));

    QCOMPARE(QCoro::waitFor(store.deletePassword(account("a"))), QString());
    read = QCoro::waitFor(store.readPassword(account("a")));
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.password, std::nullopt);
    // Deleting what is gone is no failure: a save without a password does it every time.
    QCOMPARE(QCoro::waitFor(store.deletePassword(account("a"))), QString());
}

void TestKeychainCredentials::accountsAreApart()
{
    KeychainCredentials store;
    QCOMPARE(QCoro::waitFor(store.writePassword(account("alice@b:8883"), QStringLiteral("one"))), QString());
    QCOMPARE(QCoro::waitFor(store.writePassword(account("alice@b:8884"), QStringLiteral("two"))), QString());
    QCOMPARE(QCoro::waitFor(store.readPassword(account("alice@b:8883"))).password,
             std::optional<QString>(QStringLiteral("one")));
    QCOMPARE(QCoro::waitFor(store.readPassword(account("alice@b:8884"))).password,
             std::optional<QString>(QStringLiteral("two")));
    QCOMPARE(QCoro::waitFor(store.deletePassword(account("alice@b:8883"))), QString());
    QCOMPARE(QCoro::waitFor(store.readPassword(account("alice@b:8884"))).password,
             std::optional<QString>(QStringLiteral("two")));
}

void TestKeychainCredentials::missingPasswordIsNoProblem()
{
    const CredentialRead read = QCoro::waitFor(KeychainCredentials().readPassword(account("never written")));
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.password, std::nullopt);
}

// Without a Secret Service the store says so; it neither falls back to a file of its own nor hangs.
void TestKeychainCredentials::unreachableStoreSaysSoAndKeepsNothing()
{
    const QString home = QDir::homePath();
    KeychainCredentials store(std::chrono::seconds(20));
    const QString secret = QStringLiteral("must-not-land-in-a-file");
    const QString written = QCoro::waitFor(store.writePassword(account("a"), secret));
    QVERIFY(!written.isEmpty());
    QVERIFY(!written.contains(secret));
    const CredentialRead read = QCoro::waitFor(store.readPassword(account("a")));
    QVERIFY(!read.problem.isEmpty());
    QCOMPARE(read.password, std::nullopt);

    // QtKeychain's fallback would keep it in a settings file under the home folder.
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestKeychainCredentials)
#include "tst_keychaincredentials.moc"
