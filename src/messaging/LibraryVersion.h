#pragma once

#include <QString>

namespace joyra {

// The version of the libmosquitto the process runs with (which may be newer than the one it was built against), as
// "MAJOR.MINOR.REVISION".
QString mosquittoLibraryVersion();

} // namespace joyra
