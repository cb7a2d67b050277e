/*
 * Checks what SettingsStore reads back from its INI file, when it writes and when it refuses. Each
 * test makes a TempSettings of its own, often puts prepared content at its path, and only then
 * opens a store there. Results are checked through the store and, where it matters, through the
 * raw bytes or a separate QSettings on the same path. A write has three outcomes: true when the
 * value was kept, false when the file or folder is read-only, and a SettingsStoreError when the
 * store cannot be used.
 */
#include "core/SettingsStore.h"
#include "support/ConsoleLines.h"
#include "support/ReadOnlyPath.h"
#include "support/TempSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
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
    void fileThatWouldNotRoundTripIsLeftByteForByte_data();
    void fileThatWouldNotRoundTripIsLeftByteForByte();
    void fileThatRoundTripsIsWritten_data();
    void fileThatRoundTripsIsWritten();
    void nonRegularFileIsNeverReplaced();
    void readOnlyStoreKeepsWorkingWithoutWriting_data();
    void readOnlyStoreKeepsWorkingWithoutWriting();
};

void TestSettingsStore::roundTripKeepsOnlyWrittenKeys()
{
    test::TempSettings settings;
    auto store = settings.store();
    // An unquoted comma would make QSettings read the value as a list, so this text comes back
    // whole only if it was quoted on the way out.
    QVERIFY(store.write(SettingsStore::serialNumberKey, QStringLiteral("시리얼, with comma")));
    QVERIFY(store.write(SettingsStore::appUuid16Key, QStringLiteral("0884088146411074")));
    QCOMPARE(store.read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("시리얼, with comma")));
    QSettings raw(settings.path(), QSettings::IniFormat);
    // The exact list shows that the store adds no keys of its own. It is in alphabetical order,
    // not in the order of writing.
    QCOMPARE(raw.allKeys(), (QStringList{QStringLiteral("app_uuid16"), QStringLiteral("serial_number")}));
}

void TestSettingsStore::absentKeyIsNotEmpty()
{
    test::TempSettings settings;
    auto store = settings.store();
    QVERIFY(!store.read(SettingsStore::serialNumberKey));
    // Even a null string counts as written: the key is then present with an empty value, while the
    // read above found no value at all. The check uses isEmpty, which holds for null and empty
    // strings alike.
    QVERIFY(store.write(SettingsStore::serialNumberKey, QString()));
    const auto value = store.read(SettingsStore::serialNumberKey);
    QVERIFY(value);
    QVERIFY(value->isEmpty());
}

void TestSettingsStore::malformedFileIsNeverOverwritten()
{
    test::TempSettings settings;
    // The section header lacks its closing bracket, and the last key consists of bytes that are
    // not valid UTF-8. Reading has to throw here as well as writing.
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
    // A folder at the path: something exists there, but it cannot be opened as a file. That must
    // be an error, not the same answer as an absent key.
    QVERIFY(QDir().mkpath(settings.path()));
    auto store = settings.store();
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.read(SettingsStore::appUuid16Key));
}

// Files QSettings reads without complaint but would write back differently: writing the ID into any of them would
// lose or change what is there, so the store refuses to write and says which file and why.
void TestSettingsStore::fileThatWouldNotRoundTripIsLeftByteForByte_data()
{
    QTest::addColumn<QByteArray>("content");

    QByteArray binary(4096, '\0');
    // A fixed formula, so each run tests the same bytes: 11, 48, 85 and so on. As 37 is odd, every
    // stretch of 256 bytes holds each value once, zero bytes and line breaks included.
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37 + 11) % 256);
    QTest::newRow("4 KB of binary") << binary;
    QTest::newRow("serial that is not UTF-8") << QByteArray("[General]\nserial_number=\xff\xfeZONE\n");
    // The doubled backslashes put the escapes themselves into the file, for QSettings to decode,
    // instead of the bytes they stand for.
    QTest::newRow("@Variant Qt cannot read")
        << QByteArray("[General]\nserial_number=ZONE-7\nlayout=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6Gadget)\n");
    QTest::newRow("trailing backslash") << QByteArray("[General]\nserial_number=ZONE-7\\\n");
    // QSettings does not keep comments when it rewrites a file.
    QTest::newRow("comment") << QByteArray("; kept by the front desk\n[General]\nserial_number=ZONE-7\n");
    QTest::newRow("line without =") << QByteArray("[General]\nserial_number=ZONE-7\nremember the spare key\n");
    QTest::newRow("blanks around =") << QByteArray("[General]\nserial_number = ZONE-7\n");
    // The damaged value belongs to the very key being written, and the write is still refused. The
    // readable but invalid ID in the other table is replaced.
    QTest::newRow("invalid ID that would not come back")
        << QByteArray("[General]\napp_uuid16=\xff\xfe\nserial_number=ZONE-7\n");
}

void TestSettingsStore::fileThatWouldNotRoundTripIsLeftByteForByte()
{
    QFETCH(QByteArray, content);
    test::TempSettings settings;
    settings.writeRaw(content);
    auto store = settings.store();
    // Caught by hand because the message is checked too, which the throw macro does not allow.
    try {
        store.write(SettingsStore::appUuid16Key, QStringLiteral("9345879113937468"));
        QFAIL("the write went ahead");
    } catch (const SettingsStoreError& error) {
        // The reason names the file, so the operator knows which one to look at.
        QVERIFY2(QString::fromStdString(error.what()).contains(settings.path()), error.what());
    }
    QCOMPARE(settings.readRaw(), content);
    // Once found unusable, the store stays so for the run, for the serial too.
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.write(SettingsStore::serialNumberKey, QStringLiteral("X")));
    QCOMPARE(settings.readRaw(), content);
    // The refused writes must leave no temporary or lock file beside the settings. The extra
    // filters make hidden and special files count as well.
    QVERIFY(QFileInfo(settings.path()).dir().entryList(QDir::Files | QDir::Hidden | QDir::System).size() == 1);
}

// Files the store writes into: what QSettings writes back keeps every line there, only the written key changes.
void TestSettingsStore::fileThatRoundTripsIsWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("serial");

    QTest::newRow("as the store writes it") << QByteArray("[General]\nserial_number=ZONE-7\n") << "ZONE-7";
    QTest::newRow("without a section header") << QByteArray("serial_number=JOYRA-DEMO-0001\n") << "JOYRA-DEMO-0001";
    QTest::newRow("Windows line ends") << QByteArray("[General]\r\nserial_number=ZONE-7\r\n") << "ZONE-7";
    // The bytes are the UTF-8 form of 거실, and the quotes keep the comma from splitting the value.
    QTest::newRow("Hangul and a comma") << QByteArray("[General]\nserial_number=\"\xea\xb1\xb0\xec\x8b\xa4, 2\"\n")
                                        << QStringLiteral("거실, 2");
    QTest::newRow("invalid ID to replace")
        << QByteArray("[General]\napp_uuid16=1234-5678\nserial_number=ZONE-7\n") << "ZONE-7";
    // The null serial means there is none to compare; the test checks isNull before it looks at
    // that key.
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestSettingsStore::fileThatRoundTripsIsWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, serial);
    test::TempSettings settings;
    settings.writeRaw(content);
    auto store = settings.store();
    QVERIFY(store.write(SettingsStore::appUuid16Key, QStringLiteral("9345879113937468")));
    QCOMPARE(store.read(SettingsStore::appUuid16Key), std::optional<QString>(QStringLiteral("9345879113937468")));
    // A separate reader on the same path. It compares values, not bytes, so the test does not
    // settle whether details such as line ends survive.
    const QSettings raw(settings.path(), QSettings::IniFormat);
    QCOMPARE(raw.value(SettingsStore::appUuid16Key).toString(), QStringLiteral("9345879113937468"));
    if (!serial.isNull())
        QCOMPARE(raw.value(SettingsStore::serialNumberKey).toString(), serial);
}

void TestSettingsStore::nonRegularFileIsNeverReplaced()
{
    // The test needs a FIFO at the path, so it is skipped where this tool is missing.
    const QString mkfifo = QStandardPaths::findExecutable(QStringLiteral("mkfifo"));
    if (mkfifo.isEmpty())
        QSKIP("mkfifo is not installed");
    test::TempSettings settings;
    QCOMPARE(QProcess::execute(mkfifo, {settings.path()}), 0);
    auto store = settings.store();
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.read(SettingsStore::appUuid16Key));
    QVERIFY_THROWS_EXCEPTION(SettingsStoreError,
                             store.write(SettingsStore::appUuid16Key, QStringLiteral("9345879113937468")));
    const QFileInfo info(settings.path());
    QVERIFY(info.exists());
    // Existing is not enough: a store that saved by renaming a new file over the path would leave
    // something there too, but a regular file.
    QVERIFY2(!info.isFile(), "the FIFO was replaced by a regular file");
}

void TestSettingsStore::readOnlyStoreKeepsWorkingWithoutWriting_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestSettingsStore::readOnlyStoreKeepsWorkingWithoutWriting()
{
    QFETCH(bool, folder);
    test::TempSettings settings;
    const QByteArray content("[General]\nserial_number=JOYRA-DEMO-0001\n");
    settings.writeRaw(content);
    // Comes after writeRaw, which could not write once the path is read-only. The folder row locks
    // the directory around the file instead of the file itself.
    const test::ReadOnlyPath readOnly(folder ? QFileInfo(settings.path()).absolutePath() : settings.path());
    if (!readOnly.isReadOnly())
        QSKIP(qPrintable(readOnly.failure()));
    // Set up before the first store, so that a notice given at any point of its use is caught.
    const test::ConsoleLines console;
    auto store = settings.store();
    QVERIFY(!store.read(SettingsStore::appUuid16Key));
    // The write is reported as not kept, not as an unusable store: the caller goes on with the value in memory.
    QVERIFY(!store.write(SettingsStore::appUuid16Key, QStringLiteral("9345879113937468")));
    QCOMPARE(store.read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("JOYRA-DEMO-0001")));
    QVERIFY(!store.write(SettingsStore::serialNumberKey, QStringLiteral("JOYRA-DEMO-0002")));
    // Still the value from the file: a write that was not kept does not change what the store
    // reads back.
    QCOMPARE(store.read(SettingsStore::serialNumberKey), std::optional<QString>(QStringLiteral("JOYRA-DEMO-0001")));
    // A fresh store on the same file, as the next part of the run would make, reads it as well.
    QCOMPARE(settings.store().read(SettingsStore::serialNumberKey),
             std::optional<QString>(QStringLiteral("JOYRA-DEMO-0001")));
    QCOMPARE(settings.readRaw(), content);
    const QStringList told = console.lines().filter(QStringLiteral("read-only"));
    // One notice in all, although two writes were turned down and a second store was opened on the
    // same file.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(settings.path()), qPrintable(told.first()));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
