/*
 * Answers catalogue questions from two static tables, each built on first use: the device types,
 * and the list families, which borrow their labels from the types. Lookups by code scan a table
 * and return a pointer into it, or null when nothing matches. The list card and the device page
 * share the label helpers at the top but differ in how they treat unknown types and missing
 * variants. The tables never change once built, so the returned pointers stay good until the
 * program exits.
 */
#include "protocol/DeviceCatalogue.h"

#include "protocol/DeviceRecord.h"

#include <QCoreApplication>

namespace joyra {

namespace {

QString floorPadLabel()
{
    return QCoreApplication::translate("DeviceCatalogue", "홉매트 (바닥)");
}
QString wallPadLabel()
{
    return QCoreApplication::translate("DeviceCatalogue", "홉매트 (벽)");
}
QString tindoLabel()
{
    return QCoreApplication::translate("DeviceCatalogue", "홉매트");
}

// Munto variants "1" to "3" are vehicles; any other variant is a traffic sign.
QString muntoLabel(QStringView variant)
{
    if (variant == u"1")
        return QCoreApplication::translate("DeviceCatalogue", "문토 경찰차");
    if (variant == u"2")
        return QCoreApplication::translate("DeviceCatalogue", "문토 구급차");
    if (variant == u"3")
        return QCoreApplication::translate("DeviceCatalogue", "문토 소방차");
    // Reached for an empty variant as well, and for "01" or " 1", because the comparisons above
    // are exact.
    return QCoreApplication::translate("DeviceCatalogue", "문토 교통표지판");
}

QString pictureFor(const char* prefix, const QString& variant)
{
    // The variant comes from the zone server; only a plain token may become part of a file name.
    if (!isPlainToken(variant))
        return {};
    // Prefix "munto" and variant "2" give "munto2.png".
    return QLatin1String(prefix) + variant + QLatin1String(".png");
}

} // namespace

// The labels are translated once, on the first read; the application installs its translator before that.
const QList<DeviceTypeInfo>& deviceTypes()
{
    // Each code must be the enum's number as text, because deviceFamilies() finds a type by that
    // number.
    static const QList<DeviceTypeInfo> types{
        {DeviceType::HopmatVexa, QStringLiteral("1"), QStringLiteral("hopmat_vexa"),
         QCoreApplication::translate("DeviceCatalogue", "홉매트 벡사")},
        {DeviceType::Munto, QStringLiteral("2"), QStringLiteral("munto"),
         QCoreApplication::translate("DeviceCatalogue", "문토")},
        {DeviceType::HopmatTindo, QStringLiteral("3"), QStringLiteral("hopmat_tindo"),
         QCoreApplication::translate("DeviceCatalogue", "홉매트")},
    };
    return types;
}

const DeviceTypeInfo* deviceTypeByCode(QStringView typeCode)
{
    for (const DeviceTypeInfo& info : deviceTypes()) {
        if (info.code == typeCode)
            return &info;
    }
    return nullptr;
}

const QList<DeviceFamily>& deviceFamilies()
{
    static const QList<DeviceFamily> families = [] {
        // Turns the enum's number into a record code, 3 into "3", and takes that type's label. The
        // result is dereferenced untested, so every type passed here needs an entry in
        // deviceTypes().
        const auto label = [](DeviceType type) { return deviceTypeByCode(QString::number(int(type)))->familyLabel; };
        // The order of the detail labels is part of the protocol: moving one changes the code sent
        // for it. For the Munto, positions 1 to 3 match variants "1" to "3", and position 4 is the
        // traffic sign.
        return QList<DeviceFamily>{
            {FamilyCode::all, QCoreApplication::translate("DeviceCatalogue", "전체"), {}},
            {FamilyCode::hopmatVexa,
             label(DeviceType::HopmatVexa),
             {QCoreApplication::translate("DeviceCatalogue", "전체"),
              QCoreApplication::translate("DeviceCatalogue", "Sensor (바닥)"),
              QCoreApplication::translate("DeviceCatalogue", "Things (벽)")}},
            {FamilyCode::munto,
             label(DeviceType::Munto),
             {QCoreApplication::translate("DeviceCatalogue", "전체"),
              QCoreApplication::translate("DeviceCatalogue", "경찰차"),
              QCoreApplication::translate("DeviceCatalogue", "구급차"),
              QCoreApplication::translate("DeviceCatalogue", "소방차"),
              QCoreApplication::translate("DeviceCatalogue", "교통표지판")}},
            {FamilyCode::hopmatTindo, label(DeviceType::HopmatTindo), {}},
        };
    }();
    return families;
}

const DeviceFamily* familyByCode(int code)
{
    for (const DeviceFamily& family : deviceFamilies()) {
        if (family.code == code)
            return &family;
    }
    return nullptr;
}

std::optional<QString> serverTable(const QString& typeCode)
{
    if (const DeviceTypeInfo* info = deviceTypeByCode(typeCode))
        return info->table;
    return std::nullopt;
}

QString settingsTable(const QString& typeCode)
{
    const DeviceTypeInfo* info = deviceTypeByCode(typeCode);
    if (info && info->type != DeviceType::Munto)
        return info->table;
    // Type "2" itself and every unknown code, such as "7" or an empty one, end here. The lookup is
    // not tested for null, so the "2" entry must stay in the table.
    return deviceTypeByCode(u"2")->table;
}

std::optional<DeviceLook> listLook(const DeviceRecord& record)
{
    const DeviceTypeInfo* info = deviceTypeByCode(record.typeCode());
    if (!info)
        return std::nullopt;
    const QString variant = record.variant();
    switch (info->type) {
    case DeviceType::HopmatVexa:
        // A record too short for a variant reads as an empty one, so it gets the wall label and no
        // picture here, while settingsTypeLabel() calls the same record a floor pad.
        return DeviceLook{variant == u"1" ? floorPadLabel() : wallPadLabel(), pictureFor("hopmat", variant)};
    case DeviceType::Munto:
        return DeviceLook{muntoLabel(variant), pictureFor("munto", variant)};
    case DeviceType::HopmatTindo:
        // The variant is ignored; the picture is the one a Vexa pad with variant "1" gets.
        return DeviceLook{tindoLabel(), QStringLiteral("hopmat1.png")};
    }
    // Each DeviceType value returns inside the switch. As it has no default, a compiler can warn
    // when a new type is added without a case.
    return std::nullopt;
}

QString settingsTypeLabel(const DeviceRecord& record)
{
    // Missing and empty are different here: for type "1", a record of four fields is a floor pad,
    // while one whose fifth field is present but empty is a wall pad.
    const bool hasVariant = record.has(DeviceField::variant);
    const QString variant = record.variant();
    if (record.isHopmatVexa())
        return !hasVariant || variant == u"1" ? floorPadLabel() : wallPadLabel();
    if (record.isHopmatTindo())
        return tindoLabel();
    // Type "2" and all unknown types arrive here. The null view equals none of the vehicle
    // variants, so a missing variant ends as the traffic sign.
    return muntoLabel(hasVariant ? QStringView(variant) : QStringView());
}

QString nickOr(const QString& defaultLabel, const DeviceRecord& record)
{
    if (!record.has(DeviceField::nickname))
        return defaultLabel;
    const QString nickname = record.nickname().trimmed();
    return nickname.isEmpty() ? defaultLabel : nickname;
}

bool isPlainToken(QStringView text)
{
    // Without this test an empty text would pass the loop, and pictureFor() would build a name
    // with no variant in it, such as "hopmat.png".
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges are spelled out because QChar's letter tests also accept letters outside
        // ASCII, such as Hangul. "." and "/" fail, so a variant cannot add a folder or an
        // extension to the name.
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace joyra
