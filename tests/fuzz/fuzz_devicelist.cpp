// The device-list reply as it arrives from the broker, and every reading the screens make of its records.

#include "fuzz/FuzzCheck.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"
#include "protocol/Payload.h"
#include "protocol/ZoneProtocol.h"

#include <QStringList>

using namespace joyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    const std::optional<DeviceList> list = readDeviceListPayload(payload);
    const std::optional<QString> text = decodePayload(payload);
    FUZZ_CHECK(list.has_value() == text.has_value());
    if (!list)
        return 0;
    FUZZ_CHECK(list->size() == text->count(u'|') + 1);
    // Nothing is dropped, trimmed or decoded: the records and fields joined back are the reply itself.
    QStringList records;
    for (const std::shared_ptr<DeviceRecord>& record : *list) {
        FUZZ_CHECK(record != nullptr);
        FUZZ_CHECK(record->size() >= 1);
        records.append(record->fields().join(u'/'));

        const std::optional<DeviceLook> look = listLook(*record);
        FUZZ_CHECK(look.has_value() == (deviceTypeByCode(record->typeCode()) != nullptr));
        if (look && !look->picture.isEmpty()) {
            // A picture name from a record never leaves the picture folder.
            FUZZ_CHECK(!look->picture.contains(u'/') && !look->picture.contains(u'\\'));
            FUZZ_CHECK(!look->picture.startsWith(u'.'));
        }
        FUZZ_CHECK(!settingsTypeLabel(*record).isEmpty());
        FUZZ_CHECK(!nickOr(QStringLiteral("label"), *record).isEmpty());
        (void)serverTable(record->typeCode());
        (void)settingsTable(record->typeCode());
        (void)parseLenientInt(record->volume());
        (void)parseLenientInt(record->rotation());
        (void)parseLenientDouble(record->latestVersion());
    }
    FUZZ_CHECK(records.join(u'|') == *text);
    FUZZ_CHECK(readDeviceList(*text).size() == list->size());
    return 0;
}
