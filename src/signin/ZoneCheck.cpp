#include "signin/ZoneCheck.h"

#include "core/AppState.h"
#include "messaging/Exchanges.h"
#include "messaging/ZoneProtocol.h"

#include <memory>
#include <optional>

namespace joyra {

QCoro::Task<bool> validateZoneSerial(ZoneCheckCaller caller)
{
    const AppState& state = appState();
    RequestReply exchange;
    exchange.kind = ConnectionKind::ZoneCheck;
    exchange.endpoint = state.broker;
    exchange.zoneSerial = state.zoneSerial.value_or(QString());
    exchange.appUuid16 = state.appUuid16;
    exchange.request = checkMessage();
    if (caller == ZoneCheckCaller::SerialInputScreen)
        exchange.prepare = traceConnectionOnConsole;

    // Settled at most once: the first reply that decides is the answer. A later positive reply that arrives before
    // listening stops still refreshes the zone's families.
    auto answer = std::make_shared<std::optional<bool>>();
    exchange.listener = [answer](const QString& text) {
        const ZoneReply reply = readZoneReply(text);
        switch (reply.kind) {
        case ZoneReply::Kind::NotAReply:
            break;
        case ZoneReply::Kind::NoZone:
            if (!*answer)
                *answer = false;
            break;
        case ZoneReply::Kind::Flags:
            appState().hasHopmatTindo = reply.flags.hasHopmatTindo;
            appState().hasHopmatVexa = reply.flags.hasHopmatVexa;
            appState().hasMunto = reply.flags.hasMunto;
            if (!*answer)
                *answer = true;
            break;
        }
        return answer->has_value();
    };

    try {
        const RequestOutcome outcome = co_await requestAndReply(std::move(exchange));
        co_return outcome.status == RequestOutcome::Status::Settled && answer->value_or(false);
    } catch (...) {
        // The caller only ever learns true or false.
        co_return false;
    }
}

} // namespace joyra
