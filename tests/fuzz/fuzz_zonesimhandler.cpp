// The simulator's request handling: one or more received messages, one per line, each "TOPIC PAYLOAD".

#include "fuzz/FuzzCheck.h"
#include "protocol/Payload.h"
#include "protocol/ZoneProtocol.h"
#include "zonesim/RequestHandler.h"
#include "zonesim/ZoneModel.h"

#include <variant>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

// A small zone with a device of every type, and a second zone to write into by mistake.
const char fixture[] = R"({"zones": [
  {"serial": "JOYRA-DEMO-0001", "hopmatTindo": true, "hopmatVexa": true, "munto": true, "latestVersion": "2.0",
   "devices": [
    {"group": "1층", "typeCode": "1", "mac": "AA:BB:CC:DD:EE:01", "variant": "1", "rotation": "0", "volume": "50",
     "online": "1", "nickname": "큰 바닥", "memo": "청소 필요"},
    {"group": "1층", "typeCode": "1", "mac": " AA:BB:CC:DD:EE:02 ", "variant": "2", "online": "0"},
    {"group": "2층", "typeCode": "2", "mac": "AA:BB:CC:DD:EE:03", "variant": "3", "online": "1",
     "latestVersion": "2.1"},
    {"group": "2층", "typeCode": "3", "mac": "AA:BB:CC:DD:EE:04", "variant": "1", "groupNote": "점검"}
   ]},
  {"serial": "JOYRA-MUNTO-0002", "munto": true, "devices": [
    {"group": "입구", "typeCode": "2", "mac": "AA:BB:CC:DD:EE:05", "variant": "9"}]}
]})";

const ZoneModel& startModel()
{
    static const ZoneModel model = [] {
        auto loaded = ZoneModel::fromJson(QByteArray(fixture));
        FUZZ_CHECK(std::holds_alternative<ZoneModel>(loaded));
        return std::get<ZoneModel>(std::move(loaded));
    }();
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZoneModel model = startModel();
    RequestHandler handler(model);
    bool changed = false;
    for (const QByteArray& line : fuzz::bytes(data, size).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QString topic = QString::fromUtf8(space < 0 ? line : line.left(space));
        const QByteArray payload = space < 0 ? QByteArray() : line.mid(space + 1);
        const Outcome outcome = handler.handle(topic, payload);
        changed = changed || outcome.changed;
        if (outcome.reply) {
            FUZZ_CHECK(outcome.reply->topic.startsWith(QLatin1String("toDevice/")));
            FUZZ_CHECK(isAscii(outcome.reply->topic) || !isAscii(topic));
        }
        // Every message is either served or explained.
        FUZZ_CHECK(!outcome.lines.isEmpty() || !outcome.warnings.isEmpty());
    }
    if (!changed)
        return 0;
    // Whatever was stored: the fixture written back loads again, and the list replies still read as whole records
    // of sixteen fields, so no stored value can break a reply apart.
    const QByteArray json = model.toJson();
    const auto reloaded = ZoneModel::fromJson(json);
    FUZZ_CHECK(std::holds_alternative<ZoneModel>(reloaded));
    FUZZ_CHECK(std::get<ZoneModel>(reloaded).toJson() == json);
    for (const SimZone& zone : model.zones) {
        const std::optional<QString> reply = handler.deviceListReply(zone, 0, 0);
        FUZZ_CHECK(reply.has_value());
        const DeviceList records = readDeviceList(*reply);
        FUZZ_CHECK(records.size() == static_cast<qsizetype>(zone.devices.size()));
        for (const auto& record : records)
            FUZZ_CHECK(record->size() == storedFieldCount + 1);
    }
    return 0;
}
