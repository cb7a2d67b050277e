#pragma once

#include "core/BrokerEndpoint.h"
#include "core/ConnectionTrouble.h"
#include "messaging/BrokerConnection.h"
#include "messaging/ConnectionKinds.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace joyra {

// Lets whoever started a request-and-reply end it early: a connect still under way is given up, a wait for the reply
// ends, and the exchange disconnects and reports Cancelled. Cancelling after the exchange has ended changes nothing.
class ExchangeCancel
{
public:
    void cancel();
    bool isCancelled() const { return _cancelled; }

    // For the exchange that holds the token.
    void setHandler(std::function<void()> handler) { _handler = std::move(handler); }

private:
    std::function<void()> _handler;
    bool _cancelled = false;
};

// One request to the zone server and the wait for its reply, on a connection of its own: connect, subscribe to the
// reply topic and listen, publish the request to the server topic, wait, stop listening, disconnect.
struct RequestReply
{
    // ZoneCheck or List; decides the identifiers, whether the state is examined after the connect, whether the
    // request waits for the SUBACK and the time limit (see ConnectionKindTraits).
    ConnectionKind kind = ConnectionKind::List;
    BrokerEndpoint endpoint;
    QString zoneSerial;
    QString appUuid16;
    // Published to serverTopic(zoneSerial, appUuid16); the reply is awaited on replyTopic(zoneSerial, appUuid16).
    QString request;
    // Sees the text of every received message that is well-formed UTF-8, whatever its topic, until listening stops
    // (also after the result has settled: messages of the same burst still arrive). Returns true once the result
    // is settled; the exchange goes on after the listener has returned, never inside it.
    std::function<bool(const QString& text)> listener;
    // Runs on the new connection before it connects, to install the caller's own reactions (console lines).
    std::function<void(BrokerConnection&)> prepare;
    // Optional.
    std::shared_ptr<ExchangeCancel> cancel;
    ExchangeTimings timings;
};

// How an exchange ended, handed unchanged from the exchange to the screen that reports it.
struct ExchangeOutcome
{
    enum class Status
    {
        // Request-and-reply: the listener settled on a reply. Send-only: the broker acknowledged every message.
        Done,
        ConnectFailed,
        // The connect completed without the connected state.
        NotConnected,
        // The reply limit passed.
        NoReply,
        // The connection closed, or the request could not be published, before the reply (kinds that end on it).
        // Send-only: the connection closed before every message was out and acknowledged.
        ConnectionLost,
        // Send-only: a message could not be handed to the connection while it was still connected (a topic no
        // broker takes, say).
        PublishFailed,
        // Request-and-reply: a message over the size limit came where the reply was awaited; nothing of it was read.
        ReplyTooLarge,
        // Send-only: the broker did not acknowledge every message within the limit, so there is no telling whether
        // they arrived.
        NotAcknowledged,
        // Whoever started the exchange gave it up.
        Cancelled,
    };
    Status status = Status::Done;
    // The library's or the network's text, when there is one: the connect's error, what ended the connection, or why
    // a message could not be published.
    QString error;
    // Why no answer came, where the connection is to blame: a broker that cannot be reached or refuses
    // (ConnectFailed, NotConnected), or one that never answers the connect, or a reply limit that passed after the
    // request was sent (NoReply). None for every other outcome.
    ConnectionTrouble trouble = ConnectionTrouble::None;
    // IdentifierRejected under MQTT 3.1 with an identifier longer than 3.1 allows: its length, else 0.
    int refusedIdLength = 0;
    // Send-only exchanges: for each message handed to the connection, in order, whether the broker acknowledged it.
    // Messages never handed over have no entry. Only an acknowledged message counts as sent: the others may or may
    // not have reached the broker.
    QList<bool> acknowledged;
    int acknowledgedCount() const { return static_cast<int>(acknowledged.count(true)); }
    bool isAcknowledged(qsizetype message) const { return acknowledged.value(message, false); }
    bool ok() const { return status == Status::Done; }
    static ExchangeOutcome ended(Status status, const QString& error = {},
                                 ConnectionTrouble trouble = ConnectionTrouble::None)
    {
        return {status, error, trouble, 0, {}};
    }
    // A failed connect as the connection reported it.
    static ExchangeOutcome connectFailed(const BrokerResult& connected)
    {
        return {Status::ConnectFailed, connected.error, connected.trouble, connected.refusedIdLength, {}};
    }
};

QCoro::Task<ExchangeOutcome> requestAndReply(RequestReply exchange);

struct OutgoingMessage
{
    QString topic;
    QString text;
};

// Messages sent on a connection of their own, at QoS 1: connect, examine the state, publish each message followed by
// the kind's pause, wait up to the acknowledgement limit for the PUBACKs still outstanding, disconnect. The pauses
// are the same whatever the PUBACKs do; the wait for them only follows the last pause. The first message that
// cannot be published ends it, and so does a lost connection.
struct SendOnly
{
    // Memo or Settings.
    ConnectionKind kind = ConnectionKind::Settings;
    BrokerEndpoint endpoint;
    QString zoneSerial;
    QList<OutgoingMessage> messages;
    std::function<void(BrokerConnection&)> prepare;
    ExchangeTimings timings;
};

QCoro::Task<ExchangeOutcome> sendOnly(SendOnly exchange);

// Opens one connection with the endpoint's TLS and login and closes it again, to tell the operator whether the
// settings work: Done once the broker has accepted the CONNECT, otherwise ConnectFailed (or NotConnected) with the
// trouble, and the library's text on the console. Nothing is subscribed or published. The connection presents
// "joyra_chk_<ms>" (23 characters, which every MQTT 3.1 broker takes), so it never pushes a zone's own connections
// off the broker, and leaves the diagnostic switch as it is.
QCoro::Task<ExchangeOutcome> checkConnection(BrokerEndpoint endpoint, ExchangeTimings timings = {});

// Waits on the event loop for at least the pause, never less.
QCoro::Task<> pauseAtLeast(std::chrono::milliseconds pause);

} // namespace joyra
