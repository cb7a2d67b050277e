#pragma once

#include "zone/InstallationId.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace joyra {

class SettingsStore;

// What the root page needs from outside: the store, the two waits it makes, and the two screens it can lead to.
struct RootPageDeps
{
    std::shared_ptr<SettingsStore> store;
    std::function<QCoro::Task<bool>()> checkInternet;
    // Empty: the session's own zone check.
    std::function<QCoro::Task<ZoneCheck>()> validateSerialNo;
    std::function<QWidget*(std::function<void(const QString&)> onSaved)> makeSignIn;
    std::function<QWidget*()> makeHome;
    // Finishes the connection settings before the first connection (the stored password may take the credential
    // store a moment); empty when there is nothing to finish.
    std::function<QCoro::Task<>()> prepareConnection;
    uuid::Clock clock = uuid::systemClockMicros;

    // The real probe, zone check and screens for the session, on the given store. Empty probe targets keep the
    // compiled-in ones.
    static RootPageDeps standard(ZoneSession& session, std::shared_ptr<SettingsStore> store,
                                 QList<QHostAddress> probeTargets = {});
};

// Decides what the operator sees for the whole run: progress until the installation and the stored serial are known
// and checked, then sign-in or the device list.
class RootPage : public QWidget
{
    Q_OBJECT
public:
    enum class State
    {
        Starting,
        Probing,
        Checking,
        SignIn,
        DeviceList,
        // The settings store cannot be used: its error screen stays for the rest of the run.
        StoreUnusable,
    };
    Q_ENUM(State)

    RootPage(ZoneSession& session, RootPageDeps deps, QWidget* parent = nullptr);
    ~RootPage() override;

    State state() const { return _state; }
    bool isLoaded() const { return _loaded; }
    QWidget* content() const { return _content; }

signals:
    void stateChanged(joyra::RootPage::State state);

private:
    QCoro::Task<> bootstrap();
    void loadSerial();
    QCoro::Task<ZoneCheck> validateSerialNo();
    // The save step: the serial the sign-in screen had accepted.
    void saveSerial(const QString& serial);
    // One drawing: progress while not loaded; otherwise a probe, then the zone check or sign-in.
    void showNextScreen();
    QCoro::Task<> probeThenCheck();
    void setState(State state);
    void showContent(QWidget* widget);
    void showSignIn();
    // Another broker: what was checked against the old one no longer holds, so the operator signs in again.
    void backToSignIn();

    ZoneSession& _session;
    RootPageDeps _deps;
    bool _loaded = false;
    State _state = State::Starting;
    QStackedLayout* _layout;
    QWidget* _content = nullptr;
    // Counts the screens decided; a probe or zone check whose decision has been overtaken shows nothing.
    int _decision = 0;
};

} // namespace joyra
