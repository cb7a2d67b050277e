/*
 * Pins down how a device record, a list of text fields reached by index, behaves when the list is
 * shorter than the index asked for. Reads past the end give empty text, while writes either
 * lengthen the record or refuse, depending on the setter. The type and online queries are checked
 * against exact field text, and two free functions that turn field text into numbers are checked
 * to fall back to zero. Each test builds its own records, so the tests share no state and can run
 * in any order.
 */
#include "protocol/DeviceRecord.h"

#include <QTest>

#include <cmath>

using namespace joyra;

class TestDeviceRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and calls a slot ending in _data first, to supply
    // the rows for its namesake.
    void readsBeyondTheEndAsEmpty();
    void queriesCompareExactly_data();
    void queriesCompareExactly();
    void setFieldLengthensShortRecord();
    void setFieldIfPresentKeepsShortRecord();
    void parsesNumbersLeniently_data();
    void parsesNumbersLeniently();
};

void TestDeviceRecord::readsBeyondTheEndAsEmpty()
{
    // Four fields fill indexes 0 to 3, so infoText at 3 is the last one present and variant is
    // already past the end.
    const DeviceRecord record(QStringList{"1층", "1", "AA:01", "v3"});

    QCOMPARE(record.size(), 4);
    QCOMPARE(record.field(DeviceField::infoText), QStringLiteral("v3"));
    QCOMPARE(record.mac(), QStringLiteral("AA:01"));
    QVERIFY(record.has(DeviceField::infoText));
    QVERIFY(!record.has(DeviceField::variant));
    QVERIFY(!record.has(-1));

    QCOMPARE(record.field(DeviceField::variant), QString());
    QCOMPARE(record.nickname(), QString());
    QCOMPARE(record.latestVersion(), QString());
    QCOMPARE(record.field(1000), QString());
    QCOMPARE(record.field(-1), QString());
    // The online field sits past the end here and reads as empty, which counts as offline.
    QVERIFY(!record.isOnline());
    // Reading never lengthens the record.
    QCOMPARE(record.size(), 4);

    // A record with no fields has an empty type code and so matches none of the three types.
    const DeviceRecord empty;
    QCOMPARE(empty.typeCode(), QString());
    QVERIFY(!empty.isHopmatVexa() && !empty.isMunto() && !empty.isHopmatTindo());
}

void TestDeviceRecord::queriesCompareExactly_data()
{
    QTest::addColumn<QString>("typeCode");
    QTest::addColumn<QString>("online");
    // This column is the expected isHopmatVexa() alone; a type 3 record has false here and true
    // under tindo.
    QTest::addColumn<bool>("hopmat");
    QTest::addColumn<bool>("munto");
    QTest::addColumn<bool>("tindo");
    QTest::addColumn<bool>("isOnline");

    QTest::newRow("vexa online") << "1"
                                 << "1" << true << false << false << true;
    QTest::newRow("munto offline") << "2"
                                   << "0" << false << true << false << false;
    QTest::newRow("tindo empty online") << "3"
                                        << "" << false << false << true << false;
    // Neither trimming nor number parsing is allowed: " 1" and "01" must not pass for "1", in the
    // type or in the online field.
    QTest::newRow("padded values") << " 1"
                                   << " 1" << false << false << false << false;
    QTest::newRow("leading zero") << "01"
                                  << "01" << false << false << false << false;
    QTest::newRow("other type, true") << "4"
                                      << "true" << false << false << false << false;
}

void TestDeviceRecord::queriesCompareExactly()
{
    QFETCH(QString, typeCode);
    QFETCH(QString, online);
    QFETCH(bool, hopmat);
    QFETCH(bool, munto);
    QFETCH(bool, tindo);
    QFETCH(bool, isOnline);

    // The position in the list decides the meaning: the type code is at index 1 and the online
    // flag at index 9, so the six empty strings must stay.
    const DeviceRecord record(QStringList{"g", typeCode, "mac", "", "", "", "", "", "", online});
    QCOMPARE(record.isHopmatVexa(), hopmat);
    QCOMPARE(record.isMunto(), munto);
    QCOMPARE(record.isHopmatTindo(), tindo);
    QCOMPARE(record.isOnline(), isOnline);
}

void TestDeviceRecord::setFieldLengthensShortRecord()
{
    DeviceRecord record(QStringList{"g", "3", "AA:01"});

    // Writing nickname, index 12, to a record of three fields grows it to 13; the gap, indexes 3
    // to 11, is filled with empty text.
    record.setField(DeviceField::nickname, QStringLiteral("거실"));
    QCOMPARE(record.size(), 13);
    QCOMPARE(record.nickname(), QStringLiteral("거실"));
    QCOMPARE(record.mac(), QStringLiteral("AA:01"));
    for (qsizetype i = 3; i < DeviceField::nickname; ++i)
        QCOMPARE(record.field(i), QString());

    record.setField(DeviceField::mac, QStringLiteral("AA:02"));
    QCOMPARE(record.size(), 13);
    QCOMPARE(record.mac(), QStringLiteral("AA:02"));

    // A negative index is ignored and leaves the size alone.
    record.setField(-1, QStringLiteral("x"));
    QCOMPARE(record.size(), 13);
}

void TestDeviceRecord::setFieldIfPresentKeepsShortRecord()
{
    DeviceRecord record(QStringList{"g", "2", "AA:01", "", "", "", "", "", "", "1", "", "", "old nick", "note"});

    // The record ends at index 13, so memo is absent: the call returns false and must not add the
    // field.
    QVERIFY(!record.setFieldIfPresent(DeviceField::memo, QStringLiteral("memo")));
    QCOMPARE(record.size(), 14);
    QCOMPARE(record.memo(), QString());

    QVERIFY(record.setFieldIfPresent(DeviceField::nickname, QStringLiteral("new nick")));
    QCOMPARE(record.size(), 14);
    QCOMPARE(record.nickname(), QStringLiteral("new nick"));
    QCOMPARE(record.groupNote(), QStringLiteral("note"));
}

void TestDeviceRecord::parsesNumbersLeniently_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("number");

    QTest::newRow("plain") << "37" << 37 << 37.0;
    QTest::newRow("spaces around") << " 40 " << 40 << 40.0;
    QTest::newRow("tabs and newline") << "\t7\n" << 7 << 7.0;
    QTest::newRow("signed") << "+3" << 3 << 3.0;
    QTest::newRow("negative") << "-2" << -2 << -2.0;
    // The integer is not cut down to 12: text that is not wholly an integer gives 0.
    QTest::newRow("fraction") << "12.5" << 0 << 12.5;
    QTest::newRow("negative half") << "-2.5" << 0 << -2.5;
    QTest::newRow("word") << "loud" << 0 << 0.0;
    QTest::newRow("empty") << "" << 0 << 0.0;
    QTest::newRow("blank") << "   " << 0 << 0.0;
    QTest::newRow("space inside") << "1 2" << 0 << 0.0;
    QTest::newRow("trailing letters") << "35%" << 0 << 0.0;
    QTest::newRow("hex") << "0x10" << 0 << 0.0;
    // Too large for a 32-bit int, so the integer is 0 and not a wrapped value, while a double
    // still holds it.
    QTest::newRow("beyond int") << "99999999999" << 0 << 99999999999.0;
    QTest::newRow("infinity") << "inf" << 0 << 0.0;
    QTest::newRow("not a number") << "nan" << 0 << 0.0;
    QTest::newRow("overflowing double") << "1e400" << 0 << 0.0;
    // A NUL inside once ended the integer early, so "12<NUL>abc" read as 12.
    QTest::newRow("NUL after digits") << QString::fromUtf8("12\0abc", 6) << 0 << 0.0;
    // The explicit length keeps the NUL in the string; without it the text would end at "1.5" and
    // parse as a valid number.
    QTest::newRow("NUL after fraction") << QString::fromUtf8("1.5\0", 4) << 0 << 0.0;
    QTest::newRow("NUL between blanks") << QString::fromUtf8(" 7\0 ", 4) << 0 << 0.0;
}

void TestDeviceRecord::parsesNumbersLeniently()
{
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(double, number);

    QCOMPARE(parseLenientInt(text), integer);
    const double parsed = parseLenientDouble(text);
    // "inf", "nan" and "1e400" must come back as 0, never as a non-finite value.
    QVERIFY(std::isfinite(parsed));
    QCOMPARE(parsed, number);
}

QTEST_GUILESS_MAIN(TestDeviceRecord)
#include "tst_devicerecord.moc"
