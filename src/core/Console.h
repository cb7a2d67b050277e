#pragma once

#include <QString>

#include <functional>

namespace joyra {

// Writes one plain line to standard output and flushes it, so the line is there even if the process dies next. The
// same line goes, behind a timestamp, to the log file when one is open.
void consoleLine(const QString& line);

// Tests watch the console through a tap that sees every line as it is written; pass an empty function to remove it.
void setConsoleTap(std::function<void(const QString&)> tap);

// The log file support reads on a machine without a console: the current file plus older ones renamed to ".1" and
// ".2", each kept under the size limit. Returns the reason when the file cannot be opened (the console goes on
// without it), or an empty text. Opening another file closes the one before; an empty path closes it.
QString openConsoleLog(const QString& path, qint64 maxBytes = 1024 * 1024, int keptFiles = 3);
// joyra-manager.log in the platform's folder for the application's local data.
QString defaultConsoleLogPath();

} // namespace joyra
