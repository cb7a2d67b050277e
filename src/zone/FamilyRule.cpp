#include "zone/FamilyRule.h"

namespace joyra {

DeviceSettings settingsFor(const std::shared_ptr<DeviceRecord>& record, const OfferedSettings& offered)
{
    DeviceSettings settings;
    settings.record = record;
    if (!record)
        return settings;
    settings.mac = record->mac().trimmed();
    const bool hopmat = record->isHopmatType();
    if (hopmat || record->isMunto())
        settings.volumePercent = offered.volumePercent;
    if (hopmat)
        settings.rotation = offered.rotation;
    settings.nickname = offered.nickname;
    return settings;
}

SavedSettings savedFrom(const DeviceSettings& settings)
{
    SavedSettings saved;
    saved.mac = settings.mac;
    saved.volumePercent = settings.volumePercent;
    saved.rotation = settings.rotation;
    saved.nickname = settings.nickname;
    return saved;
}

} // namespace joyra
