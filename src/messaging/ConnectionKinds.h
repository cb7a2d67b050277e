#pragma once

#include "core/BrokerEndpoint.h"
#include "messaging/BrokerConnection.h"
#include "messaging/Timings.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace joyra {

// The four kinds of broker connection the application opens, one per operation.
enum class ConnectionKind
{
    ZoneCheck,
    List,
    Memo,
    Settings,
};

// How a kind runs its exchange, beyond its name and identifier.
struct ConnectionKindTraits
{
    // The process-wide diagnostic switch as a connection of this kind leaves it at creation.
    bool diagnosticLog = false;
    // Whether the exchange looks at the state after the connect and gives up when it is not connected.
    bool examineStateAfterConnect = true;
    // Request-and-reply only: the request leaves once the SUBACK for the reply topic is in, rather than right behind
    // the SUBSCRIBE.
    bool requestAfterSuback = false;
    // Request-and-reply only: the exchange ends as soon as its connection is lost or its request cannot be
    // published, rather than waiting for a reply that cannot come.
    bool endsWhenConnectionLost = false;
    // Request-and-reply only: the wait for the reply, counted from the subscribe; none means it waits until cancelled.
    std::optional<std::chrono::milliseconds> replyTimeLimit;
    // The connection presents the zone serial as its client identifier, as every other console of the zone does:
    // the broker closes it when another one connects under the same identifier.
    bool presentsZoneSerial = true;
    // Send-only: the pause after each published message.
    std::chrono::milliseconds pauseAfterPublish{0};
};

// The kind's traits, with its waits taken from the timings.
ConnectionKindTraits traitsOf(ConnectionKind kind, const ExchangeTimings& timings = {});

// The name a connection of the kind is created under: appUuid16 for the zone check, the zone serial for the list,
// "remark_client_<ms>" for a memo and "edit_client_<ms>" for settings, with <ms> the epoch milliseconds given.
QString createdUnderName(ConnectionKind kind, const QString& zoneSerial, const QString& appUuid16, qint64 epochMs);

// The prepared CONNECT identifier of the kind: the zone serial, except for settings, which have none.
QString preparedClientId(ConnectionKind kind, const QString& zoneSerial);

// A new connection of the kind, with keep-alive 20, the kind's identifiers and the connection waits of the timings;
// creating it sets the process-wide diagnostic switch as the kind says, also for connections still open. <ms> is
// taken from the clock now.
std::unique_ptr<BrokerConnection> createConnection(ConnectionKind kind, const BrokerEndpoint& endpoint,
                                                   const QString& zoneSerial, const QString& appUuid16 = {},
                                                   const ExchangeTimings& timings = {});

} // namespace joyra
