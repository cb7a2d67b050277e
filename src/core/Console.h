#pragma once

#include <QString>

#include <functional>

namespace joyra {

// Writes one plain line to standard output and flushes it, so the line is there even if the process dies next.
void consoleLine(const QString& line);

// Tests watch the console through a tap that sees every line as it is written; pass an empty function to remove it.
void setConsoleTap(std::function<void(const QString&)> tap);

} // namespace joyra
