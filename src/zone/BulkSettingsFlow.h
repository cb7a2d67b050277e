#pragma once

#include "protocol/DeviceRecord.h"
#include "zone/BulkSettings.h"
#include "zone/LeaveState.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace joyra {

class DeviceListFlow;

// What the bulk page decides, without its widgets: the values it starts from, the change its switches make, the
// devices that change reaches, the run it hands to the list's flow, the devices left to retry afterwards, and
// whether the page may be left. The list's flow may go before the page (the window closing); the flow then starts
// nothing and finds nothing.
class BulkSettingsFlow : public QObject
{
    Q_OBJECT
public:
    BulkSettingsFlow(DeviceListFlow& list, DeviceList devices, QObject* parent = nullptr);

    // The devices the page stands for: the selection it opened with, after a batch the devices it left to retry.
    const DeviceList& devices() const { return _devices; }
    // Among the devices the page opened with: a rotation is offered only then.
    bool hasHopmat() const { return _hasHopmat; }
    // Where the devices agree, their volume's step; else the middle of the scale.
    int startingVolumeStep() const { return _startingVolumeStep; }

    // The operator's switches and values; only what is switched on is sent.
    void setVolume(int step, bool change);
    void setRotation(int rotation, bool change);
    void setIncludesOffline(bool include);
    // Devices the operator marked "점검 중" keep the settings they were given for it; left out unless asked.
    void setExcludesMuted(bool exclude);
    bool changesVolume() const { return _changesVolume; }
    int volumeStep() const { return _volumeStep; }
    bool includesOffline() const { return _includesOffline; }
    bool excludesMuted() const { return _excludesMuted; }
    // Among devices(), those marked "점검 중" in the list's offline watch.
    int mutedCount() const;

    // What the switches would send now, and the devices it would reach.
    BulkChange change() const;
    DeviceList targets() const;

    // The batch this page started, while it runs and after.
    const std::shared_ptr<BulkRun>& run() const { return _run; }
    bool isRunning() const;
    // Starts the batch, not while one runs, after leaving, or with nothing to change. Returns whether it started.
    bool apply();

    // Left, or the leave question open.
    LeaveState& leaveState() { return _leave; }
    // While a batch sends and has not been told to stop.
    bool asksBeforeLeaving() const;
    // The operator leaves a running batch: it finishes the device in hand, reloads, and leaves the rest selected.
    void stop();

    // The list's reloaded record of this device, so that its page shows what the zone server holds now.
    std::shared_ptr<DeviceRecord> listedRecord(const QString& mac) const;
    // The list's flow while it is there: a device page opened from here reports to it when it closes.
    DeviceListFlow* list() const { return _list; }

signals:
    void notice(const QString& text);
    // The run moved on: a device started or ended, a stop was asked for, or sending ended.
    void progressed();
    // The read-back is done: every result is final and devices() holds what is left to retry.
    void finished();

private:
    QPointer<DeviceListFlow> _list;
    DeviceList _devices;
    bool _hasHopmat = false;
    int _startingVolumeStep = 0;
    bool _changesVolume = false;
    int _volumeStep = 0;
    bool _changesRotation = false;
    int _rotation = 0;
    bool _includesOffline = false;
    bool _excludesMuted = true;
    std::shared_ptr<BulkRun> _run;
    LeaveState _leave;
};

} // namespace joyra
