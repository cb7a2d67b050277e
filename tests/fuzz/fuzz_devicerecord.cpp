// One device record: its fields, the lenient numbers read from them, and writes into it.

#include "fuzz/FuzzCheck.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"

#include <QStringList>

#include <cmath>

using namespace joyra;

namespace {

// The plain reading of a whole number: optional sign, decimal digits only, inside int. Anything else is nullopt.
std::optional<int> plainInt(QStringView text)
{
    QStringView digits = text;
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QStringList fields = text.split(u'/');
    DeviceRecord record(fields);
    FUZZ_CHECK(record.size() == fields.size());
    for (qsizetype i = -1; i <= record.size() + 1; ++i)
        FUZZ_CHECK(record.field(i) == (record.has(i) ? fields.at(i) : QString()));

    for (const QString& field : fields) {
        // Leniently read numbers agree with the plain reading, and text that is not a number reads as 0.
        const int lenient = parseLenientInt(field);
        const std::optional<int> plain = plainInt(field.trimmed());
        FUZZ_CHECK(lenient == plain.value_or(0));
        const double number = parseLenientDouble(field);
        FUZZ_CHECK(std::isfinite(number));
        FUZZ_CHECK(number == 0.0 || !field.contains(QChar(0)));
    }

    (void)listLook(record);
    (void)settingsTypeLabel(record);
    (void)record.isHopmatType();
    (void)record.isOnline();

    // Writes: a present field changes in place; setField lengthens a short record with empty fields.
    const qsizetype index = size > 0 ? data[0] % 20 : 0;
    DeviceRecord written = record;
    const bool wasPresent = written.has(index);
    FUZZ_CHECK(written.setFieldIfPresent(index, QStringLiteral("memo")) == wasPresent);
    FUZZ_CHECK(written.size() == record.size());
    written.setField(index, QStringLiteral("nick"));
    FUZZ_CHECK(written.field(index) == u"nick");
    FUZZ_CHECK(written.size() == std::max(record.size(), index + 1));
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (i != index)
            FUZZ_CHECK(written.field(i) == record.field(i));
    }
    return 0;
}
