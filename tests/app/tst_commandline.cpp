#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace joyra;

// addColumn and QFETCH pass values through Qt's metatype system, so a type used as a table column
// has to be declared here, outside any namespace and ahead of its first use as a column.
Q_DECLARE_METATYPE(joyra::BrokerEndpoint)
Q_DECLARE_METATYPE(joyra::ConnectionOverrides)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void brokerReadsBackAsPrinted_data();
    void brokerReadsBackAsPrinted();
    void connectionOptions_data();
    void connectionOptions();
    void passwordFileLine_data();
    void passwordFileLine();
    void helpListsConnectionOptions();
    void refusalShowsWhatWasMeant_data();
    void refusalShowsWhatWasMeant();
    void overridesOnStoredSettings_data();
    void overridesOnStoredSettings();
    void protocolOption_data();
    void protocolOption();

private:
    // "@name" in an argument stands for the file of that name in the scratch folder.
    QStringList withFiles(const QStringList& arguments) const;
    // Returns the full path of the written file, or an empty string when it could not be opened or
    // took fewer bytes than given.
    QString writeFile(const QString& name, const QByteArray& bytes, QFile::Permissions permissions) const;

    // Shared by all tests of the run, and removed from disk with its contents when the test object
    // goes.
    QTemporaryDir _dir;
};

namespace {
// Octal 0600. The files that should be refused for their permissions add one bit to this, so each
// row tests that bit alone.
constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
}

// Opening for writing empties a file that already exists, so one name can be used again for the
// next row.
QString TestCommandLine::writeFile(const QString& name, const QByteArray& bytes, QFile::Permissions permissions) const
{
    QFile file(_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // Closing flushes what QFile still holds in its buffer, so the bytes are on disk before the
    // permissions change and before a test reads the file by its path.
    file.close();
    file.setPermissions(permissions);
    return file.fileName();
}

// Lays out the files behind the "@name" arguments. Each write is verified here, since a file that
// failed to appear would otherwise show up later as a puzzling "does not exist" in some row.
void TestCommandLine::initTestCase()
{
    QVERIFY(_dir.isValid());
    // Octal 0644. The certificates are readable by all and must still be accepted: the strict
    // permissions are asked of the password file.
    const auto shared = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(!writeFile(QStringLiteral("ca.pem"), "-----BEGIN CERTIFICATE-----\n", shared).isEmpty());
    QVERIFY(!writeFile(QStringLiteral("client.pem"), "cert", shared).isEmpty());
    QVERIFY(!writeFile(QStringLiteral("client.key"), "key", ownerOnly).isEmpty());
    // The blank inside the first line and the second line both matter: the password expected from
    // this file is "s3cret pass", so a reader that stops at a blank or takes the whole file fails.
    QVERIFY(!writeFile(QStringLiteral("pw"), "s3cret pass\nsecond line\n", ownerOnly).isEmpty());
    // This file and the next two come out as 0640, 0604 and 0620: read for the group, read for
    // others, write for the group.
    QVERIFY(!writeFile(QStringLiteral("pw-group"), "s3cret\n", ownerOnly | QFile::ReadGroup).isEmpty());
    QVERIFY(!writeFile(QStringLiteral("pw-other"), "s3cret\n", ownerOnly | QFile::ReadOther).isEmpty());
    QVERIFY(!writeFile(QStringLiteral("pw-group-write"), "s3cret\n", ownerOnly | QFile::WriteGroup).isEmpty());
    // The file has bytes but its first line has none, so a test of the file's size would not be
    // enough to refuse it.
    QVERIFY(!writeFile(QStringLiteral("pw-empty"), "\nsecond\n", ownerOnly).isEmpty());
    // A path that exists without being a regular file, for the row that passes a folder as the CA
    // file.
    QVERIFY(QDir(_dir.path()).mkdir(QStringLiteral("folder")));
}

// "@ca.pem" becomes the path of ca.pem in the scratch folder; an argument without the leading "@"
// passes unchanged. Whether the file exists is not looked at, which the rows for missing files
// rely on: "@gone" becomes a well-formed path to nothing.
QStringList TestCommandLine::withFiles(const QStringList& arguments) const
{
    QStringList result;
    for (const QString& argument : arguments)
        result << (argument.startsWith(u'@') ? _dir.filePath(argument.mid(1)) : argument);
    return result;
}

// Only rows that end in Run have their host, port and settings compared. In the other rows those
// columns are fillers, an empty string or 0, there because a row must fill every column.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("settings");

    const auto run = CommandLine::Action::Run;
    const auto fail = CommandLine::Action::Fail;
    QTest::newRow("defaults") << QStringList{} << run << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("host only") << QStringList{"--broker", "mqtt.local"} << run << QStringLiteral("mqtt.local") << 1883
                               << QString();
    QTest::newRow("host and port") << QStringList{"--broker=127.0.0.1:18830"} << run << QStringLiteral("127.0.0.1")
                                   << 18830 << QString();
    // The brackets keep the colons of the address apart from the one before the port, and are
    // dropped from the host: "[::1]:2000" gives "::1" and 2000.
    QTest::newRow("bracketed IPv6") << QStringList{"--broker", "[::1]:2000"} << run << QStringLiteral("::1") << 2000
                                    << QString();
    QTest::newRow("settings file") << QStringList{"--settings", "/tmp/x.ini"} << run << QStringLiteral("localhost")
                                   << 1883 << QStringLiteral("/tmp/x.ini");
    QTest::newRow("help") << QStringList{"--help"} << CommandLine::Action::ShowHelp << QString() << 0 << QString();
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Action::ShowVersion << QString() << 0
                             << QString();
    QTest::newRow("unknown option") << QStringList{"--brokr", "x"} << fail << QString() << 0 << QString();
    QTest::newRow("stray argument") << QStringList{"extra"} << fail << QString() << 0 << QString();
    // 0 and 65536 lie just outside the range of usable ports, 1 to 65535, one at each end.
    QTest::newRow("port zero") << QStringList{"--broker", "h:0"} << fail << QString() << 0 << QString();
    QTest::newRow("port too large") << QStringList{"--broker", "h:65536"} << fail << QString() << 0 << QString();
    QTest::newRow("port not a number") << QStringList{"--broker", "h:x1"} << fail << QString() << 0 << QString();
    // QString's own conversion to a number takes "+80" as 80, so this row holds the parser to
    // something stricter than that conversion.
    QTest::newRow("port with sign") << QStringList{"--broker", "h:+80"} << fail << QString() << 0 << QString();
    QTest::newRow("empty port") << QStringList{"--broker", "h:"} << fail << QString() << 0 << QString();
    QTest::newRow("empty host") << QStringList{"--broker", ":1883"} << fail << QString() << 0 << QString();
    QTest::newRow("blank in host") << QStringList{"--broker", "a b"} << fail << QString() << 0 << QString();
    QTest::newRow("unclosed bracket") << QStringList{"--broker", "[::1"} << fail << QString() << 0 << QString();
    // The two addresses are not in a column: parse() holds the expected list itself and compares
    // it whenever this option is present.
    QTest::newRow("probe targets") << QStringList{"--probe-targets", "127.0.0.1,::1"} << run
                                   << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("probe target not an address")
        << QStringList{"--probe-targets", "localhost"} << fail << QString() << 0 << QString();
    QTest::newRow("missing value") << QStringList{"--broker"} << fail << QString() << 0 << QString();
    QTest::newRow("log file") << QStringList{"--log-file", "/tmp/j.log"} << run << QStringLiteral("localhost") << 1883
                              << QString();
    // A value that is given but empty is a different case from "missing value" above, where the
    // line ends before any value.
    QTest::newRow("empty log file") << QStringList{"--log-file="} << fail << QString() << 0 << QString();
    QTest::newRow("English") << QStringList{"--lang", "en"} << run << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("Korean") << QStringList{"--lang=ko"} << run << QStringLiteral("localhost") << 1883 << QString();
    QTest::newRow("language not offered") << QStringList{"--lang", "fr"} << fail << QString() << 0 << QString();
    // The offered codes must match whole: "en_US" is refused although it begins with an offered
    // one.
    QTest::newRow("language as a locale") << QStringList{"--lang", "en_US"} << fail << QString() << 0 << QString();
    QTest::newRow("empty language") << QStringList{"--lang="} << fail << QString() << 0 << QString();
    // Read by the toolkit, which starts after the parse.
    QTest::newRow("toolkit options") << QStringList{"-platform", "offscreen", "-reverse", "--settings", "/tmp/x.ini"}
                                     << run << QStringLiteral("localhost") << 1883 << QStringLiteral("/tmp/x.ini");
}

// Compares the action first, then the values that belong to it. The optional values are picked by
// looking into the arguments rather than by columns of their own, so a new row using those options
// has to fit the conditions below.
void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, settings);
    // The rows leave out the program name, which parse() is given as the first entry, the way
    // QCoreApplication::arguments() would hold it.
    const CommandLine result = CommandLine::parse(QStringList{QStringLiteral("joyra-manager")} + arguments);
    QCOMPARE(result.action, action);
    if (action == CommandLine::Action::Run) {
        // The parse result holds only what the line gave. Laid over the compiled-in endpoint it
        // shows what the run would use, which is how the row without arguments comes to expect
        // localhost and 1883.
        const BrokerEndpoint broker = result.connection.applyTo(BrokerEndpoint::defaultEndpoint());
        QCOMPARE(broker.host, host);
        QCOMPARE(broker.port, port);
        QCOMPARE(result.settingsFile, settings);
        // Any row with this option has to name the two loopback addresses in this order, IPv4 and
        // then IPv6.
        if (arguments.contains(QStringLiteral("--probe-targets")))
            QCOMPARE(result.probeTargets, (QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost),
                                                               QHostAddress(QHostAddress::LocalHostIPv6)}));
        // Takes the last argument as the path, so a row with this option must end in it, as a
        // separate argument.
        if (arguments.contains(QStringLiteral("--log-file")))
            QCOMPARE(result.logFile, arguments.last());
        // Without --lang the system's locale chooses, later.
        if (arguments.contains(QStringLiteral("en")))
            QCOMPARE(result.language, std::optional(Language::English));
        else if (arguments.contains(QStringLiteral("--lang=ko")))
            QCOMPARE(result.language, std::optional(Language::Korean));
        else
            QCOMPARE(result.language, std::nullopt);
    } else {
        // Help and version land here as well as refusals: each has text to show.
        QVERIFY(!result.message.isEmpty());
    }
}

// Each row pairs what is typed with what toString() prints for it. A missing port is filled in, so
// "mqtt.local" comes back as "mqtt.local:1883".
void TestCommandLine::brokerReadsBackAsPrinted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");

    QTest::newRow("host") << "mqtt.local"
                          << "mqtt.local:1883";
    QTest::newRow("IPv6") << "[::1]:2000"
                          << "[::1]:2000";
    // A "%" followed by a digit in the host once took part in the text's own placeholders.
    QTest::newRow("IPv6 with zone index") << "fe80::1%2"
                                          << "[fe80::1%2]:1883";
    // Zone index 1 looks like the first placeholder of QString::arg(), where the row above has the
    // second; both must come through unchanged.
    QTest::newRow("bracketed zone index") << "[fe80::1%1]:18830"
                                          << "[fe80::1%1]:18830";
    QTest::newRow("percent in host name") << "broker%2a:1884"
                                          << "broker%2a:1884";
}

// The form the simulator prints its broker in, which parse() must read back as the same broker.
void TestCommandLine::brokerReadsBackAsPrinted()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    const auto endpoint = BrokerEndpoint::parse(text);
    // Ends the test for this row when the text does not parse, so the empty optional is not
    // dereferenced below.
    QVERIFY(endpoint);
    QCOMPARE(endpoint->toString(), printed);
    const auto again = BrokerEndpoint::parse(endpoint->toString());
    QVERIFY(again);
    QCOMPARE(again->host, endpoint->host);
    QCOMPARE(again->port, endpoint->port);
}

// A row is of one of two kinds. An accepted line fills the settings and leaves refusal empty; a
// refused line fills refusal alone, and connectionOptions() chooses its checks by whether that
// column is empty.
void TestCommandLine::connectionOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The settings for the run over the compiled-in ones, or empty when the line is refused.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Files named, "@name" for the scratch file; or the words the refusal must hold.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("TLS on its default port") << QStringList{"--broker", "mqtts://127.0.0.1"} << "mqtts://127.0.0.1:8883"
                                             << QString() << QString() << QStringList{} << QString();
    // The scheme is matched without regard to case and a lone slash at the end is dropped, so the
    // printed URL is the lower-case form without it.
    QTest::newRow("TLS on a port") << QStringList{"--broker", "MQTTS://b.zone:9883/"} << "mqtts://b.zone:9883"
                                   << QString() << QString() << QStringList{} << QString();
    QTest::newRow("mqtt:// stays plain") << QStringList{"--broker", "mqtt://b.zone"} << "b.zone:1883" << QString()
                                         << QString() << QStringList{} << QString();
    QTest::newRow("everything") << QStringList{"--broker", "mqtts://[::1]:8884", "--ca-file",       "@ca.pem",
                                               "--cert",   "@client.pem",        "--key",           "@client.key",
                                               "--user",   "operator",           "--password-file", "@pw"}
                                << "mqtts://[::1]:8884"
                                << "operator"
                                << "s3cret pass" << QStringList{"@ca.pem", "@client.pem", "@client.key"} << QString();
    // A user name alone may go over a plain connection; it is the password that needs TLS, as the
    // refused rows further down show.
    QTest::newRow("user without password over plain")
        << QStringList{"--broker", "127.0.0.1", "--user", "operator"} << "127.0.0.1:1883"
        << "operator" << QString() << QStringList{} << QString();

    // Adds a refused row. The words are a part of the expected message, such as the option at
    // fault or the remedy, so the rest of the message can be reworded without touching the table.
    const auto refused = [](const char* name, const QStringList& arguments, const char* words) {
        QTest::newRow(name) << arguments << QString() << QString() << QString() << QStringList{}
                            << QString::fromUtf8(words);
    };
    refused("unknown scheme", {"--broker", "http://b.zone"}, "--broker");
    refused("scheme without host", {"--broker", "mqtts://"}, "--broker");
    refused("something after the slash", {"--broker", "mqtts://b.zone/x"}, "--broker");
    // The two options are accepted only as a pair, and whichever is missing, the message names
    // both.
    refused("cert without key", {"--broker", "mqtts://b", "--cert", "@client.pem"}, "--cert and --key");
    refused("key without cert", {"--broker", "mqtts://b", "--key", "@client.key"}, "--cert and --key");
    refused("CA file missing", {"--broker", "mqtts://b", "--ca-file", "@nowhere.pem"}, "does not exist");
    refused("CA file a folder", {"--broker", "mqtts://b", "--ca-file", "@folder"}, "not a regular file");
    refused("key file missing", {"--broker", "mqtts://b", "--cert", "@client.pem", "--key", "@gone.key"},
            "does not exist");
    refused("empty user", {"--user="}, "--user");
    refused("password file without user", {"--broker", "mqtts://b", "--password-file", "@pw"}, "--user");
    refused("password file missing", {"--broker", "mqtts://b", "--user", "u", "--password-file", "@gone"},
            "does not exist");
    // The rows on password files name a TLS broker and a user, so that the file itself is the one
    // thing left to refuse.
    refused("password file readable by the group",
            {"--broker", "mqtts://b", "--user", "u", "--password-file", "@pw-group"}, "chmod 600");
    refused("password file readable by others",
            {"--broker", "mqtts://b", "--user", "u", "--password-file", "@pw-other"}, "chmod 600");
    // Write permission for the group is refused even though this file does not let the group read
    // it.
    refused("password file writable by the group",
            {"--broker", "mqtts://b", "--user", "u", "--password-file", "@pw-group-write"}, "chmod 600");
    refused("password file with an empty first line",
            {"--broker", "mqtts://b", "--user", "u", "--password-file", "@pw-empty"}, "empty");
    refused("password over a plain broker", {"--broker", "b.zone:1883", "--user", "u", "--password-file", "@pw"},
            "mqtts://");
    refused("password over mqtt://", {"--broker", "mqtt://b.zone", "--user", "u", "--password-file", "@pw"},
            "mqtts://");
    refused("CA file for a plain broker", {"--broker", "b.zone", "--ca-file", "@ca.pem"}, "TLS");
}

void TestCommandLine::connectionOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, files);
    QFETCH(QString, refusal);
    const CommandLine result = CommandLine::parse(QStringList{QStringLiteral("joyra-manager")} + withFiles(arguments));
    if (!refusal.isEmpty()) {
        QCOMPARE(result.action, CommandLine::Action::Fail);
        QVERIFY2(result.message.contains(refusal), qPrintable(result.message));
        // Both "s3cret pass" and "s3cret" contain this word, so a refusal that quoted the password
        // file would fail here.
        QVERIFY2(!result.message.contains(QStringLiteral("s3cret")), qPrintable(result.message));
        return;
    }
    QVERIFY2(result.action == CommandLine::Action::Run, qPrintable(result.message));
    const BrokerEndpoint broker = result.connection.applyTo(BrokerEndpoint::defaultEndpoint());
    QCOMPARE(broker.toUrl(), url);
    QCOMPARE(broker.user, user);
    QCOMPARE(broker.password, password);
    // filter() keeps the strings that contain the scratch folder's path, so unset files drop out
    // and the row lists just those it named, in the order CA, certificate, key. Without any, three
    // empty strings shrink to an empty list.
    QCOMPARE((QStringList{broker.tls.caFile, broker.tls.certFile, broker.tls.keyFile}.filter(_dir.path())),
             withFiles(files));
    // No row turns off the server name check or agrees to a plain password, so both must still be
    // at their strict values.
    QVERIFY(broker.tls.verifyServerName);
    QVERIFY(!broker.allowPlainPassword);
}

// The password is the first line without its line end and nothing else is trimmed:
// "secret\r\nnext\r\n" gives "secret", while " sec ret \n" keeps the blank at each end.
void TestCommandLine::passwordFileLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("password");
    QTest::newRow("line end") << QByteArray("secret\n") << "secret";
    QTest::newRow("Windows line end") << QByteArray("secret\r\nnext\r\n") << "secret";
    QTest::newRow("no line end") << QByteArray("secret") << "secret";
    QTest::newRow("blanks are the password's") << QByteArray(" sec ret \n") << " sec ret ";
    QTest::newRow("UTF-8") << QByteArray("비밀번호\n") << "비밀번호";
}

void TestCommandLine::passwordFileLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, password);
    // Every row writes over the same file. Owner-only permissions keep it clear of the refusal
    // that wider ones meet, so the row is about the bytes alone.
    const QString path = writeFile(QStringLiteral("line"), bytes, ownerOnly);
    const auto read = ConnectionOptions::readPasswordFile(path);
    // Compared before the password so that a failed read shows its reason instead of an
    // unexplained difference.
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.password, password);
}

void TestCommandLine::helpListsConnectionOptions()
{
    const CommandLine result = CommandLine::parse({QStringLiteral("joyra-manager"), QStringLiteral("--help")});
    QCOMPARE(result.action, CommandLine::Action::ShowHelp);
    for (const char* option : {"--broker", "mqtts://", "--ca-file", "--cert", "--key", "--user", "--password-file",
                               "--lang <ko|en>", "--mqtt <3.1|3.1.1>"})
        QVERIFY2(result.message.contains(QLatin1String(option)), option);
}

void TestCommandLine::refusalShowsWhatWasMeant_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Every text the refusal must hold; none of those it must not.
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");
    QTest::newRow("IPv6 and port without brackets")
        << QStringList{"--broker", "::1:1883"} << QStringList{"\"::1:1883\"", "[::1]:1883", "[::1:1883]"}
        << QStringList{};
    QTest::newRow("IPv6 alone without brackets")
        << QStringList{"--broker", "::1"} << QStringList{"[::1]"} << QStringList{"[:]", "[::]:1"};
    QTest::newRow("TLS URL with IPv6 without brackets") << QStringList{"--broker", "mqtts://2001:db8::5:8884/"}
                                                        << QStringList{"mqtts://[2001:db8::5]:8884"} << QStringList{};
    QTest::newRow("zone index without brackets")
        << QStringList{"--broker", "fe80::1%2"} << QStringList{"[fe80::1%2]"} << QStringList{"]:"};
    QTest::newRow("log file in a missing folder")
        << QStringList{"--log-file", "@missing/sub/joyra.log"} << QStringList{"--log-file", "missing/sub", "not exist"}
        << QStringList{};
}

void TestCommandLine::refusalShowsWhatWasMeant()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    const CommandLine result = CommandLine::parse(QStringList{QStringLiteral("joyra-manager")} + withFiles(arguments));
    QCOMPARE(result.action, CommandLine::Action::Fail);
    for (const QString& text : says)
        QVERIFY2(result.message.contains(text), qPrintable(result.message));
    for (const QString& text : never)
        QVERIFY2(!result.message.contains(text), qPrintable(result.message));
    QVERIFY(!QFileInfo::exists(_dir.filePath(QStringLiteral("missing"))));
}

// Covers which stored values survive the overrides. The last column tells whether the password
// kept for the stored user still applies; it is false whenever the broker or the user changes, a
// file supplies the password, or no user is stored.
void TestCommandLine::overridesOnStoredSettings_data()
{
    QTest::addColumn<BrokerEndpoint>("stored");
    QTest::addColumn<ConnectionOverrides>("overrides");
    QTest::addColumn<BrokerEndpoint>("expected");
    QTest::addColumn<bool>("keepsStoredPassword");

    // Three values differ from a freshly parsed endpoint, the CA file, the name check turned off
    // and the user, so losing any of them shows.
    BrokerEndpoint stored = *BrokerEndpoint::parseUrl(QStringLiteral("mqtts://b.zone"));
    stored.tls.caFile = QStringLiteral("/venue/ca.pem");
    stored.tls.verifyServerName = false;
    stored.user = QStringLiteral("alice");

    QTest::newRow("nothing given") << stored << ConnectionOverrides{} << stored << true;

    // The port is spelled out here and left to its default in the stored endpoint. Both mean 8883,
    // so this counts as the same broker and nothing stored is lost.
    ConnectionOverrides sameBroker;
    sameBroker.broker = BrokerEndpoint::parseUrl(QStringLiteral("mqtts://b.zone:8883"));
    QTest::newRow("the stored broker named") << stored << sameBroker << stored << true;

    // The expected endpoint is the bare parsed URL: the CA file, the disabled name check and the
    // user belonged to the old broker and must not follow to the new one.
    ConnectionOverrides otherBroker;
    otherBroker.broker = BrokerEndpoint::parseUrl(QStringLiteral("mqtts://other.zone"));
    QTest::newRow("another broker starts from nothing")
        << stored << otherBroker << *BrokerEndpoint::parseUrl(QStringLiteral("mqtts://other.zone")) << false;

    // Broker and TLS settings stay as stored and only the user changes, but the kept password was
    // alice's, not bob's.
    ConnectionOverrides otherUser;
    otherUser.user = QStringLiteral("bob");
    BrokerEndpoint asBob = stored;
    asBob.user = QStringLiteral("bob");
    QTest::newRow("another user finds no stored password") << stored << otherUser << asBob << false;

    // The user is the stored one, so it is the password from the file alone that makes the stored
    // password unneeded. The name check, not overridden, stays off.
    ConnectionOverrides withFile;
    withFile.user = QStringLiteral("alice");
    withFile.password = QStringLiteral("from file");
    withFile.caFile = QStringLiteral("/tmp/ca.pem");
    BrokerEndpoint fromFile = stored;
    fromFile.password = QStringLiteral("from file");
    fromFile.tls.caFile = QStringLiteral("/tmp/ca.pem");
    QTest::newRow("password file replaces the stored password") << stored << withFile << fromFile << false;

    BrokerEndpoint plainAgreed{QStringLiteral("b.zone"), 1883};
    plainAgreed.user = QStringLiteral("alice");
    plainAgreed.allowPlainPassword = true;
    ConnectionOverrides plainFile;
    plainFile.user = QStringLiteral("alice");
    plainFile.password = QStringLiteral("from file");
    BrokerEndpoint notAgreed = plainAgreed;
    notAgreed.password = QStringLiteral("from file");
    notAgreed.allowPlainPassword = false;
    // The agreement was given for the password kept in the dialog, not for one from a file.
    QTest::newRow("stored agreement not for a file's password") << plainAgreed << plainFile << notAgreed << false;

    QTest::newRow("no stored user, nothing to fetch")
        << BrokerEndpoint::defaultEndpoint() << ConnectionOverrides{} << BrokerEndpoint::defaultEndpoint() << false;
}

void TestCommandLine::overridesOnStoredSettings()
{
    QFETCH(BrokerEndpoint, stored);
    QFETCH(ConnectionOverrides, overrides);
    QFETCH(BrokerEndpoint, expected);
    QFETCH(bool, keepsStoredPassword);
    const BrokerEndpoint effective = overrides.applyTo(stored);
    QCOMPARE(effective.toUrl(), expected.toUrl());
    QCOMPARE(effective.tls, expected.tls);
    QCOMPARE(effective.user, expected.user);
    QCOMPARE(effective.password, expected.password);
    QCOMPARE(effective.allowPlainPassword, expected.allowPlainPassword);
    QCOMPARE(effective.protocol, expected.protocol);
    QCOMPARE(overrides.keepsStoredPassword(stored), keepsStoredPassword);
    // A file's password over the plain connection is refused even where the dialog's agreement was stored.
    QCOMPARE(overrides.refusal(effective).isEmpty(), effective.tls.enabled || !overrides.password);
}

void TestCommandLine::protocolOption_data()
{
    QTest::addColumn<MqttProtocol>("stored");
    QTest::addColumn<QStringList>("arguments");
    // The protocol for the run, or empty when the line is refused.
    QTest::addColumn<std::optional<MqttProtocol>>("protocol");
    const auto v31 = std::optional(MqttProtocol::V31);
    const auto v311 = std::optional(MqttProtocol::V311);
    QTest::newRow("default") << MqttProtocol::V31 << QStringList{} << v31;
    QTest::newRow("3.1.1") << MqttProtocol::V31 << QStringList{"--mqtt", "3.1.1"} << v311;
    QTest::newRow("3.1 over a stored 3.1.1") << MqttProtocol::V311 << QStringList{"--mqtt=3.1"} << v31;
    QTest::newRow("stored 3.1.1 kept") << MqttProtocol::V311 << QStringList{} << v311;
    QTest::newRow("stored 3.1.1 on the stored broker")
        << MqttProtocol::V311 << QStringList{"--broker", "b.zone"} << v311;
    // Like its TLS files and login, the stored protocol belongs to the stored broker.
    QTest::newRow("another broker starts at 3.1") << MqttProtocol::V311 << QStringList{"--broker", "other.zone"} << v31;
    QTest::newRow("another broker with 3.1.1")
        << MqttProtocol::V31 << QStringList{"--broker", "other.zone", "--mqtt", "3.1.1"} << v311;
    QTest::newRow("5 is not spoken") << MqttProtocol::V31 << QStringList{"--mqtt", "5"}
                                     << std::optional<MqttProtocol>();
    QTest::newRow("3.11 is no version") << MqttProtocol::V31 << QStringList{"--mqtt", "3.11"}
                                        << std::optional<MqttProtocol>();
}

void TestCommandLine::protocolOption()
{
    QFETCH(MqttProtocol, stored);
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<MqttProtocol>, protocol);
    const CommandLine result = CommandLine::parse(QStringList{QStringLiteral("joyra-manager")} + arguments);
    if (!protocol) {
        QCOMPARE(result.action, CommandLine::Action::Fail);
        QVERIFY2(result.message.contains(QStringLiteral("--mqtt")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("3.1.1")), qPrintable(result.message));
        return;
    }
    QVERIFY2(result.action == CommandLine::Action::Run, qPrintable(result.message));
    BrokerEndpoint storedEndpoint{QStringLiteral("b.zone"), 1883};
    storedEndpoint.protocol = stored;
    QCOMPARE(result.connection.applyTo(storedEndpoint).protocol, *protocol);
}

// A core application without a window system is enough, since nothing here opens a window. The moc
// output is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
