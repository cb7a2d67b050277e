#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace joyra {

// How a connection protects itself with TLS. Off by default: the broker is then reached over plain TCP.
struct TlsOptions
{
    bool enabled = false;
    // The CA certificates (PEM) the server's certificate must chain to; empty trusts the system's CA store.
    QString caFile;
    // A client certificate and its key (PEM), both or neither.
    QString certFile;
    QString keyFile;
    // Whether the server's certificate must name the host dialled. Only the operator switches it off, in the
    // connection settings, and the window then keeps saying so.
    bool verifyServerName = true;

    bool operator==(const TlsOptions&) const = default;
};

// The MQTT protocol every connection speaks. 3.1 ("MQIsdp", level 3) is what the product has always sent; 3.1.1
// ("MQTT", level 4) is for brokers that no longer take 3.1, and has no 23-character limit on client identifiers.
enum class MqttProtocol
{
    V31,
    V311,
};

// "3.1" or "3.1.1", as the command line and the settings store write it.
QString protocolName(MqttProtocol protocol);
std::optional<MqttProtocol> parseProtocolName(const QString& text);

// Where the broker is and how every connection to it is made: host and port, TLS, and a login. The default is the
// compiled-in host over plain TCP on 1883 with no login, exactly what the product has always sent.
struct BrokerEndpoint
{
    static constexpr quint16 plainPort = 1883;
    static constexpr quint16 tlsPort = 8883;

    BrokerEndpoint() = default;
    BrokerEndpoint(QString host, quint16 port) : host(std::move(host)), port(port) {}

    QString host;
    quint16 port = plainPort;
    TlsOptions tls;
    // Empty: the CONNECT carries no user name and no password.
    QString user;
    // Held in memory only: it comes from the credential store or an owner-only password file and is never written to
    // the settings store, the console or the log.
    QString password;
    // The operator agreed, in the connection settings, to send the password over a connection without TLS.
    bool allowPlainPassword = false;
    MqttProtocol protocol = MqttProtocol::V31;

    // "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address without brackets is taken whole.
    static std::optional<BrokerEndpoint> parse(const QString& text, quint16 defaultPort = plainPort);
    // "mqtts://HOST[:PORT]" turns TLS on with 8883 unless a port is given; "mqtt://HOST[:PORT]" and a bare
    // "HOST[:PORT]" stay plain on 1883. Only host, port and whether TLS is on are set.
    static std::optional<BrokerEndpoint> parseUrl(const QString& text);
    // The form parse() reads back: host and port only.
    QString toString() const;
    // The form parseUrl() reads back: "mqtts://host:port" with TLS, "host:port" without.
    QString toUrl() const;
    // Host, port and transport are the same: a connection made with either reaches the same broker the same way.
    bool sameBroker(const BrokerEndpoint& other) const;
    // Whether a CONNECT would carry a login.
    bool hasLogin() const { return !user.isEmpty(); }
    // The password would cross the network readable, and nobody agreed to that: the connect is refused before
    // anything is sent.
    bool passwordWouldGoInClear() const
    {
        return hasLogin() && !password.isEmpty() && !tls.enabled && !allowPlainPassword;
    }
    // The compiled-in broker.
    static BrokerEndpoint defaultEndpoint();
};

} // namespace joyra
