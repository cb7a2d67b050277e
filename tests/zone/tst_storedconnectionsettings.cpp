#include "core/SettingsStore.h"
#include "support/ConsoleLines.h"
#include "support/TempSettings.h"
#include "zone/CredentialStore.h"
#include "zone/StoredConnectionSettings.h"

#include <QCoroTask>
#include <QDir>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace joyra;

// QTest hands table values from addColumn to QFETCH as variants, which needs the type registered.
// The macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(joyra::BrokerEndpoint)

namespace {

// Member order matters: store is initialised from file.path(), so file must be declared first.
// Destruction runs in reverse, so the fixture lets go of the store before the file.
struct Fixture
{
    test::TempSettings file;
    std::shared_ptr<QSettingsStore> store = std::make_shared<QSettingsStore>(file.path());
    // Shared with the settings objects, so a test can look into the passwords or make the store
    // unavailable after a save.
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();

    // A fresh object on the same store and credentials, as the next run would make.
    StoredConnectionSettings settings() const { return StoredConnectionSettings(store, credentials); }
};

// The parse result is dereferenced unchecked, so pass only URLs that are known to parse.
BrokerEndpoint endpoint(const QString& url)
{
    return *BrokerEndpoint::parseUrl(url);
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

// QtTest runs the private slots as tests; a slot with a matching _data slot runs once per row of
// that table.
class TestStoredConnectionSettings : public QObject
{
    Q_OBJECT
private slots:
    void nothingStoredIsTheCompiledInBroker();
    void roundTrip_data();
    void roundTrip();
    void serialAndIdKeepTheirKeys();
    void malformedValuesAreIgnored_data();
    void malformedValuesAreIgnored();
    void passwordFollowsItsAccount();
    void unreachableCredentialStore();
    void unusableSettingsStore();
};

void TestStoredConnectionSettings::nothingStoredIsTheCompiledInBroker()
{
    Fixture f;
    test::ConsoleLines console;
    const StoredConnection loaded = QCoro::waitFor(f.settings().load());
    compareEndpoints(loaded.endpoint, BrokerEndpoint::defaultEndpoint());
    // The comparison above would pass for whatever defaultEndpoint() returns, so these two lines
    // pin the default itself to plain MQTT.
    QVERIFY(!loaded.endpoint.tls.enabled);
    QCOMPARE(loaded.endpoint.port, BrokerEndpoint::plainPort);
    QVERIFY(loaded.problem.isEmpty());
    QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join(u'\n')));
    // Loading writes nothing.
    QVERIFY(f.file.readRaw().isEmpty());
}

void TestStoredConnectionSettings::roundTrip_data()
{
    QTest::addColumn<BrokerEndpoint>("saved");

    QTest::newRow("plain, no login") << BrokerEndpoint{QStringLiteral("broker.zone"), 1884};

    BrokerEndpoint full = endpoint(QStringLiteral("mqtts://mqtt.example.org:8884"));
    full.tls.caFile = QStringLiteral("/etc/joyra/ca, venue.pem");
    full.tls.certFile = QStringLiteral("C:\\Joyra\\client.pem");
    full.tls.keyFile = QStringLiteral("/etc/joyra/client key.pem");
    full.tls.verifyServerName = false;
    full.user = QStringLiteral("operator");
    full.password = QStringLiteral("pa=ss;word, \"quoted\" 한글");
    QTest::newRow("every field") << full;

    BrokerEndpoint agreed{QStringLiteral("::1"), 1883};
    agreed.user = QStringLiteral("front desk");
    agreed.password = QStringLiteral("hunter2");
    agreed.allowPlainPassword = true;
    QTest::newRow("IPv6, plain password agreed") << agreed;

    BrokerEndpoint systemStore = endpoint(QStringLiteral("mqtts://10.0.0.5"));
    systemStore.user = QStringLiteral("operator");
    QTest::newRow("system CA store, user without password") << systemStore;

    BrokerEndpoint v311{QStringLiteral("hosted.example.net"), 1883};
    v311.protocol = MqttProtocol::V311;
    QTest::newRow("MQTT 3.1.1") << v311;
}

void TestStoredConnectionSettings::roundTrip()
{
    QFETCH(BrokerEndpoint, saved);
    Fixture f;
    test::ConsoleLines console;
    QCOMPARE(QCoro::waitFor(f.settings().save(saved)), QString());
    const StoredConnection loaded = QCoro::waitFor(f.settings().load());
    QCOMPARE(loaded.problem, QString());
    compareEndpoints(loaded.endpoint, saved);
    QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join(u'\n')));

    // The password is in the credential store under the account, and nowhere in the settings file.
    const QByteArray raw = f.file.readRaw();
    // Shows that the save really wrote to this file; otherwise the searches for the password below
    // would pass on an empty one.
    QVERIFY(raw.contains("connection"));
    if (!saved.password.isEmpty()) {
        QCOMPARE(f.credentials->passwords().value(StoredConnectionSettings::account(saved)), saved.password);
        // Escaping can change how the whole password looks in the file, so plain ASCII fragments
        // of the two passwords are searched for as well.
        for (const QByteArray& form :
             {saved.password.toUtf8(), saved.password.toLatin1(), QByteArray("hunter"), QByteArray("pa=ss")})
            QVERIFY2(!raw.contains(form), raw.constData());
        // Reading through QSettings undoes the escaping, so a password stored in escaped form
        // would turn up here.
        const QSettings ini(f.file.path(), QSettings::IniFormat);
        for (const QString& key : ini.allKeys())
            QVERIFY2(!ini.value(key).toString().contains(saved.password), qPrintable(key));
    } else {
        // Without a password no entry is made, not even an empty one.
        QVERIFY(f.credentials->passwords().isEmpty());
    }
}

void TestStoredConnectionSettings::serialAndIdKeepTheirKeys()
{
    Fixture f;
    // Both values are written through the store before the save, so the test shows that saving a
    // connection leaves them alone.
    QVERIFY(f.store->write(SettingsStore::serialNumberKey, QStringLiteral("JOYRA-0001")));
    QVERIFY(f.store->write(SettingsStore::appUuid16Key, QStringLiteral("1234567890123456")));
    QCOMPARE(QCoro::waitFor(f.settings().save(endpoint(QStringLiteral("mqtts://b.example")))), QString());
    const QSettings ini(f.file.path(), QSettings::IniFormat);
    QCOMPARE(ini.value(SettingsStore::serialNumberKey).toString(), QStringLiteral("JOYRA-0001"));
    QCOMPARE(ini.value(SettingsStore::appUuid16Key).toString(), QStringLiteral("1234567890123456"));
    // Everything else is under the connection group.
    for (const QString& key : ini.allKeys()) {
        if (key != SettingsStore::serialNumberKey && key != SettingsStore::appUuid16Key)
            QVERIFY2(key.startsWith(QStringLiteral("connection/")), qPrintable(key));
    }
}

void TestStoredConnectionSettings::malformedValuesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("certFile");
    QTest::addColumn<bool>("verifyServerName");
    QTest::addColumn<QString>("line");

    const QString defaultUrl = BrokerEndpoint::defaultEndpoint().toUrl();
    QTest::newRow("port zero") << QByteArray("[connection]\nhost=b.zone\nport=0\n") << "b.zone:1883" << QString()
                               << true << "connection/port";
    QTest::newRow("port not a number") << QByteArray("[connection]\nhost=b.zone\nport=eighty\ntls=true\n")
                                       << "mqtts://b.zone:8883" << QString() << true << "connection/port";
    QTest::newRow("port too large") << QByteArray("[connection]\nport=65536\n") << defaultUrl << QString() << true
                                    << "connection/port";
    QTest::newRow("host with a blank") << QByteArray("[connection]\nhost=b zone\nport=1999\n")
                                       << BrokerEndpoint{BrokerEndpoint::defaultEndpoint().host, 1999}.toUrl()
                                       << QString() << true << "connection/host";
    QTest::newRow("host with a port") << QByteArray("[connection]\nhost=b.zone:1999\n") << defaultUrl << QString()
                                      << true << "connection/host";
    QTest::newRow("tls neither true nor false")
        << QByteArray("[connection]\nhost=b.zone\ntls=yes\n") << "b.zone:1883" << QString() << true << "connection/tls";
    QTest::newRow("certificate without key") << QByteArray("[connection]\nhost=b.zone\ntls=true\ncert_file=/c.pem\n")
                                             << "mqtts://b.zone:8883" << QString() << true << "connection/cert_file";
    QTest::newRow("name check switch unreadable")
        << QByteArray("[connection]\nhost=b.zone\ntls=true\nverify_server_name=0\n") << "mqtts://b.zone:8883"
        << QString() << true << "connection/verify_server_name";
    // MQTT 3.1, as when nothing is stored.
    QTest::newRow("protocol unknown") << QByteArray("[connection]\nhost=b.zone\nmqtt=5\n") << "b.zone:1883" << QString()
                                      << true << "connection/mqtt";
}

// A hand-edited value that cannot be meant is left out with a line naming it; the rest still counts.
void TestStoredConnectionSettings::malformedValuesAreIgnored()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, url);
    QFETCH(QString, certFile);
    QFETCH(bool, verifyServerName);
    QFETCH(QString, line);
    Fixture f;
    f.file.writeRaw(ini);
    test::ConsoleLines console;
    const StoredConnection loaded = QCoro::waitFor(f.settings().load());
    QCOMPARE(loaded.endpoint.toUrl(), url);
    QCOMPARE(loaded.endpoint.tls.certFile, certFile);
    QCOMPARE(loaded.endpoint.tls.verifyServerName, verifyServerName);
    QCOMPARE(loaded.endpoint.protocol, MqttProtocol::V31);
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines().first().contains(line), qPrintable(console.lines().first()));
}

// A password is kept for one user on one broker: another user or broker finds none, and a change of either takes
// the old one out of the store.
void TestStoredConnectionSettings::passwordFollowsItsAccount()
{
    Fixture f;
    BrokerEndpoint first = endpoint(QStringLiteral("mqtts://b.zone"));
    first.user = QStringLiteral("alice");
    first.password = QStringLiteral("first secret");
    QCOMPARE(QCoro::waitFor(f.settings().save(first)), QString());
    // The account reads user@host:port. 8883 comes from the mqtts scheme, as the URL names no
    // port.
    QCOMPARE(f.credentials->passwords().keys(), QStringList{QStringLiteral("alice@b.zone:8883")});

    BrokerEndpoint second = first;
    second.user = QStringLiteral("bob");
    second.password = QStringLiteral("second secret");
    QCOMPARE(QCoro::waitFor(f.settings().save(second)), QString());
    // The whole key list is compared, so alice's entry has to be gone and not merely joined by
    // bob's.
    QCOMPARE(f.credentials->passwords().keys(), QStringList{QStringLiteral("bob@b.zone:8883")});

    BrokerEndpoint elsewhere = second;
    elsewhere.port = 8884;
    elsewhere.password.clear();
    QCOMPARE(QCoro::waitFor(f.settings().save(elsewhere)), QString());
    QVERIFY(f.credentials->passwords().isEmpty());
    compareEndpoints(QCoro::waitFor(f.settings().load()).endpoint, elsewhere);
}

void TestStoredConnectionSettings::unreachableCredentialStore()
{
    Fixture f;
    BrokerEndpoint saved = endpoint(QStringLiteral("mqtts://b.zone"));
    saved.user = QStringLiteral("alice");
    saved.password = QStringLiteral("kept secret");
    QCOMPARE(QCoro::waitFor(f.settings().save(saved)), QString());

    // Set only after a good save, so the file already holds the user and the broker that the load
    // has to return.
    f.credentials->setUnavailable(QStringLiteral("no Secret Service on the bus"));
    const StoredConnection loaded = QCoro::waitFor(f.settings().load());
    // The rest of the settings still hold; the password is missing and the problem says why, without it.
    BrokerEndpoint expected = saved;
    expected.password.clear();
    compareEndpoints(loaded.endpoint, expected);
    QVERIFY(loaded.problem.contains(QStringLiteral("no Secret Service on the bus")));
    QVERIFY(!loaded.problem.contains(saved.password));

    saved.password = QStringLiteral("new secret");
    const QString problem = QCoro::waitFor(f.settings().save(saved));
    QVERIFY(problem.contains(QStringLiteral("no Secret Service on the bus")));
    QVERIFY(!problem.contains(saved.password));
    // Both the old and the new password contain "secret", so one search shows that neither fell
    // back into the file.
    QVERIFY(!f.file.readRaw().contains("secret"));
}

void TestStoredConnectionSettings::unusableSettingsStore()
{
    Fixture f;
    // A folder where the file should be: the store cannot be read at all.
    QVERIFY(QDir().mkpath(f.file.path()));
    const StoredConnection loaded = QCoro::waitFor(f.settings().load());
    // An unreadable store still gives a usable endpoint; the problem text tells this case apart
    // from an empty store.
    compareEndpoints(loaded.endpoint, BrokerEndpoint::defaultEndpoint());
    QVERIFY(!loaded.problem.isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStoredConnectionSettings)
#include "tst_storedconnectionsettings.moc"
