#include "zone/DeviceColumns.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"

#include <QCoreApplication>

namespace joyra {

namespace {

// Lenient, as the device page reads it: a volume of "12.5" is shown as it is stored.
QString volumeText(const DeviceRecord& record)
{
    return QString::number(parseLenientDouble(record.volume()));
}

} // namespace

QList<DeviceColumn> deviceColumns(bool administrator)
{
    QList<DeviceColumn> columns{DeviceColumn::Name,   DeviceColumn::Type,   DeviceColumn::Group,   DeviceColumn::Mac,
                                DeviceColumn::Online, DeviceColumn::Volume, DeviceColumn::Rotation};
    if (administrator)
        columns << DeviceColumn::Memo;
    return columns;
}

QString deviceColumnTitle(DeviceColumn column)
{
    switch (column) {
    case DeviceColumn::Name:
        return QCoreApplication::translate("DeviceColumns", "이름");
    case DeviceColumn::Type:
        return QCoreApplication::translate("DeviceColumns", "종류");
    case DeviceColumn::Group:
        return QCoreApplication::translate("DeviceColumns", "그룹");
    case DeviceColumn::Mac:
        return QCoreApplication::translate("DeviceColumns", "MAC");
    case DeviceColumn::Online:
        return QCoreApplication::translate("DeviceColumns", "상태");
    case DeviceColumn::Volume:
        return QCoreApplication::translate("DeviceColumns", "볼륨 (%)");
    case DeviceColumn::Rotation:
        return QCoreApplication::translate("DeviceColumns", "회전");
    case DeviceColumn::Memo:
        return QCoreApplication::translate("DeviceColumns", "메모");
    }
    return {};
}

QString deviceCell(const DeviceRecord& record, DeviceColumn column)
{
    const std::optional<DeviceLook> look = listLook(record);
    if (!look)
        return {};
    switch (column) {
    case DeviceColumn::Name:
        return displayText(nickOr(look->label, record));
    case DeviceColumn::Type:
        return look->label;
    case DeviceColumn::Group:
        return displayText(record.group());
    case DeviceColumn::Mac:
        return displayText(record.mac());
    case DeviceColumn::Online:
        return record.isOnline() ? QCoreApplication::translate("DeviceColumns", "온라인")
                                 : QCoreApplication::translate("DeviceColumns", "오프라인");
    case DeviceColumn::Volume:
        return volumeText(record);
    case DeviceColumn::Rotation: {
        if (!record.isHopmatType())
            return {};
        static const QString arrows[] = {QStringLiteral("↑"), QStringLiteral("→"), QStringLiteral("↓"),
                                         QStringLiteral("←")};
        const int code = parseLenientInt(record.rotation());
        // A code the device page does not know either is shown as stored.
        return code >= 0 && code < 4 ? arrows[code] : QString::number(code);
    }
    case DeviceColumn::Memo:
        return displayText(record.memo());
    }
    return {};
}

QString rotationWord(const DeviceRecord& record)
{
    if (!listLook(record) || !record.isHopmatType())
        return {};
    switch (parseLenientInt(record.rotation())) {
    case 0:
        return QCoreApplication::translate("DeviceColumns", "위쪽");
    case 1:
        return QCoreApplication::translate("DeviceColumns", "오른쪽");
    case 2:
        return QCoreApplication::translate("DeviceColumns", "아래쪽");
    case 3:
        return QCoreApplication::translate("DeviceColumns", "왼쪽");
    default:
        return deviceCell(record, DeviceColumn::Rotation);
    }
}

} // namespace joyra
