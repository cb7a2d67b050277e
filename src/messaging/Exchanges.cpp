#include "messaging/Exchanges.h"

#include "core/PendingResult.h"
#include "protocol/Payload.h"
#include "protocol/Topics.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace joyra {

namespace {

using Status = ExchangeOutcome::Status;

// Owns an exchange's connection and closes it on every way out of the exchange.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(std::unique_ptr<BrokerConnection> connection) : _connection(std::move(connection)) {}
    ~ConnectionGuard() { _connection->disconnectFromBroker(); }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    BrokerConnection* get() const { return _connection.get(); }
    BrokerConnection* operator->() const { return _connection.get(); }
    BrokerConnection& operator*() const { return *_connection; }

private:
    std::unique_ptr<BrokerConnection> _connection;
};

// The part of a request-and-reply that runs on the connected connection: subscribe and listen, send the request,
// and settle `ending` with whatever ends the wait first (the reply, the time limit, a lost connection). Its reactions
// to the connection go with it.
class ReplyWait : public QObject
{
public:
    ReplyWait(BrokerConnection& connection, const RequestReply& exchange, const ConnectionKindTraits& traits,
              PendingResult<Status>& ending)
        : _connection(connection), _ending(ending), _reply(replyTopic(exchange.zoneSerial, exchange.appUuid16)),
          _server(serverTopic(exchange.zoneSerial, exchange.appUuid16)), _request(exchange.request),
          _endsOnLoss(traits.endsWhenConnectionLost), _maxBytes(exchange.timings.maxMessageBytes)
    {
        // Without a connection no reply can come; a kind that has no time limit of its own must not wait for ever.
        if (_endsOnLoss)
            connect(&connection, &BrokerConnection::disconnected, this, [this] { lost({}); });
        // Listening starts in the same step as the subscribe, so no message can arrive unheard.
        connect(&connection, &BrokerConnection::messageReceived, this,
                [this, listener = exchange.listener](const QString&, const QByteArray& payload) {
                    const std::optional<QString> text = decodePayload(payload);
                    if (text && listener && listener(*text))
                        _ending.settle(Status::Done);
                });
        // The first message is the reply for a list, and no zone server's answer comes near the limit: a message over
        // it ends the wait rather than be ignored until the time limit.
        connect(&connection, &BrokerConnection::messageRefused, this, [this](const QString&, qsizetype size) {
            if (_error.isNull())
                _error = QStringLiteral("A message of %1 bytes was refused: the limit is %2 bytes.")
                             .arg(size)
                             .arg(_maxBytes);
            _ending.settle(Status::ReplyTooLarge);
        });
        if (traits.requestAfterSuback) {
            connect(&connection, &BrokerConnection::subscribed, this, [this](const QString& topic) {
                if (topic == _reply)
                    sendRequest();
            });
        }
        connection.subscribe(_reply);
        if (traits.replyTimeLimit) {
            _limit.setSingleShot(true);
            _limit.setTimerType(Qt::PreciseTimer);
            connect(&_limit, &QTimer::timeout, this, [this] { _ending.settle(Status::NoReply); });
            _limit.start(*traits.replyTimeLimit);
        }
        // Right behind the SUBSCRIBE on the same connection: the broker has the subscription in force before the
        // request reaches the zone server.
        if (!traits.requestAfterSuback)
            sendRequest();
    }

    ExchangeOutcome outcome(Status status) const
    {
        // Silence is the peer's only when the request went out, or would have gone out had the broker acknowledged
        // the subscription. A request the library refused, or a reply topic no broker accepts, is down to the serial.
        const bool silent = status == Status::NoReply &&
                            (_requestSent || (_error.isNull() && BrokerConnection::acceptsSubscription(_reply)));
        return ExchangeOutcome::ended(status, _error, silent ? ConnectionTrouble::Silent : ConnectionTrouble::None);
    }

private:
    void sendRequest()
    {
        const BrokerResult sent = _connection.publish(_server, _request);
        _requestSent = sent.ok();
        if (!sent.ok()) {
            _error = sent.error;
            if (_endsOnLoss)
                lost(sent.error);
        }
    }

    void lost(const QString& error)
    {
        if (_error.isNull())
            _error = error.isNull() ? QStringLiteral("The broker closed the connection.") : error;
        _ending.settle(Status::ConnectionLost);
    }

    BrokerConnection& _connection;
    PendingResult<Status>& _ending;
    const QString _reply;
    const QString _server;
    const QString _request;
    const bool _endsOnLoss;
    const qsizetype _maxBytes;
    QTimer _limit;
    bool _requestSent = false;
    // The error of a request that could not be published, or what ended the connection.
    QString _error;
};

} // namespace

void ExchangeCancel::cancel()
{
    if (_cancelled)
        return;
    _cancelled = true;
    if (_handler)
        _handler();
}

QCoro::Task<> pauseAtLeast(std::chrono::milliseconds pause)
{
    // A coarse timer may fire up to 5 % early, and the devices need the whole pause between two messages.
    QElapsedTimer clock;
    clock.start();
    for (auto left = pause; left.count() > 0; left = pause - std::chrono::milliseconds(clock.elapsed())) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(left);
        co_await timer;
    }
}

QCoro::Task<ExchangeOutcome> requestAndReply(RequestReply exchange)
{
    const ConnectionKindTraits traits = traitsOf(exchange.kind, exchange.timings);
    const ConnectionGuard connection(
        createConnection(exchange.kind, exchange.endpoint, exchange.zoneSerial, exchange.appUuid16, exchange.timings));
    if (exchange.prepare)
        exchange.prepare(*connection);

    const auto ending = std::make_shared<PendingResult<Status>>();
    const auto cancelled = [&exchange] { return exchange.cancel && exchange.cancel->isCancelled(); };
    if (exchange.cancel) {
        // Holds nothing that ends with the exchange: the token may be cancelled long after.
        exchange.cancel->setHandler([weakEnding = std::weak_ptr(ending), conn = QPointer(connection.get())] {
            if (const auto ending = weakEnding.lock())
                ending->settle(Status::Cancelled);
            if (conn && conn->state() == BrokerConnection::State::Connecting)
                conn->disconnectFromBroker();
        });
    }
    if (cancelled())
        co_return ExchangeOutcome::ended(Status::Cancelled);
    const BrokerResult connected = co_await connection->connectToBroker();
    if (cancelled())
        co_return ExchangeOutcome::ended(Status::Cancelled, connected.error);
    if (!connected.ok())
        co_return ExchangeOutcome::ended(Status::ConnectFailed, connected.error, connected.trouble);
    if (traits.examineStateAfterConnect && !connection->isConnected())
        co_return ExchangeOutcome::ended(Status::NotConnected, {}, ConnectionTrouble::Unreachable);

    const ReplyWait wait(*connection, exchange, traits, *ending);
    const Status status = co_await *ending;
    co_return wait.outcome(status);
}

QCoro::Task<ExchangeOutcome> sendOnly(SendOnly exchange)
{
    const ConnectionKindTraits traits = traitsOf(exchange.kind, exchange.timings);
    const ConnectionGuard connection(
        createConnection(exchange.kind, exchange.endpoint, exchange.zoneSerial, {}, exchange.timings));
    if (exchange.prepare)
        exchange.prepare(*connection);

    const BrokerResult connected = co_await connection->connectToBroker();
    if (!connected.ok())
        co_return ExchangeOutcome::ended(Status::ConnectFailed, connected.error, connected.trouble);
    if (!connection->isConnected())
        co_return ExchangeOutcome::ended(Status::NotConnected, {}, ConnectionTrouble::Unreachable);
    ExchangeOutcome outcome;
    for (const OutgoingMessage& message : std::as_const(exchange.messages)) {
        const BrokerResult published = connection->publish(message.topic, message.text);
        if (!published.ok()) {
            outcome.status = Status::PublishFailed;
            outcome.error = published.error;
            break;
        }
        ++outcome.sent;
        if (traits.pauseAfterPublish.count() > 0)
            co_await pauseAtLeast(traits.pauseAfterPublish);
    }
    co_return outcome;
}

} // namespace joyra
