#pragma once

#include "protocol/DeviceRecord.h"
#include "zone/DeviceColumns.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace joyra {

// One cell as a CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break, quotes doubled. A cell
// that a spreadsheet would take for a formula (beginning with "=", "+", "-", "@", a tab or a carriage return) gets a
// leading "'", so that opening the file runs nothing a zone text says.
QString csvField(const QString& cell);

// The devices as a CSV file a spreadsheet opens as it is: UTF-8 with a byte order mark, CRLF line ends, a title row,
// then one row per record that shows a card, in the given order, with the columns given and, last, the time of the
// list's load. Nothing of a record's Wi-Fi settings is written: no column holds them.
QByteArray deviceCsv(const DeviceList& records, const QList<DeviceColumn>& columns, const QDateTime& loaded);

// The title of the load-time column.
QString loadedColumnTitle();

} // namespace joyra
