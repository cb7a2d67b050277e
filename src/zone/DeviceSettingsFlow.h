#pragma once

#include "messaging/Exchanges.h"
#include "protocol/DeviceRecord.h"
#include "zone/LeaveState.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace joyra {

// What the device page decides, without its widgets: the values read from the record, the volume scale, the
// unsaved changes, the nickname limit, what a save sends (the family rule), how its outcome is told, and whether the
// page has been left or has one of its dialogs open. The page renders it and reports the operator's input; a test
// drives it with a scripted send.
class DeviceSettingsFlow : public QObject
{
    Q_OBJECT
public:
    // One device's settings on a settings connection of its own. The call owns what it sends from the moment it is
    // made: it goes on, and closes its connection, after the flow is gone.
    using Save = std::function<QCoro::Task<ExchangeOutcome>(DeviceSettings settings)>;

    // The most UTF-16 code units the zone server's nickname field takes.
    static constexpr int nicknameLimit = 10;

    // Against the session's settings send.
    DeviceSettingsFlow(ZoneSession& session, std::shared_ptr<DeviceRecord> record, QObject* parent = nullptr);
    // A missing record reads as an empty one.
    DeviceSettingsFlow(std::shared_ptr<DeviceRecord> record, Save save, QObject* parent = nullptr);

    // The list's own record: a sent nickname is written into it.
    const std::shared_ptr<DeviceRecord>& record() const { return _record; }

    // What the page shows and sends, as read from the record and then changed by the operator. A field beyond the
    // end of a short record reads as empty, and an empty number as 0.
    QString mac() const { return _mac; }
    QString ssid() const { return _ssid; }
    QString password() const { return _password; }
    QString nickname() const { return _nickname; }
    QString initialNickname() const { return _initialNickname; }
    int rotation() const { return _rotation; }
    double sliderValue() const { return _sliderValue; }
    int volumePercent() const { return _volumePercent; }
    // Hopmat pads turn; nothing else has a rotation to show.
    bool takesRotation() const { return _record->isHopmatType(); }
    // The device's default label, and the name its header shows: the trimmed nickname, else that label.
    QString deviceTypeLabel() const;
    QString shownName() const;

    // Rotation, volume or nickname differ from what was loaded.
    bool hasUnsavedChanges() const;
    bool isSaving() const { return _saving; }

    // The operator's input.
    void chooseRotation(int rotation);
    void moveVolume(int step);
    // The nickname dialog's answer. One over the limit is refused with a notice and changes nothing.
    bool takeNickname(const QString& nickname);

    // Left, or one of the page's dialogs (its leave question among them) open.
    LeaveState& leaveState() { return _leave; }
    bool isLeft() const { return _leave.left; }
    bool isDialogOpen() const { return _leave.asking; }
    // Unsaved changes and no save running: leaving asks first. A save under way goes on after the page has gone,
    // so leaving then loses nothing.
    bool asksBeforeLeaving() const { return !_leave.left && !_saving && hasUnsavedChanges(); }

    // Sends what the page shows on a connection of its own and tells the operator how it ended; a success emits
    // saved() with what was sent. Not while a save runs or after the page was left. Completes with whether this
    // run saved.
    QCoro::Task<bool> save();

signals:
    // A value, the saving state or the unsaved-changes mark changed.
    void changed();
    // Something to tell the operator in a notice.
    void notice(const QString& text);
    // The broker acknowledged every message of a save: the page closes with what was sent.
    void saved(const joyra::SavedSettings& sent);

private:
    void readRecord();

    std::shared_ptr<DeviceRecord> _record;
    Save _save;
    QString _mac;
    QString _ssid;
    QString _password;
    QString _nickname;
    QString _initialNickname;
    int _rotation = 0;
    double _sliderValue = 0.0;
    int _volumePercent = 0;
    // What was loaded, for the unsaved-changes mark.
    int _loadedRotation = 0;
    int _loadedVolumePercent = 0;
    bool _saving = false;
    LeaveState _leave;
};

} // namespace joyra
