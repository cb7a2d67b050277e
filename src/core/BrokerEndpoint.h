#pragma once

#include <QString>

#include <optional>

namespace joyra {

struct BrokerEndpoint
{
    QString host;
    quint16 port = 1883;

    // "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address without brackets is taken whole.
    static std::optional<BrokerEndpoint> parse(const QString& text, quint16 defaultPort = 1883);
    // The form parse() reads back.
    QString toString() const;
    // The compiled-in broker.
    static BrokerEndpoint defaultEndpoint();
};

} // namespace joyra
