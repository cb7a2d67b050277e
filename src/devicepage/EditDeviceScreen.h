#pragma once

#include "ui/Page.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace joyra {

class AccentRadio;
class AccentSlider;
class DeviceRecord;
class ElidingLabel;
class InfoValue;
class SectionCard;
class Spinner;
class ZoneSession;

// The volume as the page reads it from a record. The slider runs from 0 to 20, one step
// being 5 %.
struct VolumeReading
{
    // v / 5, not rounded and not clamped.
    double sliderValue = 0.0;
    // round(v / 5) × 5, a half rounding away from zero; not clamped.
    int percent = 0;
    // The step the thumb is drawn on: the nearest one, at the nearer end outside 0 to 20.
    int thumbStep = 0;
};
// The reading of a stored volume v. A volume whose percentage does not fit an int reads as 0, as a rotation beyond
// int does.
VolumeReading readVolume(double v);
// The step nearest to a slider value, at the nearer end outside 0 to 20.
int thumbStepFor(double sliderValue);
// The percentage of a slider position moved by the operator.
int percentForStep(int step);

// The page for one device: who it is, whether it is online, the Wi-Fi network it last used, and its rotation (Hopmat
// pads), volume and nickname, sent by the save button. After a successful save it completes with the SavedSettings
// that were sent; closed any other way it completes with no value. The record is the list's own: a sent nickname is
// written into it. Leaving with unsaved changes (the back control, Escape, Alt+Left, or the window closing) first asks
// "저장 / 저장 안 함 / 취소".
//
// Keyboard: Ctrl+S saves (as the button does, and not while saving), Enter presses the default save button, Escape
// and Alt+Left go back, F2 opens the nickname dialog; the radios and the slider take the arrow keys.
class EditDeviceScreen : public Page
{
    Q_OBJECT
public:
    EditDeviceScreen(ZoneSession& session, std::shared_ptr<DeviceRecord> record,
                     std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);
    ~EditDeviceScreen() override;

    const std::shared_ptr<DeviceRecord>& record() const { return _record; }

    // The page's state.
    QString mac() const { return _mac; }
    QString ssid() const { return _ssid; }
    QString nickname() const { return _nickname; }
    QString initialNickname() const { return _initialNickname; }
    int rotation() const { return _rotation; }
    double sliderValue() const { return _sliderValue; }
    int volumePercent() const { return _volumePercent; }
    bool isSaving() const { return _saving; }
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
    // Leaves the page without a result, as the back control does, after asking when there are unsaved changes; not
    // while one of its dialogs is open.
    void goBack();

    // Unsaved changes and no save running: leaving asks first.
    bool asksBeforeLeaving() const override;
    // The unsaved-changes question: "저장" saves and completes with true once saved, "저장 안 함" with true, "취소"
    // (and Escape) with false. Without changes to lose it completes with true at once.
    QCoro::Task<bool> confirmLeave() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readRecord();
    QWidget* buildHeader();
    SectionCard* buildWifiCard();
    SectionCard* buildRotationCard();
    SectionCard* buildVolumeCard();
    void buildSaveButton();
    void setTabOrder();
    void updateWidgets();
    void notify(const QString& text);
    void restoreFocus(QWidget* before);
    bool isLeaving() const;
    QCoro::Task<> leave();
    QMessageBox* makeLeaveQuestion();

    ZoneSession& _session;
    std::shared_ptr<DeviceRecord> _record;
    std::function<bool(const QUrl&)> _openUrl;

    // The page's state.
    QString _mac;
    QString _ssid;
    QString _password;
    QString _nickname;
    QString _initialNickname;
    int _rotation = 0;
    double _sliderValue = 0.0;
    int _volumePercent = 0;
    bool _saving = false;
    bool _showPassword = false;
    // What was loaded, for the unsaved-changes mark.
    int _loadedRotation = 0;
    int _loadedVolumePercent = 0;
    // The page has been left (by the back control) and waits to be taken off the stack.
    bool _left = false;
    bool _dialogOpen = false;

    QToolButton* _backButton = nullptr;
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
    SectionCard* _rotationCard = nullptr;
    QButtonGroup* _rotationGroup = nullptr;
    std::array<AccentRadio*, 4> _radios{};
    QLabel* _percentLabel = nullptr;
    AccentSlider* _slider = nullptr;
    QPushButton* _saveButton = nullptr;
    Spinner* _saveSpinner = nullptr;
};

} // namespace joyra
