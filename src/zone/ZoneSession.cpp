#include "zone/ZoneSession.h"

#include "JoyraConfig.h"
#include "messaging/Exchanges.h"
#include "zone/ConsoleTrace.h"
#include "zone/InstallationId.h"

#include <QPointer>

#include <memory>

namespace joyra {

ZoneSession::ZoneSession(const BrokerEndpoint& broker, QObject* parent)
    : QObject(parent), _broker(broker), _adminSerial(config::adminSerial())
{}

void ZoneSession::setAppUuid16(const QString& id)
{
    _appUuid16 = id;
    _appUuidDisplay = uuid::displayForm(id);
}

bool ZoneSession::isAdmin() const
{
    return _zoneSerial && *_zoneSerial == _adminSerial;
}

QCoro::Task<ZoneCheck> ZoneSession::checkSerial(Trace trace)
{
    RequestReply exchange;
    exchange.kind = ConnectionKind::ZoneCheck;
    exchange.endpoint = _broker;
    exchange.zoneSerial = _zoneSerial.value_or(QString());
    exchange.appUuid16 = _appUuid16;
    exchange.request = checkMessage();
    exchange.timings = _timings;
    if (trace == Trace::Console)
        exchange.prepare = traceConnectionOnConsole;

    // Settled at most once: the first reply that decides is the answer. A later positive reply that arrives before
    // listening stops still refreshes the zone's families.
    auto answer = std::make_shared<std::optional<bool>>();
    exchange.listener = [answer, self = QPointer<ZoneSession>(this)](const QString& text) {
        const ZoneReply reply = readZoneReply(text);
        switch (reply.kind) {
        case ZoneReply::Kind::NotAReply:
            break;
        case ZoneReply::Kind::NoZone:
            if (!*answer)
                *answer = false;
            break;
        case ZoneReply::Kind::Flags:
            if (self)
                self->_zoneFlags = reply.flags;
            if (!*answer)
                *answer = true;
            break;
        }
        return answer->has_value();
    };

    try {
        const RequestOutcome outcome = co_await requestAndReply(std::move(exchange));
        if (outcome.status == RequestOutcome::Status::Settled)
            co_return ZoneCheck{answer->value_or(false), ConnectionTrouble::None};
        co_return ZoneCheck{false, outcome.trouble};
    } catch (...) {
        // The caller only ever learns the answer, never an error.
        co_return ZoneCheck{};
    }
}

} // namespace joyra
