#pragma once

#include "core/ConnectionTrouble.h"

#include <QString>

namespace joyra {

// The line that tells the operator why the server gave no answer; empty when the connection is not to blame.
QString troubleText(ConnectionTrouble trouble);

// The notice text with the reason on a second line, where there is one.
QString withTrouble(const QString& notice, ConnectionTrouble trouble);

} // namespace joyra
