#include "zone/OfflineWatch.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"

namespace joyra {

OfflineWatch::OfflineWatch(QObject* parent) : QObject(parent)
{}

void OfflineWatch::observe(const DeviceList& records, const QDateTime& now)
{
    QList<PresenceAlert> wentOffline;
    QList<PresenceAlert> cameBack;
    bool changed = false;
    for (const auto& record : records) {
        if (!record)
            continue;
        const std::optional<DeviceLook> look = listLook(*record);
        if (!look)
            continue;
        const QString mac = record->mac().trimmed();
        if (mac.isEmpty())
            continue;
        const auto known = _presence.find(mac);
        const bool first = known == _presence.end();
        DevicePresence& presence = first ? _presence[mac] : *known;
        const bool muted = _muted.contains(mac);
        const auto alertOf = [&] {
            return PresenceAlert{mac, displayText(nickOr(look->label, *record)), presence.offlineSince,
                                 presence.sinceUnknown};
        };
        if (record->isOnline()) {
            if (!first && !presence.online) {
                presence.changeUnseen = true;
                if (presence.alerted && _alerting && !muted)
                    cameBack.append(alertOf());
            }
            changed = changed || first || !presence.online;
            presence.online = true;
            presence.alerted = false;
            presence.lastSeenOnline = now;
            presence.offlineSince = QDateTime();
            presence.sinceUnknown = false;
            continue;
        }
        if (first || presence.online) {
            presence.changeUnseen = !first;
            presence.online = false;
            presence.offlineSince = now;
            presence.sinceUnknown = first;
            presence.alerted = false;
            changed = true;
        }
        if (_alerting && !muted && !presence.alerted &&
            presence.offlineSince.msecsTo(now) >= std::chrono::milliseconds(_grace).count()) {
            presence.alerted = true;
            wentOffline.append(alertOf());
        }
    }
    if (changed)
        emit presenceChanged();
    if (!wentOffline.isEmpty() || !cameBack.isEmpty())
        emit alertsDue(wentOffline, cameBack);
}

const DevicePresence* OfflineWatch::presence(const QString& mac) const
{
    const auto found = _presence.constFind(mac.trimmed());
    return found == _presence.cend() ? nullptr : &*found;
}

void OfflineWatch::setMuted(const QString& mac, bool muted)
{
    const QString key = mac.trimmed();
    if (key.isEmpty() || _muted.contains(key) == muted)
        return;
    if (muted)
        _muted.insert(key);
    else
        _muted.remove(key);
    emit mutedChanged();
}

void OfflineWatch::setMutedMacs(const QSet<QString>& macs)
{
    if (macs == _muted)
        return;
    _muted = macs;
    emit mutedChanged();
}

void OfflineWatch::markSeen(const QString& mac)
{
    const auto found = _presence.find(mac.trimmed());
    if (found == _presence.end() || !found->changeUnseen)
        return;
    found->changeUnseen = false;
    emit presenceChanged();
}

void OfflineWatch::markAllSeen()
{
    bool changed = false;
    for (DevicePresence& presence : _presence) {
        changed = changed || presence.changeUnseen;
        presence.changeUnseen = false;
    }
    if (changed)
        emit presenceChanged();
}

int OfflineWatch::unseenCount() const
{
    int count = 0;
    for (const DevicePresence& presence : _presence)
        count += presence.changeUnseen ? 1 : 0;
    return count;
}

} // namespace joyra
