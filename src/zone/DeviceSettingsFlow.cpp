#include "zone/DeviceSettingsFlow.h"

#include "core/Console.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"
#include "zone/FamilyRule.h"
#include "zone/TroubleText.h"
#include "zone/VolumeScale.h"

#include <QPointer>

#include <utility>

namespace joyra {

DeviceSettingsFlow::DeviceSettingsFlow(ZoneSession& session, std::shared_ptr<DeviceRecord> record, QObject* parent)
    : DeviceSettingsFlow(
          std::move(record),
          [session = &session](DeviceSettings settings) { return session->saveSettings(std::move(settings)); }, parent)
{}

DeviceSettingsFlow::DeviceSettingsFlow(std::shared_ptr<DeviceRecord> record, Save save, QObject* parent)
    : QObject(parent), _record(record ? std::move(record) : std::make_shared<DeviceRecord>()), _save(std::move(save))
{
    readRecord();
}

void DeviceSettingsFlow::readRecord()
{
    const DeviceRecord& r = *_record;
    _mac = r.mac();
    _ssid = r.ssid();
    _password = r.wifiPassword();
    _initialNickname = r.nickname();
    _nickname = _initialNickname;
    _rotation = r.isHopmatType() ? parseLenientInt(r.rotation()) : 0;
    const VolumeReading volume = readVolume(parseLenientDouble(r.volume()));
    _sliderValue = volume.sliderValue;
    _volumePercent = volume.percent;
    _loadedRotation = _rotation;
    _loadedVolumePercent = _volumePercent;
}

QString DeviceSettingsFlow::deviceTypeLabel() const
{
    return settingsTypeLabel(*_record);
}

QString DeviceSettingsFlow::shownName() const
{
    const QString shown = _nickname.trimmed();
    return shown.isEmpty() ? deviceTypeLabel() : displayText(shown);
}

bool DeviceSettingsFlow::hasUnsavedChanges() const
{
    return _rotation != _loadedRotation || _volumePercent != _loadedVolumePercent || _nickname != _initialNickname;
}

void DeviceSettingsFlow::chooseRotation(int rotation)
{
    _rotation = rotation;
    emit changed();
}

void DeviceSettingsFlow::moveVolume(int step)
{
    _sliderValue = step;
    _volumePercent = percentForStep(step);
    emit changed();
}

bool DeviceSettingsFlow::takeNickname(const QString& nickname)
{
    if (nickname.size() > nicknameLimit) {
        emit notice(tr("별명은 10자 이내로 입력해주세요."));
        return false;
    }
    _nickname = nickname;
    emit changed();
    return true;
}

QCoro::Task<bool> DeviceSettingsFlow::save()
{
    // The first steps run at once.
    if (_saving || _leave.left)
        co_return false;
    const QString nickname = _nickname.trimmed();
    if (nickname.size() > nicknameLimit) {
        emit notice(tr("별명은 10자 이내로 입력해주세요."));
        co_return false;
    }
    OfferedSettings offered;
    offered.volumePercent = _volumePercent;
    offered.rotation = _rotation;
    if (nickname != _initialNickname)
        offered.nickname = nickname;
    DeviceSettings settings = settingsFor(_record, offered);
    settings.mac = _mac.trimmed();
    // What this run sends, as the list will compare it with what the zone server then holds.
    SavedSettings sent = savedFrom(settings);
    sent.valuesChanged = (sent.volumePercent && *sent.volumePercent != _loadedVolumePercent) ||
                         (sent.rotation && *sent.rotation != _loadedRotation);
    _saving = true;
    emit changed();

    // Sending and disconnecting belong to the call, which goes on if the page closes meanwhile; from here on the
    // flow is touched only while it still exists and its page has not been left.
    const QPointer<DeviceSettingsFlow> self(this);
    const ExchangeOutcome outcome = co_await _save(std::move(settings));
    if (!self || self->_leave.left)
        co_return false;

    const OutcomeReport report = reportOutcome(outcome, ReportedOperation::SettingsSave);
    if (!report.consoleLine.isEmpty())
        consoleLine(report.consoleLine);
    if (outcome.ok() && sent.nickname)
        _initialNickname = nickname;
    emit notice(report.text);
    if (outcome.ok())
        emit saved(sent);
    if (!self)
        co_return outcome.ok();
    _saving = false;
    emit changed();
    co_return outcome.ok();
}

} // namespace joyra
