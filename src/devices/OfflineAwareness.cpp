#include "devices/OfflineAwareness.h"

#include "core/SettingsStore.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "history/HistoryLink.h"
#include "ui/AppBar.h"
#include "ui/DesktopNotifier.h"
#include "ui/DialogButtons.h"
#include "ui/Icons.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace joyra {

namespace {

const QString enabledKey = QStringLiteral("offline_awareness/enabled");
const QString intervalKey = QStringLiteral("offline_awareness/interval_minutes");
const QString graceKey = QStringLiteral("offline_awareness/grace_minutes");
constexpr int defaultGraceMinutes = 10;
constexpr int maxGraceMinutes = 240;

std::optional<int> storedNumber(SettingsStore* store, const QString& key, int low, int high)
{
    if (!store)
        return std::nullopt;
    try {
        const std::optional<QString> text = store->read(key);
        bool ok = false;
        const int value = text ? text->toInt(&ok) : 0;
        if (ok && value >= low && value <= high)
            return value;
    } catch (const SettingsStoreError&) {
        // The root page has said so already; the defaults hold.
    }
    return std::nullopt;
}

} // namespace

OfflineAwareness::OfflineAwareness(HomeScreen& home, ZoneSession& session, DeviceListFlow& flow,
                                   std::shared_ptr<SettingsStore> store, Notify notify)
    : QObject(&home), _home(home), _session(session), _flow(flow), _store(std::move(store)), _notify(std::move(notify))
{
    OfflineWatch& watch = _flow.offlineWatch();
    _refresh.setInterval(
        std::chrono::minutes(storedNumber(_store.get(), intervalKey, AutoRefresh::minMinutes, AutoRefresh::maxMinutes)
                                 .value_or(AutoRefresh::defaultMinutes)));
    watch.setGrace(
        std::chrono::minutes(storedNumber(_store.get(), graceKey, 1, maxGraceMinutes).value_or(defaultGraceMinutes)));
    if (_store) {
        try {
            const QString muted = _store->read(mutedKey()).value_or(QString());
            const QStringList macs = muted.split(QLatin1Char(','), Qt::SkipEmptyParts);
            watch.setMutedMacs(QSet<QString>(macs.cbegin(), macs.cend()));
        } catch (const SettingsStoreError&) {
            // The root page has said so already; no device is muted.
        }
    }
    _refresh.setBlocked([this] { return isBlocked(); });
    connect(&_refresh, &AutoRefresh::due, &_flow, [this] { _flow.loadDeviceList(); });
    connect(&_flow, &DeviceListFlow::loadEnded, this, [this] { _refresh.restart(); });
    connect(&_flow, &DeviceListFlow::loadStopped, this, [this] { _refresh.restart(); });
    connect(&_session, &ZoneSession::savesSettled, this, [this] { _refresh.unblocked(); });
    connect(&watch, &OfflineWatch::alertsDue, this, &OfflineAwareness::raiseAlerts);
    connect(&watch, &OfflineWatch::presenceChanged, this, &OfflineAwareness::updateSwitch);
    connect(&watch, &OfflineWatch::mutedChanged, this, [this] {
        QStringList macs(_flow.offlineWatch().mutedMacs().cbegin(), _flow.offlineWatch().mutedMacs().cend());
        macs.sort();
        remember(mutedKey(), macs.join(QLatin1Char(',')));
    });
    _home.installEventFilter(this);
    if (storedNumber(_store.get(), enabledKey, 0, 1).value_or(0) == 1)
        setEnabled(true);
}

OfflineAwareness::~OfflineAwareness() = default;

QString OfflineAwareness::mutedKey() const
{
    return QStringLiteral("offline_awareness/muted/") + _session.zoneSerial().value_or(QString());
}

void OfflineAwareness::remember(const QString& key, const QString& value)
{
    if (!_store)
        return;
    try {
        _store->write(key, value);
    } catch (const SettingsStoreError&) {
        // The switch holds for this run.
    }
}

void OfflineAwareness::addControls(AppBar* bar)
{
    QToolButton* history =
        bar->addAction(symbolIcon(Symbol::History, theme::text), tr("변경 기록"), QStringLiteral("historyButton"));
    history->setAccessibleName(tr("변경 기록"));
    connect(history, &QToolButton::clicked, this, [this, history] { openHistory(_session, {}, history); });

    _switch = bar->addAction(symbolIcon(Symbol::Autorenew, theme::text), tr("자동 새로고침"),
                             QStringLiteral("autoRefreshButton"));
    _switch->setCheckable(true);
    theme::setRole(_switch, theme::toggleButton);
    connect(_switch, &QToolButton::toggled, this, &OfflineAwareness::setEnabled);
    QToolButton* options = bar->addAction(symbolIcon(Symbol::Schedule, theme::text), tr("자동 새로고침 설정"),
                                          QStringLiteral("autoRefreshOptionsButton"));
    options->setAccessibleName(tr("자동 새로고침 설정"));
    connect(options, &QToolButton::clicked, this, &OfflineAwareness::openOptions);
    updateSwitch();
}

void OfflineAwareness::openOptions()
{
    if (_options) {
        _options->raise();
        _options->activateWindow();
        return;
    }
    // A dialog of its own rather than a menu: the operator tabs between its fields, and it opens without a nested
    // event loop.
    _options = new QDialog(&_home);
    _options->setObjectName(QStringLiteral("autoRefreshOptions"));
    _options->setWindowTitle(tr("자동 새로고침 설정"));
    _options->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(_options);
    layout->setContentsMargins(theme::sectionCardPadding, theme::sectionCardPadding, theme::sectionCardPadding,
                               theme::sectionCardPadding);
    layout->setSpacing(theme::sectionGap);
    auto* form = new QFormLayout;
    form->setSpacing(theme::gap);
    auto* enabled = new QCheckBox(tr("자동 새로고침과 오프라인 알림 켜기"), _options);
    enabled->setObjectName(QStringLiteral("autoRefreshEnabled"));
    enabled->setChecked(isEnabled());
    form->addRow(enabled);
    _interval = new QSpinBox(_options);
    _interval->setObjectName(QStringLiteral("autoRefreshInterval"));
    _interval->setRange(AutoRefresh::minMinutes, AutoRefresh::maxMinutes);
    _interval->setSuffix(tr("분"));
    _interval->setValue(int(std::chrono::duration_cast<std::chrono::minutes>(_refresh.interval()).count()));
    _interval->setAccessibleName(tr("새로고침 간격(분)"));
    form->addRow(tr("새로고침 간격"), _interval);
    _grace = new QSpinBox(_options);
    _grace->setObjectName(QStringLiteral("offlineGrace"));
    _grace->setRange(1, maxGraceMinutes);
    _grace->setSuffix(tr("분"));
    _grace->setValue(int(std::chrono::duration_cast<std::chrono::minutes>(_flow.offlineWatch().grace()).count()));
    _grace->setAccessibleName(tr("오프라인 알림 유예(분)"));
    form->addRow(tr("오프라인 알림 유예"), _grace);
    layout->addLayout(form);
    auto* note = new QLabel(tr("목록 위에 다른 화면이 열려 있거나 창이 최소화되어 있을 때, 저장 중일 때는 새로고침하지 "
                               "않습니다. 점검 중인 기기는 알리지 않습니다."),
                            _options);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    _seenButton = new QPushButton(_options);
    _seenButton->setObjectName(QStringLiteral("markAllSeenButton"));
    connect(_seenButton, &QPushButton::clicked, this, [this] { _flow.offlineWatch().markAllSeen(); });
    layout->addWidget(_seenButton, 0, Qt::AlignLeft);
    auto* close = dialogButton(tr("닫기"), QStringLiteral("closeButton"), _options);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, _options, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(enabled, &QCheckBox::toggled, this, &OfflineAwareness::setEnabled);
    connect(this, &OfflineAwareness::enabledChanged, enabled, &QCheckBox::setChecked);
    connect(_interval, &QSpinBox::valueChanged, this, &OfflineAwareness::setIntervalMinutes);
    connect(_grace, &QSpinBox::valueChanged, this, &OfflineAwareness::setGraceMinutes);
    updateSwitch();
    _options->open();
    enabled->setFocus(Qt::OtherFocusReason);
    updateSwitch();
}

void OfflineAwareness::attachList(DeviceListView& list)
{
    _list = &list;
    // Opening a device is looking at it.
    connect(_list, &DeviceListView::deviceOpened, this,
            [this](const std::shared_ptr<DeviceRecord>& record) { _flow.offlineWatch().markSeen(record->mac()); });
    // The operator looks at a card by moving to it or clicking it: what their keys and clicks leave current. A
    // reload or a search that moves the current card is no look.
    _list->installEventFilter(this);
    _list->viewport()->installEventFilter(this);
    // "점검 중" and the device's history, from the card's context menu (right click, or the menu key).
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _list->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position, true); });
    connect(_list->viewport(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position, false); });
}

void OfflineAwareness::setEnabled(bool enabled)
{
    if (enabled == _refresh.isEnabled()) {
        updateSwitch();
        return;
    }
    _flow.offlineWatch().setAlerting(enabled);
    _refresh.setEnabled(enabled);
    if (!_notify) {
        if (!_notifier)
            _notifier = new DesktopNotifier(this);
        _notifier->setActive(enabled, _home.window());
    }
    remember(enabledKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    updateSwitch();
    emit enabledChanged(enabled);
}

void OfflineAwareness::setIntervalMinutes(int minutes)
{
    minutes = std::clamp(minutes, AutoRefresh::minMinutes, AutoRefresh::maxMinutes);
    _refresh.setInterval(std::chrono::minutes(minutes));
    remember(intervalKey, QString::number(minutes));
    updateSwitch();
}

void OfflineAwareness::setGraceMinutes(int minutes)
{
    minutes = std::clamp(minutes, 1, maxGraceMinutes);
    _flow.offlineWatch().setGrace(std::chrono::minutes(minutes));
    remember(graceKey, QString::number(minutes));
}

void OfflineAwareness::setMuted(const QString& mac, bool muted)
{
    _flow.offlineWatch().setMuted(mac, muted);
}

bool OfflineAwareness::isBlocked() const
{
    const QWidget* window = _home.window();
    return (window && window->isMinimized()) || !_home.isVisible() || _session.savesInFlight() > 0 ||
           _flow.bulkRun() != nullptr || _flow.isLoading();
}

bool OfflineAwareness::eventFilter(QObject* watched, QEvent* event)
{
    if (_list && watched == _list && event->type() == QEvent::KeyPress) {
        // Shift+F10 is the menu key of keyboards that have none; only Windows turns it into a context menu itself.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            showContextMenu(QPoint(), true);
            return true;
        }
    }
    if (_list && (watched == _list || watched == _list->viewport()) &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)) {
        const auto record =
            _list->currentIndex().data(DeviceListModel::RecordRole).value<std::shared_ptr<DeviceRecord>>();
        if (record)
            _flow.offlineWatch().markSeen(record->mac());
    }
    if (watched == &_home && event->type() == QEvent::Show) {
        // The window the list lives in, whose minimising holds the refresh back.
        if (QWidget* window = _home.window(); window != &_home && window != _watchedWindow) {
            if (_watchedWindow)
                _watchedWindow->removeEventFilter(this);
            _watchedWindow = window;
            window->installEventFilter(this);
        }
        _refresh.unblocked();
    } else if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange) {
        _refresh.unblocked();
    }
    return QObject::eventFilter(watched, event);
}

void OfflineAwareness::raiseAlerts(const QList<PresenceAlert>& wentOffline, const QList<PresenceAlert>& cameBack)
{
    const auto names = [](const QList<PresenceAlert>& alerts) {
        QStringList list;
        for (const PresenceAlert& alert : alerts)
            list << alert.name;
        return list.join(QStringLiteral(", "));
    };
    const auto send = [this](const QString& title, const QString& text) {
        if (_notify) {
            _notify(title, text);
            return;
        }
        if (!_notifier)
            _notifier = new DesktopNotifier(this);
        // Without a tray the message goes on the window, which asks for attention on the task bar meanwhile.
        if (!_notifier->notify(title, text, _home.window())) {
            if (Shell* shell = Shell::of(&_home))
                shell->showNotice(title + QStringLiteral(": ") + text);
        }
    };
    const int grace = int(std::chrono::duration_cast<std::chrono::minutes>(_flow.offlineWatch().grace()).count());
    if (!wentOffline.isEmpty())
        send(tr("장치 %n대가 오프라인입니다", nullptr, int(wentOffline.size())),
             tr("%1: %2분 넘게 연결되지 않았습니다").arg(names(wentOffline)).arg(grace));
    if (!cameBack.isEmpty())
        send(tr("장치 %n대가 다시 연결되었습니다", nullptr, int(cameBack.size())), names(cameBack));
}

void OfflineAwareness::showContextMenu(const QPoint& position, bool keyboard)
{
    if (!_list)
        return;
    const QModelIndex index = keyboard ? _list->currentIndex() : _list->indexAt(position);
    const auto record = index.data(DeviceListModel::RecordRole).value<std::shared_ptr<DeviceRecord>>();
    if (!record || !index.data(DeviceListModel::HasCardRole).toBool())
        return;
    const QString mac = record->mac().trimmed();
    auto* menu = new QMenu(_list);
    menu->setObjectName(QStringLiteral("deviceContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* mute = menu->addAction(tr("점검 중 (알림·일괄 설정에서 제외)"));
    mute->setObjectName(QStringLiteral("muteAction"));
    mute->setCheckable(true);
    mute->setChecked(_flow.offlineWatch().isMuted(mac));
    connect(mute, &QAction::toggled, this, [this, mac](bool muted) { setMuted(mac, muted); });
    QAction* history = menu->addAction(symbolIcon(Symbol::History, theme::text), tr("이 장치의 변경 기록"));
    history->setObjectName(QStringLiteral("deviceHistoryAction"));
    connect(history, &QAction::triggered, this, [this, mac] { openHistory(_session, mac, &_home); });
    const QPoint global = keyboard ? _list->viewport()->mapToGlobal(_list->visualRect(index).center())
                                   : _list->viewport()->mapToGlobal(position);
    menu->popup(global);
}

void OfflineAwareness::updateSwitch()
{
    if (!_switch)
        return;
    const QSignalBlocker quiet(_switch);
    _switch->setChecked(_refresh.isEnabled());
    const int minutes = int(std::chrono::duration_cast<std::chrono::minutes>(_refresh.interval()).count());
    const QString name =
        _refresh.isEnabled() ? tr("자동 새로고침 켜짐 (%1분마다)").arg(minutes) : tr("자동 새로고침 꺼짐");
    _switch->setToolTip(name);
    _switch->setAccessibleName(name);
    if (_seenButton) {
        const int unseen = _flow.offlineWatch().unseenCount();
        _seenButton->setEnabled(unseen > 0);
        _seenButton->setText(tr("바뀐 상태 모두 확인 (%1)").arg(unseen));
    }
}

} // namespace joyra
