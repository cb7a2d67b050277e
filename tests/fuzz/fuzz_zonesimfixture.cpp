// The simulator's fixture file.

#include "fuzz/FuzzCheck.h"
#include "zonesim/ZoneModel.h"

#include <QSet>

#include <variant>

using namespace joyra::zonesim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto loaded = ZoneModel::fromJson(joyra::fuzz::bytes(data, size));
    if (const QString* problem = std::get_if<QString>(&loaded)) {
        FUZZ_CHECK(!problem->isEmpty());
        return 0;
    }
    ZoneModel& model = std::get<ZoneModel>(loaded);
    // Devices are found by MAC across the whole model.
    const QStringList macs = model.macs();
    FUZZ_CHECK(QSet<QString>(macs.begin(), macs.end()).size() == macs.size());
    for (const QString& mac : macs)
        FUZZ_CHECK(model.device(mac) != nullptr);
    // What --persist writes back loads again as the same model.
    const QByteArray json = model.toJson();
    const auto again = ZoneModel::fromJson(json);
    FUZZ_CHECK(std::holds_alternative<ZoneModel>(again));
    FUZZ_CHECK(std::get<ZoneModel>(again).toJson() == json);
    return 0;
}
