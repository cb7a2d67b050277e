#pragma once

#include "messaging/Exchanges.h"
#include "protocol/DeviceRecord.h"
#include "protocol/ZoneProtocol.h"
#include "zone/BulkSettings.h"
#include "zone/DeviceSelection.h"
#include "zone/OfflineWatch.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace joyra {

// The version the zone server reports when it differs from the running one: the first record in reply order with
// 16 fields or more whose trimmed latest version is neither empty nor the running version (an exact comparison, no
// version ordering), or nothing.
std::optional<QString> differingVersion(const DeviceList& records, const QString& runningVersion);

// Whether a record read back from the zone server holds what a save sent: the volume, the rotation where one was
// sent and the nickname where one was sent, each as the page would read it again.
bool holdsSaved(const DeviceRecord& record, const SavedSettings& saved);
// Whether the zone can show this nickname as it was sent: a reply cannot carry its own separators, so the zone shows
// a nickname holding "/" or "|" in a form of its choosing, and such a nickname is never compared.
bool nicknameCheckable(const QString& nickname);

// What a read-back could tell of a save, so that its notice claims no more than was compared.
enum class ReadBackFinding
{
    NotStored,
    Stored,
    // The volume or rotation the save changed is stored; its nickname could not be compared.
    StoredNicknameUnchecked,
    // The save changed only a nickname that cannot be compared: nothing of it was checked.
    NothingChecked,
};
ReadBackFinding readBackFinding(const SavedSettings& saved, bool stored);

// The two calls the device list makes to its zone. Plain functions, so that a test can script the zone; they must
// not keep anything of the function object once they have returned (the task they return runs on without it).
struct DeviceListRequests
{
    std::function<QCoro::Task<DeviceListLoad>(int familyCode, int detailCode, std::shared_ptr<ExchangeCancel> cancel)>
        loadDeviceList;
    // Reports how the save ended; Done when there was nothing to send.
    std::function<QCoro::Task<ExchangeOutcome>(std::shared_ptr<DeviceRecord> record, const QString& text)> saveRemark;
    // One device's settings on a settings connection of its own, as the device page sends them.
    std::function<QCoro::Task<ExchangeOutcome>(DeviceSettings settings)> saveSettings;
    // A load after a save has shown whether the zone server holds it (for the history); optional.
    std::function<void(const QString& mac, bool stored)> readBack;

    // The session's own operations.
    static DeviceListRequests of(ZoneSession& session);
};

// A memo the zone server has not confirmed: the text the administrator handed on and how its last save ended.
struct UnsavedMemo
{
    QString text;
    ExchangeOutcome outcome;
};

// The device list's rules without its widgets: which families and details are offered and which request a choice
// sends, the newest load winning, the reload after a saved device page, the update prompt at most once per page,
// memos handed on before a reload, memos whose save failed kept through reloads, and the search and offline switch
// that hold through reloads. The screen renders it and reports the operator's clicks; it lives as long as the
// screen.
class DeviceListFlow : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        // Decides the families offered, once: later changes of the zone's flags do not alter the choice.
        ZoneFlags zoneFlags;
        // The wait after a saved device page before the list loads again.
        std::chrono::milliseconds reloadAfterSave{100};
        // Compared with the versions the zone server reports.
        QString runningVersion;
        // The range of the random wait before the one retry of a load or memo save that another console of the zone
        // may have pushed off the broker (ZoneTimings).
        std::chrono::milliseconds takeoverRetryMin{1000};
        std::chrono::milliseconds takeoverRetryMax{3000};
    };

    // Against the session: its flags, its reload wait, the compiled-in version and its operations.
    explicit DeviceListFlow(ZoneSession& session, QObject* parent = nullptr);
    // Against the session with other operations (a test's scripted zone).
    DeviceListFlow(ZoneSession& session, DeviceListRequests requests, QObject* parent = nullptr);
    DeviceListFlow(Settings settings, DeviceListRequests requests, QObject* parent = nullptr);
    // A load still waiting closes its connection now rather than at its limit; a bulk change under way stops after
    // the device in hand.
    ~DeviceListFlow() override;

    // The family codes offered, in the selector's order: "all" first.
    const QList<int>& families() const { return _families; }
    int family() const { return _family; }
    // The detail code of the chosen family; 0 (the whole family) for a family without details.
    int detail() const { return _detail; }
    // The family whose detail selector shows, or FamilyCode::all while none does.
    int detailFamily() const;

    bool isLoading() const { return _currentLoad != nullptr; }
    // A load or memo save that another console of the zone may have pushed off the broker is to be tried once more,
    // after the random wait. Any load started meanwhile takes the load's place; a later save or a discard of the
    // same memo takes the memo's.
    bool isTakeoverRetryPending() const { return _takeoverRetry.isActive() || _memoRetriesPending > 0; }
    // The update prompt has been asked for on this page.
    bool promptShown() const { return _promptShown; }
    // When a load last brought the zone's records; invalid before the first one.
    const QDateTime& lastLoaded() const { return _lastLoaded; }
    // The devices whose last save the zone server has not yet been seen to hold.
    QStringList notStoredMacs() const { return _notStored.keys(); }
    bool isNotStored(const QString& mac) const { return _notStored.contains(mac); }

    // The devices picked for a bulk change. A load that succeeds drops those it no longer lists.
    DeviceSelection& selection() { return _selection; }
    const DeviceSelection& selection() const { return _selection; }
    // The records of the last load that succeeded, in reply order; empty before the first.
    const DeviceList& records() const { return _records; }
    // The selected devices among them, in reply order (a MAC listed twice gives both records).
    DeviceList selectedRecords() const;

    // Starts a bulk change over these devices (bulkTargets() picks them) unless one is under way or it would send
    // nothing; null when refused. The flow owns the run: once the last device has ended it waits as after a saved
    // page, loads the list once, reads every applied device back, and leaves selected the devices that did not
    // succeed, so that a retry is one press. Until then the run is bulkRun().
    std::shared_ptr<BulkRun> startBulk(const DeviceList& targets, const BulkChange& change);
    // The bulk change under way, from its start to its read-back; null when none is.
    const std::shared_ptr<BulkRun>& bulkRun() const { return _bulk; }

    const QString& searchText() const { return _searchText; }
    bool offlineOnly() const { return _offlineOnly; }

    // What the loads have shown of each device's online state, the muted devices and the offline alerts.
    OfflineWatch& offlineWatch() { return _offlineWatch; }
    const OfflineWatch& offlineWatch() const { return _offlineWatch; }

    // A family chosen resets the details and loads again, also for the family already chosen.
    void chooseFamily(int familyCode);
    // A detail of the chosen family; loads again.
    void chooseDetail(int detailCode);
    // Starts a new load with the current choice. The newest load always wins: one still waiting is cancelled and its
    // outcome, whatever it is, changes nothing. Completes when the load has ended or was replaced.
    QCoro::Task<> loadDeviceList();
    // The operator stops the load under way: its connection is closed now, its outcome changes nothing, and the page
    // keeps what it showed. Saves waiting to be read back wait for the next load.
    void stopLoading();
    // A device page opened from the list has closed with this result: true or SavedSettings (saved) loads again
    // after the wait; with SavedSettings the reloaded record is then compared with what was sent. The wait is the
    // flow's own timer, not a coroutine's: the window may close and the application quit within it, and a coroutine
    // suspended when the loop ends is never resumed nor freed.
    void pageClosed(QVariant result);
    // The operator handed on a memo (also again, to retry a failed save). Completes when the save has ended.
    QCoro::Task<> submitMemo(std::shared_ptr<DeviceRecord> record, QString text);
    // The memos whose last save failed, by the device's MAC. Each stays until a save of that device's memo succeeds,
    // a load brings it as the stored memo, or the operator discards it; the screen shows them over reloaded records.
    const QHash<QString, UnsavedMemo>& unsavedMemos() const { return _unsavedMemos; }
    // The operator gave up the unsaved memo of this device; a save of it still under way no longer counts.
    void discardMemo(const QString& mac);
    // Narrows the loaded records without a request.
    void setFilter(const QString& searchText, bool offlineOnly);

signals:
    // The family, the detail or the detail selector shown changed.
    void choiceChanged();
    // A reload or a narrowing is about to start: a memo still being edited must be handed on now, before the
    // load connects or its card may hide.
    void memoEditDue();
    void loadStarted();
    // The load that just ended is tried once more after `wait`: the broker closed its connection under the zone serial.
    void takeoverRetryScheduled(std::chrono::milliseconds wait);
    // The operator stopped the load under way (stopLoading()); no loadEnded follows for it.
    void loadStopped();
    // The load that owns the page has ended (never a replaced one).
    void loadEnded(const joyra::DeviceListLoad& load);
    // Once per page: the zone reports another version than the running one.
    void updatePromptWanted(const QString& latestVersion);
    void filterChanged();
    // The load after a saved page has ended: stored says whether the zone server holds what was sent. Comes after
    // loadEnded and notStoredChanged.
    void saveReadBack(const joyra::SavedSettings& saved, bool stored);
    // The set of devices whose save the zone server has not been seen to hold changed.
    void notStoredChanged();
    // A memo save ended (never one superseded by a later save of the same device's memo or a discard).
    void memoSaveEnded(std::shared_ptr<joyra::DeviceRecord> record, const QString& text,
                       const joyra::ExchangeOutcome& outcome);

private:
    QCoro::Task<> saveMemoOnce(std::shared_ptr<DeviceRecord> record, QString text, bool retry);
    std::chrono::milliseconds takeoverRetryWait() const;
    QCoro::Task<> runBulk(std::shared_ptr<BulkRun> run);
    void startReloadWait();
    void readBackBulk(const DeviceListLoad& load, bool coversAll);
    void buildFamilies(const ZoneFlags& flags);
    void offerUpdate(const DeviceList& records);
    // `coversAll`: the load asked for every device, so one it does not list is not there.
    void readBack(const DeviceListLoad& load, bool coversAll);
    // Drops the unsaved memos that the loaded records hold as stored.
    void forgetStoredMemos(const DeviceList& records);

    Settings _settings;
    DeviceListRequests _requests;
    QList<int> _families;
    int _family = 0;
    int _detail = 0;
    bool _promptShown = false;
    QString _searchText;
    bool _offlineOnly = false;
    // The load that may still change the page; an older one that ends finds itself replaced.
    std::shared_ptr<ExchangeCancel> _currentLoad;
    QDateTime _lastLoaded;
    // Saves the next load to end is to read back.
    QList<SavedSettings> _readBacks;
    // The reload after a closed page: saves it is to read back, and its whole wait, which a timer may cut short.
    QList<SavedSettings> _awaitingReload;
    std::shared_ptr<BulkRun> _awaitingBulk;
    QTimer _reloadTimer;
    QElapsedTimer _reloadWait;
    QTimer _takeoverRetry;
    // The load starting now is that retry: if it too is pushed off, the banner stays and the operator decides.
    bool _retryingTakeover = false;
    int _memoRetriesPending = 0;
    // By MAC: the last save of a device whose record did not (yet) show it stored.
    QHash<QString, SavedSettings> _notStored;
    QHash<QString, UnsavedMemo> _unsavedMemos;
    DeviceSelection _selection;
    DeviceList _records;
    std::shared_ptr<BulkRun> _bulk;
    OfflineWatch _offlineWatch;
    // The bulk change the next load to end is to read back.
    std::shared_ptr<BulkRun> _bulkReadBack;
    // Per MAC, the number of the latest memo save or discard: an earlier save that ends later changes nothing.
    QHash<QString, quint64> _memoTurns;
    quint64 _memoTurn = 0;
};

} // namespace joyra
