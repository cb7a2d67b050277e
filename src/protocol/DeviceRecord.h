#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUtf8StringView>

#include <memory>

namespace joyra {

// Positions of the fields the application reads. Fields 10 and 11 carry nothing the application uses.
namespace DeviceField {
inline constexpr qsizetype group = 0;
inline constexpr qsizetype typeCode = 1;
inline constexpr qsizetype mac = 2;
inline constexpr qsizetype infoText = 3;
inline constexpr qsizetype variant = 4;
inline constexpr qsizetype ssid = 5;
inline constexpr qsizetype wifiPassword = 6;
inline constexpr qsizetype rotation = 7;
inline constexpr qsizetype volume = 8;
inline constexpr qsizetype online = 9;
inline constexpr qsizetype nickname = 12;
inline constexpr qsizetype groupNote = 13;
inline constexpr qsizetype memo = 14;
inline constexpr qsizetype latestVersion = 15;
} // namespace DeviceField

// One device as the zone server lists it: an ordered list of text fields, exactly as received. A record can be
// shorter than the field table; reading past its end gives the empty text. The device list shares its records with
// the pages that write back into them, so they travel as std::shared_ptr<DeviceRecord>.
//
// A zone can list tens of thousands of devices, so a record keeps its text once, as UTF-8, and finds a field when it
// is read. The records of one reply share the reply's bytes (a record is a slice of them, fields separated by "/",
// which no field of a reply holds); a record built from fields or written into has bytes of its own, fields
// separated by the byte 0xFF, which UTF-8 never holds, so that a written memo may contain "/".
class DeviceRecord
{
public:
    DeviceRecord() = default;
    explicit DeviceRecord(const QStringList& fields);
    // The record whose text is `length` bytes of `reply` from `start`: its fields are the texts between the "/"s.
    // `reply` must be well-formed UTF-8, as a reply that was read is; the record keeps a share of it.
    static DeviceRecord inReply(const QByteArray& reply, qsizetype start, qsizetype length);

    qsizetype size() const;
    // Whether the record reaches the field, i.e. has at least index + 1 fields.
    bool has(qsizetype index) const;
    // Every field, as a list made for the caller.
    QStringList fields() const;

    // The field's text, or the empty text beyond the end (and for a negative index).
    QString field(qsizetype index) const;
    // The same as UTF-8, without making a string: for comparing many records quickly. Valid while the record lives
    // unchanged.
    QUtf8StringView fieldUtf8(qsizetype index) const;
    // Writes the field, lengthening the record with empty fields when it is too short. Negative indexes are ignored.
    void setField(qsizetype index, const QString& value);
    // Writes the field only when the record already has it; a short record stays as it is. Returns whether it wrote.
    bool setFieldIfPresent(qsizetype index, const QString& value);

    QString group() const { return field(DeviceField::group); }
    QString typeCode() const { return field(DeviceField::typeCode); }
    QString mac() const { return field(DeviceField::mac); }
    QString infoText() const { return field(DeviceField::infoText); }
    QString variant() const { return field(DeviceField::variant); }
    QString ssid() const { return field(DeviceField::ssid); }
    QString wifiPassword() const { return field(DeviceField::wifiPassword); }
    QString rotation() const { return field(DeviceField::rotation); }
    QString volume() const { return field(DeviceField::volume); }
    QString nickname() const { return field(DeviceField::nickname); }
    QString groupNote() const { return field(DeviceField::groupNote); }
    QString memo() const { return field(DeviceField::memo); }
    QString latestVersion() const { return field(DeviceField::latestVersion); }

    // Type and state queries compare the field exactly, without trimming: type "1" is a Hopmat Vexa pad, "2" a
    // Munto cushion, "3" a Hopmat Tindo pad.
    bool isHopmatVexa() const { return fieldIs(DeviceField::typeCode, '1'); }
    bool isMunto() const { return fieldIs(DeviceField::typeCode, '2'); }
    bool isHopmatTindo() const { return fieldIs(DeviceField::typeCode, '3'); }
    // Either Hopmat line: the pads that have a screen rotation.
    bool isHopmatType() const { return isHopmatVexa() || isHopmatTindo(); }
    bool isOnline() const { return fieldIs(DeviceField::online, '1'); }

    // The same fields, however each record keeps them.
    friend bool operator==(const DeviceRecord& a, const DeviceRecord& b);

private:
    // Whether the field is exactly the one character.
    bool fieldIs(qsizetype index, char value) const;
    QByteArrayView text() const;
    char separator() const;
    void setFields(const QList<QByteArrayView>& fields);

    // Null for a record without fields. Own bytes start with a 0xFF, which marks them as such; a slice of a reply
    // starts at the reply's beginning or after a "|".
    QByteArray _bytes;
    quint32 _start = 0;
    quint32 _length = 0;
};

using DeviceList = QList<std::shared_ptr<DeviceRecord>>;

// Numbers in record fields are read leniently: white space around them is ignored and anything that does not parse
// reads as 0, never as an error.
// A decimal integer, optionally signed; a fraction, other text or a value beyond int reads as 0.
int parseLenientInt(QStringView text);
// A decimal number such as "37", "12.5" or "-2.5"; other text, or a value that is not finite, reads as 0.
double parseLenientDouble(QStringView text);

} // namespace joyra
