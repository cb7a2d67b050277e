/*
 * Joins topic names with "/", where the leading "toServer" or "toDevice" is all that separates a
 * request topic from its reply topic.
 */
#include "protocol/Topics.h"

namespace joyra {

QString serverTopic(const QString& serial, const QString& uuid16)
{
    return QStringLiteral("toServer/") + serial + QLatin1Char('/') + uuid16;
}

QString replyTopic(const QString& serial, const QString& uuid16)
{
    return QStringLiteral("toDevice/") + serial + QLatin1Char('/') + uuid16;
}

QString deviceTopic(const QString& mac)
{
    return QStringLiteral("toDevice/") + mac;
}

} // namespace joyra
