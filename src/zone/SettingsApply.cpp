// The settings save of a device: one settings connection of its
// own, the device commands first, then the zone server's records, each followed by the settings pause.
#include "messaging/DeviceCatalogue.h"
#include "messaging/Exchanges.h"
#include "messaging/Topics.h"
#include "messaging/ZoneProtocol.h"
#include "zone/ZoneSession.h"

namespace joyra {

namespace {
constexpr std::chrono::milliseconds settingsPauseMargin{1};
} // namespace

QCoro::Task<SettingsApplyOutcome> ZoneSession::applySettings(DeviceSettings settings)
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
        SettingsApplyOutcome refused;
        refused.status = SettingsApplyOutcome::Status::Failed;
        refused.error = QStringLiteral("The MAC \"%1\" holds \"/\", so it names no device topic.").arg(settings.mac);
        co_return refused;
    }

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

    // The device hears its own commands before the zone server records them.
    if (device.isHopmatType()) {
        exchange.messages << OutgoingMessage{toDevice, volumeCommand(settings.volumePercent)}
                          << OutgoingMessage{toDevice, degreeCommand(settings.rotation)};
    } else if (device.isMunto()) {
        exchange.messages << OutgoingMessage{toDevice, volumeCommand(settings.volumePercent)};
    }
    if (device.isHopmatType()) {
        exchange.messages << OutgoingMessage{toServer, volumeRecordMessage(table, settings.mac, settings.volumePercent)}
                          << OutgoingMessage{toServer, degreeRecordMessage(table, settings.mac, settings.rotation)};
    } else if (device.isMunto()) {
        exchange.messages << OutgoingMessage{toServer,
                                             volumeRecordMessage(table, settings.mac, settings.volumePercent)};
    }
    qsizetype nicknameAt = -1;
    if (settings.nickname) {
        nicknameAt = exchange.messages.size();
        exchange.messages << OutgoingMessage{toServer, nicknameRecordMessage(table, settings.mac, *settings.nickname)};
    }

    const SendOutcome sent = co_await sendOnly(std::move(exchange));

    // The nickname becomes the record's only once the zone server has been sent it, and a short record is not
    // lengthened: the list's next load brings the stored value anyway.
    if (nicknameAt >= 0 && sent.sent > nicknameAt && record)
        record->setFieldIfPresent(DeviceField::nickname, *settings.nickname);

    SettingsApplyOutcome outcome;
    outcome.sent = sent.sent;
    switch (sent.status) {
    case SendOutcome::Status::Sent:
        outcome.status = SettingsApplyOutcome::Status::Applied;
        break;
    case SendOutcome::Status::NotConnected:
        outcome.status = SettingsApplyOutcome::Status::NotConnected;
        break;
    case SendOutcome::Status::ConnectFailed:
    case SendOutcome::Status::PublishFailed:
        outcome.status = SettingsApplyOutcome::Status::Failed;
        outcome.error = sent.error;
        break;
    }
    co_return outcome;
}

} // namespace joyra
