#include "zone/ZoneSession.h"

#include "JoyraConfig.h"
#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/Topics.h"
#include "protocol/ZoneProtocol.h"
#include "zone/ChangeHistory.h"
#include "zone/ConsoleTrace.h"
#include "zone/FamilyRule.h"
#include "zone/HistoryRecording.h"
#include "zone/InstallationId.h"
#include "zone/TroubleText.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

namespace joyra {

namespace {

// Keeps a count of saves in flight for as long as one runs, on every way out of it. The save outlives a session
// deleted under it; the count went with the session then, so nothing is touched.
class SaveInFlight
{
public:
    using Settled = void (ZoneSession::*)();
    SaveInFlight(ZoneSession* session, int& count, Settled settled = nullptr)
        : _session(session), _count(count), _settled(settled)
    {
        ++_count;
    }
    ~SaveInFlight()
    {
        if (!_session)
            return;
        if (--_count == 0 && _settled)
            (_session.data()->*_settled)();
        if (_session && _session->savesInFlight() == 0)
            emit _session->savesSettled();
    }
    SaveInFlight(const SaveInFlight&) = delete;
    SaveInFlight& operator=(const SaveInFlight&) = delete;

private:
    QPointer<ZoneSession> _session;
    int& _count;
    Settled _settled;
};

constexpr std::chrono::milliseconds settingsPauseMargin{1};

} // namespace

ZoneSession::ZoneSession(const BrokerEndpoint& broker, QObject* parent)
    : QObject(parent), _broker(broker), _adminSerial(config::adminSerial())
{}

void ZoneSession::setAppUuid16(const QString& id)
{
    _appUuid16 = id;
    _appUuidDisplay = uuid::displayForm(id);
}

void ZoneSession::setBroker(const BrokerEndpoint& broker)
{
    const bool other = !broker.sameBroker(_broker);
    const bool changed = other || broker.tls != _broker.tls || broker.user != _broker.user ||
                         broker.password != _broker.password ||
                         broker.allowPlainPassword != _broker.allowPlainPassword || broker.protocol != _broker.protocol;
    _broker = broker;
    if (changed)
        emit brokerChanged(other);
}

void ZoneSession::windDown()
{
    if (_windingDown)
        return;
    _windingDown = true;
    emit windingDown();
}

bool ZoneSession::isAdmin() const
{
    return _zoneSerial && *_zoneSerial == _adminSerial;
}

QCoro::Task<ZoneCheck> ZoneSession::validateSerial(Trace trace)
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
        const ExchangeOutcome outcome = co_await requestAndReply(std::move(exchange));
        if (outcome.ok())
            co_return ZoneCheck{answer->value_or(false), ConnectionTrouble::None, 0};
        // The operator reads our words for it; the library's own go to the console and the log.
        if (!outcome.error.isEmpty())
            consoleLine(QStringLiteral("Zone check error: ") + outcome.error);
        co_return ZoneCheck{false, outcome.trouble, outcome.refusedIdLength};
    } catch (...) {
        // The caller only ever learns the answer, never an error.
        co_return ZoneCheck{};
    }
}

QCoro::Task<DeviceListLoad> ZoneSession::loadDeviceList(int familyCode, int detailCode,
                                                        std::shared_ptr<ExchangeCancel> cancel)
{
    using Status = ExchangeOutcome::Status;
    const QPointer<ZoneSession> self(this);
    // A memo save presents the same client identifier; connecting now would make the broker close it before its
    // memo is out. Saves take milliseconds.
    while (self && _memoSaves > 0 && !(cancel && cancel->isCancelled()))
        co_await qCoro(this, &ZoneSession::memoSavesSettled);
    if (!self || (cancel && cancel->isCancelled()))
        co_return DeviceListLoad{ExchangeOutcome::ended(Status::Cancelled), {}};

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

    const ExchangeOutcome outcome = co_await requestAndReply(std::move(exchange));
    if (outcome.status == Status::ConnectFailed || outcome.status == Status::NotConnected)
        consoleLine(QStringLiteral("MQTT connect failed: ") + outcome.error);
    co_return DeviceListLoad{outcome, outcome.ok() ? records->value_or(DeviceList{}) : DeviceList{}};
}

QCoro::Task<ExchangeOutcome> ZoneSession::saveRemark(std::shared_ptr<DeviceRecord> record, QString text)
{
    const QString trimmed = text.trimmed();
    if (!record || (record->has(DeviceField::memo) && trimmed == record->memo()))
        co_return ExchangeOutcome{};
    const SaveInFlight inFlight(this, _memoSaves, &ZoneSession::memoSavesSettled);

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

    // Taken before the send: a memo sent becomes the record's.
    HistoryEntry entry = remarkEntry(exchange.zoneSerial, *record, trimmed);
    const std::shared_ptr<ChangeHistory> history = _history;
    const ExchangeOutcome outcome = co_await sendOnly(std::move(exchange));
    if (history && table) {
        setOutcome(entry, outcome);
        history->record(std::move(entry));
    }
    if (outcome.ok() && table)
        record->setFieldIfPresent(DeviceField::memo, trimmed);
    if (const QString line = reportOutcome(outcome, ReportedOperation::MemoSave).consoleLine; !line.isEmpty())
        consoleLine(line);
    co_return outcome;
}

QCoro::Task<ExchangeOutcome> ZoneSession::saveSettings(DeviceSettings settings)
{
    // Every way a save ends is recorded, also after the page that started it has gone; the values before it are
    // taken before a sent nickname becomes the record's.
    const std::shared_ptr<ChangeHistory> history = _history;
    HistoryEntry entry = settingsEntry(_zoneSerial.value_or(QString()), settings);
    const ExchangeOutcome outcome = co_await saveSettingsUnrecorded(std::move(settings));
    if (history && (entry.volume || entry.rotation || entry.nickname)) {
        setOutcome(entry, outcome);
        history->record(std::move(entry));
    }
    co_return outcome;
}

QCoro::Task<ExchangeOutcome> ZoneSession::saveSettingsUnrecorded(DeviceSettings settings)
{
    // Everything the run needs is copied now: the run goes on after the page that started it has closed, and only
    // reads what it owns from here on.
    const std::shared_ptr<DeviceRecord> record = settings.record;
    const DeviceRecord none;
    const DeviceRecord& device = record ? *record : none;
    const QString table = settingsTable(device.typeCode());
    const QString toDevice = deviceTopic(settings.mac);
    const QString toServer = serverTopic(_zoneSerial.value_or(QString()), _appUuid16);

    // The topics are plain concatenations. A "/" in the MAC would make the device topic a deeper one,
    // possibly another installation's reply topic; no MAC the zone server lists can hold one (records are split at
    // every "/"), so such a MAC is refused before anything is sent. "+", "#" and characters outside ASCII are
    // refused by the publish itself.
    if (settings.mac.contains(QLatin1Char('/'))) {
        co_return ExchangeOutcome::ended(
            ExchangeOutcome::Status::PublishFailed,
            QStringLiteral("The MAC \"%1\" holds \"/\", so it names no device topic.").arg(settings.mac));
    }

    const SaveInFlight inFlight(this, _settingsSaves);
    SendOnly exchange;
    exchange.kind = ConnectionKind::Settings;
    exchange.endpoint = _broker;
    exchange.zoneSerial = _zoneSerial.value_or(QString());
    exchange.timings = _timings;
    // The pause is timed from the moment the client's write returns; the broker and the devices count it between
    // the arrivals of two messages, which the scheduling of either side can bring a fraction of a millisecond
    // closer. The margin keeps the spacing they see at the full pause.
    if (exchange.timings.settingsPause.count() > 0)
        exchange.timings.settingsPause += settingsPauseMargin;

    // The device hears its own commands before the zone server records them. Only Hopmat pads turn.
    // Whoever built the settings, the device hears only what its family takes.
    const DeviceSettings taken = settingsFor(record, {settings.volumePercent, settings.rotation, std::nullopt});
    const std::optional<int> volume = taken.volumePercent;
    const std::optional<int> rotation = taken.rotation;
    if (volume)
        exchange.messages << OutgoingMessage{toDevice, volumeCommand(*volume)};
    if (rotation)
        exchange.messages << OutgoingMessage{toDevice, degreeCommand(*rotation)};
    if (volume)
        exchange.messages << OutgoingMessage{toServer, volumeRecordMessage(table, settings.mac, *volume)};
    if (rotation)
        exchange.messages << OutgoingMessage{toServer, degreeRecordMessage(table, settings.mac, *rotation)};
    qsizetype nicknameAt = -1;
    if (settings.nickname) {
        nicknameAt = exchange.messages.size();
        exchange.messages << OutgoingMessage{toServer, nicknameRecordMessage(table, settings.mac, *settings.nickname)};
    }

    // An empty MAC would name the topic "toDevice/", whose commands no device hears, and write "DB_SET/" rows that
    // belong to no device: refused before anything is sent, blanks counting as empty.
    if (!exchange.messages.isEmpty() && settings.mac.trimmed().isEmpty()) {
        co_return ExchangeOutcome::ended(ExchangeOutcome::Status::PublishFailed,
                                         QStringLiteral("The record has no MAC, so it names no device."));
    }

    const ExchangeOutcome outcome = co_await sendOnly(std::move(exchange));

    // The nickname becomes the record's only once the broker has acknowledged its message, and a short record is not
    // lengthened: the list's next load brings the stored value anyway.
    if (nicknameAt >= 0 && outcome.isAcknowledged(nicknameAt) && record)
        record->setFieldIfPresent(DeviceField::nickname, *settings.nickname);
    co_return outcome;
}

} // namespace joyra
