#pragma once

#include "protocol/DeviceRecord.h"
#include "ui/LeavablePage.h"
#include "zone/BulkSettings.h"

#include <QCoroTask>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace joyra {

class BulkSettingsFlow;
class DeviceListFlow;
class RotationSection;
class SectionCard;
class VolumeSection;

// One volume and one rotation for the devices selected in the list; the page renders a BulkSettingsFlow. Each value has
// its "변경" switch, off until the operator touches the control, and only what is switched on is sent. Applying hands
// the batch to the list's flow, which owns it; the page shows its progress and, after the list has reloaded, what did
// not succeed, each entry opening that device's page.
//
// Keyboard: the volume slider has the focus on opening, Ctrl+S applies, Escape and Alt+Left go back; while a batch
// runs, leaving asks whether to stop after the device in hand.
class BulkSettingsPage : public LeavablePage
{
    Q_OBJECT
public:
    BulkSettingsPage(DeviceListFlow& flow, DeviceList devices,
                     std::function<Page*(std::shared_ptr<DeviceRecord>)> makeEditPage, QWidget* parent = nullptr);
    ~BulkSettingsPage() override;

    BulkSettingsFlow& flow() const { return *_flow; }
    // What the controls would send now.
    BulkChange change() const;
    bool includesOffline() const;
    // The devices the change would reach now: first the selection the page opened with, after a batch the devices
    // it left to retry.
    DeviceList targets() const;
    // The batch this page started, while it runs and after.
    const std::shared_ptr<BulkRun>& run() const;
    bool isRunning() const;

    // Starts the batch, not while one runs or with nothing to change. Returns whether it started.
    bool apply();

    bool asksBeforeLeaving() const override;

protected:
    LeaveState& leaveState() override;
    QMessageBox* makeLeaveQuestion() override;
    // While the batch runs: "중지하고 나가기" stops after the device in hand and completes with true, "머무르기" (and
    // Escape) with false.
    QCoro::Task<bool> leaveAnswered(QString answer) override;

private:
    QWidget* buildHeader();
    SectionCard* buildDevicesCard();
    // The devices line: how many of each family, and how many offline.
    void describeDevices();
    SectionCard* buildVolumeCard();
    SectionCard* buildRotationCard();
    QWidget* buildRunArea();
    void updateWidgets();
    void showProgress();
    void showSummary();
    void bringRunAreaIntoView();
    QCoro::Task<> openDevice(QString mac);

    BulkSettingsFlow* _flow;
    std::function<Page*(std::shared_ptr<DeviceRecord>)> _makeEditPage;

    QScrollArea* _scroll = nullptr;
    QToolButton* _backButton = nullptr;
    VolumeSection* _volume = nullptr;
    // Only where a device of the page turns.
    RotationSection* _rotation = nullptr;
    QLabel* _devicesLine = nullptr;
    QCheckBox* _excludeOffline = nullptr;
    QCheckBox* _excludeMuted = nullptr;
    QPushButton* _applyButton = nullptr;
    QWidget* _runArea = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _deviceInHand = nullptr;
    QPushButton* _stopButton = nullptr;
    QLabel* _summary = nullptr;
    QListWidget* _unsucceeded = nullptr;
};

} // namespace joyra
