// The answer to CHECK as it arrives from the broker.

#include "fuzz/FuzzCheck.h"
#include "protocol/Payload.h"
#include "protocol/ZoneProtocol.h"

#include <QStringList>

using namespace joyra;

// Reads the same bytes along two paths, readZoneReplyPayload and decodePayload followed by
// readZoneReply, and requires both to give the same kind and flags. A payload that does not decode
// must come back as NotAReply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    const ZoneReply reply = readZoneReplyPayload(payload);
    const std::optional<QString> text = decodePayload(payload);
    if (!text) {
        FUZZ_CHECK(reply.kind == ZoneReply::Kind::NotAReply);
        return 0;
    }
    const ZoneReply fromText = readZoneReply(*text);
    FUZZ_CHECK(fromText.kind == reply.kind && fromText.flags == reply.flags);
    if (text->contains(QLatin1String("ERR_NO_ZONE"))) {
        FUZZ_CHECK(reply.kind == ZoneReply::Kind::NoZone);
        return 0;
    }
    const QStringList fields = text->split(u'/');
    // "x/1/0/1" splits into four fields and must be Flags; "x/1/0" gives three and must not.
    FUZZ_CHECK((reply.kind == ZoneReply::Kind::Flags) == (fields.size() >= 4));
    if (reply.kind == ZoneReply::Kind::Flags) {
        FUZZ_CHECK(reply.flags.hasHopmatTindo == (fields[1] != u"0"));
        FUZZ_CHECK(reply.flags.hasHopmatVexa == (fields[2] != u"0"));
        FUZZ_CHECK(reply.flags.hasMunto == (fields[3] != u"0"));
    }
    return 0;
}
