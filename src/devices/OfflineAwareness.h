#pragma once

#include "zone/AutoRefresh.h"
#include "zone/OfflineWatch.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QSpinBox;
class QToolButton;

namespace joyra {

class AppBar;
class DeviceListFlow;
class DeviceListView;
class DesktopNotifier;
class HomeScreen;
class SettingsStore;
class ZoneSession;

// The device list's offline awareness, off until the operator switches it on in the list's header: the automatic
// refresh (every 1 to 60 minutes, 5 by default, spread by ±20 %) while the window is not minimised, no page lies over
// the list and no save, memo or bulk change is in flight; a desktop notification for the devices that stay offline
// past the grace period (10 minutes by default) and one when they are back; and the devices muted for maintenance
// ("점검 중"), which raise none and which a bulk change leaves out. The switch, the intervals and the muted devices
// of each zone are remembered in the settings store.
class OfflineAwareness : public QObject
{
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;

    // `store` may be null (nothing is remembered); `notify` null sends desktop notifications.
    OfflineAwareness(HomeScreen& home, ZoneSession& session, DeviceListFlow& flow, std::shared_ptr<SettingsStore> store,
                     Notify notify);
    ~OfflineAwareness() override;

    // The switch with its menu, and the way to "변경 기록", in the list's app bar.
    void addControls(AppBar* bar);
    // The list whose cards the operator looks at and mutes, once it is built.
    void attachList(DeviceListView& list);

    AutoRefresh& autoRefresh() { return _refresh; }
    bool isEnabled() const { return _refresh.isEnabled(); }
    void setEnabled(bool enabled);
    void setIntervalMinutes(int minutes);
    void setGraceMinutes(int minutes);
    // The device's mute, as the list's context menu sets it.
    void setMuted(const QString& mac, bool muted);
    // Whether a refresh must wait now.
    bool isBlocked() const;
    // The interval, the grace period and "바뀐 상태 모두 확인", in a dialog over the list.
    void openOptions();
    QDialog* options() const { return _options; }

signals:
    void enabledChanged(bool enabled);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void raiseAlerts(const QList<PresenceAlert>& wentOffline, const QList<PresenceAlert>& cameBack);
    void showContextMenu(const QPoint& position, bool keyboard);
    void updateSwitch();
    void remember(const QString& key, const QString& value);
    QString mutedKey() const;

    HomeScreen& _home;
    ZoneSession& _session;
    DeviceListFlow& _flow;
    DeviceListView* _list = nullptr;
    std::shared_ptr<SettingsStore> _store;
    Notify _notify;
    AutoRefresh _refresh;
    DesktopNotifier* _notifier = nullptr;
    QToolButton* _switch = nullptr;
    QPointer<QDialog> _options;
    QPointer<QSpinBox> _interval;
    QPointer<QSpinBox> _grace;
    QPointer<QPushButton> _seenButton;
    QWidget* _watchedWindow = nullptr;
};

} // namespace joyra
