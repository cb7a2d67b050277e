#include "messaging/Exchanges.h"

#include "core/PendingResult.h"
#include "protocol/Payload.h"
#include "protocol/Topics.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace joyra {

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

QCoro::Task<RequestOutcome> requestAndReply(RequestReply exchange)
{
    using Status = RequestOutcome::Status;
    const ConnectionKindTraits traits = traitsOf(exchange.kind, exchange.timings);
    const QString reply = replyTopic(exchange.zoneSerial, exchange.appUuid16);
    const QString server = serverTopic(exchange.zoneSerial, exchange.appUuid16);

    const std::unique_ptr<BrokerConnection> connection =
        createConnection(exchange.kind, exchange.endpoint, exchange.zoneSerial, exchange.appUuid16, exchange.timings);
    BrokerConnection* const conn = connection.get();
    if (exchange.prepare)
        exchange.prepare(*conn);

    auto outcome = std::make_shared<PendingResult<Status>>();
    const auto cancelled = [&exchange] { return exchange.cancel && exchange.cancel->isCancelled(); };
    if (exchange.cancel) {
        exchange.cancel->setHandler([outcome, guard = QPointer<BrokerConnection>(conn)] {
            outcome->settle(Status::Cancelled);
            if (guard && guard->state() == BrokerConnection::State::Connecting)
                guard->disconnectFromBroker();
        });
    }
    const auto finish = [&](Status status, const QString& error, ConnectionTrouble trouble = ConnectionTrouble::None) {
        if (exchange.cancel)
            exchange.cancel->setHandler({});
        conn->disconnectFromBroker();
        return RequestOutcome{status, error, trouble};
    };

    if (cancelled())
        co_return finish(Status::Cancelled, {});
    const BrokerResult connected = co_await conn->connectToBroker();
    if (cancelled())
        co_return finish(Status::Cancelled, connected.error);
    if (!connected.ok())
        co_return finish(Status::ConnectFailed, connected.error, connected.trouble);
    if (traits.examineStateAfterConnect && !conn->isConnected())
        co_return finish(Status::NotConnected, {}, ConnectionTrouble::Unreachable);

    auto publishError = std::make_shared<QString>();
    auto requestSent = std::make_shared<bool>(false);
    const bool endsOnLoss = traits.endsWhenConnectionLost;
    const auto sendRequest = [conn, server, request = exchange.request, publishError, requestSent, outcome,
                              endsOnLoss] {
        const BrokerResult sent = conn->publish(server, request);
        *requestSent = sent.ok();
        if (!sent.ok()) {
            *publishError = sent.error;
            if (endsOnLoss)
                outcome->settle(Status::ConnectionLost);
        }
    };
    // Without a connection no reply can come; a kind that has no time limit of its own must not wait for ever.
    QMetaObject::Connection losing;
    if (endsOnLoss) {
        losing = QObject::connect(conn, &BrokerConnection::disconnected, conn, [outcome, publishError] {
            if (publishError->isNull())
                *publishError = QStringLiteral("The broker closed the connection.");
            outcome->settle(Status::ConnectionLost);
        });
    }

    // Listening starts in the same step as the subscribe, so no message can arrive unheard.
    const QMetaObject::Connection listening =
        QObject::connect(conn, &BrokerConnection::messageReceived, conn,
                         [listener = exchange.listener, outcome](const QString&, const QByteArray& payload) {
                             const std::optional<QString> text = decodePayload(payload);
                             if (text && listener && listener(*text))
                                 outcome->settle(Status::Settled);
                         });
    QMetaObject::Connection requesting;
    if (traits.requestAfterSuback) {
        requesting =
            QObject::connect(conn, &BrokerConnection::subscribed, conn, [reply, sendRequest](const QString& topic) {
                if (topic == reply)
                    sendRequest();
            });
    }
    conn->subscribe(reply);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    if (traits.replyTimeLimit) {
        QObject::connect(&limit, &QTimer::timeout, conn, [outcome] { outcome->settle(Status::TimedOut); });
        limit.start(*traits.replyTimeLimit);
    }
    // Right behind the SUBSCRIBE on the same connection: the broker has the subscription in force before the
    // request reaches the zone server.
    if (!traits.requestAfterSuback)
        sendRequest();

    const Status status = co_await *outcome;
    QObject::disconnect(listening);
    QObject::disconnect(requesting);
    QObject::disconnect(losing);
    // Silence is the peer's only when the request went out, or would have gone out had the broker acknowledged the
    // subscription. A request the library refused, or a reply topic no broker accepts, is down to the serial.
    const bool silent = status == Status::TimedOut &&
                        (*requestSent || (publishError->isNull() && BrokerConnection::acceptsSubscription(reply)));
    co_return finish(status, *publishError, silent ? ConnectionTrouble::Silent : ConnectionTrouble::None);
}

QCoro::Task<SendOutcome> sendOnly(SendOnly exchange)
{
    using Status = SendOutcome::Status;
    const ConnectionKindTraits traits = traitsOf(exchange.kind, exchange.timings);
    const std::unique_ptr<BrokerConnection> connection =
        createConnection(exchange.kind, exchange.endpoint, exchange.zoneSerial, {}, exchange.timings);
    if (exchange.prepare)
        exchange.prepare(*connection);

    const BrokerResult connected = co_await connection->connectToBroker();
    if (!connected.ok()) {
        connection->disconnectFromBroker();
        co_return SendOutcome{Status::ConnectFailed, connected.error, 0};
    }
    if (!connection->isConnected()) {
        connection->disconnectFromBroker();
        co_return SendOutcome{Status::NotConnected, {}, 0};
    }
    int sent = 0;
    for (const OutgoingMessage& message : std::as_const(exchange.messages)) {
        const BrokerResult result = connection->publish(message.topic, message.text);
        if (!result.ok()) {
            connection->disconnectFromBroker();
            co_return SendOutcome{Status::PublishFailed, result.error, sent};
        }
        ++sent;
        if (traits.pauseAfterPublish.count() > 0)
            co_await pauseAtLeast(traits.pauseAfterPublish);
    }
    connection->disconnectFromBroker();
    co_return SendOutcome{Status::Sent, {}, sent};
}

} // namespace joyra
