#pragma once

#include "core/BrokerEndpoint.h"
#include "zonesim/RequestHandler.h"
#include "zonesim/ZoneModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace joyra {
class BrokerConnection;
}

namespace joyra::zonesim {

struct SimulatorOptions
{
    BrokerEndpoint broker;
    // Where --persist writes the changed model back; empty means nowhere.
    QString persistPath;
    int replyDelayMs = 0;
    bool noReply = false;
    std::optional<QString> latestVersion;
    // Empty: "joyra-zonesim-<pid>".
    QString clientId;
};

// The zone server of every zone in the model and all their devices, on one long-lived broker connection. Requests
// arrive on toServer/+/+, device commands on each device's own topic; replies go to the asking installation.
class Simulator : public QObject
{
    Q_OBJECT
public:
    // Time between two attempts to get the broker back after it closed the connection.
    static constexpr int reconnectDelayMs = 2000;

    Simulator(ZoneModel model, SimulatorOptions options, QObject* parent = nullptr);
    ~Simulator() override;

    // Connects and subscribes. ready() follows once every subscription is acknowledged; failed() when the first
    // connect does not succeed. A connection lost later is re-established without a signal.
    void start();
    const ZoneModel& model() const { return _model; }
    // See RequestHandler::setPresenceOverride.
    std::optional<QString> setPresenceOverride(const QStringList& onlineMacs, const QStringList& offlineMacs)
    {
        return _handler.setPresenceOverride(onlineMacs, offlineMacs);
    }
    QString clientId() const { return _options.clientId; }

signals:
    void ready();
    void failed(const QString& error);
    // A message that was not served, or a fixture that could not be written.
    void warning(const QString& text);

private:
    QCoro::Task<> connectAndSubscribe(bool firstTime);
    void onMessage(const QString& topic, const QByteArray& payload);
    void onSubscribed(const QString& topic);
    void onDisconnected(BrokerConnection* connection);
    void sendReply(const Reply& reply);

    ZoneModel _model;
    SimulatorOptions _options;
    RequestHandler _handler;
    QPointer<BrokerConnection> _connection;
    QSet<QString> _pendingSubscriptions;
    bool _everReady = false;
    bool _stopping = false;
};

} // namespace joyra::zonesim
