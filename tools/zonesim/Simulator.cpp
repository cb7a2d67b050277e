/*
 * Keeps one broker connection open and turns each message it delivers into console lines, a saved
 * fixture and a reply. start() launches a coroutine that connects, then subscribes to the server
 * topic and to one topic per device; once the last subscription is acknowledged, ready() goes out.
 * A message passes through the handler, whose outcome is printed, persisted and answered in that
 * order. A lost connection is replaced by a fresh connection object after a pause, while the model
 * and the handler carry on unchanged.
 */
#include "zonesim/Simulator.h"

#include "core/Console.h"
#include "messaging/BrokerConnection.h"

#include <QCoreApplication>
#include <QTimer>

namespace joyra::zonesim {

// The handler keeps a reference to _model, the member and not the moved-from parameter, so _model
// must stay declared before _handler.
Simulator::Simulator(ZoneModel model, SimulatorOptions options, QObject* parent)
    : QObject(parent), _model(std::move(model)), _options(std::move(options)), _handler(_model)
{
    // Fixed once here, so a reconnect presents the same id as the first connect. With process id
    // 4711 it is "joyra-zonesim-4711".
    if (_options.clientId.isEmpty())
        _options.clientId = QStringLiteral("joyra-zonesim-%1").arg(QCoreApplication::applicationPid());
    _handler.setLatestVersionOverride(_options.latestVersion);
}

Simulator::~Simulator()
{
    // Set before anything is disconnected: a QPointer to this object still reads non-null during
    // the destructor body, so this flag is what stops a resumed coroutine or a late
    // onDisconnected().
    _stopping = true;
    // The connections are children and outlive this body; none may call back into a half-destroyed simulator.
    for (BrokerConnection* connection : findChildren<BrokerConnection*>(Qt::FindDirectChildrenOnly)) {
        connection->disconnect(this);
        connection->disconnectFromBroker();
    }
}

void Simulator::start()
{
    connectAndSubscribe(true);
}

QCoro::Task<> Simulator::connectAndSubscribe(bool firstTime)
{
    // Lives in the coroutine frame, so it can still be read after the simulator is destroyed
    // during the co_await. It must be tested before _stopping, which is a member.
    QPointer<Simulator> self(this);
    auto* connection = new BrokerConnection(_options.broker, _options.clientId, this);
    _connection = connection;
    connect(connection, &BrokerConnection::messageReceived, this, &Simulator::onMessage);
    connect(connection, &BrokerConnection::subscribed, this, &Simulator::onSubscribed);
    const BrokerResult result = co_await connection->connectToBroker();
    if (!self || _stopping)
        co_return;
    if (!result.ok()) {
        connection->disconnectFromBroker();
        connection->deleteLater();
        _connection = nullptr;
        // A failed first connect ends here with failed() and no retry; later attempts warn and
        // schedule the next one, for as long as the simulator exists.
        if (firstTime) {
            emit failed(
                QStringLiteral("cannot connect to the broker at %1: %2").arg(_options.broker.toString(), result.error));
            co_return;
        }
        emit warning(QStringLiteral("cannot reach the broker at %1 (%2); trying again in %3 s")
                         .arg(_options.broker.toString(), result.error, QString::number(reconnectDelayMs / 1000)));
        QTimer::singleShot(reconnectDelayMs, this, [this] { connectAndSubscribe(false); });
        co_return;
    }
    // Connected only after success, so a failed attempt is handled by the branch above alone and
    // cannot schedule a second retry.
    connect(connection, &BrokerConnection::disconnected, this, [this, connection] { onDisconnected(connection); });
    QStringList topics = {QStringLiteral("toServer/+/+")};
    for (const QString& mac : _model.macs())
        topics.append(QStringLiteral("toDevice/") + mac);
    // Filled completely before the first subscribe, so an early acknowledgement cannot empty the
    // set too soon. Two devices make three topics to wait for. Assigning also drops what an
    // earlier connection left pending.
    _pendingSubscriptions = QSet<QString>(topics.begin(), topics.end());
    for (const QString& topic : topics)
        connection->subscribe(topic);
}

void Simulator::onSubscribed(const QString& topic)
{
    // A topic that is unknown or already acknowledged is ignored; only the acknowledgement that
    // empties the set goes on.
    if (!_pendingSubscriptions.remove(topic) || !_pendingSubscriptions.isEmpty())
        return;
    qsizetype devices = 0;
    for (const SimZone& zone : _model.zones)
        devices += zone.devices.size();
    if (_everReady) {
        consoleLine(QStringLiteral("serving again on %1").arg(_options.broker.toString()));
        return;
    }
    _everReady = true;
    consoleLine(QStringLiteral("serving %1 zone(s) and %2 device(s) on %3 as %4")
                    .arg(QString::number(_model.zones.size()), QString::number(devices), _options.broker.toString(),
                         _options.clientId));
    emit ready();
}

void Simulator::onDisconnected(BrokerConnection* connection)
{
    // A signal from a connection that has already been replaced must not clear the current one or
    // start another retry.
    if (_stopping || connection != _connection)
        return;
    _connection = nullptr;
    connection->deleteLater();
    emit warning(QStringLiteral("lost the broker connection; trying again in %1 s")
                     .arg(QString::number(reconnectDelayMs / 1000)));
    QTimer::singleShot(reconnectDelayMs, this, [this] { connectAndSubscribe(false); });
}

void Simulator::onMessage(const QString& topic, const QByteArray& payload)
{
    const Outcome outcome = _handler.handle(topic, payload);
    for (const QString& text : outcome.warnings)
        emit warning(text);
    for (const QString& line : outcome.lines)
        consoleLine(line);
    // Saving comes before answering, and a failed save only warns: the changed model stays in
    // memory and the reply is still sent.
    if (outcome.changed && !_options.persistPath.isEmpty()) {
        if (const auto problem = _model.save(_options.persistPath))
            emit warning(*problem);
    }
    if (outcome.reply) {
        if (_options.noReply) {
            consoleLine(QStringLiteral("not answering on %1 (--no-reply)").arg(outcome.reply->topic));
        } else if (_options.replyDelayMs > 0) {
            // The reply is copied because outcome is gone when the timer fires. sendReply() looks
            // up the connection at that moment, so a delayed reply can leave on a newer
            // connection.
            QTimer::singleShot(_options.replyDelayMs, this, [this, reply = *outcome.reply] { sendReply(reply); });
        } else {
            sendReply(*outcome.reply);
        }
    }
}

void Simulator::sendReply(const Reply& reply)
{
    // _connection is null between a loss and the next attempt. Replies due in that time are
    // dropped with a warning, not queued.
    if (!_connection || !_connection->isConnected()) {
        emit warning(QStringLiteral("reply to %1 not sent: the broker connection is down").arg(reply.topic));
        return;
    }
    // Replies travel as UTF-8, as the application reads them.
    const BrokerResult result = _connection->publishBytes(reply.topic, reply.text.toUtf8());
    if (!result.ok())
        emit warning(QStringLiteral("reply to %1 not sent: %2").arg(reply.topic, result.error));
}

} // namespace joyra::zonesim
