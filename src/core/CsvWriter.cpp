#include "core/CsvWriter.h"

#include <QIODevice>

namespace joyra {

CsvWriter::CsvWriter(QIODevice& device) : _device(device)
{}

QString CsvWriter::cell(const QString& text)
{
    QString value = text;
    if (!value.isEmpty()) {
        const QChar first = value.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            value.prepend(u'\'');
    }
    const bool quoted = value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r');
    if (!quoted)
        return value;
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

QString CsvWriter::row(const QStringList& cells)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += u',';
        line += cell(cells.at(i));
    }
    return line + QStringLiteral("\r\n");
}

QByteArray CsvWriter::byteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

bool CsvWriter::writeRow(const QStringList& cells)
{
    QByteArray bytes = row(cells).toUtf8();
    if (!_started) {
        bytes.prepend(byteOrderMark());
        _started = true;
    }
    return _device.write(bytes) == bytes.size();
}

} // namespace joyra
