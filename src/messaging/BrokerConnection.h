#pragma once

#include "core/BrokerEndpoint.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace joyra {

// What a broker operation reports back: nothing on success, otherwise the error's text.
struct BrokerResult
{
    QString error;
    bool ok() const { return error.isNull(); }
    static BrokerResult success() { return {}; }
    static BrokerResult failure(const QString& text) { return {text.isNull() ? QStringLiteral("") : text}; }
};

// One MQTT 3.1 connection to the broker, driven by the Qt event loop on the calling thread: clean session, no user
// name or password, no automatic reconnection. Each connection serves one exchange and is then dropped; it is never
// connected a second time.
class BrokerConnection : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Disconnected,
        Connecting,
        Connected,
        Faulted,
    };
    Q_ENUM(State)

    static constexpr int maxAttempts = 3;
    static constexpr int connackTimeoutMs = 5000;
    static constexpr int defaultKeepAliveSeconds = 20;

    // The connection is known by `createdUnder`; that is its client identifier unless a prepared one replaces it.
    BrokerConnection(const BrokerEndpoint& endpoint, const QString& createdUnder, QObject* parent = nullptr);
    // Tears down whatever is still open, as disconnectFromBroker() would.
    ~BrokerConnection() override;

    void setKeepAlive(int seconds);
    // Prepares the CONNECT with its own client identifier and the clean-start flag. An empty identifier leaves the
    // created-under name in its place.
    void setPreparedClientId(const QString& id);
    // The identifier the CONNECT carries.
    QString clientId() const;
    QString createdUnder() const;

    // Up to three attempts, each on a new TCP connection and each waiting at most 5 s for the CONNACK. A TCP
    // connection that cannot be opened fails at once with the network's error text.
    QCoro::Task<BrokerResult> connectToBroker();
    State state() const;
    bool isConnected() const { return state() == State::Connected; }

    // Writes one SUBSCRIBE at QoS 0 and returns; subscribed() follows with the topic when the SUBACK arrives. A topic
    // that is not allowed is dropped without a SUBSCRIBE and without an error.
    void subscribe(const QString& topic);
    // Writes one PUBLISH at QoS 1, retain and duplicate clear, and returns without waiting for the PUBACK.
    BrokerResult publish(const QString& topic, const QString& text);
    // Allowed in every state and more than once; DISCONNECT is written only while connected.
    void disconnectFromBroker();

    // The process-wide switch for the MQTT library's own trace lines on the console.
    static void setDiagnosticLog(bool on);
    static bool diagnosticLog();

signals:
    void connected();
    // Each time the connection is torn down, by either side.
    void disconnected();
    void pingResponse();
    void subscribed(const QString& topic);
    // Every PUBLISH that arrives, in arrival order, whatever its topic.
    void messageReceived(const QString& topic, const QByteArray& payload);

private:
    class Private;
    Private* d;
};

} // namespace joyra
