#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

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
class DeviceRecord
{
public:
    DeviceRecord() = default;
    explicit DeviceRecord(QStringList fields);

    qsizetype size() const { return _fields.size(); }
    // Whether the record reaches the field, i.e. has at least index + 1 fields.
    bool has(qsizetype index) const { return index >= 0 && index < _fields.size(); }
    const QStringList& fields() const { return _fields; }

    // The field's text, or the empty text beyond the end (and for a negative index).
    QString field(qsizetype index) const;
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
    bool isHopmatVexa() const { return typeCode() == u"1"; }
    bool isMunto() const { return typeCode() == u"2"; }
    bool isHopmatTindo() const { return typeCode() == u"3"; }
    // Either Hopmat line: the pads that have a screen rotation.
    bool isHopmatType() const { return isHopmatVexa() || isHopmatTindo(); }
    bool isOnline() const { return field(DeviceField::online) == u"1"; }

    friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;

private:
    QStringList _fields;
};

using DeviceList = QList<std::shared_ptr<DeviceRecord>>;

// Numbers in record fields are read leniently: white space around them is ignored and anything that does not parse
// reads as 0, never as an error.
// A decimal integer, optionally signed; a fraction, other text or a value beyond int reads as 0.
int parseLenientInt(QStringView text);
// A decimal number such as "37", "12.5" or "-2.5"; other text, or a value that is not finite, reads as 0.
double parseLenientDouble(QStringView text);

} // namespace joyra
