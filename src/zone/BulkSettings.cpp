#include "zone/BulkSettings.h"

#include "core/Console.h"
#include "zone/DeviceListFlow.h"
#include "zone/FamilyRule.h"

#include <QDateTime>
#include <QPointer>

#include <utility>

namespace joyra {

std::optional<DeviceSettings> bulkSettingsFor(const std::shared_ptr<DeviceRecord>& record, const BulkChange& change)
{
    if (!record)
        return std::nullopt;
    DeviceSettings settings = settingsFor(record, {change.volumePercent, change.rotation, std::nullopt});
    if (!settings.volumePercent && !settings.rotation)
        return std::nullopt;
    return settings;
}

DeviceList bulkTargets(const DeviceList& records, const BulkChange& change, bool includeOffline)
{
    DeviceList targets;
    for (const auto& record : records) {
        if (record && (includeOffline || record->isOnline()) && bulkSettingsFor(record, change))
            targets.push_back(record);
    }
    return targets;
}

BulkRun::BulkRun(const DeviceList& targets, const BulkChange& change, Save save, QObject* parent)
    : QObject(parent), _save(std::move(save))
{
    // The history groups the devices of one run by it.
    const qint64 batch = QDateTime::currentMSecsSinceEpoch();
    for (const auto& record : targets) {
        const std::optional<DeviceSettings> settings = bulkSettingsFor(record, change);
        if (!settings)
            continue;
        BulkDeviceResult result;
        result.record = record;
        result.settings = *settings;
        result.settings.batch = batch;
        result.sent = savedFrom(*settings);
        _results.append(std::move(result));
    }
}

int BulkRun::count(BulkDeviceResult::Status status) const
{
    int n = 0;
    for (const auto& result : _results)
        n += result.status == status ? 1 : 0;
    return n;
}

int BulkRun::notStoredCount() const
{
    int n = 0;
    // An empty `stored` does not equal false, so applied devices are not counted here before the
    // read-back.
    for (const auto& result : _results)
        n += result.status == BulkDeviceResult::Status::Applied && result.stored == false ? 1 : 0;
    return n;
}

QSet<QString> BulkRun::unsucceededMacs() const
{
    QSet<QString> macs;
    for (const auto& result : _results) {
        // Before the read-back this includes applied devices too, because succeeded() needs
        // `stored` to be true.
        if (!result.succeeded() && result.record)
            macs.insert(result.record->mac());
    }
    return macs;
}

void BulkRun::stop()
{
    if (_phase != Phase::Sending || _stopping)
        return;
    // Only sets a flag, which send() reads before it starts the next device; the call in progress
    // is not interrupted.
    _stopping = true;
    emit stopRequested();
}

void BulkRun::markRestNotSent(qsizetype from, const ExchangeOutcome& why)
{
    for (qsizetype i = from; i < _results.size(); ++i) {
        _results[i].status = BulkDeviceResult::Status::NotSent;
        _results[i].outcome = why;
    }
}

std::optional<ExchangeOutcome> BulkRun::commonNotSentReason() const
{
    std::optional<ExchangeOutcome> common;
    for (const auto& result : _results) {
        if (result.status != BulkDeviceResult::Status::NotSent)
            continue;
        const ExchangeOutcome& why = result.outcome;
        if (!common)
            common = why;
        else if (why.status != common->status || why.trouble != common->trouble ||
                 why.refusedIdLength != common->refusedIdLength)
            return std::nullopt;
    }
    return common;
}

QCoro::Task<> BulkRun::send()
{
    if (_phase != Phase::Idle)
        co_return;
    _phase = Phase::Sending;
    const QPointer<BulkRun> self(this);
    for (qsizetype i = 0; i < _results.size(); ++i) {
        if (_stopping) {
            markRestNotSent(i, ExchangeOutcome::ended(ExchangeOutcome::Status::Cancelled));
            break;
        }
        _current = static_cast<int>(i);
        emit deviceStarted(_current);
        if (!self)
            co_return;
        // The call owns what it sends from here on: it closes its connection on every path, also when this run is
        // gone before it ends.
        const ExchangeOutcome outcome = co_await _save(_results.at(i).settings);
        if (!self)
            co_return;
        BulkDeviceResult& result = _results[i];
        result.outcome = outcome;
        const bool nothingSent = outcome.status == ExchangeOutcome::Status::ConnectFailed ||
                                 outcome.status == ExchangeOutcome::Status::NotConnected;
        if (outcome.ok())
            result.status = BulkDeviceResult::Status::Applied;
        else if (nothingSent && outcome.acknowledgedCount() == 0)
            result.status = BulkDeviceResult::Status::NotSent;
        else
            result.status = BulkDeviceResult::Status::Failed;
        // The operator reads our words for it in the summary; the library's own go to the console and the log.
        if (!outcome.ok() && !outcome.error.isEmpty())
            consoleLine(QStringLiteral("Bulk settings error for %1: %2").arg(result.settings.mac, outcome.error));
        ++_ended;
        _current = -1;
        emit deviceEnded(static_cast<int>(i));
        if (!self)
            co_return;
        // The broker that refused this device would refuse the next one too, for the same reason.
        if (nothingSent) {
            markRestNotSent(i + 1, outcome);
            break;
        }
    }
    _current = -1;
    _phase = Phase::ReadingBack;
    emit sendingEnded();
}

void BulkRun::readBackDone(const std::function<const DeviceRecord*(const QString& mac)>& listed, bool absenceUnchecked)
{
    if (_phase != Phase::ReadingBack)
        return;
    for (auto& result : _results) {
        if (result.status != BulkDeviceResult::Status::Applied)
            continue;
        result.readBack = true;
        const DeviceRecord* record = listed(result.record->mac());
        if (record || !absenceUnchecked)
            result.stored = record && holdsSaved(*record, result.sent);
    }
    _phase = Phase::Finished;
}

} // namespace joyra
