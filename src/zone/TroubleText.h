#pragma once

#include "core/ConnectionTrouble.h"
#include "messaging/Exchanges.h"

#include <QString>

namespace joyra {

// The line that tells the operator why the server gave no answer; empty when the connection is not to blame.
QString troubleText(ConnectionTrouble trouble);

// The notice text with the reason on a second line, where there is one.
QString withTrouble(const QString& notice, ConnectionTrouble trouble);

// The operator's words for why an exchange did not get done, in Korean through tr(); empty for Done and Cancelled.
// The library's own error text is never part of it: that goes to the console and the log.
QString failureText(const ExchangeOutcome& outcome);

} // namespace joyra
