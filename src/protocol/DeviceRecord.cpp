#include "protocol/DeviceRecord.h"

#include <cmath>
#include <utility>

namespace joyra {

DeviceRecord::DeviceRecord(QStringList fields) : _fields(std::move(fields))
{}

QString DeviceRecord::field(qsizetype index) const
{
    return has(index) ? _fields.at(index) : QString();
}

void DeviceRecord::setField(qsizetype index, const QString& value)
{
    if (index < 0)
        return;
    if (index >= _fields.size())
        _fields.resize(index + 1);
    _fields[index] = value;
}

bool DeviceRecord::setFieldIfPresent(qsizetype index, const QString& value)
{
    if (!has(index))
        return false;
    _fields[index] = value;
    return true;
}

int parseLenientInt(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    // Qt's integer reading stops at a NUL and reports the digits before it as the whole number; a field with a NUL
    // is not a number.
    if (trimmed.contains(QChar(0)))
        return 0;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

double parseLenientDouble(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace joyra
