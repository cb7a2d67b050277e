/*
 * Asks the loaded libmosquitto for its three version numbers and joins them with dots.
 */
#include "messaging/LibraryVersion.h"

#include <mosquitto.h>

namespace joyra {

QString mosquittoLibraryVersion()
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

} // namespace joyra
