#pragma once

#include <QString>

namespace joyra {

// Plain concatenation: the pieces are not escaped, so a serial with "/" or a wildcard makes a different topic.
QString serverTopic(const QString& serial, const QString& uuid16);
QString replyTopic(const QString& serial, const QString& uuid16);
QString deviceTopic(const QString& mac);

} // namespace joyra
