#pragma once

// A stand-in for the zone server on a real broker: it listens on the server topic and answers each request with the
// payloads it is given, published as the zone server would (not retained).
#include "messaging/BrokerConnection.h"
#include "support/Launch.h"

#include <QTimer>
#include <QtTest>

#include <memory>

namespace joyra::test {

class BrokerPeer
{
public:
    // Connects and subscribes; false when that did not work within the test's patience.
    bool start(const BrokerEndpoint& endpoint, const QString& listenTopic)
    {
        _connection = std::make_unique<BrokerConnection>(endpoint, QStringLiteral("zone-server-stand-in"));
        const auto connected = launch(_connection->connectToBroker());
        if (!QTest::qWaitFor([&] { return connected->has_value(); }, 10000) || !connected->value().ok())
            return false;
        bool subscribed = false;
        QObject::connect(_connection.get(), &BrokerConnection::subscribed, [&subscribed] { subscribed = true; });
        QObject::connect(_connection.get(), &BrokerConnection::messageReceived,
                         [this](const QString&, const QByteArray& payload) { answer(payload); });
        _connection->subscribe(listenTopic);
        return QTest::qWaitFor([&] { return subscribed; }, 10000);
    }

    // Each request is answered on replyTopic with these texts, in order, after delayMs.
    void answerWith(const QString& replyTopic, const QStringList& texts, int delayMs = 0)
    {
        _replyTopic = replyTopic;
        _texts = texts;
        _delayMs = delayMs;
    }

    QByteArrayList requests() const { return _requests; }
    // How many answers it has published so far.
    int answersSent() const { return _answersSent; }

    // Publishes a marker of its own to `topic` and returns its payload. On a topic it listens to, the marker comes
    // back as a request behind everything the broker routed to it before, so a test that sees it knows nothing sent
    // earlier is still on its way.
    QByteArray mark(const QString& topic)
    {
        const QByteArray marker = QByteArrayLiteral("marker-") + QByteArray::number(++_markers);
        _connection->publishBytes(topic, marker);
        return marker;
    }

private:
    void answer(const QByteArray& request)
    {
        _requests << request;
        const auto send = [this] {
            for (const QString& text : std::as_const(_texts))
                _connection->publish(_replyTopic, text);
            ++_answersSent;
        };
        if (_delayMs > 0)
            QTimer::singleShot(_delayMs, _connection.get(), send);
        else
            send();
    }

    std::unique_ptr<BrokerConnection> _connection;
    QString _replyTopic;
    QStringList _texts;
    int _delayMs = 0;
    QByteArrayList _requests;
    int _answersSent = 0;
    int _markers = 0;
};

} // namespace joyra::test
