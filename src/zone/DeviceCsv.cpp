#include "zone/DeviceCsv.h"

#include "protocol/DeviceCatalogue.h"

#include <QCoreApplication>

namespace joyra {

QString csvField(const QString& cell)
{
    QString field = cell;
    if (!field.isEmpty()) {
        const QChar first = field.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            field.prepend(QLatin1Char('\''));
    }
    const bool quoted = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quoted)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString loadedColumnTitle()
{
    return QCoreApplication::translate("DeviceColumns", "불러온 시각");
}

QByteArray deviceCsv(const DeviceList& records, const QList<DeviceColumn>& columns, const QDateTime& loaded)
{
    static const QString separator = QStringLiteral(",");
    static const QString lineEnd = QStringLiteral("\r\n");
    QString text;
    QStringList titles;
    for (const DeviceColumn column : columns)
        titles << csvField(deviceColumnTitle(column));
    titles << csvField(loadedColumnTitle());
    text += titles.join(separator) + lineEnd;
    const QString loadedText =
        csvField(loaded.isValid() ? loaded.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
    for (const std::shared_ptr<DeviceRecord>& record : records) {
        if (!record || !listLook(*record))
            continue;
        QStringList cells;
        for (const DeviceColumn column : columns)
            cells << csvField(deviceCell(*record, column));
        cells << loadedText;
        text += cells.join(separator) + lineEnd;
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace joyra
