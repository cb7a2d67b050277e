#include "protocol/DeviceRecord.h"
#include "protocol/ZoneProtocol.h"

#include <QTest>

#include <cmath>

using namespace joyra;

class TestDeviceRecord : public QObject
{
    Q_OBJECT

private slots:
    void readsBeyondTheEndAsEmpty();
    void queriesCompareExactly_data();
    void queriesCompareExactly();
    void setFieldLengthensShortRecord();
    void setFieldIfPresentKeepsShortRecord();
    void readsEveryFieldOfAReply_data();
    void readsEveryFieldOfAReply();
    void writesBackIntoARecordOfAReply_data();
    void writesBackIntoARecordOfAReply();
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

// Every way a record is held, checked against the plain split of its text: read from a reply's text, from the
// payload's bytes, and built from its fields; each field, the ones beyond the end, the count and the whole list.
void TestDeviceRecord::readsEveryFieldOfAReply_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("every field") << QStringLiteral("1층 구역/1/A0:B1:C2:00:01:02/fw 1.4.5/2/zone-wifi/pass5/3/35/1/x/y/"
                                                   "거실 벽/단체 손님 많음/점검 완료/2.0");
    QTest::newRow("more fields than the table") << QStringLiteral("g/2/AA/i/1/s/p/0/50/1/x/y/n/note/memo/2.1/17/extra");
    QTest::newRow("one field") << QStringLiteral("only");
    QTest::newRow("empty") << QString();
    QTest::newRow("group and type only") << QStringLiteral("g/3");
    QTest::newRow("short of the nickname") << QStringLiteral("g/1/AA:01/v/1/s/p/2/40/1/x/y");
    QTest::newRow("empty fields") << QStringLiteral("//AA:01///////0//////");
    QTest::newRow("only slashes") << QStringLiteral("///");
    QTest::newRow("Hangul and emoji") << QStringLiteral(
        "놀이터 🎈/2/가나다/😀😀/1/와이파이/비밀/1/50/1///별명 ✨/노트/메모/2.0");
    QTest::newRow("byte order mark first") << QStringLiteral("\uFEFFg/1/AA\uFEFF/\uFEFF");
    QTest::newRow("two byte order marks") << QStringLiteral("\uFEFF\uFEFF/\uFEFF\uFEFFx");
    QTest::newRow("y with diaeresis and controls")
        << QStringLiteral("\u00FF\u00FE/1/\u0000\u0001/\u202Eevil\u202C/\t \r\n/\u0301e");
}

void TestDeviceRecord::readsEveryFieldOfAReply()
{
    QFETCH(QString, text);
    const QStringList expected = text.split(u'/');

    const DeviceList fromText = readDeviceList(text);
    QCOMPARE(fromText.size(), 1);
    const std::optional<DeviceList> fromPayload = readDeviceListPayload(text.toUtf8());
    QVERIFY(fromPayload && fromPayload->size() == 1);
    // Between two other records, so that a slice that strays into its neighbours shows.
    const DeviceList middle = readDeviceList(QStringLiteral("a/b/c|") + text + QStringLiteral("|d/e"));
    QCOMPARE(middle.size(), 3);

    const DeviceRecord built(expected);
    const std::vector<const DeviceRecord*> forms{fromText.front().get(), fromPayload->front().get(), middle.at(1).get(),
                                                 &built};
    for (const DeviceRecord* record : forms) {
        QCOMPARE(record->size(), expected.size());
        QCOMPARE(record->fields(), expected);
        for (qsizetype i = -1; i < expected.size() + 3; ++i) {
            const bool present = i >= 0 && i < expected.size();
            QCOMPARE(record->has(i), present);
            QCOMPARE(record->field(i), present ? expected.at(i) : QString());
            const QUtf8StringView utf8 = record->fieldUtf8(i);
            QCOMPARE(QByteArray(utf8.data(), utf8.size()), present ? expected.at(i).toUtf8() : QByteArray());
            QCOMPARE(record->fieldUtf8(i).isNull(), !present);
        }
        QCOMPARE(record->group(), expected.value(DeviceField::group));
        QCOMPARE(record->typeCode(), expected.value(DeviceField::typeCode));
        QCOMPARE(record->mac(), expected.value(DeviceField::mac));
        QCOMPARE(record->nickname(), expected.value(DeviceField::nickname));
        QCOMPARE(record->memo(), expected.value(DeviceField::memo));
        QCOMPARE(record->latestVersion(), expected.value(DeviceField::latestVersion));
        QCOMPARE(record->isOnline(), expected.value(DeviceField::online) == u"1");
        QCOMPARE(record->isHopmatVexa(), expected.value(DeviceField::typeCode) == u"1");
        QVERIFY(*record == built);
    }
    QCOMPARE(middle.at(0)->fields(), (QStringList{"a", "b", "c"}));
    QCOMPARE(middle.at(2)->fields(), (QStringList{"d", "e"}));
    QVERIFY(!(built == DeviceRecord(expected.mid(1))) || expected.size() <= 1);
}

// A memo or nickname written back into a record of the list, as a save does: the field reads the text as sent, with
// "/" and "|" in it, every other field and every other record of the same reply stay as they were.
void TestDeviceRecord::writesBackIntoARecordOfAReply_data()
{
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ifPresent");

    QTest::newRow("memo") << DeviceField::memo << QStringLiteral("점검 완료") << true;
    QTest::newRow("memo with a slash") << DeviceField::memo << QStringLiteral("North 1/2") << true;
    QTest::newRow("memo with a bar") << DeviceField::memo << QStringLiteral("a|b//c") << true;
    QTest::newRow("emptied memo") << DeviceField::memo << QString() << true;
    QTest::newRow("nickname") << DeviceField::nickname << QStringLiteral("거실 벽 🎈") << true;
    QTest::newRow("nickname set on a short record") << qsizetype(17) << QStringLiteral("far/out") << false;
    QTest::newRow("first field") << DeviceField::group << QStringLiteral("\u00FF/\uFEFF") << true;
}

void TestDeviceRecord::writesBackIntoARecordOfAReply()
{
    QFETCH(qsizetype, index);
    QFETCH(QString, value);
    QFETCH(bool, ifPresent);

    const QString first = QStringLiteral("1층/2/AA:01/i/1/s/p/0/50/1/x/y/별명/노트/메모/2.0");
    const QString second = QStringLiteral("1층/3/AA:02/i/1/s/p/0/50/0/x/y/이름/노트/다른 메모/2.0");
    const DeviceList records = readDeviceList(first + u'|' + second);
    QCOMPARE(records.size(), 2);
    const std::shared_ptr<DeviceRecord> shared = records.at(0);
    QStringList expected = first.split(u'/');

    if (ifPresent) {
        QVERIFY(shared->setFieldIfPresent(index, value));
    } else {
        QVERIFY(!shared->setFieldIfPresent(index, value));
        QCOMPARE(shared->fields(), expected);
        shared->setField(index, value);
        expected.resize(index + 1);
    }
    expected[index] = value;

    QCOMPARE(records.at(0)->field(index), value);
    QCOMPARE(records.at(0)->fields(), expected);
    QCOMPARE(records.at(0)->size(), expected.size());
    QCOMPARE(records.at(1)->fields(), second.split(u'/'));
    QVERIFY(*records.at(0) == DeviceRecord(expected));

    // A second write over the first, and a read of every field after it.
    shared->setField(DeviceField::nickname, QStringLiteral("다시/또"));
    expected[DeviceField::nickname] = QStringLiteral("다시/또");
    QCOMPARE(records.at(0)->fields(), expected);
    QCOMPARE(records.at(1)->fields(), second.split(u'/'));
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
