#include "zone/HistoryRecording.h"

#include "protocol/DeviceRecord.h"

namespace joyra {

namespace {

void describeDevice(HistoryEntry& entry, const QString& zone, const DeviceRecord& record)
{
    entry.time = QDateTime::currentDateTime();
    entry.zone = zone;
    entry.mac = record.mac().trimmed();
    entry.deviceName = record.has(DeviceField::nickname) ? record.nickname().trimmed() : QString();
    entry.typeCode = record.typeCode();
    entry.variant = record.variant();
}

} // namespace

HistoryEntry settingsEntry(const QString& zone, const DeviceSettings& settings)
{
    HistoryEntry entry;
    const DeviceRecord none;
    const DeviceRecord& record = settings.record ? *settings.record : none;
    describeDevice(entry, zone, record);
    entry.mac = settings.mac;
    entry.origin = settings.batch ? HistoryEntry::Origin::Bulk : HistoryEntry::Origin::DevicePage;
    entry.batch = settings.batch;
    const bool hopmat = record.isHopmatType();
    if (settings.volumePercent && (hopmat || record.isMunto()))
        entry.volume = HistoryChange{record.volume().trimmed(), QString::number(*settings.volumePercent)};
    if (settings.rotation && hopmat)
        entry.rotation = HistoryChange{record.rotation().trimmed(), QString::number(*settings.rotation)};
    if (settings.nickname)
        entry.nickname = HistoryChange{record.nickname(), *settings.nickname};
    return entry;
}

HistoryEntry remarkEntry(const QString& zone, const DeviceRecord& record, const QString& text)
{
    HistoryEntry entry;
    describeDevice(entry, zone, record);
    entry.origin = HistoryEntry::Origin::Memo;
    entry.memo = HistoryChange{record.memo(), text.trimmed()};
    return entry;
}

void setOutcome(HistoryEntry& entry, const ExchangeOutcome& outcome)
{
    using Status = ExchangeOutcome::Status;
    entry.failure = static_cast<int>(outcome.status);
    entry.trouble = static_cast<int>(outcome.trouble);
    if (outcome.ok())
        entry.outcome = HistoryEntry::Outcome::Applied;
    else if ((outcome.status == Status::ConnectFailed || outcome.status == Status::NotConnected) &&
             outcome.acknowledgedCount() == 0)
        entry.outcome = HistoryEntry::Outcome::NotSent;
    else
        entry.outcome = HistoryEntry::Outcome::Failed;
}

} // namespace joyra
