/*
 * Checks the two text conversions, which are deliberately not inverses: encoding writes UTF-16
 * code units as one or two bytes, while decoding accepts strict UTF-8. "é" is encoded as the
 * single byte E9, and the decoder refuses that same byte. Each _data slot fills a table, and Qt
 * Test runs the slot of the matching name once per row.
 */
#include "protocol/Payload.h"

#include <QTest>

using namespace joyra;

class TestPayload : public QObject
{
    Q_OBJECT

private slots:
    void encodesOneCodeUnitAtATime_data();
    void encodesOneCodeUnitAtATime();
    void decodesOnlyWellFormedUtf8_data();
    void decodesOnlyWellFormedUtf8();
    void isAscii_data();
    void isAscii();
};

void TestPayload::encodesOneCodeUnitAtATime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("CHECK") << QStringLiteral("CHECK") << QByteArray::fromHex("434845434B");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("e acute is one byte") << QStringLiteral("é") << QByteArray::fromHex("E9");
    QTest::newRow("latin-1 top") << QStringLiteral("\u00FF") << QByteArray::fromHex("FF");
    // U+AC00 is above 0xFF, so it takes two bytes with the low one first: 00 AC. Units up to 0xFF
    // take one byte, so widths mix within one payload.
    QTest::newRow("ga is low byte then high byte") << QStringLiteral("가") << QByteArray::fromHex("00AC");
    QTest::newRow("mixed keeps order") << QStringLiteral("a가é/") << QByteArray::fromHex("6100ACE92F");
    // U+1F600 is the pair D83D DE00 in UTF-16. Each half is written on its own, low byte first,
    // giving 3D D8 00 DE.
    QTest::newRow("surrogate pair as two units") << QStringLiteral("😀") << QByteArray::fromHex("3DD800DE");
    QTest::newRow("NUL is a byte") << QString(QChar(0)) << QByteArray(1, '\0');
}

void TestPayload::encodesOneCodeUnitAtATime()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodePayload(text).toHex(' '), bytes.toHex(' '));
}

void TestPayload::decodesOnlyWellFormedUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("A/0/1/2") << true << QStringLiteral("A/0/1/2");
    // An empty payload decodes to a present, empty string, which must stay distinct from the
    // nullopt of a refusal.
    QTest::newRow("empty is text") << QByteArray() << true << QString();
    QTest::newRow("ga") << QByteArray::fromHex("EAB080") << true << QStringLiteral("가");
    QTest::newRow("four-byte sequence") << QByteArray::fromHex("F09F9880") << true << QStringLiteral("😀");
    QTest::newRow("BOM kept as text") << QByteArray::fromHex("EFBBBF41") << true << QStringLiteral("\uFEFFA");
    QTest::newRow("NUL") << QByteArray(1, '\0') << true << QString(QChar(0));
    // C0 AF would spell "/" (0x2F) in two bytes. UTF-8 allows only the shortest form.
    QTest::newRow("overlong slash") << QByteArray::fromHex("C0AF") << false << QString();
    QTest::newRow("overlong three-byte") << QByteArray::fromHex("E080AF") << false << QString();
    QTest::newRow("encoded surrogate") << QByteArray::fromHex("EDA080") << false << QString();
    // The valid "A" in front does not help: one incomplete sequence refuses the whole payload.
    QTest::newRow("truncated at end") << QByteArray::fromHex("41EAB0") << false << QString();
    QTest::newRow("truncated inside") << QByteArray::fromHex("EAB041") << false << QString();
    QTest::newRow("lone continuation") << QByteArray::fromHex("80") << false << QString();
    QTest::newRow("latin-1 byte") << QByteArray::fromHex("E9") << false << QString();
    QTest::newRow("0xFF") << QByteArray::fromHex("41FF") << false << QString();
    // These four bytes would give 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray::fromHex("F4908080") << false << QString();
}

void TestPayload::decodesOnlyWellFormedUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, wellFormed);
    QFETCH(QString, text);

    const std::optional<QString> decoded = decodePayload(bytes);
    QCOMPARE(decoded.has_value(), wellFormed);
    if (wellFormed)
        QCOMPARE(*decoded, text);
}

void TestPayload::isAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ascii");

    QTest::newRow("serial") << QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("DEL") << QStringLiteral("a\x7F") << true;
    QTest::newRow("0x80") << QStringLiteral("a\u0080") << false;
    QTest::newRow("hangul") << QStringLiteral("가") << false;
}

void TestPayload::isAscii()
{
    QFETCH(QString, text);
    QFETCH(bool, ascii);
    // Qualified because the slot of the same name hides the library function inside this class.
    QCOMPARE(joyra::isAscii(text), ascii);
}

QTEST_GUILESS_MAIN(TestPayload)
#include "tst_payload.moc"
