#pragma once

#include "core/BrokerEndpoint.h"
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

struct RequestOutcome
{
    enum class Status
    {
        Settled,
        TimedOut,
        ConnectFailed,
        NotConnected,
        Cancelled,
        // The connection closed, or the request could not be published, before the reply (kinds that end on it).
        ConnectionLost,
    };
    Status status = Status::TimedOut;
    // ConnectFailed: the connect's error text. ConnectionLost: what ended the connection. Otherwise the error of a
    // request that could not be published, if any.
    QString error;
    // Why no reply came, where the connection is to blame: a broker that cannot be reached or refuses (ConnectFailed,
    // NotConnected), or one that never answers the connect, or a reply limit that passed after the request was sent
    // (TimedOut). None for every other outcome.
    ConnectionTrouble trouble = ConnectionTrouble::None;
};

QCoro::Task<RequestOutcome> requestAndReply(RequestReply exchange);

struct OutgoingMessage
{
    QString topic;
    QString text;
};

// Messages sent without waiting for anything back, on a connection of its own: connect, examine the state, publish
// each message followed by the kind's pause, disconnect. The first message that cannot be published ends it.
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

struct SendOutcome
{
    enum class Status
    {
        Sent,
        ConnectFailed,
        NotConnected,
        PublishFailed,
    };
    Status status = Status::Sent;
    // ConnectFailed and PublishFailed: the error's text.
    QString error;
    // How many messages were handed to the connection, in order, before it ended.
    int sent = 0;
};

QCoro::Task<SendOutcome> sendOnly(SendOnly exchange);

// Waits on the event loop for at least the pause, never less.
QCoro::Task<> pauseAtLeast(std::chrono::milliseconds pause);

} // namespace joyra
