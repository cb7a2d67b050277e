#pragma once

#include "messaging/Exchanges.h"
#include "protocol/DeviceRecord.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace joyra {

// What the operator changes on many devices at once: only the values present are sent.
struct BulkChange
{
    std::optional<int> volumePercent;
    // Hopmat pads only; the other devices never hear of it.
    std::optional<int> rotation;

    bool isEmpty() const { return !volumePercent && !rotation; }
};

// What a bulk change sends to one device, as a single save of that device would send those values: the volume to
// Hopmat pads and Munto cushions, the rotation to Hopmat pads, never a nickname. Nothing when the change gives the
// device nothing to hear.
std::optional<DeviceSettings> bulkSettingsFor(const std::shared_ptr<DeviceRecord>& record, const BulkChange& change);

// The devices a bulk change reaches among `records`, in their order: those it gives something, and unless
// `includeOffline`, only those online.
DeviceList bulkTargets(const DeviceList& records, const BulkChange& change, bool includeOffline);

// How a bulk change ended for one device.
struct BulkDeviceResult
{
    enum class Status
    {
        // Not reached yet.
        Waiting,
        // Every message was acknowledged by the broker.
        Applied,
        // Something went wrong while sending; the outcome says what. Messages before the fault may have gone.
        Failed,
        // Nothing was sent: the run was stopped before it (the outcome is Cancelled), or the broker could not be
        // reached or refused (the outcome says why: this device's connect, or the one that ended the run).
        NotSent,
    };

    std::shared_ptr<DeviceRecord> record;
    DeviceSettings settings;
    // What was sent, for comparing with the record the zone server lists afterwards.
    SavedSettings sent;
    Status status = Status::Waiting;
    ExchangeOutcome outcome;
    // Applied devices after the reload: whether the zone server holds what was sent. Empty before the read-back, and
    // after one that could not tell (a reload of another family or detail that does not list the device).
    std::optional<bool> stored;
    // The read-back has been done.
    bool readBack = false;

    // Applied and not found unstored by the read-back: a device the reload could not check is no failure.
    bool succeeded() const { return status == Status::Applied && readBack && stored.value_or(true); }
};

// One bulk change: device after device, each on a settings connection of its own (opened and closed by the call it
// is given), never two at once. Stopping lets the device in hand finish and sends nothing more. A connect that
// fails ends the run, since the next device would meet the same broker: the rest are not sent.
//
// The run's end is not the batch's: whoever owns it reloads the list and reads the applied devices back, then calls
// readBackDone(), which emits finished().
class BulkRun : public QObject
{
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<ExchangeOutcome>(DeviceSettings settings)>;

    enum class Phase
    {
        Idle,
        Sending,
        // Every device has ended; waiting for the reload and its read-back.
        ReadingBack,
        Finished,
    };

    BulkRun(const DeviceList& targets, const BulkChange& change, Save save, QObject* parent = nullptr);

    Phase phase() const { return _phase; }
    bool isStopping() const { return _stopping; }
    const QList<BulkDeviceResult>& results() const { return _results; }
    int total() const { return static_cast<int>(_results.size()); }
    // The device in hand while sending, else -1.
    int current() const { return _current; }
    // How many devices have ended so far.
    int ended() const { return _ended; }
    int count(BulkDeviceResult::Status status) const;
    // Applied devices whose read-back found them not stored.
    int notStoredCount() const;
    // The devices to try again: failed, not sent, or applied but not stored.
    QSet<QString> unsucceededMacs() const;
    // The one reason every device not sent shares (a broker that refused the first one, say), so it can be said once
    // for the batch; empty when none was left unsent or their reasons differ.
    std::optional<ExchangeOutcome> commonNotSentReason() const;

    // Sends to every device in turn; completes when the last one has ended (or the run was stopped or broke off).
    QCoro::Task<> send();
    // Lets the device in hand finish and starts no other.
    void stop();
    // The reload after the run has ended: for each applied device, the record the zone server now lists, or
    // nullptr when the reload failed or did not list it; with `absenceUnchecked` a device not listed is left
    // unchecked rather than not stored. Every result is final from here on.
    void readBackDone(const std::function<const DeviceRecord*(const QString& mac)>& listed,
                      bool absenceUnchecked = false);
    // Tells the watchers, once the owner has acted on the results.
    void announceFinished() { emit finished(); }

signals:
    // A device is in hand.
    void deviceStarted(int index);
    void deviceEnded(int index);
    void stopRequested();
    // Sending has ended; the read-back follows.
    void sendingEnded();
    // The read-back is done, every result final, and the owner has acted on them.
    void finished();

private:
    void markRestNotSent(qsizetype from, const ExchangeOutcome& why);

    QList<BulkDeviceResult> _results;
    Save _save;
    Phase _phase = Phase::Idle;
    bool _stopping = false;
    int _current = -1;
    int _ended = 0;
};

} // namespace joyra
