#include "protocol/DeviceRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace joyra {

namespace {

constexpr char ownSeparator = '\xFF';
constexpr char replySeparator = '/';

} // namespace

DeviceRecord::DeviceRecord(const QStringList& fields)
{
    QList<QByteArray> utf8;
    utf8.reserve(fields.size());
    for (const QString& field : fields)
        utf8.append(field.toUtf8());
    setFields(QList<QByteArrayView>(utf8.cbegin(), utf8.cend()));
}

DeviceRecord DeviceRecord::inReply(const QByteArray& reply, qsizetype start, qsizetype length)
{
    DeviceRecord record;
    constexpr qsizetype reach = std::numeric_limits<quint32>::max();
    if (start + length <= reach) {
        // An empty reply is one record with one empty field, not a record without fields.
        record._bytes = reply.isNull() ? QByteArray("") : reply;
        record._start = quint32(start);
        record._length = quint32(length);
        return record;
    }
    // Beyond what a slice can address (a reply of gigabytes): the record keeps a copy of its own text.
    const QByteArrayView text = QByteArrayView(reply).sliced(start, length);
    QList<QByteArrayView> fields;
    for (qsizetype from = 0;;) {
        const qsizetype slash = text.indexOf(replySeparator, from);
        fields.append(slash < 0 ? text.sliced(from) : text.sliced(from, slash - from));
        if (slash < 0)
            break;
        from = slash + 1;
    }
    record.setFields(fields);
    return record;
}

QByteArrayView DeviceRecord::text() const
{
    return QByteArrayView(_bytes.constData() + _start, _length);
}

char DeviceRecord::separator() const
{
    return _start > 0 && _bytes.at(_start - 1) == ownSeparator ? ownSeparator : replySeparator;
}

void DeviceRecord::setFields(const QList<QByteArrayView>& fields)
{
    _bytes.clear();
    _start = 0;
    _length = 0;
    if (fields.isEmpty())
        return;
    qsizetype total = fields.size();
    for (const QByteArrayView field : fields)
        total += field.size();
    QByteArray bytes;
    bytes.reserve(total);
    for (const QByteArrayView field : fields) {
        bytes += ownSeparator;
        bytes += field;
    }
    _bytes = std::move(bytes);
    _start = 1;
    _length = quint32(_bytes.size() - 1);
}

qsizetype DeviceRecord::size() const
{
    if (_bytes.isNull())
        return 0;
    return text().count(separator()) + 1;
}

bool DeviceRecord::has(qsizetype index) const
{
    return index >= 0 && !fieldUtf8(index).isNull();
}

QUtf8StringView DeviceRecord::fieldUtf8(qsizetype index) const
{
    // A null view means "no such field"; a present empty field is an empty view that is not null.
    if (index < 0 || _bytes.isNull())
        return {};
    const char* from = _bytes.constData() + _start;
    const char* const end = from + _length;
    const char sep = separator();
    for (;; --index) {
        const void* found = std::memchr(from, static_cast<unsigned char>(sep), size_t(end - from));
        const char* fieldEnd = found ? static_cast<const char*>(found) : end;
        if (index == 0)
            return QUtf8StringView(from, fieldEnd - from);
        if (!found)
            return {};
        from = fieldEnd + 1;
    }
}

QString DeviceRecord::field(qsizetype index) const
{
    const QUtf8StringView bytes = fieldUtf8(index);
    if (bytes.isNull())
        return {};
    // Present but empty fields read as the empty text, not the null one, as a split list gives them.
    if (bytes.isEmpty())
        return QStringLiteral("");
    // QString::fromUtf8 drops a byte-order mark at the start; a field keeps it, as the reply's text has it.
    static constexpr char bom[] = "\xEF\xBB\xBF";
    QByteArrayView rest(bytes.data(), bytes.size());
    qsizetype marks = 0;
    while (rest.startsWith(bom)) {
        rest = rest.sliced(3);
        ++marks;
    }
    if (marks == 0)
        return QString::fromUtf8(rest);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(rest);
}

bool DeviceRecord::fieldIs(qsizetype index, char value) const
{
    const QUtf8StringView bytes = fieldUtf8(index);
    return bytes.size() == 1 && bytes.front() == value;
}

QStringList DeviceRecord::fields() const
{
    QStringList list;
    const qsizetype count = size();
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.append(field(i));
    return list;
}

void DeviceRecord::setField(qsizetype index, const QString& value)
{
    if (index < 0)
        return;
    const QByteArray utf8 = value.toUtf8();
    // Views into the old bytes stay valid while they are copied: setFields builds the new bytes before it lets the
    // old ones go.
    const QByteArray keep = _bytes;
    QList<QByteArrayView> fields;
    const qsizetype count = size();
    fields.reserve(std::max(count, index + 1));
    for (qsizetype i = 0; i < count; ++i) {
        const QUtf8StringView field = fieldUtf8(i);
        fields.append(QByteArrayView(field.data(), field.size()));
    }
    if (index >= count)
        fields.resize(index + 1);
    fields[index] = utf8;
    setFields(fields);
}

bool DeviceRecord::setFieldIfPresent(qsizetype index, const QString& value)
{
    if (!has(index))
        return false;
    setField(index, value);
    return true;
}

bool operator==(const DeviceRecord& a, const DeviceRecord& b)
{
    if (a._bytes.isNull() || b._bytes.isNull())
        return a._bytes.isNull() == b._bytes.isNull();
    if (a.separator() == b.separator())
        return a.text() == b.text();
    const qsizetype count = a.size();
    if (count != b.size())
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (a.fieldUtf8(i) != b.fieldUtf8(i))
            return false;
    }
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
