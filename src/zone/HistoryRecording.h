#pragma once

#include "messaging/Exchanges.h"
#include "zone/ChangeHistory.h"
#include "zone/ZoneSession.h"

#include <memory>

namespace joyra {

// What a settings save is about to send, for the history: the record's values before it and the values it sends,
// only those the device's type takes (as the save itself decides).
HistoryEntry settingsEntry(const QString& zone, const DeviceSettings& settings);
// A memo save of the record: its memo before and the trimmed text sent.
HistoryEntry remarkEntry(const QString& zone, const DeviceRecord& record, const QString& text);
// How the exchange ended, as the history keeps it.
void setOutcome(HistoryEntry& entry, const ExchangeOutcome& outcome);

} // namespace joyra
