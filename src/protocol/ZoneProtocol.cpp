#include "protocol/ZoneProtocol.h"

#include "protocol/Payload.h"

#include <array>
#include <utility>

namespace joyra {

namespace {

// Returns -1 for anything but a hex digit, so the caller can reject a bad pair with a simple sign
// test.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value goes in unescaped as the last part, so user text must already be encoded when it gets
// here; a raw "/" would add a field.
QString dbSetMessage(const QString& table, const QString& mac, QLatin1StringView field, const QString& value)
{
    return QStringLiteral("DB_SET/") + table + QLatin1Char('/') + mac + QLatin1Char('/') + field + QLatin1Char('/') +
           value;
}

// A field counts as "no such family" only when it is exactly "0"; empty or padded texts mean the family is there.
bool flagFrom(QStringView field)
{
    return field != u"0";
}

// The records of a reply's UTF-8 text, each a slice of it: one "|" splits the text, the fields stay as they are.
DeviceList recordsOf(const QByteArray& utf8)
{
    DeviceList records;
    const QByteArrayView text(utf8);
    records.reserve(text.count('|') + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = text.indexOf('|', start);
        const qsizetype end = bar < 0 ? text.size() : bar;
        records.append(std::make_shared<DeviceRecord>(DeviceRecord::inReply(utf8, start, end - start)));
        if (bar < 0)
            return records;
        start = bar + 1;
    }
}

} // namespace

QString percentEncode(const QString& text)
{
    // Qt keeps RFC 3986's unreserved set (letters, digits, - . _ ~); RFC 2396 also leaves ! * ' ( ) alone.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()")));
}

std::optional<QString> percentDecode(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Two more bytes must follow the "%": "%41" just fits, "%4" is refused.
        if (i + 2 >= in.size())
            return std::nullopt;
        const int high = hexValue(in.at(i + 1));
        const int low = hexValue(in.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. Bytes are only collected here, because one
        // character can span several escapes; they are decoded together at the end.
        out.append(static_cast<char>(high * 16 + low));
        // Skips both digits, so decoded output is not read again: "%2541" gives "%41", not "A".
        i += 2;
    }
    return decodePayload(out);
}

QString checkMessage()
{
    return QStringLiteral("CHECK");
}

QString loadDeviceListMessage(int familyCode, int detailCode)
{
    return QStringLiteral("LOAD_DEVICE_LIST/") + QString::number(familyCode) + QLatin1Char('/') +
           QString::number(detailCode);
}

QString memoRecordMessage(const QString& table, const QString& mac, const QString& memo)
{
    // Trimming has to come before encoding, which turns a space into "%20" that trimmed() would no
    // longer remove.
    return dbSetMessage(table, mac, QLatin1StringView("memo"), percentEncode(memo.trimmed()));
}

QString volumeRecordMessage(const QString& table, const QString& mac, int percent)
{
    return dbSetMessage(table, mac, QLatin1StringView("volume"), QString::number(percent));
}

QString degreeRecordMessage(const QString& table, const QString& mac, int rotation)
{
    return dbSetMessage(table, mac, QLatin1StringView("degree"), QString::number(rotation));
}

QString nicknameRecordMessage(const QString& table, const QString& mac, const QString& nickname)
{
    return dbSetMessage(table, mac, QLatin1StringView("nickname"), percentEncode(nickname.trimmed()));
}

QString volumeCommand(int percent)
{
    return QStringLiteral("serial/volume ") + QString::number(percent) + QLatin1Char('/');
}

QString degreeCommand(int rotation)
{
    return QStringLiteral("serial/degree ") + QString::number(rotation) + QLatin1Char('/');
}

ZoneReply readZoneReply(QStringView text)
{
    // Tested before the fields are split, since a text with this marker could also have enough
    // slashes to pass as flags.
    if (text.contains(u"ERR_NO_ZONE"))
        return {ZoneReply::Kind::NoZone, {}};

    // Only fields 0 to 3 matter; field 3 ends at the next "/" or at the end of the text.
    std::array<QStringView, 4> fields;
    qsizetype start = 0;
    // Three slashes are required: "x/1/0" is not a reply, while "x/1/0/1" reports Tindo and Munto
    // but no Vexa. Field 0 is never checked.
    for (qsizetype i = 0; i < 3; ++i) {
        const qsizetype slash = text.indexOf(u'/', start);
        if (slash < 0)
            return {ZoneReply::Kind::NotAReply, {}};
        fields[i] = text.sliced(start, slash - start);
        start = slash + 1;
    }
    const qsizetype end = text.indexOf(u'/', start);
    fields[3] = end < 0 ? text.sliced(start) : text.sliced(start, end - start);

    // Filled by position, so this order must follow the members of ZoneFlags. It is not the order
    // of the family codes, where Vexa is 1 and Tindo 3.
    return {ZoneReply::Kind::Flags, {flagFrom(fields[1]), flagFrom(fields[2]), flagFrom(fields[3])}};
}

ZoneReply readZoneReplyPayload(const QByteArray& payload)
{
    const std::optional<QString> text = decodePayload(payload);
    if (!text)
        return {ZoneReply::Kind::NotAReply, {}};
    return readZoneReply(*text);
}

DeviceList readDeviceList(QStringView text)
{
    return recordsOf(text.toUtf8());
}

std::optional<DeviceList> readDeviceListPayload(const QByteArray& payload)
{
    // Only a well-formed text is a reply; the records then share the payload's bytes, which are that text's UTF-8.
    if (!decodePayload(payload))
        return std::nullopt;
    return recordsOf(payload);
}

} // namespace joyra
