#include "signin/ZoneCheck.h"

namespace joyra {

QCoro::Task<bool> validateZoneSerial(ZoneCheckCaller)
{
    co_return false;
}

} // namespace joyra
