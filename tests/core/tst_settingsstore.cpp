#include "core/SettingsStore.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QSettings>
#include <QTest>

using namespace joyra;

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsOnlyWrittenKeys();
    void absentKeyIsNotEmpty();
    void malformedFileIsNeverOverwritten();
    void unreadableStoreFails();
};

void TestSettingsStore::roundTripKeepsOnlyWrittenKeys()
{
    test::TempSettings settings;
    auto store = settings.store();
    QVERIFY(store.write(SettingsStore::serialNumberKey, QStringLiteral("시리얼, with comma")));
    QVERIFY(store.write(SettingsStore::appUuid16Key, QStringLiteral("0884088146411074")));
    QCOMPARE(store.read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("시리얼, with comma")));
    QSettings raw(settings.path(), QSettings::IniFormat);
    QCOMPARE(raw.allKeys(), (QStringList{QStringLiteral("app_uuid16"), QStringLiteral("serial_number")}));
}

void TestSettingsStore::absentKeyIsNotEmpty()
{
    test::TempSettings settings;
    auto store = settings.store();
    QVERIFY(!store.read(SettingsStore::serialNumberKey));
    QVERIFY(store.write(SettingsStore::serialNumberKey, QString()));
    const auto value = store.read(SettingsStore::serialNumberKey);
    QVERIFY(value);
    QVERIFY(value->isEmpty());
}

void TestSettingsStore::malformedFileIsNeverOverwritten()
{
    test::TempSettings settings;
    const QByteArray content("[General\nserial_number=ZONE\n\xff\xfe=3\n");
    settings.writeRaw(content);
    auto store = settings.store();
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.read(SettingsStore::serialNumberKey));
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.write(SettingsStore::serialNumberKey, QStringLiteral("X")));
    QCOMPARE(settings.readRaw(), content);
}

void TestSettingsStore::unreadableStoreFails()
{
    test::TempSettings settings;
    QVERIFY(QDir().mkpath(settings.path()));
    auto store = settings.store();
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.read(SettingsStore::appUuid16Key));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
