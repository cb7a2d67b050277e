#pragma once

#include "core/Console.h"

#include <QStringList>

namespace joyra::test {

// The console lines written while the object lives; the tap is removed with it, so no line reaches a test that
// has already returned.
class ConsoleLines
{
public:
    ConsoleLines()
    {
        setConsoleTap([this](const QString& line) { _lines << line; });
    }
    ~ConsoleLines() { setConsoleTap({}); }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    const QStringList& lines() const { return _lines; }

private:
    QStringList _lines;
};

} // namespace joyra::test
