#include "zone/KeychainCredentials.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace joyra;

// The real credential store. Built twice: once run by scripts/with-private-keyring against a Secret Service of its
// own, and once (JOYRA_NO_SECRET_SERVICE) where the test environment's session bus leads nowhere.
class TestKeychainCredentials : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
#ifndef JOYRA_NO_SECRET_SERVICE
    void writeReadDelete();
    void accountsAreApart();
    void missingPasswordIsNoProblem();
#else
    void unreachableStoreSaysSoAndKeepsNothing();
#endif

private:
    QString account(const char* name) const
    {
        return _prefix + QLatin1String(name);
    }

    QString _prefix;
};

void TestKeychainCredentials::initTestCase()
{
#ifndef JOYRA_NO_SECRET_SERVICE
    // Never the user's own store: refuse to run outside the wrapper that makes a private one.
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(!bus.isEmpty() && qEnvironmentVariable("JOYRA_PRIVATE_SECRET_SERVICE") == bus,
             "run under scripts/with-private-keyring, which starts a Secret Service of the test's own");
#else
    QVERIFY2(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("no-session-bus")),
             "run by CTest, whose session bus address leads nowhere");
#endif
    _prefix = QStringLiteral("tst-%1-").arg(QCoreApplication::applicationPid());
}

#ifndef JOYRA_NO_SECRET_SERVICE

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

#else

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

#endif

QTEST_GUILESS_MAIN(TestKeychainCredentials)
#include "tst_keychaincredentials.moc"
