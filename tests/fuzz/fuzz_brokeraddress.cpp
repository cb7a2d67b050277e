// The --broker value of the command line: HOST, HOST:PORT, [IPv6] or [IPv6]:PORT.

#include "core/BrokerEndpoint.h"
#include "fuzz/FuzzCheck.h"

using namespace joyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<BrokerEndpoint> endpoint = BrokerEndpoint::parse(text, 1883);
    if (!endpoint)
        return 0;
    FUZZ_CHECK(!endpoint->host.isEmpty());
    FUZZ_CHECK(endpoint->port != 0);
    // What the application prints of a broker reads back as the same broker.
    const std::optional<BrokerEndpoint> again = BrokerEndpoint::parse(endpoint->toString(), 1);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->host == endpoint->host);
    FUZZ_CHECK(again->port == endpoint->port);
    return 0;
}
