#pragma once

#include "core/BrokerEndpoint.h"
#include "core/ConnectionTrouble.h"

#include <QByteArray>
#include <QString>

#include <memory>

// OpenSSL's own names, so this header does not pull in OpenSSL.
struct ssl_ctx_st;

namespace joyra {

// The OpenSSL context of one connection's TLS: the CA certificates the server must chain to (a file, or the system's
// store), the client certificate and key, and the server's name checked against the host the operator gave. The MQTT
// library only ever dials the literal address our own lookup found, so its own name check would check that address
// rather than the name the operator trusts.
class TlsContext
{
public:
    // Null with `error` set when a file cannot be read or holds no usable certificate or key. Files are read here,
    // through Qt, so a path outside the local code page works on every platform.
    static std::unique_ptr<TlsContext> create(const BrokerEndpoint& endpoint, QString* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Each connection handed this holds a reference of its own.
    ssl_ctx_st* handle() const { return _ctx; }
    // Forgets what an earlier handshake found.
    void startHandshake()
    {
        _verifyError = 0;
        _bytesSent = false;
    }
    // The first problem the latest handshake found with the server's certificate (an X509_V_ERR code), 0 when none.
    int verifyError() const { return _verifyError; }
    // Whether the socket of the latest handshake took any of its bytes. The TCP connection was open then, even when
    // the server has reset it since and the socket no longer shows a peer. Known also after the MQTT library has
    // freed the session, as it does when a step inside one of its calls fails.
    bool bytesSent() const { return _bytesSent; }
    // Whether the handshake of the TLS session (mosquitto_ssl_get()) has completed.
    static bool handshakeDone(void* ssl);

    static ConnectionTrouble troubleFor(int verifyError);
    // OpenSSL's English text for the code.
    static QString verifyErrorText(int verifyError);

private:
    friend struct TlsCallbacks;
    TlsContext() = default;

    ssl_ctx_st* _ctx = nullptr;
    int _verifyError = 0;
    bool _bytesSent = false;
    // The name for the server name indication; empty when the operator gave an address.
    QByteArray _serverName;
};

} // namespace joyra
