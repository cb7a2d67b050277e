#include "zone/InstallationId.h"
#include "zone/ZoneSession.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QTest>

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
};

// Vectors computed independently with a standard HMAC-SHA-256.
void TestInstallationId::knownAnswers_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<quint64>("attempt");
    QTest::addColumn<QByteArray>("messageHex");
    QTest::addColumn<quint64>("v");
    QTest::newRow("2023-11-14 first attempt")
        << qint64(1'700'000'000'000'000) << quint64(1) << QByteArray("00060a24181e40005e17c0d20000000000000001")
        << quint64(4'339'345'879'113'937'468ull);
    QTest::newRow("rejected first attempt")
        << qint64(1'700'000'000'000'769) << quint64(1) << QByteArray("00060a24181e43015e17c0d20000000000000001")
        << quint64(18'444'633'078'389'426'992ull);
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
    const QByteArray message = uuid::derivationMessage(micros, uuid::appSalt, attempt);
    QCOMPARE(message.toHex(), messageHex);
    QCOMPARE(uuid::candidate(message), v);
}

void TestInstallationId::frozenClockRetriesWithNextCounter()
{
    QCOMPARE(generateUuid16(uuid::appSalt, [] { return std::int64_t(1'700'000'000'000'000); }),
             QStringLiteral("9345879113937468"));

    // The first attempt lands in the rejected top of the range; the clock is read once per attempt.
    int reads = 0;
    const QString id = generateUuid16(uuid::appSalt, [&reads] {
        ++reads;
        return std::int64_t(1'700'000'000'000'769);
    });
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
    QTest::newRow("limit rejected") << quint64(18'440'000'000'000'000'000ull) << QString();
    QTest::newRow("top of range rejected") << quint64(UINT64_MAX) << QString();
    QTest::newRow("zero padded") << quint64(18'430'000'000'000'000'042ull) << QStringLiteral("0000000000000042");
    QTest::newRow("zero") << quint64(0) << QStringLiteral("0000000000000000");
}

void TestInstallationId::reduction()
{
    QFETCH(quint64, v);
    QFETCH(QString, id);
    const auto reduced = uuid::reduce(v);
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
    QTest::newRow("trailing line break") << QStringLiteral("1234567890123456\n") << false;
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
    auto store = settings.store();
    ZoneSession session({});
    session.setAppUuid16(ensureAppUuid16(store, [] { return std::int64_t(1'700'000'000'000'000); }));
    QCOMPARE(session.appUuid16(), QStringLiteral("9345879113937468"));
    QCOMPARE(session.appUuidDisplay(), QStringLiteral("9345-8791-1393-7468"));
    QCOMPARE(store.read(SettingsStore::appUuid16Key), std::optional<QString>(QStringLiteral("9345879113937468")));
    QVERIFY(!store.read(SettingsStore::serialNumberKey));
}

void TestInstallationId::ensureKeepsValidStoredId()
{
    test::TempSettings settings;
    settings.writeRaw("[General]\napp_uuid16=0000000000000042\n");
    const QByteArray before = settings.readRaw();
    auto store = settings.store();
    ZoneSession session({});
    session.setAppUuid16(ensureAppUuid16(store, [] { return std::int64_t(1'700'000'000'000'000); }));
    QCOMPARE(session.appUuid16(), QStringLiteral("0000000000000042"));
    QCOMPARE(session.appUuidDisplay(), QStringLiteral("0000-0000-0000-0042"));
    QCOMPARE(settings.readRaw(), before);
}

void TestInstallationId::ensureReplacesInvalidStoredIdAndKeepsOtherKeys()
{
    test::TempSettings settings;
    settings.writeRaw("[General]\napp_uuid16=1234-5678-9012-3456\nserial_number=ZONE-7\n");
    auto store = settings.store();
    QCOMPARE(ensureAppUuid16(store, [] { return std::int64_t(1'700'000'000'000'000); }),
             QStringLiteral("9345879113937468"));
    QCOMPARE(store.read(SettingsStore::appUuid16Key), std::optional<QString>(QStringLiteral("9345879113937468")));
    QCOMPARE(store.read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("ZONE-7")));
}

void TestInstallationId::ensureFailsOnUnusableStore_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("unreadable: a folder where the file should be") << true << QByteArray();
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
    auto store = settings.store();
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, ensureAppUuid16(store));
    // Nothing was written over what could not be understood.
    if (!directory)
        QCOMPARE(settings.readRaw(), content);
}

QTEST_GUILESS_MAIN(TestInstallationId)
#include "tst_installationid.moc"
