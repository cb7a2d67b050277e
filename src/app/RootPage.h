#pragma once

#include "app/InstallationId.h"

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
    std::function<QCoro::Task<bool>()> validateSerialNo;
    std::function<QWidget*(std::function<void(const QString&)> onSaved)> makeSignIn;
    std::function<QWidget*()> makeHome;
    uuid::Clock clock = uuid::systemClockMicros;

    // The real probe, zone check and screens, on the given store. Empty probe targets keep the compiled-in ones.
    static RootPageDeps standard(std::shared_ptr<SettingsStore> store, QList<QHostAddress> probeTargets = {});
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
    };
    Q_ENUM(State)

    explicit RootPage(RootPageDeps deps, QWidget* parent = nullptr);
    ~RootPage() override;

    State state() const { return _state; }
    bool isLoaded() const { return _loaded; }
    QWidget* content() const { return _content; }

signals:
    void stateChanged(joyra::RootPage::State state);

private:
    QCoro::Task<> _bootstrap();
    QCoro::Task<> _loadSerial();
    QCoro::Task<bool> _checkInternet();
    QCoro::Task<bool> _validateSerialNo();
    QCoro::Task<> _save(QString serial);
    // One drawing: progress while not loaded; otherwise a probe, then the zone check or sign-in.
    void _redraw();
    QCoro::Task<> _drawLoaded();
    void _setState(State state);
    void _show(QWidget* widget);
    void _showSignIn();

    RootPageDeps _deps;
    bool _loaded = false;
    State _state = State::Starting;
    QStackedLayout* _layout;
    QWidget* _content = nullptr;
};

} // namespace joyra
