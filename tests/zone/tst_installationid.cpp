/*
 * Checks how the installation ID is derived from a clock, a salt and an attempt counter, and how
 * it is kept in the settings store. The derivation is tested in stages against fixed numbers:
 * message, hashed candidate, reduction to 16 digits. The store tests run ensureAppUuid16 through
 * ensureNow, which turns the coroutine into a plain call that returns either an ID or an error
 * text. For the test of simultaneous starts the program launches itself several times in a helper
 * mode, which main chooses before Qt Test sees the arguments.
 */
#include "zone/InstallationId.h"
#include "zone/ZoneSession.h"
#include "support/TempSettings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace joyra;

class TestInstallationId : public QObject
{
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void frozenClockRetriesWithNextCounter();
    void sameClockSameId();
    void reduction_data();
    void reduction();
    void validity_data();
    void validity();
    void displayForm();
    void ensureStoresNewIdBeforeAnythingElse();
    void ensureKeepsValidStoredId();
    void ensureReplacesInvalidStoredIdAndKeepsOtherKeys();
    void ensureFailsOnUnusableStore_data();
    void ensureFailsOnUnusableStore();
    void startsTogetherOnOneStoreUseOneId();
};

namespace {

// What one run of ensureAppUuid16 ended with: the ID, or the store error's text.
struct Ensured
{
    // Empty when the run failed; the error then says why.
    std::optional<QString> id;
    QString error;
};

// Runs ensureAppUuid16 to its end, with the event loop turning while it waits for the store's lock.
Ensured ensureNow(std::shared_ptr<SettingsStore> store, uuid::Clock clock = uuid::systemClockMicros)
{
    // Shared with the coroutine, so that one still running after the time limit below has a valid
    // place to write its result.
    auto outcome = std::make_shared<std::optional<Ensured>>();
    // Everything comes in as parameters and nothing is captured. A coroutine keeps its parameters
    // in its own frame, while captures would be gone with this temporary lambda at the end of the
    // statement.
    [](std::shared_ptr<SettingsStore> store, uuid::Clock clock,
       std::shared_ptr<std::optional<Ensured>> outcome) -> QCoro::Task<> {
        try {
            const QString id = co_await ensureAppUuid16(std::move(store), std::move(clock));
            *outcome = Ensured{id, {}};
        } catch (const SettingsStoreError& error) {
            *outcome = Ensured{std::nullopt, QString::fromStdString(error.what())};
        }
    }(std::move(store), std::move(clock), outcome);
    // The limit turns a lock that is not released into a failed check instead of a test that
    // hangs.
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 30'000))
        return Ensured{std::nullopt, QStringLiteral("did not finish")};
    return **outcome;
}

// With this clock and the application's salt the new ID is 9345879113937468, the value the store
// tests below expect whenever an ID is generated.
const uuid::Clock frozenClock = [] { return std::int64_t(1'700'000'000'000'000); };

// The helper mode of this program: one start of the application as far as the installation ID, on the store given.
// It says "ready", waits for a line on standard input so that every helper of a test sets off at the same moment,
// and prints the ID it goes on with.
const char* helperOption = "--derive-with-store";

int deriveAsOneStart(const QString& storePath)
{
    std::puts("ready");
    // Standard output to a pipe is buffered in blocks. Without the flush the word would stay here
    // while fgets waits for the parent, which in turn waits for the word.
    std::fflush(stdout);
    char go[16];
    // End of input means that the parent is gone or has closed the pipe. The helper then leaves
    // without touching the store.
    if (!std::fgets(go, sizeof go, stdin))
        return 3;
    // A slow clock holds each start between its read of the store and its write, so starts released together
    // are all inside that window at once.
    const uuid::Clock slowClock = [] {
        // Long against the time the released helpers need to get going, so that without the
        // store's lock they would each generate an ID of their own.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return uuid::systemClockMicros();
    };
    const Ensured ensured = ensureNow(std::make_shared<QSettingsStore>(storePath), slowClock);
    if (!ensured.id) {
        std::printf("error %s\n", qPrintable(ensured.error));
        return 1;
    }
    std::printf("id %s\n", qPrintable(*ensured.id));
    return 0;
}

} // namespace

// Vectors computed independently with a standard HMAC-SHA-256.
void TestInstallationId::knownAnswers_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<quint64>("attempt");
    QTest::addColumn<QByteArray>("messageHex");
    QTest::addColumn<quint64>("v");
    // The 20 bytes are the microseconds as 8 bytes, big-endian, then the salt, then the attempt as
    // 8 bytes: 1,700,000,000,000,000 is 00060a24181e4000 in hex.
    QTest::newRow("2023-11-14 first attempt")
        << qint64(1'700'000'000'000'000) << quint64(1) << QByteArray("00060a24181e40005e17c0d20000000000000001")
        << quint64(4'339'345'879'113'937'468ull);
    // The candidate lies above 18,440,000,000,000,000,000, so reduce refuses it. The clock is 769
    // microseconds later than in the row before, which changes the end of the first 8 bytes to
    // 4301.
    QTest::newRow("rejected first attempt")
        << qint64(1'700'000'000'000'769) << quint64(1) << QByteArray("00060a24181e43015e17c0d20000000000000001")
        << quint64(18'444'633'078'389'426'992ull);
    // The same instant with counter 2. This candidate is below the limit, and its last 16 digits
    // are the ID that the frozen clock test expects.
    QTest::newRow("second attempt") << qint64(1'700'000'000'000'769) << quint64(2)
                                    << QByteArray("00060a24181e43015e17c0d20000000000000002")
                                    << quint64(13'250'884'088'146'411'074ull);
}

void TestInstallationId::knownAnswers()
{
    QFETCH(qint64, micros);
    QFETCH(quint64, attempt);
    QFETCH(QByteArray, messageHex);
    QFETCH(quint64, v);
    // The message is compared before the candidate, so that a failure tells a wrong layout from a
    // wrong hash.
    const QByteArray message = uuid::derivationMessage(micros, uuid::appSalt, attempt);
    QCOMPARE(message.toHex(), messageHex);
    QCOMPARE(uuid::candidate(message), v);
}

void TestInstallationId::frozenClockRetriesWithNextCounter()
{
    // The candidate 4,339,345,879,113,937,468 is accepted at once, and its last 16 digits are the
    // ID.
    QCOMPARE(generateUuid16(uuid::appSalt, [] { return std::int64_t(1'700'000'000'000'000); }),
             QStringLiteral("9345879113937468"));

    // The first attempt lands in the rejected top of the range; the clock is read once per attempt.
    int reads = 0;
    // The clock stands still, so the counter alone makes the second message different. Without it
    // the retry would meet the same rejected candidate again and again.
    const QString id = generateUuid16(uuid::appSalt, [&reads] {
        ++reads;
        return std::int64_t(1'700'000'000'000'769);
    });
    // The remainder has 15 digits, 884088146411074, and is padded to 16 with a leading zero.
    QCOMPARE(id, QStringLiteral("0884088146411074"));
    QCOMPARE(reads, 2);
}

void TestInstallationId::sameClockSameId()
{
    const auto clock = [] { return std::int64_t(1'234'567'890'123'456); };
    const QString a = generateUuid16(uuid::appSalt, clock);
    QCOMPARE(generateUuid16(uuid::appSalt, clock), a);
    QVERIFY(uuid::isValid(a));
}

void TestInstallationId::reduction_data()
{
    QTest::addColumn<quint64>("v");
    QTest::addColumn<QString>("id");
    QTest::newRow("largest accepted") << quint64(18'439'999'999'999'999'999ull) << QStringLiteral("9999999999999999");
    // The limit is 1844 times 10^16, the largest multiple of 10^16 that fits in 64 bits. Values
    // from there up would make the low IDs slightly more frequent than the others, so they are
    // refused.
    QTest::newRow("limit rejected") << quint64(18'440'000'000'000'000'000ull) << QString();
    QTest::newRow("top of range rejected") << quint64(UINT64_MAX) << QString();
    // This is 1843 times 10^16 plus 42, so the remainder is 42 and the rest is padding.
    QTest::newRow("zero padded") << quint64(18'430'000'000'000'000'042ull) << QStringLiteral("0000000000000042");
    QTest::newRow("zero") << quint64(0) << QStringLiteral("0000000000000000");
}

void TestInstallationId::reduction()
{
    QFETCH(quint64, v);
    QFETCH(QString, id);
    const auto reduced = uuid::reduce(v);
    // A null text in the table marks a value that must be refused. It cannot be confused with the
    // ID of sixteen zeros, which is valid.
    if (id.isNull()) {
        QVERIFY(!reduced);
    } else {
        QVERIFY(reduced);
        QCOMPARE(*reduced, id);
    }
}

void TestInstallationId::validity_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    QTest::newRow("16 digits") << QStringLiteral("0884088146411074") << true;
    QTest::newRow("display form") << QStringLiteral("1234-5678-9012-3456") << false;
    QTest::newRow("15 digits") << QStringLiteral("123456789012345") << false;
    QTest::newRow("17 digits") << QStringLiteral("12345678901234567") << false;
    QTest::newRow("leading space") << QStringLiteral(" 1234567890123456") << false;
    QTest::newRow("trailing space") << QStringLiteral("1234567890123456 ") << false;
    // A pattern that ends in $ also matches before a final line break, so this row guards a check
    // written that way.
    QTest::newRow("trailing line break") << QStringLiteral("1234567890123456\n") << false;
    // These count as digits in Unicode, as do the Arabic-Indic ones below, but an ID consists of
    // ASCII digits.
    QTest::newRow("full-width digits") << QStringLiteral("１２３４５６７８９０１２３４５６") << false;
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٠١٢٣٤٥٦٧٨٩٠١٢٣٤٥") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestInstallationId::validity()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QCOMPARE(uuid::isValid(stored), valid);
}

void TestInstallationId::displayForm()
{
    QCOMPARE(uuid::displayForm(QStringLiteral("0000000000000042")), QStringLiteral("0000-0000-0000-0042"));
    QCOMPARE(uuid::displayForm(QStringLiteral("9999999999999999")), QStringLiteral("9999-9999-9999-9999"));
}

void TestInstallationId::ensureStoresNewIdBeforeAnythingElse()
{
    test::TempSettings settings;
    auto store = std::make_shared<QSettingsStore>(settings.path());
    ZoneSession session({});
    const Ensured ensured = ensureNow(store, frozenClock);
    QVERIFY2(ensured.id, qPrintable(ensured.error));
    session.setAppUuid16(*ensured.id);
    QCOMPARE(session.appUuid16(), QStringLiteral("9345879113937468"));
    QCOMPARE(session.appUuidDisplay(), QStringLiteral("9345-8791-1393-7468"));
    // Read back from the store, so the ID is known to be written by the time ensureAppUuid16 hands
    // it out.
    QCOMPARE(store->read(SettingsStore::appUuid16Key), std::optional<QString>(QStringLiteral("9345879113937468")));
    QVERIFY(!store->read(SettingsStore::serialNumberKey));
    // The lock that kept other starts out while the ID was written is gone with the write.
    QVERIFY(!QFile::exists(store->lockFilePath()));
}

void TestInstallationId::ensureKeepsValidStoredId()
{
    test::TempSettings settings;
    settings.writeRaw("[General]\napp_uuid16=0000000000000042\n");
    // Read back from the file instead of reusing the literal, so the comparison at the end is
    // between two readings of the same file.
    const QByteArray before = settings.readRaw();
    ZoneSession session({});
    // If the stored ID were passed over, this clock would give 9345879113937468, so the checks
    // below tell a kept ID from a new one.
    const Ensured ensured = ensureNow(std::make_shared<QSettingsStore>(settings.path()), frozenClock);
    QVERIFY2(ensured.id, qPrintable(ensured.error));
    session.setAppUuid16(*ensured.id);
    QCOMPARE(session.appUuid16(), QStringLiteral("0000000000000042"));
    QCOMPARE(session.appUuidDisplay(), QStringLiteral("0000-0000-0000-0042"));
    QCOMPARE(settings.readRaw(), before);
}

void TestInstallationId::ensureReplacesInvalidStoredIdAndKeepsOtherKeys()
{
    test::TempSettings settings;
    // The display form is not a stored form. Its hyphens are not stripped: the value is replaced
    // by a new ID, and the serial beside it must survive the write.
    settings.writeRaw("[General]\napp_uuid16=1234-5678-9012-3456\nserial_number=ZONE-7\n");
    auto store = std::make_shared<QSettingsStore>(settings.path());
    QCOMPARE(ensureNow(store, frozenClock).id, std::optional<QString>(QStringLiteral("9345879113937468")));
    QCOMPARE(store->read(SettingsStore::appUuid16Key), std::optional<QString>(QStringLiteral("9345879113937468")));
    QCOMPARE(store->read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("ZONE-7")));
}

void TestInstallationId::ensureFailsOnUnusableStore_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("unreadable: a folder where the file should be") << true << QByteArray();
    // The section header lacks its closing bracket, and the last key consists of two bytes that
    // are not UTF-8.
    QTest::newRow("malformed file") << false << QByteArray("[General\nserial_number=ZONE-7\n\xff\xfe=3\n");
}

void TestInstallationId::ensureFailsOnUnusableStore()
{
    QFETCH(bool, directory);
    QFETCH(QByteArray, content);
    test::TempSettings settings;
    if (directory)
        QVERIFY(QDir().mkpath(settings.path()));
    else
        settings.writeRaw(content);
    const Ensured ensured = ensureNow(std::make_shared<QSettingsStore>(settings.path()));
    QVERIFY(!ensured.id);
    // The error names the path, so that whoever reads it knows which file to look at.
    QVERIFY2(ensured.error.contains(settings.path()), qPrintable(ensured.error));
    // Nothing was written over what could not be understood.
    if (!directory)
        QCOMPARE(settings.readRaw(), content);
}

void TestInstallationId::startsTogetherOnOneStoreUseOneId()
{
    constexpr int starts = 8;
    // A new settings file in each round, since the first start to finish settles the ID for that
    // file.
    for (int round = 0; round < 3; ++round) {
        test::TempSettings settings;
        // The file exists and holds a serial but no ID, so all eight helpers come to the store
        // needing one.
        settings.writeRaw("[General]\nserial_number=ZONE-7\n");
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (int i = 0; i < starts; ++i) {
            auto& helper = helpers.emplace_back(std::make_unique<QProcess>());
            // The program under test starts itself; the two arguments lead main into
            // deriveAsOneStart.
            helper->start(QCoreApplication::applicationFilePath(), {QLatin1String(helperOption), settings.path()});
        }
        // peek leaves the output in place, so the check can be repeated while waiting and "ready"
        // can still be read off afterwards.
        const auto allSaid = [&](const QByteArray& word) {
            return std::all_of(helpers.begin(), helpers.end(),
                               [&](const auto& helper) { return helper->peek(1024).contains(word); });
        };
        // Processes take different times to start. None is released before all have reported, so
        // that they meet at the store.
        QTRY_VERIFY_WITH_TIMEOUT(allSaid("ready"), 30'000);
        for (auto& helper : helpers) {
            // Takes the "ready" line away, which leaves the result line as the only output to be
            // read later.
            helper->readLine();
            helper->write("go\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(helpers.begin(), helpers.end(),
                                             [](const auto& h) { return h->state() == QProcess::NotRunning; }),
                                 30'000);
        QSet<QString> used;
        for (auto& helper : helpers) {
            const QString said = QString::fromUtf8(helper->readAllStandardOutput()).trimmed();
            QVERIFY2(helper->exitCode() == 0 && said.startsWith(QLatin1String("id ")),
                     qPrintable(said + QString::fromUtf8(helper->readAllStandardError())));
            // Drops the three characters of "id ". Equal IDs fall together in the set, so
            // agreement among the helpers leaves one entry.
            used.insert(said.mid(3));
        }
        // Read with QSettings directly, so the file is checked without the store class that wrote
        // it.
        const QString stored = QSettings(settings.path(), QSettings::IniFormat).value("app_uuid16").toString();
        QVERIFY(uuid::isValid(stored));
        // The helpers must agree with the file as well as with one another: a start that went on
        // with an ID later overwritten would add a second entry.
        QCOMPARE(used, QSet<QString>{stored});
    }
}

int main(int argc, char* argv[])
{
    // Created before the branch, because the helper mode also waits in ensureNow and needs the
    // event loop.
    QCoreApplication app(argc, argv);
    // Exactly the option and a path. Any other arguments go on to Qt Test, so single tests can
    // still be chosen on the command line.
    if (argc == 3 && qstrcmp(argv[1], helperOption) == 0)
        return deriveAsOneStart(QString::fromLocal8Bit(argv[2]));
    TestInstallationId test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_installationid.moc"
