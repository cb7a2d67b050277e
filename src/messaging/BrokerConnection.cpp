#include "messaging/BrokerConnection.h"

#include "JoyraConfig.h"
#include "core/Console.h"
#include "core/PendingResult.h"
#include "messaging/PlatformSocket.h"
#include "messaging/TlsContext.h"
#include "protocol/Payload.h"

#include <QHash>
#include <QHostInfo>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace joyra {

namespace {

bool s_diagnosticLog = false;

// The texts of a refusing CONNACK under protocol level 3.
QString connackText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("unacceptable protocol version");
    case 2:
        return QStringLiteral("identifier rejected");
    case 3:
        return QStringLiteral("server unavailable");
    case 4:
        return QStringLiteral("bad user name or password");
    case 5:
        return QStringLiteral("not authorised");
    default:
        return QStringLiteral("unknown reason");
    }
}

ConnectionTrouble refusalTrouble(int code)
{
    switch (code) {
    case 1:
        return ConnectionTrouble::ProtocolRefused;
    case 2:
        return ConnectionTrouble::IdentifierRejected;
    case 3:
        return ConnectionTrouble::ServerUnavailable;
    case 4:
        return ConnectionTrouble::BadLogin;
    case 5:
        return ConnectionTrouble::NotAuthorised;
    default:
        return ConnectionTrouble::Unreachable;
    }
}

QString systemErrorText(int error)
{
    const std::string text = platform::socketErrorText(error);
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// mosquitto_strerror() has no text for some codes, and MOSQ_ERR_ERRNO only means "look at errno".
QString libraryErrorText(int rc, int savedErrno)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return systemErrorText(savedErrno);
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("The broker did not answer within the keep-alive period.");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("The connection was lost.");
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("Not connected to the broker.");
    default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::startSockets();
        mosquitto_lib_init();
    });
}

// Quality of service of every PUBLISH the application writes.
constexpr int publishQos = 1;

bool isValidSubscription(const QString& topic)
{
    if (topic.isEmpty() || !isAscii(topic) || topic.contains(QChar(0)))
        return false;
    const QStringList levels = topic.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const QString& level = levels.at(i);
        if (level.contains(QLatin1Char('#')) && (level.size() != 1 || i != levels.size() - 1))
            return false;
        if (level.contains(QLatin1Char('+')) && level.size() != 1)
            return false;
    }
    return true;
}

QString publishTopicError(const QString& topic)
{
    if (topic.isEmpty())
        return QStringLiteral("The topic is empty.");
    if (!isAscii(topic) || topic.contains(QChar(0)))
        return QStringLiteral("The topic \"%1\" holds characters outside ASCII.").arg(topic);
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return QStringLiteral("The topic \"%1\" holds a wildcard, which cannot be published to.").arg(topic);
    return {};
}

// Takes over a handle whose DISCONNECT (and whatever was queued ahead of it) has not fully left yet, writes it out
// in the background and closes. The connection itself is already reported closed; nothing here reaches its owner.
class Linger : public QObject
{
public:
    Linger(mosquitto* handle, std::chrono::milliseconds linger) : _handle(handle)
    {
        mosquitto_user_data_set(_handle, nullptr);
        _notifier = new QSocketNotifier(mosquitto_socket(_handle), QSocketNotifier::Write, this);
        connect(_notifier, &QSocketNotifier::activated, this, &Linger::write);
        QTimer::singleShot(linger, this, &Linger::finish);
    }
    ~Linger() override
    {
        if (_handle)
            mosquitto_destroy(_handle);
    }

private:
    void write()
    {
        mosquitto_loop_write(_handle, 1);
        if (mosquitto_socket(_handle) < 0 || !mosquitto_want_write(_handle))
            finish();
    }
    void finish()
    {
        _notifier->setEnabled(false);
        mosquitto_destroy(_handle);
        _handle = nullptr;
        deleteLater();
    }

    mosquitto* _handle;
    QSocketNotifier* _notifier;
};

} // namespace

class BrokerConnection::Private
{
public:
    // What the library reported while it held its lock; handed on once the call into the library has returned.
    struct Event
    {
        enum Kind
        {
            Connack,
            Closed,
            Subscribed,
            Acknowledged,
            Message,
            PingResponse,
            LogLine,
            Refused,
        };
        Event(Kind k, int c = 0, QString t = {}, QByteArray p = {})
            : kind(k), code(c), text(std::move(t)), payload(std::move(p))
        {}
        Kind kind;
        int code;
        QString text;
        QByteArray payload;
    };

    // How one connection attempt ended.
    struct AttemptEnd
    {
        enum Kind
        {
            Accepted,
            Refused,
            NoConnack,
            NetworkError,
            // The TLS handshake failed, or the server ended the session with a TLS alert before the CONNACK.
            TlsFailure,
            Abandoned,
        };
        AttemptEnd(Kind k, int c = 0, QString e = {}, ConnectionTrouble t = ConnectionTrouble::None)
            : kind(k), code(c), error(std::move(e)), trouble(t)
        {}
        Kind kind;
        int code;
        QString error;
        ConnectionTrouble trouble;
    };

    explicit Private(BrokerConnection* owner) : q(owner)
    {
        _miscTimer.setInterval(1000);
        QObject::connect(&_miscTimer, &QTimer::timeout, q, [this] { onMisc(); });
        _attemptTimer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the broker is given its full wait.
        _attemptTimer.setTimerType(Qt::PreciseTimer);
        _attemptTimer.setInterval(defaultConnackWait);
        QObject::connect(&_attemptTimer, &QTimer::timeout, q, [this] {
            if (_attempt)
                _attempt->settle(AttemptEnd(AttemptEnd::NoConnack));
        });
    }

    // libmosquitto callbacks: they only record, under the library's lock.
    static void onConnect(mosquitto*, void* obj, int rc)
    {
        if (auto* self = static_cast<Private*>(obj))
            self->_events.append(Event(Event::Connack, rc));
    }
    static void onDisconnect(mosquitto*, void* obj, int rc)
    {
        if (auto* self = static_cast<Private*>(obj))
            self->_events.append(Event(Event::Closed, rc, {}, {}));
    }
    static void onSubscribe(mosquitto*, void* obj, int mid, int, const int*)
    {
        if (auto* self = static_cast<Private*>(obj))
            self->_events.append(Event(Event::Subscribed, mid));
    }
    // Under MQTT 3.1 and QoS 1 the library calls this when the PUBACK arrives.
    static void onPublish(mosquitto*, void* obj, int mid)
    {
        if (auto* self = static_cast<Private*>(obj))
            self->_events.append(Event(Event::Acknowledged, mid));
    }
    static void onMessage(mosquitto*, void* obj, const mosquitto_message* message)
    {
        auto* self = static_cast<Private*>(obj);
        if (!self || !message)
            return;
        // Not even copied: the library frees its packet when this returns.
        if (message->payloadlen > self->_maxMessageBytes) {
            self->_events.append(Event(Event::Refused, message->payloadlen, QString::fromUtf8(message->topic)));
            return;
        }
        self->_events.append(Event(Event::Message, 0, QString::fromUtf8(message->topic),
                                   QByteArray(static_cast<const char*>(message->payload), message->payloadlen)));
    }
    static void onLog(mosquitto*, void* obj, int level, const char* text)
    {
        auto* self = static_cast<Private*>(obj);
        if (!self || !text)
            return;
        // The library has no callback for PINGRESP; its debug trace is the only place it shows.
        const QString line = QString::fromUtf8(text);
        if (level == MOSQ_LOG_DEBUG && line.endsWith(QLatin1String(" received PINGRESP")))
            self->_events.append(Event(Event::PingResponse));
        // OpenSSL's reasons reach us only as the library's error lines; they name why a TLS session ended.
        if (level == MOSQ_LOG_ERR && line.startsWith(QLatin1String("OpenSSL Error")))
            self->_tlsErrors.append(line);
        if (s_diagnosticLog)
            self->_events.append(Event(Event::LogLine, 0, line));
    }

    void createHandle()
    {
        const QByteArray id = q->clientId().toLatin1();
        _handle = mosquitto_new(id.constData(), true, this);
        if (!_handle)
            return;
        mosquitto_int_option(_handle, MOSQ_OPT_PROTOCOL_VERSION,
                             _endpoint.protocol == MqttProtocol::V311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V31);
        mosquitto_connect_callback_set(_handle, &Private::onConnect);
        mosquitto_disconnect_callback_set(_handle, &Private::onDisconnect);
        mosquitto_subscribe_callback_set(_handle, &Private::onSubscribe);
        mosquitto_publish_callback_set(_handle, &Private::onPublish);
        mosquitto_message_callback_set(_handle, &Private::onMessage);
        mosquitto_log_callback_set(_handle, &Private::onLog);
        if (_tls) {
            // Our context exactly as it is: the library's defaults would load CA files of their own and check the
            // literal address dialled instead of the host the operator gave.
            mosquitto_void_option(_handle, MOSQ_OPT_SSL_CTX, _tls->handle());
            mosquitto_int_option(_handle, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        }
        if (_endpoint.hasLogin()) {
            const QByteArray user = _endpoint.user.toUtf8();
            const QByteArray password = _endpoint.password.toUtf8();
            mosquitto_username_pw_set(_handle, user.constData(),
                                      _endpoint.password.isEmpty() ? nullptr : password.constData());
        }
    }

    // Why a TCP connection is being closed; decides what the connection reports and the state it is left in.
    enum class CloseReason
    {
        // One attempt of a connect ended without acceptance; the connect goes on.
        Retry,
        // The connect failed for good.
        Faulted,
        // The owner disconnected.
        Disconnect,
        // The broker or the network closed it, or the library gave up on it (keep-alive).
        Lost,
        // The owner is destroying the connection: nothing is reported any more.
        Destroyed,
    };

    // Every way a connection (or one attempt of it) ends comes through here, so each ends the same way: DISCONNECT
    // while connected, with an unfinished write left to Linger; the notifiers removed before the handle goes; the
    // attempt and the lookup settled; what the library reported and nobody took dropped; the state set.
    void close(CloseReason reason)
    {
        // Before anything else: Linger watches the same descriptor, and a new socket may reuse its number.
        removeNotifiers();
        if (_handle && _state == State::Connected && mosquitto_socket(_handle) >= 0) {
            mosquitto_disconnect(_handle);
            // A DISCONNECT that could not be written at once (the socket's buffer is full) still leaves, behind what
            // was queued ahead of it; the connection counts as closed from here on.
            if (mosquitto_socket(_handle) >= 0 && mosquitto_want_write(_handle))
                new Linger(std::exchange(_handle, nullptr), _linger);
        }
        if (_handle)
            mosquitto_destroy(std::exchange(_handle, nullptr));
        _miscTimer.stop();
        _attemptTimer.stop();
        _tcpOpen = false;
        _subscriptions.clear();
        if (reason == CloseReason::Destroyed) {
            _events.clear();
        } else {
            // Trace lines already written stay; what the closed connection received is no longer anyone's business.
            _events.removeIf([](const Event& e) { return e.kind != Event::LogLine; });
        }
        if (reason == CloseReason::Retry)
            return;

        if (_attempt)
            _attempt->settle(AttemptEnd(AttemptEnd::Abandoned));
        if (_lookup)
            _lookup->settle(QHostInfo());
        _state = reason == CloseReason::Faulted ? State::Faulted : State::Disconnected;
        if (reason == CloseReason::Disconnect || reason == CloseReason::Lost) {
            const QPointer<BrokerConnection> alive(q);
            dispatch();
            if (alive)
                emit q->disconnected();
        }
    }

    void removeNotifiers()
    {
        // Disabled at once, so a socket that reuses the descriptor number gets notifiers of its own; deleted later
        // because this may run inside one of their own signals.
        for (QSocketNotifier* notifier : {_readNotifier, _writeNotifier}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        _readNotifier = nullptr;
        _writeNotifier = nullptr;
        _notifierSocket = -1;
    }

    // After every call into the library: follow its socket and its wish to write, then hand on what it reported.
    void afterLibraryCall()
    {
        const int socket = _handle ? mosquitto_socket(_handle) : -1;
        if (socket != _notifierSocket) {
            removeNotifiers();
            if (socket >= 0) {
                _notifierSocket = socket;
                _readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, q);
                _writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, q);
                QObject::connect(_readNotifier, &QSocketNotifier::activated, q, [this] { onReadable(); });
                QObject::connect(_writeNotifier, &QSocketNotifier::activated, q, [this] { onWritable(); });
            }
        }
        if (_writeNotifier)
            _writeNotifier->setEnabled(!_tcpOpen || mosquitto_want_write(_handle));
        dispatch();
    }

    // A pending TCP open has come to an end when its socket first turns readable or writable.
    bool checkTcpOpen()
    {
        if (_tcpOpen)
            return true;
        // A socket that took bytes of the TLS handshake was open, whatever the server has done to it since (a plain
        // port resets it at the first byte, which leaves it without a peer): that failure is the handshake's.
        if (_tls && _tls->bytesSent()) {
            markTcpOpen();
            return true;
        }
        const int error = platform::pendingSocketError(_notifierSocket);
        if (error != 0) {
            if (_attempt)
                _attempt->settle(AttemptEnd(AttemptEnd::NetworkError, 0, systemErrorText(error)));
            close(CloseReason::Retry);
            return false;
        }
        // The TLS handshake starts writing before the TCP connection is open, and that write takes the socket's
        // error for itself: a socket without a peer here is one whose opening failed.
        if (_tls && !platform::hasPeer(_notifierSocket)) {
            if (_attempt)
                _attempt->settle(AttemptEnd(AttemptEnd::NetworkError, 0,
                                            QStringLiteral("The TCP connection was refused or could not be opened.")));
            close(CloseReason::Retry);
            return false;
        }
        markTcpOpen();
        return true;
    }

    void markTcpOpen()
    {
        _tcpOpen = true;
        _tcpOpenedOnce = true;
    }

    void onReadable()
    {
        if (!_handle || !checkTcpOpen())
            return;
        followHandshake();
        if (_tlsHandshaking) {
            continueHandshake();
            return;
        }
        // Everything that has arrived is read in one go, so messages of one burst all reach their listeners before
        // any coroutine waiting on them resumes.
        for (int round = 0; round < 64 && _handle; ++round) {
            if (mosquitto_loop_read(_handle, 1) != MOSQ_ERR_SUCCESS)
                break;
            const int socket = mosquitto_socket(_handle);
            if (socket < 0)
                break;
            acknowledgeRead(socket);
            if (!platform::hasDataToRead(socket))
                break;
        }
        afterLibraryCall();
    }

    void onWritable()
    {
        if (!_handle || !checkTcpOpen())
            return;
        followHandshake();
        if (_tlsHandshaking) {
            continueHandshake();
            return;
        }
        if (mosquitto_want_write(_handle))
            mosquitto_loop_write(_handle, 1);
        afterLibraryCall();
    }

    // The handshake does not only end in continueHandshake(): when the server answers quickly, the CONNECT the library
    // writes right behind the ClientHello carries the handshake to its end inside mosquitto_connect_async(). Whatever
    // the socket brings after that is MQTT (the CONNACK, the broker's close), and a failure in it is not the
    // handshake's.
    void followHandshake()
    {
        if (_tlsHandshaking && _handle && TlsContext::handshakeDone(mosquitto_ssl_get(_handle)))
            _tlsHandshaking = false;
    }

    // Every exchange is a QoS 1 publish and a small reply. A broker with Nagle on (mosquitto's default) holds the
    // reply until its PUBACK is acknowledged, which our delayed ACK would put off by ~40 ms; the broker is not ours to
    // configure, so the ACK goes out as soon as the library has read what came. Linux forgets this after a while, so
    // it is renewed after every read.
    static void acknowledgeRead(int socket) { platform::acknowledgePromptly(socket); }

    // The library moves its TLS handshake on only from its read step, whichever way the socket turned ready; its
    // write step holds everything back until the handshake is done. While the handshake is unfinished, the read step
    // does nothing else, so whatever fails in it is the handshake.
    void continueHandshake()
    {
        const int rc = mosquitto_loop_read(_handle, 1);
        const int socket = mosquitto_socket(_handle);
        if (rc == MOSQ_ERR_TLS || socket < 0) {
            // A quick server lets the handshake end inside the connect call, where the library sends the CONNECT
            // too; a refusing broker's CONNACK and its closing then arrive in this one read. That answer came over
            // TLS: it ends the attempt as a refusal, not as a broken handshake.
            if (connackArrived()) {
                _tlsHandshaking = false;
                afterLibraryCall();
                return;
            }
            tlsFailed();
            return;
        }
        acknowledgeRead(socket);
        followHandshake();
        if (_tlsHandshaking && platform::peerHasClosed(socket)) {
            // The library would wait for the rest of the handshake on a closed socket for ever.
            tlsFailed(QStringLiteral("The server closed the connection during the TLS handshake."));
            return;
        }
        afterLibraryCall();
    }

    bool connackArrived() const
    {
        return std::any_of(_events.begin(), _events.end(), [](const Event& e) { return e.kind == Event::Connack; });
    }

    // Ends the attempt for a TLS reason: the server's certificate when the check of it failed, else what OpenSSL
    // said, else `otherwise`.
    void tlsFailed(const QString& otherwise = QStringLiteral("The TLS handshake failed."))
    {
        const int verifyError = _tls ? _tls->verifyError() : 0;
        QString error;
        if (verifyError != 0)
            error = QStringLiteral("The server's certificate was not accepted: %1.")
                        .arg(TlsContext::verifyErrorText(verifyError));
        else if (!_tlsErrors.isEmpty())
            error = QStringLiteral("TLS failed: %1").arg(_tlsErrors.join(QLatin1String("; ")));
        else
            error = otherwise;
        if (_tls)
            _tls->forgetSessions();
        if (_attempt)
            _attempt->settle(
                AttemptEnd(AttemptEnd::TlsFailure, verifyError, error, TlsContext::troubleFor(verifyError)));
        close(CloseReason::Retry);
    }

    void onMisc()
    {
        if (!_handle)
            return;
        mosquitto_loop_misc(_handle);
        afterLibraryCall();
    }

    void dispatch()
    {
        if (_dispatching)
            return;
        _dispatching = true;
        const QPointer<BrokerConnection> alive(q);
        while (!_events.isEmpty()) {
            const Event event = _events.takeFirst();
            handle(event);
            if (!alive)
                return;
        }
        _dispatching = false;
    }

    void handle(const Event& event)
    {
        switch (event.kind) {
        case Event::LogLine:
            consoleLine(event.text);
            break;
        case Event::Connack:
            if (!_attempt || _attempt->isSettled())
                break;
            if (event.code != 0) {
                _attempt->settle(AttemptEnd(AttemptEnd::Refused, event.code));
                break;
            }
            // Connected from this moment, not from when the waiting connect resumes: whatever follows in the same
            // burst (the broker closing, say) already meets a connected connection.
            _attempt->settle(AttemptEnd(AttemptEnd::Accepted));
            _attemptTimer.stop();
            _state = State::Connected;
            _miscTimer.start();
            emit q->connected();
            break;
        case Event::Closed:
            onClosed();
            break;
        case Event::Subscribed:
            if (_subscriptions.contains(event.code))
                emit q->subscribed(_subscriptions.take(event.code));
            break;
        case Event::Acknowledged:
            emit q->acknowledged(event.code);
            break;
        case Event::Message:
            emit q->messageReceived(event.text, event.payload);
            break;
        case Event::Refused:
            emit q->messageRefused(event.text, event.code);
            break;
        case Event::PingResponse:
            emit q->pingResponse();
            break;
        }
    }

    void onClosed()
    {
        if (_state == State::Connected) {
            // Ended by something wrong in its TLS session: that session is not offered again.
            if (_tls && !_tlsErrors.isEmpty())
                _tls->forgetSessions();
            close(CloseReason::Lost);
        } else if (_state == State::Connecting && _attempt && _tls && !_attempt->isSettled() &&
                   (_tlsHandshaking || !_tlsErrors.isEmpty())) {
            // The server ended the TLS session before the CONNACK, with an alert (it wants a client certificate,
            // say): another attempt would meet the same.
            tlsFailed(QStringLiteral("The server closed the connection during the TLS handshake."));
        } else if (_state == State::Connecting && _attempt && _tls && !_attempt->isSettled() &&
                   _tls->certificateAskedNoneGiven()) {
            // Asked for a client certificate, given none, and closed before the CONNACK, whether or not its alert
            // could still be read: another attempt would meet the same.
            tlsFailed(QStringLiteral("The server asked for a client certificate, and none is set."));
        } else if (_state == State::Connecting && _attempt) {
            // Before the CONNACK: the attempt still ends only when its 5 s are up (or already has, if refused).
            removeNotifiers();
        }
    }

    // One attempt on a new TCP connection; ends when the CONNACK accepts or refuses, when 5 s from its start have
    // passed without one (whether or not the TCP handshake was ever answered), or at once when the TCP connection is
    // refused or cannot be opened.
    QCoro::Task<AttemptEnd> attempt(const QList<QHostAddress> addresses)
    {
        auto end = std::make_shared<PendingResult<AttemptEnd>>();
        _attempt = end;
        QString networkError;
        for (const QHostAddress& address : addresses) {
            close(CloseReason::Retry);
            createHandle();
            if (!_handle) {
                networkError = QStringLiteral("The MQTT client could not be created.");
                break;
            }
            if (_tls)
                _tls->startHandshake();
            _tlsErrors.clear();
            _tlsHandshaking = _tls != nullptr;
            errno = 0;
            const int rc =
                mosquitto_connect_async(_handle, address.toString().toLatin1().constData(), _endpoint.port, _keepAlive);
            const int savedErrno = errno;
            if (rc == MOSQ_ERR_TLS || (rc != MOSQ_ERR_SUCCESS && _tls && _tls->bytesSent())) {
                // The whole handshake, and the CONNECT behind it, can happen inside the call when the server is
                // quick; once the socket took TLS bytes, a failure there is the TLS session's, not the network's
                // (a server that turned the handshake down and reset the socket under the CONNECT leaves only
                // errno EPROTO).
                networkError.clear();
                tlsFailed();
                break;
            }
            if (rc == MOSQ_ERR_SUCCESS) {
                networkError.clear();
                // The attempt's wait covers the TCP handshake too: a peer that drops the SYN would otherwise hold
                // the attempt for the operating system's connect limit (minutes), not the CONNACK wait.
                _attemptTimer.start();
                const int socket = mosquitto_socket(_handle);
                if ((socket >= 0 && platform::hasPeer(socket)) || (_tls && _tls->bytesSent()))
                    markTcpOpen();
                followHandshake();
                afterLibraryCall();
                break;
            }
            // This address cannot be reached; the next one of the same host may.
            networkError = libraryErrorText(rc, savedErrno);
            afterLibraryCall();
        }
        if (!networkError.isEmpty()) {
            close(CloseReason::Retry);
            end->settle(AttemptEnd(AttemptEnd::NetworkError, 0, networkError));
        }
        const AttemptEnd result = co_await *end;
        co_return result;
    }

    BrokerConnection* q;
    BrokerEndpoint _endpoint;
    QString _createdUnder;
    QString _preparedId;
    int _keepAlive = defaultKeepAliveSeconds;
    State _state = State::Disconnected;
    bool _used = false;

    mosquitto* _handle = nullptr;
    QSocketNotifier* _readNotifier = nullptr;
    QSocketNotifier* _writeNotifier = nullptr;
    int _notifierSocket = -1;
    bool _tcpOpen = false;
    // Whether any attempt of this connect got its TCP connection opened, for the error text.
    bool _tcpOpenedOnce = false;
    QTimer _miscTimer;
    QTimer _attemptTimer;
    std::chrono::milliseconds _linger = defaultLinger;
    qsizetype _maxMessageBytes = config::maxMessageBytes;
    std::shared_ptr<PendingResult<AttemptEnd>> _attempt;
    std::shared_ptr<PendingResult<QHostInfo>> _lookup;
    std::unique_ptr<TlsContext> _tls;
    // Until the TLS handshake of the current attempt is done, every readiness of the socket goes to it.
    bool _tlsHandshaking = false;
    // The OpenSSL error lines of the current attempt.
    QStringList _tlsErrors;

    QHash<int, QString> _subscriptions;
    QList<Event> _events;
    bool _dispatching = false;
};

BrokerConnection::BrokerConnection(const BrokerEndpoint& endpoint, const QString& createdUnder, QObject* parent)
    : QObject(parent), d(new Private(this))
{
    initLibrary();
    d->_endpoint = endpoint;
    d->_createdUnder = createdUnder;
}

BrokerConnection::~BrokerConnection()
{
    d->close(Private::CloseReason::Destroyed);
    delete d;
}

void BrokerConnection::setKeepAlive(int seconds)
{
    d->_keepAlive = seconds;
}

void BrokerConnection::setConnackWait(std::chrono::milliseconds wait)
{
    d->_attemptTimer.setInterval(wait);
}

void BrokerConnection::setDisconnectLinger(std::chrono::milliseconds linger)
{
    d->_linger = linger;
}

void BrokerConnection::setMaxMessageBytes(qsizetype bytes)
{
    d->_maxMessageBytes = bytes;
}

void BrokerConnection::setPreparedClientId(const QString& id)
{
    d->_preparedId = id;
}

QString BrokerConnection::clientId() const
{
    return d->_preparedId.isEmpty() ? d->_createdUnder : d->_preparedId;
}

QString BrokerConnection::createdUnder() const
{
    return d->_createdUnder;
}

BrokerConnection::State BrokerConnection::state() const
{
    return d->_state;
}

QCoro::Task<BrokerResult> BrokerConnection::connectToBroker()
{
    using AttemptEnd = Private::AttemptEnd;
    if (d->_used)
        co_return BrokerResult::failure(
            QStringLiteral("This connection has been used before; it never connects again."));
    d->_used = true;
    // Every way a connect fails leaves the connection closed and faulted.
    const auto fail = [this](const QString& error, ConnectionTrouble trouble = ConnectionTrouble::None) {
        d->close(Private::CloseReason::Faulted);
        return BrokerResult::failure(error, trouble);
    };
    // Closed by the owner meanwhile: that close has already done everything.
    const auto closedMeanwhile = [] {
        return BrokerResult::failure(QStringLiteral("The connection was closed while connecting."));
    };

    // Before anything is opened: nothing must leave for a broker that would read the password in the clear.
    if (d->_endpoint.passwordWouldGoInClear())
        co_return fail(QStringLiteral("A password would be sent without TLS, and sending it in the clear was not "
                                      "agreed to; nothing was sent."),
                       ConnectionTrouble::PasswordNotProtected);

    const QString id = clientId();
    QString idError;
    if (id.isEmpty())
        idError = QStringLiteral("The client identifier is empty.");
    else if (!isAscii(id) || id.contains(QChar(0)))
        idError = QStringLiteral("The client identifier \"%1\" holds characters outside ASCII.").arg(id);
    if (!idError.isEmpty())
        co_return fail(idError);

    if (d->_endpoint.tls.enabled) {
        QString tlsError;
        d->_tls = TlsContext::create(d->_endpoint, &tlsError);
        if (!d->_tls)
            co_return fail(tlsError, ConnectionTrouble::TlsFileUnusable);
    }

    d->_state = State::Connecting;
    const QPointer<BrokerConnection> alive(this);

    // The library resolves names itself, blocking; it only ever gets a literal address from here.
    auto lookup = std::make_shared<PendingResult<QHostInfo>>();
    d->_lookup = lookup;
    QHostInfo::lookupHost(d->_endpoint.host, this, [lookup](const QHostInfo& info) { lookup->settle(info); });
    const QHostInfo hostInfo = co_await *lookup;
    if (!alive)
        co_return closedMeanwhile();
    d->_lookup.reset();
    if (d->_state != State::Connecting)
        co_return closedMeanwhile();
    if (hostInfo.error() != QHostInfo::NoError || hostInfo.addresses().isEmpty())
        co_return fail(hostInfo.errorString(), ConnectionTrouble::HostNotFound);

    std::optional<int> refusal;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const AttemptEnd end = co_await d->attempt(hostInfo.addresses());
        if (!alive || end.kind == AttemptEnd::Abandoned)
            co_return closedMeanwhile();
        d->_attempt.reset();
        d->_attemptTimer.stop();
        switch (end.kind) {
        case AttemptEnd::Accepted:
            // The state may have moved on already (closed by the broker, or by the owner); the caller looks at it.
            co_return BrokerResult::success();
        case AttemptEnd::NetworkError:
            co_return fail(end.error, ConnectionTrouble::Unreachable);
        case AttemptEnd::TlsFailure:
            co_return fail(end.error, end.trouble);
        case AttemptEnd::Refused:
            refusal = end.code;
            break;
        case AttemptEnd::NoConnack:
        case AttemptEnd::Abandoned:
            break;
        }
        // A session that led to no accepted connection is not offered again.
        if (d->_tls)
            d->_tls->forgetSessions();
        // An abandoned attempt leaves without DISCONNECT.
        d->close(Private::CloseReason::Retry);
    }
    QString error = QStringLiteral("Maximum number of connection attempts (%1) exceeded").arg(maxAttempts);
    if (refusal)
        error +=
            QStringLiteral("; the broker refused with return code %1 (%2)").arg(*refusal).arg(connackText(*refusal));
    else if (!d->_tcpOpenedOnce)
        error += QStringLiteral("; no TCP connection was answered");
    const ConnectionTrouble trouble = refusal ? refusalTrouble(*refusal) : ConnectionTrouble::Silent;
    BrokerResult failed = fail(error + QLatin1Char('.'), trouble);
    // MQTT 3.1 allows 23 characters; a strict broker refuses anything longer, and the operator is told that is why.
    if (trouble == ConnectionTrouble::IdentifierRejected && d->_endpoint.protocol == MqttProtocol::V31 &&
        id.size() > maxV31ClientIdLength)
        failed.refusedIdLength = static_cast<int>(id.size());
    co_return failed;
}

bool BrokerConnection::acceptsSubscription(const QString& topic)
{
    return isValidSubscription(topic);
}

void BrokerConnection::subscribe(const QString& topic)
{
    if (d->_state != State::Connected || !d->_handle || !isValidSubscription(topic))
        return;
    int mid = 0;
    const QByteArray bytes = topic.toLatin1();
    if (mosquitto_subscribe(d->_handle, &mid, bytes.constData(), 0) == MOSQ_ERR_SUCCESS)
        d->_subscriptions.insert(mid, topic);
    d->afterLibraryCall();
}

BrokerResult BrokerConnection::publish(const QString& topic, const QString& text, int* messageId)
{
    return publishBytes(topic, encodePayload(text), messageId);
}

BrokerResult BrokerConnection::publishBytes(const QString& topic, const QByteArray& payload, int* messageId)
{
    if (d->_state != State::Connected || !d->_handle)
        return BrokerResult::failure(QStringLiteral("Not connected to the broker."));
    const QString topicError = publishTopicError(topic);
    if (!topicError.isEmpty())
        return BrokerResult::failure(topicError);
    const QByteArray topicBytes = topic.toLatin1();
    errno = 0;
    int mid = 0;
    const int rc = mosquitto_publish(d->_handle, &mid, topicBytes.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), publishQos, false);
    const int savedErrno = errno;
    d->afterLibraryCall();
    if (rc != MOSQ_ERR_SUCCESS)
        return BrokerResult::failure(libraryErrorText(rc, savedErrno));
    if (messageId)
        *messageId = mid;
    return BrokerResult::success();
}

void BrokerConnection::disconnectFromBroker()
{
    d->close(Private::CloseReason::Disconnect);
}

bool BrokerConnection::tlsSessionResumed() const
{
    return d->_tls && d->_tls->sessionResumed();
}

void BrokerConnection::setDiagnosticLog(bool on)
{
    s_diagnosticLog = on;
}

bool BrokerConnection::diagnosticLog()
{
    return s_diagnosticLog;
}

} // namespace joyra
