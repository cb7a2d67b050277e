#pragma once

#include "protocol/DeviceRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace joyra {

// The columns the device table shows and an export writes, in their default order. The memo is the administrator's
// alone.
enum class DeviceColumn
{
    Name,
    Type,
    Group,
    Mac,
    Online,
    Volume,
    Rotation,
    Memo,
};

inline constexpr int deviceColumnCount = 8;

// Every column in the default order; without the memo unless for the administrator.
QList<DeviceColumn> deviceColumns(bool administrator);
// The column's title in the interface's language.
QString deviceColumnTitle(DeviceColumn column);

// What a column shows for a record, as the table shows it and an export writes it: zone texts without their
// direction controls, the nickname or the type's label as name, "온라인" or "오프라인", the volume in percent as a
// number, the rotation as an arrow (Hopmat types only). Empty for a record that shows no card.
QString deviceCell(const DeviceRecord& record, DeviceColumn column);
// The rotation as a word, for screen readers: an arrow alone says nothing to them.
QString rotationWord(const DeviceRecord& record);

} // namespace joyra
