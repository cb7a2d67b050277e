#include "app/RootPage.h"

#include "app/ConnectivityProbe.h"
#include "app/SignedInPlaceholder.h"
#include "core/AppState.h"
#include "core/SettingsStore.h"
#include "signin/SerialInputScreen.h"
#include "signin/ZoneCheck.h"
#include "ui/ProgressScreen.h"

#include <QCoroTimer>
#include <QPointer>
#include <QStackedLayout>

namespace joyra {

RootPageDeps RootPageDeps::standard(std::shared_ptr<SettingsStore> store, QList<QHostAddress> probeTargets)
{
    RootPageDeps deps;
    deps.store = std::move(store);
    deps.checkInternet = [probeTargets] {
        ConnectivityProbe::Options options;
        if (!probeTargets.isEmpty())
            options.targets = probeTargets;
        return ConnectivityProbe::run(options);
    };
    deps.validateSerialNo = [] { return validateZoneSerial(ZoneCheckCaller::RootPage); };
    deps.makeSignIn = [](std::function<void(const QString&)> onSaved) -> QWidget* {
        return new SerialInputScreen(std::move(onSaved));
    };
    deps.makeHome = []() -> QWidget* { return new SignedInPlaceholder; };
    return deps;
}

RootPage::RootPage(RootPageDeps deps, QWidget* parent) : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("rootPage"));
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _redraw();
    // Not awaited: the first drawing, the progress screen, must not wait for the store.
    _bootstrap();
}

RootPage::~RootPage() = default;

QCoro::Task<> RootPage::_bootstrap()
{
    QPointer<RootPage> self(this);
    // Let the window show its progress screen before the store is touched.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    try {
        ensureAppUuid16(*_deps.store, _deps.clock);
        if (!self)
            co_return;
        co_await _loadSerial();
    } catch (const SettingsStoreError&) {
        // Without a usable store there is no safe way on: the progress screen stays for this run.
    }
}

QCoro::Task<> RootPage::_loadSerial()
{
    appState().zoneSerial = _deps.store->read(SettingsStore::serialNumberKey);
    _loaded = true;
    _redraw();
    co_return;
}

QCoro::Task<bool> RootPage::_checkInternet()
{
    return _deps.checkInternet();
}

QCoro::Task<bool> RootPage::_validateSerialNo()
{
    return _deps.validateSerialNo();
}

void RootPage::_redraw()
{
    if (!_loaded) {
        _setState(State::Starting);
        _show(new ProgressScreen);
        return;
    }
    _drawLoaded();
}

QCoro::Task<> RootPage::_drawLoaded()
{
    QPointer<RootPage> self(this);
    _setState(State::Probing);
    _show(new ProgressScreen);
    try {
        co_await _checkInternet();
    } catch (...) {
        // A probe that fails still counts as finished; its answer is not consulted either way.
    }
    if (!self)
        co_return;

    if (!appState().zoneSerial) {
        _showSignIn();
        co_return;
    }

    _setState(State::Checking);
    bool accepted = false;
    try {
        accepted = co_await _validateSerialNo();
    } catch (...) {
        accepted = false;
    }
    if (!self)
        co_return;
    if (accepted) {
        _show(_deps.makeHome());
        _setState(State::DeviceList);
    } else {
        _showSignIn();
    }
}

void RootPage::_showSignIn()
{
    QPointer<RootPage> self(this);
    _show(_deps.makeSignIn([self](const QString& serial) {
        if (self)
            self->_save(serial);
    }));
    _setState(State::SignIn);
}

QCoro::Task<> RootPage::_save(QString serial)
{
    try {
        // Whether the store reports the value as kept is not consulted: this run goes on with it in memory.
        _deps.store->write(SettingsStore::serialNumberKey, serial);
    } catch (const SettingsStoreError&) {
        // Nothing changes: the serial entry screen stays and its button can be pressed again.
        co_return;
    }
    appState().zoneSerial = serial;
    _redraw();
}

void RootPage::_setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

void RootPage::_show(QWidget* widget)
{
    QWidget* old = _content;
    _content = widget;
    _layout->addWidget(widget);
    _layout->setCurrentWidget(widget);
    if (old) {
        _layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace joyra
