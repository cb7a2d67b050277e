#pragma once

#include "core/BrokerEndpoint.h"
#include "core/ConnectionTrouble.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace joyra {

// What a broker operation reports back: nothing on success, otherwise the error's text.
struct BrokerResult
{
    QString error;
    ConnectionTrouble trouble = ConnectionTrouble::None;
    // A broker that refused the client identifier under MQTT 3.1, where it was longer than that protocol allows: its
    // length. 0 otherwise.
    int refusedIdLength = 0;
    bool ok() const { return error.isNull(); }
    static BrokerResult success() { return {}; }
    static BrokerResult failure(const QString& text, ConnectionTrouble trouble = ConnectionTrouble::None)
    {
        return {text.isNull() ? QStringLiteral("") : text, trouble, 0};
    }
};

// One MQTT 3.1 (or, where the endpoint says so, 3.1.1) connection to the broker, driven by the Qt event loop on the
// calling thread: clean session, no automatic reconnection, over TLS and with a login when the endpoint asks for them.
// Each connection serves one exchange and is then dropped; it is never connected a second time.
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
    static constexpr std::chrono::milliseconds defaultConnackWait{5000};
    static constexpr std::chrono::milliseconds defaultLinger{5000};
    static constexpr int defaultKeepAliveSeconds = 20;
    // The longest client identifier MQTT 3.1 allows; strict brokers refuse longer ones with CONNACK 2.
    static constexpr qsizetype maxV31ClientIdLength = 23;

    // The connection is known by `createdUnder`; that is its client identifier unless a prepared one replaces it.
    BrokerConnection(const BrokerEndpoint& endpoint, const QString& createdUnder, QObject* parent = nullptr);
    // Closes whatever is still open, with DISCONNECT while connected, but without emitting disconnected(): the owner
    // is going away. A connect still under way completes with an error.
    ~BrokerConnection() override;

    void setKeepAlive(int seconds);
    // The wait for the CONNACK on each attempt.
    void setConnackWait(std::chrono::milliseconds wait);
    // How long a DISCONNECT that could not be written at once may still take to leave in the background.
    void setDisconnectLinger(std::chrono::milliseconds linger);
    // The largest payload handed on; a larger message is reported by messageRefused() instead, without its payload.
    // The MQTT library takes in every packet whole (MQTT 3.1 has no way to tell the broker a limit), so the packet
    // is freed as soon as it has been seen.
    void setMaxMessageBytes(qsizetype bytes);
    // Prepares the CONNECT with its own client identifier and the clean-start flag. An empty identifier leaves the
    // created-under name in its place.
    void setPreparedClientId(const QString& id);
    // The identifier the CONNECT carries.
    QString clientId() const;
    QString createdUnder() const;

    // Up to three attempts, each on a new TCP connection and each bounded by the CONNACK wait (5 s unless set), counted
    // from the moment the attempt starts opening its TCP connection: a peer that never answers the TCP handshake ends
    // the attempt like one that never sends the CONNACK. A TCP connection that is refused or cannot be opened fails
    // at once with the network's error text, and so does a TLS handshake that fails (a certificate that is not
    // accepted, a server that speaks no TLS or wants a client certificate), with OpenSSL's reason. An identifier
    // outside ASCII (or an empty one), a TLS file that cannot be used, and a password that would cross a plain
    // connection without the operator's agreement fail before anything is opened. A refusal of the login (CONNACK 4 or
    // 5) is retried like any other refusal and reported as such. connected() is emitted, and the state is Connected,
    // from the moment the accepting CONNACK is handled; the task completes on a later turn of the event loop, by which
    // time the broker may have closed the connection again, so callers that care look at the state. Disconnecting or
    // destroying the connection meanwhile completes it with an error. A connection connects once only: a second call
    // fails.
    QCoro::Task<BrokerResult> connectToBroker();
    State state() const;
    bool isConnected() const { return state() == State::Connected; }
    // Whether the TLS handshake of the latest attempt resumed a session of an earlier connection with the same TLS
    // settings rather than checking the server's certificate afresh; false without TLS.
    bool tlsSessionResumed() const;

    // Writes one SUBSCRIBE at QoS 0 and returns; subscribed() follows with the topic when the SUBACK arrives. A topic
    // that is not allowed (a character outside ASCII, "+" or "#" other than as a whole level, "#" other than last)
    // is dropped without a SUBSCRIBE and without an error, as is any subscribe while not connected.
    void subscribe(const QString& topic);
    // Writes one PUBLISH at QoS 1, retain and duplicate clear, and returns without waiting for the PUBACK;
    // acknowledged() follows with the message's identifier, stored in `messageId` when given, once the PUBACK is in.
    BrokerResult publish(const QString& topic, const QString& text, int* messageId = nullptr);
    // The same for a payload that is bytes already, such as the UTF-8 of a peer that answers in full Unicode.
    BrokerResult publishBytes(const QString& topic, const QByteArray& payload, int* messageId = nullptr);
    // Allowed in every state and more than once; DISCONNECT is written only while connected. Closes the TCP
    // connection, sets the state to Disconnected and emits disconnected(), every time it is called. What was
    // published before still reaches the broker ahead of the DISCONNECT, also when it could not all be written yet.
    void disconnectFromBroker();

    // The process-wide switch for the MQTT library's own trace lines on the console; it applies to every open
    // connection from the moment it is set.
    static void setDiagnosticLog(bool on);
    static bool diagnosticLog();
    // Whether subscribe() would send a SUBSCRIBE for the topic rather than drop it.
    static bool acceptsSubscription(const QString& topic);

    // The signals are emitted after the MQTT library has returned, never from inside it, so their receivers may
    // publish, subscribe or disconnect right away. Received data of one burst is all handed on before any coroutine
    // waiting on these signals resumes.
signals:
    void connected();
    // Each time the connection is torn down, by either side.
    void disconnected();
    void pingResponse();
    void subscribed(const QString& topic);
    // The broker's PUBACK for the message publish() gave this identifier.
    void acknowledged(int messageId);
    // Every PUBLISH that arrives, in arrival order, whatever its topic.
    void messageReceived(const QString& topic, const QByteArray& payload);
    // A PUBLISH whose payload was over the limit, in the same order as the others.
    void messageRefused(const QString& topic, qsizetype size);

private:
    class Private;
    Private* d;
};

} // namespace joyra
