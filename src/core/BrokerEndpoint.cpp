#include "core/BrokerEndpoint.h"

#include "JoyraConfig.h"

namespace joyra {

namespace {

// Takes 1 to 65535: "0", "65536" and an empty text give nullopt, so the cast to quint16 cannot cut
// the value.
std::optional<quint16> parsePort(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt accepts surrounding blanks and a leading "+"; a port is plain digits.
    if (!ok || value == 0 || value > 65535 || text.isEmpty() || !text.front().isDigit() || !text.back().isDigit())
        return std::nullopt;
    return static_cast<quint16>(value);
}

// Not a DNS check: it refuses what shows a badly split text, such as the slash left in "broker/x".
bool plausibleHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return false;
    }
    return true;
}

} // namespace

QString protocolName(MqttProtocol protocol)
{
    return protocol == MqttProtocol::V311 ? QStringLiteral("3.1.1") : QStringLiteral("3.1");
}

std::optional<MqttProtocol> parseProtocolName(const QString& text)
{
    if (text == u"3.1")
        return MqttProtocol::V31;
    if (text == u"3.1.1")
        return MqttProtocol::V311;
    return std::nullopt;
}

std::optional<BrokerEndpoint> BrokerEndpoint::parse(const QString& text, quint16 defaultPort)
{
    BrokerEndpoint endpoint;
    endpoint.port = defaultPort;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        // For "[::1]:8883" close is 4, so the host is the 3 characters "::1" and the rest is
        // ":8883".
        endpoint.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            const auto port = parsePort(rest.mid(1));
            if (!port)
                return std::nullopt;
            endpoint.port = *port;
        }
        if (!plausibleHost(endpoint.host) || !endpoint.host.contains(QLatin1Char(':')))
            return std::nullopt;
        return endpoint;
    }
    // One colon separates a port; with two or more, as in "fe80::1", the whole text is the host
    // and the default port stays.
    const qsizetype colons = text.count(QLatin1Char(':'));
    if (colons == 1) {
        const qsizetype at = text.indexOf(QLatin1Char(':'));
        endpoint.host = text.left(at);
        const auto port = parsePort(text.mid(at + 1));
        if (!port)
            return std::nullopt;
        endpoint.port = *port;
    } else {
        endpoint.host = text;
    }
    if (!plausibleHost(endpoint.host))
        return std::nullopt;
    return endpoint;
}

QString BrokerEndpoint::toString() const
{
    // Plain concatenation: a host may hold "%" and a digit (an IPv6 zone index such as "fe80::1%2"), which a chain
    // of QString::arg calls would take for a placeholder of its own.
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

std::optional<BrokerEndpoint> BrokerEndpoint::parseUrl(const QString& text)
{
    const QString mqtts = QStringLiteral("mqtts://");
    const QString mqtt = QStringLiteral("mqtt://");
    bool tls = false;
    QString rest = text;
    if (text.startsWith(mqtts, Qt::CaseInsensitive)) {
        tls = true;
        rest = text.mid(mqtts.size());
    } else if (text.startsWith(mqtt, Qt::CaseInsensitive)) {
        rest = text.mid(mqtt.size());
    } else if (text.contains(QLatin1String("://"))) {
        return std::nullopt;
    }
    // A trailing "/" is what people copy from a browser's address bar; nothing may follow it.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    auto endpoint = parse(rest, tls ? tlsPort : plainPort);
    if (!endpoint)
        return std::nullopt;
    endpoint->tls.enabled = tls;
    return endpoint;
}

QString BrokerEndpoint::toUrl() const
{
    return tls.enabled ? QStringLiteral("mqtts://") + toString() : toString();
}

bool BrokerEndpoint::sameBroker(const BrokerEndpoint& other) const
{
    // Login, certificate files and the name check are left out, so endpoints that differ in these
    // still count as one broker.
    return host == other.host && port == other.port && tls.enabled == other.tls.enabled;
}

BrokerEndpoint BrokerEndpoint::defaultEndpoint()
{
    return BrokerEndpoint{config::brokerHost(), config::brokerPort};
}

} // namespace joyra
