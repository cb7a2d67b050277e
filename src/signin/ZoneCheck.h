#pragma once

#include <QCoroTask>

namespace joyra {

// Who runs the check: the serial entry screen traces the connection on the console, the root page stays quiet.
enum class ZoneCheckCaller
{
    RootPage,
    SerialInputScreen,
};

// Asks the zone server whether the process-wide zone serial names a known zone. On a positive reply the zone's
// family flags are set. Never fails with an error: every failure answers false, and the connection is closed before
// the answer.
QCoro::Task<bool> validateZoneSerial(ZoneCheckCaller caller);

} // namespace joyra
