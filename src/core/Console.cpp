#include "core/Console.h"

#include <cstdio>

namespace joyra {

namespace {
std::function<void(const QString&)>& tap()
{
    static std::function<void(const QString&)> t;
    return t;
}
} // namespace

void consoleLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (tap())
        tap()(line);
}

void setConsoleTap(std::function<void(const QString&)> t)
{
    tap() = std::move(t);
}

} // namespace joyra
