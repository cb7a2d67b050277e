#include "messaging/Exchanges.h"

#include "core/Console.h"
#include "core/PendingResult.h"
#include "protocol/Payload.h"
#include "protocol/Topics.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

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
          _endsOnLoss(traits.endsWhenConnectionLost), _presentsZoneSerial(traits.presentsZoneSerial),
          _maxBytes(exchange.timings.maxMessageBytes)
    {
        // Without a connection no reply can come; a kind that has no time limit of its own must not wait for ever.
        if (_endsOnLoss)
            connect(&connection, &BrokerConnection::disconnected, this, [this] {
                _closedWhileWaiting = true;
                lost({});
            });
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
        if (silent)
            return ExchangeOutcome::ended(status, _error, ConnectionTrouble::Silent);
        // Closed by the broker, not given up by us: for a connection under the zone serial, most likely because
        // another console of the zone connected under the same identifier.
        if (status == Status::ConnectionLost && _closedWhileWaiting && _presentsZoneSerial)
            return ExchangeOutcome::ended(status, _error, ConnectionTrouble::IdentifierTakenOver);
        return ExchangeOutcome::ended(status, _error);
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
    const bool _presentsZoneSerial;
    const qsizetype _maxBytes;
    QTimer _limit;
    bool _requestSent = false;
    bool _closedWhileWaiting = false;
    // The error of a request that could not be published, or what ended the connection.
    QString _error;
};

// Follows a send-only exchange's PUBACKs and its connection. Made before the first publish, so no PUBACK or close
// goes by unseen; the messages are matched by the identifiers their publishes returned.
class AckWatch : public QObject
{
public:
    explicit AckWatch(BrokerConnection& connection)
    {
        connect(&connection, &BrokerConnection::acknowledged, this, [this](int id) {
            _acknowledged.insert(id);
            if (_ending && allAcknowledged())
                _ending->settle(Status::Done);
        });
        connect(&connection, &BrokerConnection::disconnected, this, [this] {
            _lost = true;
            if (_ending)
                _ending->settle(allAcknowledged() ? Status::Done : Status::ConnectionLost);
        });
    }

    void expect(int id) { _expected << id; }
    bool isLost() const { return _lost; }

    bool allAcknowledged() const
    {
        return std::all_of(_expected.cbegin(), _expected.cend(), [this](int id) { return _acknowledged.contains(id); });
    }

    QList<bool> acknowledged() const
    {
        QList<bool> out;
        for (const int id : _expected)
            out << _acknowledged.contains(id);
        return out;
    }

    // Until every expected message is acknowledged (Done), the connection is lost (ConnectionLost) or the limit has
    // passed (NotAcknowledged).
    QCoro::Task<Status> untilAllAcknowledged(std::chrono::milliseconds limit)
    {
        if (allAcknowledged())
            co_return Status::Done;
        if (_lost)
            co_return Status::ConnectionLost;
        PendingResult<Status> ending;
        _ending = &ending;
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the broker is given its whole limit.
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [&ending] { ending.settle(Status::NotAcknowledged); });
        timer.start(limit);
        const Status status = co_await ending;
        _ending = nullptr;
        co_return status;
    }

private:
    QList<int> _expected;
    QSet<int> _acknowledged;
    bool _lost = false;
    PendingResult<Status>* _ending = nullptr;
};

QString lostText(const AckWatch& watch)
{
    const QList<bool> acknowledged = watch.acknowledged();
    return QStringLiteral("The connection closed with %1 of %2 messages acknowledged by the broker.")
        .arg(acknowledged.count(true))
        .arg(acknowledged.size());
}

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
        co_return ExchangeOutcome::connectFailed(connected);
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
        co_return ExchangeOutcome::connectFailed(connected);
    if (!connection->isConnected())
        co_return ExchangeOutcome::ended(Status::NotConnected, {}, ConnectionTrouble::Unreachable);
    AckWatch watch(*connection);
    ExchangeOutcome outcome;
    for (const OutgoingMessage& message : std::as_const(exchange.messages)) {
        if (watch.isLost()) {
            outcome.status = Status::ConnectionLost;
            outcome.error = lostText(watch);
            if (traits.presentsZoneSerial)
                outcome.trouble = ConnectionTrouble::IdentifierTakenOver;
            break;
        }
        int id = 0;
        const BrokerResult published = connection->publish(message.topic, message.text, &id);
        if (!published.ok()) {
            outcome.status = Status::PublishFailed;
            outcome.error = published.error;
            break;
        }
        watch.expect(id);
        // Timed from the moment the write returned, whatever the PUBACKs do: the devices need the spacing.
        if (traits.pauseAfterPublish.count() > 0)
            co_await pauseAtLeast(traits.pauseAfterPublish);
    }
    if (outcome.status == Status::Done) {
        outcome.status = co_await watch.untilAllAcknowledged(exchange.timings.ackLimit);
        // As for a list: the broker closing a memo connection under the zone serial is most likely another console.
        if (outcome.status == Status::ConnectionLost && traits.presentsZoneSerial)
            outcome.trouble = ConnectionTrouble::IdentifierTakenOver;
        if (outcome.status == Status::ConnectionLost) {
            outcome.error = lostText(watch);
        } else if (outcome.status == Status::NotAcknowledged) {
            const QList<bool> acknowledged = watch.acknowledged();
            outcome.error = QStringLiteral("The broker acknowledged %1 of %2 messages within %3 ms.")
                                .arg(acknowledged.count(true))
                                .arg(acknowledged.size())
                                .arg(exchange.timings.ackLimit.count());
        }
    }
    outcome.acknowledged = watch.acknowledged();
    co_return outcome;
}

QCoro::Task<ExchangeOutcome> checkConnection(BrokerEndpoint endpoint, ExchangeTimings timings)
{
    const ConnectionGuard connection(std::make_unique<BrokerConnection>(
        endpoint, QStringLiteral("joyra_chk_") + QString::number(QDateTime::currentMSecsSinceEpoch())));
    connection->setKeepAlive(BrokerConnection::defaultKeepAliveSeconds);
    connection->setConnackWait(timings.connackWait);
    connection->setDisconnectLinger(timings.disconnectLinger);
    const BrokerResult connected = co_await connection->connectToBroker();
    if (!connected.ok()) {
        consoleLine(QStringLiteral("Connection check failed: ") + connected.error);
        co_return ExchangeOutcome::connectFailed(connected);
    }
    if (!connection->isConnected())
        co_return ExchangeOutcome::ended(Status::NotConnected, {}, ConnectionTrouble::Unreachable);
    co_return ExchangeOutcome::ended(Status::Done);
}

} // namespace joyra
