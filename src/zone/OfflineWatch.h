#pragma once

#include "protocol/DeviceRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

namespace joyra {

// What this console has seen of one device's online state over the run. The record carries no time: only loads show
// the state, so "offline since" is the first load that found the device offline.
struct DevicePresence
{
    bool online = false;
    // The last load that found the device online; invalid while none did.
    QDateTime lastSeenOnline;
    // Offline devices: the first load that found it offline. When that was the first load to list the device at
    // all (sinceUnknown), it went offline at some time before.
    QDateTime offlineSince;
    bool sinceUnknown = false;
    // The device went offline or came back, and the operator has not looked at it since.
    bool changeUnseen = false;
    // Its offline alert went out, so its return gets one too.
    bool alerted = false;
};

// A device an alert names: its MAC and its name as the list shows it.
struct PresenceAlert
{
    QString mac;
    QString name;
    // Offline alerts: since when.
    QDateTime offlineSince;
    bool sinceUnknown = false;
};

// Keeps, per device, when it was last seen online and since when it is offline, and decides the alerts: a device
// that stays offline past the grace period raises one alert, and one when it is back; a device that comes back
// within the grace period raises none, so a flapping device stays quiet. Muted devices ("점검 중") raise none. Alerts
// are decided only while alerting is on; the presence is kept always.
class OfflineWatch : public QObject
{
    Q_OBJECT
public:
    explicit OfflineWatch(QObject* parent = nullptr);

    std::chrono::milliseconds grace() const { return _grace; }
    void setGrace(std::chrono::milliseconds grace) { _grace = grace; }
    bool isAlerting() const { return _alerting; }
    void setAlerting(bool alerting) { _alerting = alerting; }

    // A load found these records at `now`. Devices it does not list keep what was known of them.
    void observe(const DeviceList& records, const QDateTime& now);
    // Null for a device no load has listed.
    const DevicePresence* presence(const QString& mac) const;

    bool isMuted(const QString& mac) const { return _muted.contains(mac.trimmed()); }
    const QSet<QString>& mutedMacs() const { return _muted; }
    void setMuted(const QString& mac, bool muted);
    // As remembered from an earlier run.
    void setMutedMacs(const QSet<QString>& macs);

    // The operator has looked at the device (or at every one).
    void markSeen(const QString& mac);
    void markAllSeen();
    int unseenCount() const;

signals:
    void presenceChanged();
    void mutedChanged();
    // One observation's alerts: devices past the grace period, and devices back after theirs went out.
    void alertsDue(const QList<joyra::PresenceAlert>& wentOffline, const QList<joyra::PresenceAlert>& cameBack);

private:
    QHash<QString, DevicePresence> _presence;
    QSet<QString> _muted;
    std::chrono::milliseconds _grace{std::chrono::minutes(10)};
    bool _alerting = false;
};

} // namespace joyra
