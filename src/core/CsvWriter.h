#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace joyra {

// Comma-separated values that spreadsheet programs open as written: UTF-8 with a byte order mark at the start of the
// file (without it, Excel reads Hangul as the system's code page), RFC 4180 quoting and CRLF line ends, and no cell
// that a spreadsheet would run as a formula.
class CsvWriter
{
public:
    // Writes to an open device; the mark goes out with the first row.
    explicit CsvWriter(QIODevice& device);

    // One cell as it stands in the file. A text that begins with "=", "+", "-", "@", a tab or a carriage return is
    // taken for a formula by spreadsheets (a name of "=HYPERLINK(...)" would run when the file is opened), so it is
    // written after a "'", which they show as plain text. A cell that holds a comma, a quote or a line break is
    // quoted, with its quotes doubled.
    static QString cell(const QString& text);
    // The cells of one row, each as cell() gives it, joined by commas and ended by CRLF.
    static QString row(const QStringList& cells);
    // The UTF-8 byte order mark.
    static QByteArray byteOrderMark();

    // Returns whether every byte went out.
    bool writeRow(const QStringList& cells);

private:
    QIODevice& _device;
    bool _started = false;
};

} // namespace joyra
