#pragma once

#include "core/BrokerEndpoint.h"
#include "core/ConnectionTrouble.h"

#include <QByteArray>
#include <QString>

#include <memory>

// OpenSSL's own names, so this header does not pull in OpenSSL.
struct ssl_ctx_st;

namespace joyra {

// The TLS of one connection: the OpenSSL context it hands the MQTT library, and what its handshake found. The MQTT
// library only ever dials the literal address our own lookup found, so its own name check would check that address
// rather than the name the operator trusts; the context checks the server's name against the host the operator gave.
//
// Connections with the same TLS settings share one OpenSSL context (the CA certificates the server must chain to, the
// client certificate and key, the name checked), and with it the sessions of their earlier handshakes, held in memory
// only: a later connection to the same broker resumes one instead of checking the server's certificate again. A
// session comes only from a handshake that checked the server under exactly these settings, so a change of host,
// port, name check, CA file (its name or its bytes) or client certificate or key starts afresh.
class TlsContext
{
public:
    // Null with `error` set when a file cannot be read or holds no usable certificate or key. Files are read here,
    // through Qt, so a path outside the local code page works on every platform; they are read for every
    // connection, so a file replaced under the same name counts from the next one.
    static std::unique_ptr<TlsContext> create(const BrokerEndpoint& endpoint, QString* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Each connection handed this holds a reference of its own.
    ssl_ctx_st* handle() const;
    // Forgets what an earlier handshake found. Call right before the MQTT library opens the connection: the TLS
    // session it makes then is this connection's.
    void startHandshake();
    // The first problem the latest handshake found with the server's certificate (an X509_V_ERR code), 0 when none.
    int verifyError() const { return _handshake->verifyError; }
    // Whether the socket of the latest handshake took any of its bytes. The TCP connection was open then, even when
    // the server has reset it since and the socket no longer shows a peer. Known also after the MQTT library has
    // freed the session, as it does when a step inside one of its calls fails.
    bool bytesSent() const { return _handshake->bytesSent; }
    // Whether the latest handshake resumed the session of an earlier connection.
    bool sessionResumed() const { return _handshake->resumed; }
    // Whether the server of the latest handshake asked for a client certificate and none was set to give it. Under
    // TLS 1.3 the client's side of the handshake is done before the server has looked at the answer, and the alert
    // it refuses with can be lost to the reset that follows it.
    bool certificateAskedNoneGiven() const { return _handshake->certificateAskedNoneGiven; }
    // The connection failed: the sessions kept for these settings go, and so does any this connection would still
    // bring, so the next connection checks the server in a full handshake.
    void forgetSessions();
    // Whether the handshake of the TLS session (mosquitto_ssl_get()) has completed.
    static bool handshakeDone(void* ssl);

    static ConnectionTrouble troubleFor(int verifyError);
    // OpenSSL's English text for the code.
    static QString verifyErrorText(int verifyError);

    // What one handshake found; the TLS session of that handshake holds it too, as it may outlive the connection.
    struct Handshake
    {
        int verifyError = 0;
        bool bytesSent = false;
        bool resumed = false;
        bool sessionOffered = false;
        bool failed = false;
        bool certificateAskedNoneGiven = false;
    };
    // The context and sessions that connections with the same settings share.
    struct Shared;

private:
    TlsContext() = default;

    std::shared_ptr<Shared> _shared;
    std::shared_ptr<Handshake> _handshake = std::make_shared<Handshake>();
};

} // namespace joyra
