#include "app/RootPage.h"

#include "app/StoreErrorScreen.h"
#include "core/Console.h"
#include "core/SettingsStore.h"
#include "devices/HomeScreen.h"
#include "devicepage/EditDeviceScreen.h"
#include "signin/SerialInputScreen.h"
#include "ui/ProgressScreen.h"
#include "ui/Shell.h"
#include "ui/TroubleText.h"
#include "ui/UrlOpening.h"
#include "zone/ConnectivityProbe.h"
#include "zone/ZoneSession.h"

#include <QCoroTimer>
#include <QPointer>
#include <QStackedLayout>

namespace joyra {

RootPageDeps RootPageDeps::standard(ZoneSession& session, std::shared_ptr<SettingsStore> store,
                                    QList<QHostAddress> probeTargets)
{
    RootPageDeps deps;
    deps.store = std::move(store);
    deps.checkInternet = [probeTargets] {
        ConnectivityProbe::Options options;
        if (!probeTargets.isEmpty())
            options.targets = probeTargets;
        return ConnectivityProbe::run(options);
    };
    deps.makeSignIn = [&session](std::function<void(const QString&)> onSaved) -> QWidget* {
        return new SerialInputScreen(session, std::move(onSaved));
    };
    deps.makeHome = [&session, preferences = deps.store]() -> QWidget* {
        HomeScreenDeps home;
        home.openUrl = openWithSystem;
        home.preferences = preferences;
        home.makeEditPage = [&session, openUrl = home.openUrl](std::shared_ptr<DeviceRecord> record) -> Page* {
            return new EditDeviceScreen(session, std::move(record), openUrl);
        };
        return new HomeScreen(session, std::move(home));
    };
    return deps;
}

RootPage::RootPage(ZoneSession& session, RootPageDeps deps, QWidget* parent)
    : QWidget(parent), _session(session), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("rootPage"));
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&_session, &ZoneSession::brokerChanged, this, [this](bool otherBroker) {
        if (otherBroker)
            backToSignIn();
    });
    showNextScreen();
    // Not awaited: the first drawing, the progress screen, must not wait for the store.
    bootstrap();
}

RootPage::~RootPage() = default;

QCoro::Task<> RootPage::bootstrap()
{
    QPointer<RootPage> self(this);
    // Let the window show its progress screen before the store is touched.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    if (_deps.prepareConnection) {
        co_await _deps.prepareConnection();
        if (!self)
            co_return;
    }
    try {
        const QString id = co_await ensureAppUuid16(_deps.store, _deps.clock);
        if (!self)
            co_return;
        _session.setAppUuid16(id);
        loadSerial();
    } catch (const SettingsStoreError& error) {
        // Without a usable store there is no safe way on, and nothing more is read from or written to it: the
        // operator is told which store and why, and so is the console.
        consoleLine(QString::fromStdString(error.what()));
        if (!self)
            co_return;
        showContent(new StoreErrorScreen(error.store(), error.reason()));
        setState(State::StoreUnusable);
    }
}

void RootPage::loadSerial()
{
    _session.setZoneSerial(_deps.store->read(SettingsStore::serialNumberKey));
    _loaded = true;
    showNextScreen();
}

QCoro::Task<ZoneCheck> RootPage::validateSerialNo()
{
    if (_deps.validateSerialNo)
        return _deps.validateSerialNo();
    return _session.validateSerial(ZoneSession::Trace::Quiet);
}

void RootPage::showNextScreen()
{
    if (!_loaded) {
        setState(State::Starting);
        showContent(new ProgressScreen);
        return;
    }
    probeThenCheck();
}

QCoro::Task<> RootPage::probeThenCheck()
{
    QPointer<RootPage> self(this);
    const int decision = ++_decision;
    setState(State::Probing);
    showContent(new ProgressScreen);
    try {
        co_await _deps.checkInternet();
    } catch (...) {
        // A probe that fails still counts as finished; its answer is not consulted either way.
    }
    if (!self || decision != _decision)
        co_return;

    if (!_session.zoneSerial()) {
        showSignIn();
        co_return;
    }

    setState(State::Checking);
    ZoneCheck check;
    try {
        check = co_await validateSerialNo();
    } catch (...) {
        check = ZoneCheck{};
    }
    if (!self || decision != _decision)
        co_return;
    if (check.accepted) {
        showContent(_deps.makeHome());
        setState(State::DeviceList);
        co_return;
    }
    showSignIn();
    // A stored serial the zone server turned down needs no word; one that never reached it does, or the operator
    // would take the empty sign-in screen for a forgotten serial.
    if (const QString reason = troubleText(check.trouble); !reason.isEmpty()) {
        if (Shell* shell = Shell::of(this)) {
            shell->hideNotice();
            shell->showNotice(reason);
        }
    }
}

void RootPage::showSignIn()
{
    QPointer<RootPage> self(this);
    showContent(_deps.makeSignIn([self](const QString& serial) {
        if (self)
            self->saveSerial(serial);
    }));
    setState(State::SignIn);
}

void RootPage::backToSignIn()
{
    // Before the store is read the start-up decides on its own, with whatever broker it ends up with; a store that
    // cannot be used keeps its error screen.
    if (!_loaded || _state == State::StoreUnusable)
        return;
    ++_decision;
    if (Shell* shell = Shell::of(this))
        shell->hideNotice();
    // A sign-in screen at rest already asks for what is needed, and keeps what the operator has typed; one in the
    // middle of a check against the old broker is replaced.
    if (auto* signIn = qobject_cast<SerialInputScreen*>(_content); signIn && !signIn->isValidating()) {
        setState(State::SignIn);
        return;
    }
    // The zone's serial stays in the session, so the sign-in field offers it again.
    showSignIn();
}

void RootPage::saveSerial(const QString& serial)
{
    try {
        // Whether the store reports the value as kept is not consulted: this run goes on with it in memory.
        _deps.store->write(SettingsStore::serialNumberKey, serial);
    } catch (const SettingsStoreError& error) {
        // Nothing changes: the serial entry screen stays and its button can be pressed again.
        consoleLine(QString::fromStdString(error.what()));
        return;
    }
    _session.setZoneSerial(serial);
    showNextScreen();
}

void RootPage::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

void RootPage::showContent(QWidget* widget)
{
    QWidget* old = _content;
    _content = widget;
    _layout->addWidget(widget);
    _layout->setCurrentWidget(widget);
    if (old) {
        // What a screen going away said is about that screen: a failed sign-in must not stand over the list that
        // the next try opened. A progress screen says nothing; a notice that belongs to the new screen is shown
        // after it is in place; one from a page over this one is that page's.
        if (Shell* shell = Shell::of(this); shell && isVisible() && !qobject_cast<ProgressScreen*>(old))
            shell->hideNotice();
        _layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace joyra
