#pragma once

#include "core/BrokerEndpoint.h"
#include "zone/ConnectionSettings.h"
#include "protocol/DeviceRecord.h"
#include "messaging/Exchanges.h"
#include "messaging/Timings.h"
#include "protocol/ZoneProtocol.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace joyra {

class ChangeHistory;

// Every wait the running application makes, with the product's values as defaults.
struct ZoneTimings : ExchangeTimings
{
    // How long a transient notice stays on screen.
    std::chrono::milliseconds noticeDuration{4000};
    // The list's wait after a successful device save before it loads again.
    std::chrono::milliseconds reloadAfterSave{100};
    // A list load or memo save whose connection the broker closed under the zone serial (another console of the
    // zone, most likely) is tried once more after a random wait in this range, so two consoles do not collide again.
    std::chrono::milliseconds takeoverRetryMin{1000};
    std::chrono::milliseconds takeoverRetryMax{3000};
};

// How one load of the device list ended: the exchange's outcome as it came, and the records of a reply.
struct DeviceListLoad
{
    // Done: records holds the reply. Cancelled (also a load that never ran): a newer load replaced this one.
    ExchangeOutcome outcome = ExchangeOutcome::ended(ExchangeOutcome::Status::Cancelled);
    DeviceList records;
};

// How one zone check ended.
struct ZoneCheck
{
    bool accepted = false;
    // For a negative answer that the connection caused rather than the zone: why. None for an accepted serial, for
    // a zone the server does not know, and for a serial no connection can carry.
    ConnectionTrouble trouble = ConnectionTrouble::None;
    // See ExchangeOutcome::refusedIdLength.
    int refusedIdLength = 0;
};

// What a save sent and the broker acknowledged, for comparing with the record the zone server lists afterwards.
// The device page finishes with it; a value that was not sent stays empty.
struct SavedSettings
{
    QString mac;
    std::optional<int> volumePercent;
    // Sent to Hopmat types only.
    std::optional<int> rotation;
    std::optional<QString> nickname;
    // The volume or the rotation sent differs from what the page had loaded. When neither does, finding them in the
    // reloaded record says nothing of this save: it would have been there without it.
    bool valuesChanged = true;
};

// What one save of a device's settings sends: the values the page read when the save started. The device page sets
// both the rotation and the volume; a bulk change sets only what the operator changed, and an absent value sends
// neither its device command nor its record.
struct DeviceSettings
{
    // The device record itself, shared with the list: a sent nickname is written back into it.
    std::shared_ptr<DeviceRecord> record;
    // The record's MAC, trimmed.
    QString mac;
    std::optional<int> rotation;
    std::optional<int> volumePercent;
    // The trimmed nickname, present only when it differs from the nickname as loaded.
    std::optional<QString> nickname;
    // The bulk change this save belongs to, for the history.
    std::optional<qint64> batch = std::nullopt;
};

// What the running application knows of its zone, and the operations it runs against the zone server. The main
// window makes one and hands it to every screen; a test makes its own. Each value has one writer: the root page and
// the serial entry screen set the serial, the start-up sets the installation ID, and a positive zone check sets the
// flags.
class ZoneSession : public QObject
{
    Q_OBJECT
public:
    // Whether a zone check prints the connection's comings and goings on the console, as it does for a serial the
    // operator has just typed.
    enum class Trace
    {
        Quiet,
        Console,
    };

    explicit ZoneSession(const BrokerEndpoint& broker, QObject* parent = nullptr);

    // The broker every later connection of every kind uses; operations already under way keep the one they began
    // with.
    const BrokerEndpoint& broker() const { return _broker; }
    // Emits brokerChanged() when anything differs.
    void setBroker(const BrokerEndpoint& broker);

    // Where the connection settings are kept between runs; null when nothing keeps them (tests).
    const std::shared_ptr<ConnectionSettingsStore>& connectionSettings() const { return _connectionSettings; }
    void setConnectionSettings(std::shared_ptr<ConnectionSettingsStore> store)
    {
        _connectionSettings = std::move(store);
    }

    // Absent until a serial is read from the store or entered; a stored empty text is present.
    const std::optional<QString>& zoneSerial() const { return _zoneSerial; }
    void setZoneSerial(const std::optional<QString>& serial) { _zoneSerial = serial; }

    const QString& appUuid16() const { return _appUuid16; }
    // The ID in groups of four digits joined by "-".
    const QString& appUuidDisplay() const { return _appUuidDisplay; }
    void setAppUuid16(const QString& id);

    const ZoneFlags& zoneFlags() const { return _zoneFlags; }
    void setZoneFlags(const ZoneFlags& flags) { _zoneFlags = flags; }

    // The zone serial that switches the device list to administrator mode; the compiled-in one unless set.
    const QString& adminSerial() const { return _adminSerial; }
    void setAdminSerial(const QString& serial) { _adminSerial = serial; }
    // The zone serial equals the administrator serial exactly.
    bool isAdmin() const;

    const ZoneTimings& timings() const { return _timings; }
    void setTimings(const ZoneTimings& timings) { _timings = timings; }

    // Where every settings and memo save is recorded; null when nothing records them (tests).
    const std::shared_ptr<ChangeHistory>& history() const { return _history; }
    void setHistory(std::shared_ptr<ChangeHistory> history) { _history = std::move(history); }

    // Asks the zone server whether the zone serial names a known zone. A positive reply sets the zone flags. Never
    // fails with an error: every failure answers not accepted, with the connection's trouble where it had one, and
    // the connection is closed before the answer.
    QCoro::Task<ZoneCheck> validateSerial(Trace trace = Trace::Quiet);

    // Loads the device records for a family and detail code on a list connection of its own. Waits first for the
    // memo saves still in flight, which present the same client identifier. Cancelling ends the load at once: its
    // connection is closed and a late reply is ignored. Prints "MQTT connect failed: <error>" on a failed connect.
    QCoro::Task<DeviceListLoad> loadDeviceList(int familyCode, int detailCode,
                                               std::shared_ptr<ExchangeCancel> cancel = {});
    // Sends an administrator's memo for the record on a memo connection of its own and, once it is sent, keeps it
    // in the record (when the record reaches the memo field). Prints failures on the console and reports how the
    // save ended: Done also when there was nothing to send (the record holds the memo already).
    // Everywhere else the thing is a memo; this operation and DeviceRemarkField keep the older word, remark, which
    // the zone's own documents use for them.
    QCoro::Task<ExchangeOutcome> saveRemark(std::shared_ptr<DeviceRecord> record, QString text);
    // How many memo saves have started and not yet closed their connection.
    int memoSavesInFlight() const { return _memoSaves; }
    // How many memo and settings saves have started and not yet closed their connection: what the application must
    // let end before it quits, or the zone server misses records whose device commands went out.
    int savesInFlight() const { return _memoSaves + _settingsSaves; }

    // The application is ending: a bulk change stops after the device in hand (its owner listens to
    // windingDown()), and the saves under way are let finish. Nothing takes it back.
    void windDown();
    bool isWindingDown() const { return _windingDown; }

    // Sends a device's settings on a settings connection of its own: the device commands (volume, then rotation),
    // then the zone server's records (volume, rotation, nickname), each followed by the settings pause; a value that
    // is absent is left out of both, then waits for the broker's PUBACKs; writes the nickname back into
    // the record once the broker has acknowledged its message.
    QCoro::Task<ExchangeOutcome> saveSettings(DeviceSettings settings);

signals:
    // The last memo save in flight has closed its connection.
    void memoSavesSettled();
    // The last save of any kind in flight has closed its connection.
    void savesSettled();
    // windDown() was called.
    void windingDown();
    // The connection settings changed; `otherBroker` when host, port or transport did, so the zone must be signed in
    // to again.
    void brokerChanged(bool otherBroker);

private:
    // saveSettings() without the history.
    QCoro::Task<ExchangeOutcome> saveSettingsUnrecorded(DeviceSettings settings);

    BrokerEndpoint _broker;
    std::shared_ptr<ConnectionSettingsStore> _connectionSettings;
    std::optional<QString> _zoneSerial;
    QString _appUuid16;
    QString _appUuidDisplay;
    ZoneFlags _zoneFlags;
    QString _adminSerial;
    ZoneTimings _timings;
    std::shared_ptr<ChangeHistory> _history;
    int _memoSaves = 0;
    int _settingsSaves = 0;
    bool _windingDown = false;
};

} // namespace joyra

Q_DECLARE_METATYPE(joyra::SavedSettings)
