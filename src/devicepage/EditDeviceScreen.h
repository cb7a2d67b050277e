#pragma once

#include "ui/LeavablePage.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace joyra {

class DeviceRecord;
class DeviceSettingsFlow;
class ElidingLabel;
class InfoValue;
class RotationSection;
class SectionCard;
class Spinner;
class VolumeSection;
class ZoneSession;

// The page for one device: who it is, whether it is online, the Wi-Fi network it last used, and its rotation (Hopmat
// pads), volume and nickname, sent by the save button. It renders a DeviceSettingsFlow, which holds what the page
// decides, and reports the operator's input to it. After a successful save it completes with the SavedSettings
// that were sent; closed any other way it completes with no value. The record is the list's own: a sent nickname is
// written into it. Leaving with unsaved changes (the back control, Escape, Alt+Left, or the window closing) first asks
// "저장 / 저장 안 함 / 취소".
//
// Keyboard: Ctrl+S saves (as the button does, and not while saving), Enter presses the default save button, Escape
// and Alt+Left go back, F2 opens the nickname dialog; the radios and the slider take the arrow keys.
class EditDeviceScreen : public LeavablePage
{
    Q_OBJECT
public:
    EditDeviceScreen(ZoneSession& session, std::shared_ptr<DeviceRecord> record,
                     std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);
    ~EditDeviceScreen() override;

    const std::shared_ptr<DeviceRecord>& record() const;
    DeviceSettingsFlow& flow() const { return *_flow; }

    // The page's state.
    QString mac() const;
    QString ssid() const;
    QString nickname() const;
    QString initialNickname() const;
    int rotation() const;
    double sliderValue() const;
    int volumePercent() const;
    bool isSaving() const;
    bool showsPassword() const { return _showPassword; }
    // Rotation, volume or nickname differ from what was loaded; the header shows a dot.
    bool hasUnsavedChanges() const;

    // The device's default label.
    QString deviceTypeLabel() const;

    // The save: sends the settings on a connection of its own and closes the page with what was sent on success; a
    // failure leaves the page open with a notice. A run while another one runs does nothing. Completes with whether
    // this run saved.
    QCoro::Task<bool> applyAndSave();
    // Opens the nickname dialog and takes its result.
    QCoro::Task<> showNicknameEditDialog();
    // Opens the manual dialog.
    QCoro::Task<> showManualDialog();

    // Unsaved changes and no save running: leaving asks first.
    bool asksBeforeLeaving() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    LeaveState& leaveState() override;
    QMessageBox* makeLeaveQuestion() override;
    // The unsaved-changes question: "저장" saves and completes with true once saved, "저장 안 함" with true, "취소"
    // (and Escape) with false.
    QCoro::Task<bool> leaveAnswered(QString answer) override;
    void restoreFocus(QWidget* before) override;

private:
    QWidget* buildHeader();
    void buildOfflineNotice();
    SectionCard* buildWifiCard();
    SectionCard* buildRotationCard();
    SectionCard* buildVolumeCard();
    void buildSaveButton();
    void setTabOrder();
    void updateWidgets();

    // The history button opens the session's record of this device's changes.

    ZoneSession& _session;

    DeviceSettingsFlow* _flow;
    std::function<bool(const QUrl&)> _openUrl;
    bool _showPassword = false;

    QToolButton* _backButton = nullptr;
    VolumeSection* _volume = nullptr;
    // Only where a device of the page turns.
    RotationSection* _rotation = nullptr;
    ElidingLabel* _nicknameLabel = nullptr;
    QLabel* _unsavedMark = nullptr;
    QToolButton* _editButton = nullptr;
    ElidingLabel* _macLabel = nullptr;
    ElidingLabel* _infoLabel = nullptr;
    QLabel* _offlineNotice = nullptr;
    QLabel* _manualLink = nullptr;
    InfoValue* _ssidValue = nullptr;
    InfoValue* _passwordValue = nullptr;
    QToolButton* _eyeButton = nullptr;
    QPushButton* _saveButton = nullptr;
    Spinner* _saveSpinner = nullptr;
};

} // namespace joyra
