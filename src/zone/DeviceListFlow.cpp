#include "zone/DeviceListFlow.h"

#include "JoyraConfig.h"
#include "protocol/DeviceCatalogue.h"
#include "zone/ChangeHistory.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace joyra {

namespace {

// The one reading of a load's outcome here: a load the session gave up leaves the page as it is.
bool gaveUp(const DeviceListLoad& load)
{
    return load.outcome.status == ExchangeOutcome::Status::Cancelled;
}

} // namespace

std::optional<QString> differingVersion(const DeviceList& records, const QString& runningVersion)
{
    for (const auto& record : records) {
        if (!record->has(DeviceField::latestVersion))
            continue;
        const QString version = record->latestVersion().trimmed();
        if (!version.isEmpty() && version != runningVersion)
            return version;
    }
    return std::nullopt;
}

bool nicknameCheckable(const QString& nickname)
{
    return !nickname.contains(QLatin1Char('/')) && !nickname.contains(QLatin1Char('|'));
}

ReadBackFinding readBackFinding(const SavedSettings& saved, bool stored)
{
    if (!stored)
        return ReadBackFinding::NotStored;
    if (!saved.nickname || nicknameCheckable(*saved.nickname))
        return ReadBackFinding::Stored;
    return saved.valuesChanged ? ReadBackFinding::StoredNicknameUnchecked : ReadBackFinding::NothingChecked;
}

bool holdsSaved(const DeviceRecord& record, const SavedSettings& saved)
{
    // The save sent the MAC trimmed; the zone lists it as it keeps it.
    if (record.mac().trimmed() != saved.mac)
        return false;
    if (saved.volumePercent && parseLenientDouble(record.volume()) != double(*saved.volumePercent))
        return false;
    if (saved.rotation && parseLenientInt(record.rotation()) != *saved.rotation)
        return false;
    if (saved.nickname && nicknameCheckable(*saved.nickname) &&
        record.nickname().trimmed() != saved.nickname->trimmed())
        return false;
    return true;
}

DeviceListRequests DeviceListRequests::of(ZoneSession& session)
{
    DeviceListRequests requests;
    requests.loadDeviceList = [&session](int familyCode, int detailCode, std::shared_ptr<ExchangeCancel> cancel) {
        return session.loadDeviceList(familyCode, detailCode, std::move(cancel));
    };
    requests.saveRemark = [&session](std::shared_ptr<DeviceRecord> record, const QString& text) {
        return session.saveRemark(std::move(record), text);
    };
    requests.saveSettings = [&session](DeviceSettings settings) { return session.saveSettings(std::move(settings)); };
    requests.readBack = [&session](const QString& mac, bool stored) {
        if (session.history())
            session.history()->noteReadBack(session.zoneSerial().value_or(QString()), mac, stored);
    };
    return requests;
}

DeviceListFlow::DeviceListFlow(ZoneSession& session, QObject* parent)
    : DeviceListFlow(session, DeviceListRequests::of(session), parent)
{}

DeviceListFlow::DeviceListFlow(ZoneSession& session, DeviceListRequests requests, QObject* parent)
    : DeviceListFlow(Settings{session.zoneFlags(), session.timings().reloadAfterSave, config::appVersion(),
                              session.timings().takeoverRetryMin, session.timings().takeoverRetryMax},
                     std::move(requests), parent)
{
    // The application is ending: the device in hand is finished, and no other one is started.
    connect(&session, &ZoneSession::windingDown, this, [this] {
        if (_bulk)
            _bulk->stop();
    });
}

DeviceListFlow::DeviceListFlow(Settings settings, DeviceListRequests requests, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _requests(std::move(requests))
{
    buildFamilies(_settings.zoneFlags);
    _reloadTimer.setSingleShot(true);
    _reloadTimer.setTimerType(Qt::PreciseTimer);
    connect(&_reloadTimer, &QTimer::timeout, this, [this] {
        const auto left = _settings.reloadAfterSave - std::chrono::milliseconds(_reloadWait.elapsed());
        if (left.count() > 0) {
            _reloadTimer.start(left);
            return;
        }
        // Read back by the load that starts now or by any newer one that replaces it: both ask after the save.
        _readBacks << std::exchange(_awaitingReload, {});
        if (_awaitingBulk)
            _bulkReadBack = std::exchange(_awaitingBulk, nullptr);
        loadDeviceList();
    });
    _takeoverRetry.setSingleShot(true);
    connect(&_takeoverRetry, &QTimer::timeout, this, [this] {
        _retryingTakeover = true;
        loadDeviceList();
    });
}

std::chrono::milliseconds DeviceListFlow::takeoverRetryWait() const
{
    const qint64 low = _settings.takeoverRetryMin.count();
    const qint64 high = std::max(low, qint64(_settings.takeoverRetryMax.count()));
    return std::chrono::milliseconds(QRandomGenerator::global()->bounded(low, high + 1));
}

DeviceListFlow::~DeviceListFlow()
{
    // The device in hand is finished by the session; nothing more is sent for a list that has gone.
    if (_bulk)
        _bulk->stop();
    // Taken first: a cancel may end the waiting load at once, and it must find itself replaced.
    if (const auto load = std::exchange(_currentLoad, nullptr))
        load->cancel();
}

void DeviceListFlow::buildFamilies(const ZoneFlags& flags)
{
    _families = {FamilyCode::all};
    if (flags.hasHopmatTindo)
        _families << FamilyCode::hopmatTindo;
    if (flags.hasHopmatVexa)
        _families << FamilyCode::hopmatVexa;
    if (flags.hasMunto)
        _families << FamilyCode::munto;
}

int DeviceListFlow::detailFamily() const
{
    const DeviceFamily* family = familyByCode(_family);
    return family && !family->detailLabels.isEmpty() ? _family : FamilyCode::all;
}

void DeviceListFlow::chooseFamily(int familyCode)
{
    if (!_families.contains(familyCode))
        return;
    _family = familyCode;
    _detail = 0;
    emit choiceChanged();
    loadDeviceList();
}

void DeviceListFlow::chooseDetail(int detailCode)
{
    const DeviceFamily* family = familyByCode(_family);
    if (!family || detailCode < 0 || detailCode >= family->detailLabels.size())
        return;
    _detail = detailCode;
    emit choiceChanged();
    loadDeviceList();
}

QCoro::Task<> DeviceListFlow::loadDeviceList()
{
    // Handed on before the load connects, so that the session sends the memo first.
    emit memoEditDue();
    // Any load, the operator's too, takes the place of a retry still waiting.
    const bool retry = std::exchange(_retryingTakeover, false);
    _takeoverRetry.stop();
    auto cancel = std::make_shared<ExchangeCancel>();
    // The newest load wins: the one still waiting is given up, its connection closed and its reply ignored. It is
    // replaced before it is cancelled, since a cancel may end it at once.
    if (const auto replaced = std::exchange(_currentLoad, cancel))
        replaced->cancel();
    emit loadStarted();

    const QPointer<DeviceListFlow> self(this);
    // Only a load of every family and detail shows that a device it does not list is not there.
    const bool coversAll = _family == FamilyCode::all && _detail == 0;
    const DeviceListLoad load = co_await _requests.loadDeviceList(_family, _detail, cancel);
    if (!self || _currentLoad != cancel)
        co_return;
    _currentLoad.reset();
    if (gaveUp(load))
        co_return;
    if (load.outcome.ok()) {
        _lastLoaded = QDateTime::currentDateTime();
        _records = load.records;
        QSet<QString> listed;
        for (const auto& record : _records)
            listed.insert(record->mac());
        _selection.keepOnly(listed);
        if (!self)
            co_return;
        _offlineWatch.observe(_records, _lastLoaded);
        if (!self)
            co_return;
    }
    forgetStoredMemos(load.records);
    emit loadEnded(load);
    if (!self)
        co_return;
    // Another console of the zone has most likely taken the identifier for its own load, which ends in moments;
    // one more try after a random wait, so the two do not keep pushing each other off.
    if (load.outcome.trouble == ConnectionTrouble::IdentifierTakenOver && !retry) {
        const std::chrono::milliseconds wait = takeoverRetryWait();
        _takeoverRetry.start(wait);
        emit takeoverRetryScheduled(wait);
        if (!self)
            co_return;
    }
    readBack(load, coversAll);
    if (self)
        readBackBulk(load, coversAll);
    if (self)
        offerUpdate(load.records);
}

void DeviceListFlow::stopLoading()
{
    // Replaced by nothing before it is cancelled, as by a newer load: a cancel may end it at once.
    const auto stopped = std::exchange(_currentLoad, nullptr);
    if (!stopped)
        return;
    stopped->cancel();
    emit loadStopped();
}

void DeviceListFlow::pageClosed(QVariant result)
{
    if (result.metaType() == QMetaType::fromType<SavedSettings>())
        _awaitingReload << result.value<SavedSettings>();
    else if (result != QVariant(true))
        return;
    startReloadWait();
}

void DeviceListFlow::startReloadWait()
{
    // The zone server is given its moment to store what was sent, counted from the last save that ended.
    _reloadWait.start();
    _reloadTimer.start(_settings.reloadAfterSave);
}

void DeviceListFlow::readBack(const DeviceListLoad& load, bool coversAll)
{
    const QList<SavedSettings> checks = std::exchange(_readBacks, {});
    bool changed = false;
    const auto recordOf = [&load](const QString& mac) -> const DeviceRecord* {
        for (const auto& record : load.records)
            if (record->mac().trimmed() == mac)
                return record.get();
        return nullptr;
    };
    if (load.outcome.ok()) {
        // A later load that shows an earlier save stored clears its mark; one without the device leaves it.
        for (auto it = _notStored.begin(); it != _notStored.end();) {
            const DeviceRecord* record = recordOf(it.key());
            if (record && holdsSaved(*record, it.value())) {
                if (_requests.readBack)
                    _requests.readBack(it.key(), true);
                it = _notStored.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    QList<std::pair<SavedSettings, bool>> results;
    for (const SavedSettings& saved : checks) {
        // A reload that failed proves nothing stored. One that succeeded without the device decides only when it
        // asked for every device: a family or detail chosen meanwhile says nothing of it, and a later load does.
        const DeviceRecord* record = load.outcome.ok() ? recordOf(saved.mac) : nullptr;
        if (!record && load.outcome.ok() && !coversAll) {
            _readBacks << saved;
            continue;
        }
        const bool stored = record && holdsSaved(*record, saved);
        if (stored) {
            changed = _notStored.remove(saved.mac) > 0 || changed;
        } else {
            _notStored.insert(saved.mac, saved);
            changed = true;
        }
        results.append({saved, stored});
        if (_requests.readBack)
            _requests.readBack(saved.mac, stored);
    }
    const QPointer<DeviceListFlow> self(this);
    if (changed)
        emit notStoredChanged();
    for (const auto& [saved, stored] : results) {
        if (!self)
            return;
        emit saveReadBack(saved, stored);
    }
}

QCoro::Task<> DeviceListFlow::submitMemo(std::shared_ptr<DeviceRecord> record, QString text)
{
    return saveMemoOnce(std::move(record), std::move(text), false);
}

QCoro::Task<> DeviceListFlow::saveMemoOnce(std::shared_ptr<DeviceRecord> record, QString text, bool retry)
{
    if (!_requests.saveRemark || !record)
        co_return;
    // Everything the save's end needs is held here: the flow may be gone by then.
    const QString mac = record->mac();
    const quint64 turn = ++_memoTurn;
    _memoTurns.insert(mac, turn);
    const QPointer<DeviceListFlow> self(this);
    const ExchangeOutcome outcome = co_await _requests.saveRemark(record, text);
    if (!self || _memoTurns.value(mac) != turn)
        co_return;
    if (outcome.ok())
        _unsavedMemos.remove(mac);
    else
        _unsavedMemos.insert(mac, UnsavedMemo{text.trimmed(), outcome});
    emit memoSaveEnded(record, text.trimmed(), outcome);
    // As for a load: once more after a random wait, unless a later save or a discard of this memo comes first.
    if (self && outcome.trouble == ConnectionTrouble::IdentifierTakenOver && !retry) {
        ++_memoRetriesPending;
        QTimer::singleShot(takeoverRetryWait(), this, [this, record, text, mac, turn] {
            --_memoRetriesPending;
            if (_memoTurns.value(mac) == turn)
                saveMemoOnce(record, text, true);
        });
    }
}

void DeviceListFlow::discardMemo(const QString& mac)
{
    _memoTurns.insert(mac, ++_memoTurn);
    _unsavedMemos.remove(mac);
}

void DeviceListFlow::forgetStoredMemos(const DeviceList& records)
{
    if (_unsavedMemos.isEmpty())
        return;
    for (const auto& record : records) {
        if (!record || !record->has(DeviceField::memo))
            continue;
        const auto unsaved = _unsavedMemos.constFind(record->mac());
        // The zone server has it after all (only the acknowledgement was lost, or another save stored it).
        if (unsaved != _unsavedMemos.cend() && unsaved->text == record->memo())
            _unsavedMemos.erase(unsaved);
    }
}

std::shared_ptr<BulkRun> DeviceListFlow::startBulk(const DeviceList& targets, const BulkChange& change)
{
    if (_bulk || !_requests.saveSettings)
        return {};
    auto run = std::make_shared<BulkRun>(targets, change, _requests.saveSettings);
    if (run->total() == 0)
        return {};
    _bulk = run;
    runBulk(run);
    return run;
}

QCoro::Task<> DeviceListFlow::runBulk(std::shared_ptr<BulkRun> run)
{
    const QPointer<DeviceListFlow> self(this);
    co_await run->send();
    if (!self)
        co_return;
    // One reload for the whole batch, after the same wait a saved page gets.
    self->_awaitingBulk = run;
    self->startReloadWait();
}

void DeviceListFlow::readBackBulk(const DeviceListLoad& load, bool coversAll)
{
    const std::shared_ptr<BulkRun> run = std::exchange(_bulkReadBack, nullptr);
    if (!run)
        return;
    // A reload that failed proves nothing stored; one of another family or detail leaves the devices it does not
    // list unchecked, for a later load to read back.
    run->readBackDone(
        [&load](const QString& mac) -> const DeviceRecord* {
            if (!load.outcome.ok())
                return nullptr;
            for (const auto& record : load.records) {
                if (record->mac().trimmed() == mac.trimmed())
                    return record.get();
            }
            return nullptr;
        },
        load.outcome.ok() && !coversAll);
    for (const BulkDeviceResult& result : run->results()) {
        if (result.status == BulkDeviceResult::Status::Applied && !result.stored)
            _readBacks << result.sent;
    }
    bool marksChanged = false;
    for (const BulkDeviceResult& result : run->results()) {
        if (!result.stored.has_value())
            continue;
        if (_requests.readBack)
            _requests.readBack(result.sent.mac, *result.stored);
        if (*result.stored) {
            marksChanged = _notStored.remove(result.sent.mac) > 0 || marksChanged;
        } else {
            _notStored.insert(result.sent.mac, result.sent);
            marksChanged = true;
        }
    }
    if (_bulk == run)
        _bulk.reset();
    const QPointer<DeviceListFlow> self(this);
    // Only devices the list shows stay selected: a bar that counts hidden ones would offer a change that reaches
    // none of them.
    QSet<QString> retry = run->unsucceededMacs();
    QSet<QString> listed;
    for (const auto& record : _records)
        listed.insert(record->mac());
    retry.intersect(listed);
    _selection.replace(retry);
    if (self && marksChanged)
        emit notStoredChanged();
    run->announceFinished();
}

DeviceList DeviceListFlow::selectedRecords() const
{
    DeviceList selected;
    if (_selection.isEmpty())
        return selected;
    for (const auto& record : _records) {
        if (_selection.contains(record->mac()))
            selected.push_back(record);
    }
    return selected;
}

void DeviceListFlow::setFilter(const QString& searchText, bool offlineOnly)
{
    if (searchText == _searchText && offlineOnly == _offlineOnly)
        return;
    emit memoEditDue();
    _searchText = searchText;
    _offlineOnly = offlineOnly;
    emit filterChanged();
}

void DeviceListFlow::offerUpdate(const DeviceList& records)
{
    if (_promptShown)
        return;
    const std::optional<QString> latest = differingVersion(records, _settings.runningVersion);
    if (!latest)
        return;
    _promptShown = true;
    emit updatePromptWanted(*latest);
}

} // namespace joyra
