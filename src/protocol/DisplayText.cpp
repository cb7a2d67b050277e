#include "protocol/DisplayText.h"

#include <algorithm>

namespace joyra {

bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

QString displayText(const QString& text)
{
    const auto isControl = [](QChar c) { return isDirectionControl(c.unicode()); };
    // Most texts hold none: they are handed back shared, and only the rare one is copied.
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString shown = text;
    shown.removeIf(isControl);
    return shown;
}

} // namespace joyra
