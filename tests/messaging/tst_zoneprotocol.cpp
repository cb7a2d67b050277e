/*
 * Pins down the exact texts exchanged with the zone's server and devices: percent-encoding of user
 * texts, the messages built from them, and the reading of zone replies and device lists. Messages
 * are built by joining fields with "/", so user texts are encoded first and cannot add a field.
 * Replies are split on raw separators without decoding the fields. The payload readers put a UTF-8
 * check in front of the text readers, and bad bytes refuse the whole payload.
 */
#include "protocol/ZoneProtocol.h"

#include <QTest>

#include <algorithm>

using namespace joyra;

using RecordFields = QList<QStringList>;

// Qt Test stores column values as QVariant, so these types must be declared as metatypes before
// addColumn and QFETCH use them. RecordFields needs no line here, since Qt handles a QList of a
// known type by itself.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(joyra::ZoneReply::Kind)
Q_DECLARE_METATYPE(joyra::ZoneFlags)

class TestZoneProtocol : public QObject
{
    Q_OBJECT

private slots:
    void percentEncodesUserTexts_data();
    void percentEncodesUserTexts();
    void percentEncodesHangulAsNineCharactersPerSyllable();
    void percentDecodeRefusesMalformedInput_data();
    void percentDecodeRefusesMalformedInput();

    void listRequestFromSelection_data();
    void listRequestFromSelection();
    void tablesByTypeCode_data();
    void tablesByTypeCode();
    void messageTexts_data();
    void messageTexts();

    void readsZoneReply_data();
    void readsZoneReply();
    void zoneReplyPayloadMustBeUtf8();

    void readsDeviceList_data();
    void readsDeviceList();
    void deviceListPayloadMustBeUtf8();
};

void TestZoneProtocol::percentEncodesUserTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    // Besides letters and digits, exactly these marks stay as they are. Qt's own percent-encoding
    // would also escape ! * ' ( ) unless told to leave them.
    const QString unreserved = QStringLiteral("ABCXYZabcxyz0189-_.!~*'()");
    QTest::newRow("unreserved set kept") << unreserved << unreserved;
    QTest::newRow("empty") << QString() << QString();
    // A space becomes %20, not "+", and the slash becomes %2F so that it cannot be taken for a
    // field separator.
    QTest::newRow("memo with slash") << QStringLiteral("North 1/2") << QStringLiteral("North%201%2F2");
    QTest::newRow("separators") << QStringLiteral("a|b/c") << QStringLiteral("a%7Cb%2Fc");
    QTest::newRow("reserved and others") << QStringLiteral("%+&=?#:;,@$[]\"<>\\^`{}")
                                         << QStringLiteral(
                                                "%25%2B%26%3D%3F%23%3A%3B%2C%40%24%5B%5D%22%3C%3E%5C%5E%60%7B%7D");
    QTest::newRow("control characters") << QStringLiteral("\t\n\r") << QStringLiteral("%09%0A%0D");
    // The escapes spell UTF-8 bytes, not code units: U+00FF becomes C3 BF and so %C3%BF, where
    // encodePayload would write a single FF.
    QTest::newRow("upper-case hex") << QStringLiteral("\u00FF") << QStringLiteral("%C3%BF");
    QTest::newRow("e acute") << QStringLiteral("é") << QStringLiteral("%C3%A9");
    QTest::newRow("hangul") << QStringLiteral("거실") << QStringLiteral("%EA%B1%B0%EC%8B%A4");
    // Both surrogates have to be converted together to give this four-byte sequence; taken one at
    // a time, they are not valid UTF-8.
    QTest::newRow("emoji") << QStringLiteral("😀") << QStringLiteral("%F0%9F%98%80");
}

void TestZoneProtocol::percentEncodesUserTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);

    QCOMPARE(percentEncode(text), encoded);
    // What the peer reads back is what was typed.
    QCOMPARE(percentDecode(encoded), std::optional<QString>(text));
}

void TestZoneProtocol::percentEncodesHangulAsNineCharactersPerSyllable()
{
    const QString syllables = QStringLiteral("가나다라마바사아자차카타파하힣");
    // Hangul syllables run from U+AC00 (가) to U+D7A3 (힣), and both ends are in the list. Each
    // takes three UTF-8 bytes, and each byte takes three characters, as in %EA%B0%80.
    for (const QChar syllable : syllables) {
        const QString encoded = percentEncode(QString(syllable));
        QCOMPARE(encoded.size(), 9);
        QCOMPARE(encoded.count(u'%'), 3);
    }
    // Encoding the whole string adds nothing between syllables: 15 of them give 135 characters.
    QCOMPARE(percentEncode(syllables).size(), syllables.size() * 9);
}

void TestZoneProtocol::percentDecodeRefusesMalformedInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("decoded");

    // The first three rows do decode. They mark what the refusals must not catch: lower-case hex,
    // a literal "+", and characters that were never encoded.
    QTest::newRow("lower-case hex") << QStringLiteral("%c3%a9") << std::optional<QString>(QStringLiteral("é"));
    QTest::newRow("plus stays plus") << QStringLiteral("a+b") << std::optional<QString>(QStringLiteral("a+b"));
    QTest::newRow("unencoded hangul passes")
        << QStringLiteral("거실 1") << std::optional<QString>(QStringLiteral("거실 1"));
    QTest::newRow("lone percent") << QStringLiteral("%") << std::optional<QString>();
    QTest::newRow("percent at end") << QStringLiteral("abc%") << std::optional<QString>();
    // A percent sign needs two characters after it, so the reader must check the remaining length
    // before looking at them.
    QTest::newRow("one hex digit at end") << QStringLiteral("abc%4") << std::optional<QString>();
    QTest::newRow("non-hex digit") << QStringLiteral("%G0") << std::optional<QString>();
    // The first digit is valid and the second is not, so both have to be checked.
    QTest::newRow("non-hex second digit") << QStringLiteral("%4-x") << std::optional<QString>();
    // The hex is well formed here, but the bytes EA B0 lack their third. Decoding must therefore
    // also check the resulting UTF-8.
    QTest::newRow("truncated UTF-8") << QStringLiteral("%EA%B0") << std::optional<QString>();
    QTest::newRow("overlong UTF-8") << QStringLiteral("%C0%AF") << std::optional<QString>();
    QTest::newRow("encoded surrogate") << QStringLiteral("%ED%A0%80") << std::optional<QString>();
}

void TestZoneProtocol::percentDecodeRefusesMalformedInput()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, decoded);
    QCOMPARE(percentDecode(text), decoded);
}

void TestZoneProtocol::listRequestFromSelection_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");

    // The message ends in the family code and then the detail code, with 0 in either place
    // standing for the whole.
    QTest::newRow("all families") << QStringLiteral("전체") << QString() << QStringLiteral("LOAD_DEVICE_LIST/0/0");
    // This label is also the beginning of the next family's label, yet the codes are 3 and 1, so
    // families have to be matched by the full label.
    QTest::newRow("hopmat tindo") << QStringLiteral("홉매트") << QString() << QStringLiteral("LOAD_DEVICE_LIST/3/0");
    QTest::newRow("vexa whole") << QStringLiteral("홉매트 벡사") << QStringLiteral("전체")
                                << QStringLiteral("LOAD_DEVICE_LIST/1/0");
    QTest::newRow("vexa floor") << QStringLiteral("홉매트 벡사") << QStringLiteral("Sensor (바닥)")
                                << QStringLiteral("LOAD_DEVICE_LIST/1/1");
    QTest::newRow("vexa wall") << QStringLiteral("홉매트 벡사") << QStringLiteral("Things (벽)")
                               << QStringLiteral("LOAD_DEVICE_LIST/1/2");
    QTest::newRow("munto whole") << QStringLiteral("문토") << QStringLiteral("전체")
                                 << QStringLiteral("LOAD_DEVICE_LIST/2/0");
    QTest::newRow("munto police") << QStringLiteral("문토") << QStringLiteral("경찰차")
                                  << QStringLiteral("LOAD_DEVICE_LIST/2/1");
    QTest::newRow("munto ambulance") << QStringLiteral("문토") << QStringLiteral("구급차")
                                     << QStringLiteral("LOAD_DEVICE_LIST/2/2");
    QTest::newRow("munto fire engine") << QStringLiteral("문토") << QStringLiteral("소방차")
                                       << QStringLiteral("LOAD_DEVICE_LIST/2/3");
    QTest::newRow("munto traffic sign") << QStringLiteral("문토") << QStringLiteral("교통표지판")
                                        << QStringLiteral("LOAD_DEVICE_LIST/2/4");
}

void TestZoneProtocol::listRequestFromSelection()
{
    QFETCH(QString, family);
    QFETCH(QString, detail);
    QFETCH(QString, message);

    // The selectors offer the catalogue's labels and send the codes they stand for.
    const auto chosen = std::find_if(deviceFamilies().begin(), deviceFamilies().end(),
                                     [&family](const DeviceFamily& f) { return f.label == family; });
    // Must come before the iterator is dereferenced. The search takes begin and end from separate
    // calls, so deviceFamilies() has to return the same container each time.
    QVERIFY(chosen != deviceFamilies().end());
    // Compares addresses: the lookup by code must return the very catalogue entry that the label
    // search found.
    QCOMPARE(familyByCode(chosen->code), &*chosen);
    // The position in detailLabels is the code that gets sent, so reordering those labels changes
    // the message. For example, 경찰차 stands at index 1 and gives LOAD_DEVICE_LIST/2/1.
    const qsizetype detailCode = detail.isEmpty() ? 0 : chosen->detailLabels.indexOf(detail);
    // indexOf returns -1 for a label that is not in the list.
    QVERIFY(detailCode >= 0);
    QCOMPARE(loadDeviceListMessage(chosen->code, int(detailCode)), message);
}

void TestZoneProtocol::tablesByTypeCode_data()
{
    QTest::addColumn<QString>("typeCode");
    QTest::addColumn<std::optional<QString>>("serverTable");
    QTest::addColumn<QString>("settingsTable");

    QTest::newRow("1") << QStringLiteral("1") << std::optional<QString>(QStringLiteral("hopmat_vexa"))
                       << QStringLiteral("hopmat_vexa");
    QTest::newRow("2") << QStringLiteral("2") << std::optional<QString>(QStringLiteral("munto"))
                       << QStringLiteral("munto");
    QTest::newRow("3") << QStringLiteral("3") << std::optional<QString>(QStringLiteral("hopmat_tindo"))
                       << QStringLiteral("hopmat_tindo");
    // The two lookups part ways on an unknown code: serverTable returns nothing, while
    // settingsTable falls back to munto.
    QTest::newRow("0") << QStringLiteral("0") << std::optional<QString>() << QStringLiteral("munto");
    QTest::newRow("4") << QStringLiteral("4") << std::optional<QString>() << QStringLiteral("munto");
    QTest::newRow("empty") << QString() << std::optional<QString>() << QStringLiteral("munto");
    // Codes are compared as text. Parsed as numbers, both " 1" and "01" would wrongly become 1.
    QTest::newRow("padded 1 is not 1") << QStringLiteral(" 1") << std::optional<QString>() << QStringLiteral("munto");
    QTest::newRow("01 is not 1") << QStringLiteral("01") << std::optional<QString>() << QStringLiteral("munto");
}

void TestZoneProtocol::tablesByTypeCode()
{
    QFETCH(QString, typeCode);
    QFETCH(std::optional<QString>, serverTable);
    QFETCH(QString, settingsTable);

    // The fetched columns hide the functions of the same name, hence the qualified calls.
    QCOMPARE(joyra::serverTable(typeCode), serverTable);
    QCOMPARE(joyra::settingsTable(typeCode), settingsTable);
}

void TestZoneProtocol::messageTexts_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // The address goes into records with its colons as they are, although a colon in a user text
    // would become %3A.
    const QString mac = QStringLiteral("A0:B1:C2:D3:E4:F5");

    QTest::newRow("check") << checkMessage() << QStringLiteral("CHECK");
    QTest::newRow("volume command") << volumeCommand(35) << QStringLiteral("serial/volume 35/");
    QTest::newRow("volume command zero") << volumeCommand(0) << QStringLiteral("serial/volume 0/");
    // The number is written as given, without a range check, so any limit has to be applied before
    // this call.
    QTest::newRow("volume command negative") << volumeCommand(-5) << QStringLiteral("serial/volume -5/");
    QTest::newRow("degree command") << degreeCommand(2) << QStringLiteral("serial/degree 2/");
    // Records have a fixed field order: DB_SET, table, device address, column, value.
    QTest::newRow("volume record") << volumeRecordMessage(QStringLiteral("hopmat_vexa"), mac, 150)
                                   << QStringLiteral("DB_SET/hopmat_vexa/A0:B1:C2:D3:E4:F5/volume/150");
    QTest::newRow("degree record") << degreeRecordMessage(QStringLiteral("hopmat_tindo"), mac, 7)
                                   << QStringLiteral("DB_SET/hopmat_tindo/A0:B1:C2:D3:E4:F5/degree/7");
    // Dereferencing is valid only because "2" is a known code; for an unknown one the optional is
    // empty.
    QTest::newRow("memo with slash on munto")
        << memoRecordMessage(*serverTable(QStringLiteral("2")), mac, QStringLiteral("North 1/2"))
        << QStringLiteral("DB_SET/munto/A0:B1:C2:D3:E4:F5/memo/North%201%2F2");
    // Trimming comes before encoding, so the outer spaces and the tab vanish while the inner space
    // stays as %20.
    QTest::newRow("memo trimmed, hangul encoded")
        << memoRecordMessage(QStringLiteral("hopmat_vexa"), mac, QStringLiteral("  거실 벽 \t"))
        << QStringLiteral("DB_SET/hopmat_vexa/A0:B1:C2:D3:E4:F5/memo/%EA%B1%B0%EC%8B%A4%20%EB%B2%BD");
    // Clearing a memo still sends the value field, empty, after the last slash.
    QTest::newRow("memo cleared") << memoRecordMessage(QStringLiteral("munto"), mac, QString())
                                  << QStringLiteral("DB_SET/munto/A0:B1:C2:D3:E4:F5/memo/");
    // Only the user's text is trimmed; the address keeps its spaces.
    QTest::newRow("memo mac as given") << memoRecordMessage(QStringLiteral("munto"), QStringLiteral(" m1 "),
                                                            QStringLiteral("x"))
                                       << QStringLiteral("DB_SET/munto/ m1 /memo/x");
    QTest::newRow("nickname emptied on tindo")
        << nicknameRecordMessage(settingsTable(QStringLiteral("3")), mac, QStringLiteral("   "))
        << QStringLiteral("DB_SET/hopmat_tindo/A0:B1:C2:D3:E4:F5/nickname/");
    // Type 9 is unknown, so the record goes to the fallback table munto.
    QTest::newRow("nickname on unknown type")
        << nicknameRecordMessage(settingsTable(QStringLiteral("9")), mac, QStringLiteral(" 1번세트 "))
        << QStringLiteral("DB_SET/munto/A0:B1:C2:D3:E4:F5/nickname/1%EB%B2%88%EC%84%B8%ED%8A%B8");
    QTest::newRow("nickname with separators")
        << nicknameRecordMessage(QStringLiteral("munto"), mac, QStringLiteral("a|b/c"))
        << QStringLiteral("DB_SET/munto/A0:B1:C2:D3:E4:F5/nickname/a%7Cb%2Fc");
}

void TestZoneProtocol::messageTexts()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void TestZoneProtocol::readsZoneReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ZoneReply::Kind>("kind");
    QTest::addColumn<ZoneFlags>("flags");

    using Kind = ZoneReply::Kind;
    // The first field is not a flag. The next three are read as "is not exactly 0", so 0, 1 and 2
    // give false, true and true.
    QTest::newRow("A/0/1/2") << QStringLiteral("A/0/1/2") << Kind::Flags << ZoneFlags{false, true, true};
    QTest::newRow("empty field is not 0") << QStringLiteral("A/0//0") << Kind::Flags << ZoneFlags{false, true, false};
    QTest::newRow("all zero") << QStringLiteral("A/0/0/0") << Kind::Flags << ZoneFlags{false, false, false};
    // Three empty fields are present and differ from "0", so all the flags are true.
    QTest::newRow("x///") << QStringLiteral("x///") << Kind::Flags << ZoneFlags{true, true, true};
    QTest::newRow("only exactly 0 is false")
        << QStringLiteral("A/00/ 0/0 ") << Kind::Flags << ZoneFlags{true, true, true};
    QTest::newRow("fields after 3 not read")
        << QStringLiteral("A/1/0/0/0/0") << Kind::Flags << ZoneFlags{true, false, false};
    // The third flag's field is "0", not "0/", because a further separator ends it.
    QTest::newRow("field 3 ends at slash") << QStringLiteral("A/1/1/0/") << Kind::Flags << ZoneFlags{true, true, false};
    // At least four fields are needed: the leading one and three flags.
    QTest::newRow("three fields") << QStringLiteral("A/1/1") << Kind::NotAReply << ZoneFlags{};
    QTest::newRow("empty") << QString() << Kind::NotAReply << ZoneFlags{};
    QTest::newRow("no separators") << QStringLiteral("OK") << Kind::NotAReply << ZoneFlags{};
    QTest::newRow("ERR_NO_ZONE") << QStringLiteral("ERR_NO_ZONE") << Kind::NoZone << ZoneFlags{};
    // The marker wins wherever it appears. Without that rule this text would read as three false
    // flags.
    QTest::newRow("ERR_NO_ZONE inside four fields")
        << QStringLiteral("A/0/0/0/xERR_NO_ZONEx") << Kind::NoZone << ZoneFlags{};
    QTest::newRow("ERR_NO_ZONE inside a field") << QStringLiteral("fooERR_NO_ZONEbar") << Kind::NoZone << ZoneFlags{};
    // The marker is matched by case, so this is an ordinary reply whose first field happens to
    // resemble it.
    QTest::newRow("case matters") << QStringLiteral("err_no_zone/0/0/0") << Kind::Flags
                                  << ZoneFlags{false, false, false};
    QTest::newRow("near miss") << QStringLiteral("ERR_NO_ZON") << Kind::NotAReply << ZoneFlags{};
}

void TestZoneProtocol::readsZoneReply()
{
    QFETCH(QString, text);
    QFETCH(ZoneReply::Kind, kind);
    QFETCH(ZoneFlags, flags);

    const ZoneReply reply = readZoneReply(text);
    QCOMPARE(reply.kind, kind);
    // For the other kinds the flags column is only a filler and is not compared.
    if (kind == ZoneReply::Kind::Flags) {
        QCOMPARE(reply.flags.hasHopmatTindo, flags.hasHopmatTindo);
        QCOMPARE(reply.flags.hasHopmatVexa, flags.hasHopmatVexa);
        QCOMPARE(reply.flags.hasMunto, flags.hasMunto);
    }
}

void TestZoneProtocol::zoneReplyPayloadMustBeUtf8()
{
    // The "/" also ends the last hex escape. A hex digit in its place would be read as part of
    // that escape.
    const ZoneReply good = readZoneReplyPayload(QByteArray("\xEA\xB0\x80/0/1/0"));
    QCOMPARE(good.kind, ZoneReply::Kind::Flags);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(good.flags, (ZoneFlags{false, true, false}));

    QCOMPARE(readZoneReplyPayload(QByteArray("A/0/1/0\xFF")).kind, ZoneReply::Kind::NotAReply);
    // The marker is in the bytes, yet the result is not NoZone: the UTF-8 check comes before the
    // search for it.
    QCOMPARE(readZoneReplyPayload(QByteArray("ERR_NO_ZONE\xC0\xAF")).kind, ZoneReply::Kind::NotAReply);
}

void TestZoneProtocol::readsDeviceList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<RecordFields>("records");

    const QString empty;
    // "|" separates records and "/" separates the fields within one.
    QTest::newRow("x|y/z") << QStringLiteral("x|y/z") << RecordFields{{"x"}, {"y", "z"}};
    // Splitting always leaves at least one piece, so an empty reply is one record with one empty
    // field, not an empty list. Callers cannot take the list's size as proof that a device was
    // reported.
    QTest::newRow("empty reply") << empty << RecordFields{{empty}};
    // Empty pieces are kept, so a closing bar adds a record.
    QTest::newRow("trailing bar") << QStringLiteral("a/b|") << RecordFields{{"a", "b"}, {empty}};
    QTest::newRow("trailing slash") << QStringLiteral("a/") << RecordFields{{"a", empty}};
    QTest::newRow("only bar") << QStringLiteral("|") << RecordFields{{empty}, {empty}};
    QTest::newRow("only slashes") << QStringLiteral("//") << RecordFields{{empty, empty, empty}};
    QTest::newRow("leading bar and empty middle")
        << QStringLiteral("|a||b") << RecordFields{{empty}, {"a"}, {empty}, {"b"}};
    // Unlike readZoneReply, the list reader gives this text no special meaning.
    QTest::newRow("ERR_NO_ZONE is a record") << QStringLiteral("ERR_NO_ZONE") << RecordFields{{"ERR_NO_ZONE"}};
    // Spaces and escapes come through as received, so %20 is still encoded in the field.
    QTest::newRow("nothing trimmed or decoded")
        << QStringLiteral(" a / b |%20 거실") << RecordFields{{" a ", " b "}, {QStringLiteral("%20 거실")}};
    // Records may differ in length, here 16 fields and 3, so code using a field has to check that
    // it exists.
    QTest::newRow("full record") << QStringLiteral(
                                        "1층/1/AA:01/v3/2/zone-wifi/pw/3/35/1/x/y/거실 벽/note/memo/2.1|1층/2/AA:02")
                                 << RecordFields{{QStringLiteral("1층"), "1", "AA:01", "v3", "2", "zone-wifi", "pw",
                                                  "3", "35", "1", "x", "y", QStringLiteral("거실 벽"), "note", "memo",
                                                  "2.1"},
                                                 {QStringLiteral("1층"), "2", "AA:02"}};
}

void TestZoneProtocol::readsDeviceList()
{
    QFETCH(QString, text);
    QFETCH(RecordFields, records);

    const DeviceList list = readDeviceList(text);
    // The sizes must match first, because the loop uses the list's index on the expected records
    // too.
    QCOMPARE(list.size(), records.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        QVERIFY(list.at(i));
        QCOMPARE(list.at(i)->fields(), records.at(i));
    }
}

void TestZoneProtocol::deviceListPayloadMustBeUtf8()
{
    const std::optional<DeviceList> good = readDeviceListPayload(QByteArray("g/1/\xEA\xB0\x80|g/2"));
    QVERIFY(good);
    QCOMPARE(good->size(), 2);
    QCOMPARE(good->at(0)->fields(), (QStringList{"g", "1", QStringLiteral("가")}));

    // EA B0 is cut short by the bar. The intact second record is not saved: the result is no list
    // at all, which differs from the one-record list of an empty reply.
    QVERIFY(!readDeviceListPayload(QByteArray("g/1/\xEA\xB0|g/2")));
}

QTEST_GUILESS_MAIN(TestZoneProtocol)
#include "tst_zoneprotocol.moc"
