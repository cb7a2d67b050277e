#pragma once

#include "protocol/DeviceRecord.h"
#include "zone/ZoneSession.h"

#include <QString>

#include <memory>
#include <optional>

namespace joyra {

// The values a save offers a device, before the device's family decides which of them it takes.
struct OfferedSettings
{
    std::optional<int> volumePercent;
    std::optional<int> rotation;
    // The trimmed nickname, present only when it differs from the one loaded.
    std::optional<QString> nickname;
};

// What a save sends to this device: the volume to Hopmat pads and Munto cushions, the rotation to Hopmat pads only,
// the nickname to any device. The device page, the bulk change and the session's send all go by it, so a device
// never hears a value its family does not take.
DeviceSettings settingsFor(const std::shared_ptr<DeviceRecord>& record, const OfferedSettings& offered);

// What a save of these settings tells the list to compare with the zone server's record afterwards.
SavedSettings savedFrom(const DeviceSettings& settings);

} // namespace joyra
