#include "zone/BulkSettingsFlow.h"

#include "zone/DeviceListFlow.h"
#include "zone/VolumeScale.h"

#include <algorithm>

namespace joyra {

namespace {

int storedStep(const DeviceRecord& record)
{
    return thumbStepFor(readVolume(parseLenientDouble(record.volume())).sliderValue);
}

} // namespace

BulkSettingsFlow::BulkSettingsFlow(DeviceListFlow& list, DeviceList devices, QObject* parent)
    : QObject(parent), _list(&list), _devices(std::move(devices))
{
    for (const auto& record : _devices)
        _hasHopmat = _hasHopmat || (record && record->isHopmatType());
    _startingVolumeStep = volumeSteps / 2;
    if (!_devices.isEmpty()) {
        const int first = storedStep(*_devices.front());
        if (std::all_of(_devices.cbegin(), _devices.cend(),
                        [first](const auto& record) { return storedStep(*record) == first; }))
            _startingVolumeStep = first;
    }
    _volumeStep = _startingVolumeStep;
}

void BulkSettingsFlow::setVolume(int step, bool change)
{
    _volumeStep = step;
    _changesVolume = change;
}

void BulkSettingsFlow::setRotation(int rotation, bool change)
{
    _rotation = rotation;
    _changesRotation = change;
}

void BulkSettingsFlow::setIncludesOffline(bool include)
{
    _includesOffline = include;
}

void BulkSettingsFlow::setExcludesMuted(bool exclude)
{
    _excludesMuted = exclude;
}

int BulkSettingsFlow::mutedCount() const
{
    if (!_list)
        return 0;
    int muted = 0;
    for (const auto& record : _devices)
        muted += _list->offlineWatch().isMuted(record->mac()) ? 1 : 0;
    return muted;
}

BulkChange BulkSettingsFlow::change() const
{
    BulkChange change;
    if (_changesVolume)
        change.volumePercent = percentForStep(_volumeStep);
    if (_hasHopmat && _changesRotation && _rotation >= 0)
        change.rotation = _rotation;
    return change;
}

DeviceList BulkSettingsFlow::targets() const
{
    const DeviceList targets = bulkTargets(_devices, change(), _includesOffline);
    if (!_excludesMuted || !_list)
        return targets;
    DeviceList kept;
    for (const auto& record : targets) {
        if (!_list->offlineWatch().isMuted(record->mac()))
            kept.push_back(record);
    }
    return kept;
}

bool BulkSettingsFlow::isRunning() const
{
    return _run && _run->phase() != BulkRun::Phase::Finished;
}

bool BulkSettingsFlow::apply()
{
    if (_leave.left || isRunning() || _leave.asking || !_list)
        return false;
    const DeviceList devices = targets();
    if (devices.isEmpty())
        return false;
    std::shared_ptr<BulkRun> run = _list->startBulk(devices, change());
    if (!run) {
        emit notice(tr("다른 일괄 설정이 진행 중입니다."));
        return false;
    }
    _run = std::move(run);
    connect(_run.get(), &BulkRun::deviceStarted, this, &BulkSettingsFlow::progressed);
    connect(_run.get(), &BulkRun::deviceEnded, this, &BulkSettingsFlow::progressed);
    connect(_run.get(), &BulkRun::stopRequested, this, &BulkSettingsFlow::progressed);
    connect(_run.get(), &BulkRun::sendingEnded, this, &BulkSettingsFlow::progressed);
    connect(_run.get(), &BulkRun::finished, this, [this] {
        // The page now stands for what is left to do, as the list's selection does: another press retries only
        // that.
        _devices = _list ? _list->selectedRecords() : DeviceList{};
        emit finished();
    });
    return true;
}

bool BulkSettingsFlow::asksBeforeLeaving() const
{
    return !_leave.left && isRunning() && _run->phase() == BulkRun::Phase::Sending && !_run->isStopping();
}

void BulkSettingsFlow::stop()
{
    if (_run)
        _run->stop();
}

std::shared_ptr<DeviceRecord> BulkSettingsFlow::listedRecord(const QString& mac) const
{
    if (!_list)
        return {};
    for (const auto& listed : _list->records()) {
        if (listed->mac() == mac)
            return listed;
    }
    return {};
}

} // namespace joyra
