// The zone session's device-list load and memo save.
#include "zone/ZoneSession.h"

#include "core/Console.h"
#include "messaging/Topics.h"

#include <QCoroSignal>
#include <QPointer>

namespace joyra {

namespace {

// Keeps the count of memo saves in flight for as long as one runs, on every way out of it.
class RemarkSaveInFlight
{
public:
    explicit RemarkSaveInFlight(ZoneSession* session, int& count) : _session(session), _count(count) { ++_count; }
    ~RemarkSaveInFlight()
    {
        if (--_count == 0 && _session)
            emit _session->remarkSavesSettled();
    }
    RemarkSaveInFlight(const RemarkSaveInFlight&) = delete;
    RemarkSaveInFlight& operator=(const RemarkSaveInFlight&) = delete;

private:
    QPointer<ZoneSession> _session;
    int& _count;
};

} // namespace

QCoro::Task<DeviceListLoad> ZoneSession::loadDeviceList(int familyCode, int detailCode,
                                                        std::shared_ptr<ExchangeCancel> cancel)
{
    using Status = DeviceListLoad::Status;
    const QPointer<ZoneSession> self(this);
    // A memo save presents the same client identifier; connecting now would make the broker close it before its
    // memo is out. Saves take milliseconds.
    while (self && _remarkSaves > 0 && !(cancel && cancel->isCancelled()))
        co_await qCoro(this, &ZoneSession::remarkSavesSettled);
    if (!self || (cancel && cancel->isCancelled()))
        co_return DeviceListLoad{Status::Cancelled, {}, {}};

    auto records = std::make_shared<std::optional<DeviceList>>();
    RequestReply exchange;
    exchange.kind = ConnectionKind::List;
    exchange.endpoint = _broker;
    exchange.zoneSerial = _zoneSerial.value_or(QString());
    exchange.appUuid16 = _appUuid16;
    exchange.request = loadDeviceListMessage(familyCode, detailCode);
    exchange.timings = _timings;
    exchange.cancel = cancel;
    // The first well-formed message is the reply, whatever it holds.
    exchange.listener = [records](const QString& text) {
        if (!*records)
            *records = readDeviceList(text);
        return true;
    };

    const RequestOutcome outcome = co_await requestAndReply(std::move(exchange));
    switch (outcome.status) {
    case RequestOutcome::Status::Settled:
        co_return DeviceListLoad{Status::Loaded, records->value_or(DeviceList{}), {}};
    case RequestOutcome::Status::ConnectFailed:
    case RequestOutcome::Status::NotConnected:
        consoleLine(QStringLiteral("MQTT connect failed: ") + outcome.error);
        co_return DeviceListLoad{Status::ConnectFailed, {}, outcome.error, outcome.trouble};
    case RequestOutcome::Status::TimedOut:
        co_return DeviceListLoad{Status::NoReply, {}, {}, outcome.trouble};
    case RequestOutcome::Status::ConnectionLost:
        co_return DeviceListLoad{Status::ConnectionLost, {}, outcome.error};
    case RequestOutcome::Status::Cancelled:
        break;
    }
    co_return DeviceListLoad{Status::Cancelled, {}, {}};
}

QCoro::Task<> ZoneSession::saveRemark(std::shared_ptr<DeviceRecord> record, QString text)
{
    const QString trimmed = text.trimmed();
    if (!record || (record->has(DeviceField::memo) && trimmed == record->memo()))
        co_return;
    const RemarkSaveInFlight inFlight(this, _remarkSaves);

    SendOnly exchange;
    exchange.kind = ConnectionKind::Memo;
    exchange.endpoint = _broker;
    exchange.zoneSerial = _zoneSerial.value_or(QString());
    exchange.timings = _timings;
    // A type without a table connects and sends nothing, and the record stays as it is.
    const std::optional<QString> table = serverTable(record->typeCode());
    if (table)
        exchange.messages.append(
            {serverTopic(exchange.zoneSerial, _appUuid16), memoRecordMessage(*table, record->mac(), trimmed)});

    const SendOutcome outcome = co_await sendOnly(std::move(exchange));
    switch (outcome.status) {
    case SendOutcome::Status::Sent:
        if (table)
            record->setFieldIfPresent(DeviceField::memo, trimmed);
        break;
    case SendOutcome::Status::NotConnected:
        consoleLine(QStringLiteral("MQTT remark save connect failed"));
        break;
    case SendOutcome::Status::ConnectFailed:
    case SendOutcome::Status::PublishFailed:
        consoleLine(QStringLiteral("MQTT remark save error: ") + outcome.error);
        break;
    }
}

} // namespace joyra
