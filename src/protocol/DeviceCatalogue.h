#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace joyra {

class DeviceRecord;

// Everything the application knows about its device types, in one place: the type codes of the records, the
// families of the list request (whose codes are the same numbers), the zone server's tables, and the labels and
// pictures the screens show. The protocol, the simulator and the screens all read it from here.

// The three device types. The numbers are the records' type codes and the list request's family codes.
enum class DeviceType
{
    HopmatVexa = 1, // multi-unit pad, floor or wall
    Munto = 2,      // vehicle cushion
    HopmatTindo = 3 // single pad
};

struct DeviceTypeInfo
{
    DeviceType type;
    // The record's type code, "1" to "3".
    QString code;
    // The zone server table that keeps devices of this type.
    QString table;
    // The name of the family in the list's selector.
    QString familyLabel;
};

// The known types in code order.
const QList<DeviceTypeInfo>& deviceTypes();
// The type of a record's type code, compared exactly without trimming ("1", never " 1" or "01").
const DeviceTypeInfo* deviceTypeByCode(QStringView typeCode);

// ---- Families of the list request ----------------------------------------------------------------------------------

namespace FamilyCode {
inline constexpr int all = 0;
inline constexpr int hopmatVexa = static_cast<int>(DeviceType::HopmatVexa);
inline constexpr int munto = static_cast<int>(DeviceType::Munto);
inline constexpr int hopmatTindo = static_cast<int>(DeviceType::HopmatTindo);
} // namespace FamilyCode

// One family of the device-list request. The detail code of a selection is the position of its label in
// detailLabels; a family without detail labels always sends detail code 0.
struct DeviceFamily
{
    int code = 0;
    QString label;
    QStringList detailLabels;
};

// The four families in code order: "전체" 0, "홉매트 벡사" 1, "문토" 2, "홉매트" 3.
const QList<DeviceFamily>& deviceFamilies();
// The family with that code, or nullptr.
const DeviceFamily* familyByCode(int code);

// ---- Server tables --------------------------------------------------------------------------------------------------

// The zone server table of a device type: "1" hopmat_vexa, "2" munto, "3" hopmat_tindo; nullopt for any other type,
// for which no memo is sent. Compared exactly, without trimming.
std::optional<QString> serverTable(const QString& typeCode);

// The table the settings messages name: hopmat_vexa for "1", hopmat_tindo for "3", munto for every other type.
QString settingsTable(const QString& typeCode);

// ---- Labels and pictures ------------------------------------------------------------------------------------------

// What the device list shows for a record: its default label and the file name of its picture under the picture
// folder. The picture name is empty when the record's variant cannot safely name a file; the screen then shows its
// placeholder.
struct DeviceLook
{
    QString label;
    QString picture;
};

// The card of a record in the list, or nullopt when the record's type gets no card (any code but "1", "2", "3").
std::optional<DeviceLook> listLook(const DeviceRecord& record);

// The label the device page shows. Its rules differ from the list's on two points: a record too short to have a
// variant counts as variant "1" for type "1" and as a traffic sign otherwise, and every type code other than "1" and
// "3" is labelled as a Munto.
QString settingsTypeLabel(const DeviceRecord& record);

// The shown label: the trimmed nickname when the record has one (13 fields or more, not blank), else the default.
QString nickOr(const QString& defaultLabel, const DeviceRecord& record);

// Whether a variant text may become part of a file name: ASCII letters, digits, "-" and "_" only, not empty.
bool isPlainToken(QStringView text);

} // namespace joyra
