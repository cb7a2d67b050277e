#pragma once

#include "core/ConnectionTrouble.h"
#include "messaging/Exchanges.h"

#include <QString>

namespace joyra {

// The line that tells the operator why the server gave no answer; empty when the connection is not to blame. A
// refused identifier names its length when that is why (see BrokerResult::refusedIdLength).
QString troubleText(ConnectionTrouble trouble, int refusedIdLength = 0);

// The notice text with the reason on a second line, where there is one.
QString withTrouble(const QString& notice, ConnectionTrouble trouble, int refusedIdLength = 0);

// The operator's words for why an exchange did not get done, in Korean through tr(); empty for Done and Cancelled.
// The library's own error text is never part of it: that goes to the console and the log.
QString failureText(const ExchangeOutcome& outcome);

// The operation an outcome ended: it chooses the words around the reason and the line the console gets.
enum class ReportedOperation
{
    // A load of the device list, shown in the list's banner. A failed connect is printed by the session as it
    // happens, so the report leaves it out.
    ListLoad,
    // The save of one device page, told in a notice.
    SettingsSave,
    // One device of a bulk change, in the bulk page's list of what did not succeed.
    BulkDevice,
    // An administrator's memo save, shown on its card.
    MemoSave,
    // The connection dialog's check.
    ConnectionCheck,
};

// What a screen says of one outcome, and what the console and log get.
struct OutcomeReport
{
    // The operator's text; empty where the screen says nothing (a load that a newer one replaced).
    QString text;
    // The line for the console and the log, with the library's own words; empty when nothing is printed.
    QString consoleLine;
};

// Every screen's words for how an exchange ended, in one place: a new reason goes into failureText() and reaches
// every operation.
OutcomeReport reportOutcome(const ExchangeOutcome& outcome, ReportedOperation operation);

} // namespace joyra
