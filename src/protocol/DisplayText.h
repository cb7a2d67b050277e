#pragma once

#include <QString>

namespace joyra {

// A text from the zone server as the screen shows it and the search compares it: without the characters that change
// the direction of what follows them (the embeddings, overrides and isolates U+202A-U+202E and U+2066-U+2069, the
// marks U+200E, U+200F and U+061C). With them, a nickname could show reversed or pull the text around it into its
// own direction, and show as something other than what a search finds. Everything else stays as it is; a text
// without such characters comes back unchanged, without a copy.
QString displayText(const QString& text);

// Whether the character is one displayText() removes.
bool isDirectionControl(char16_t c);

} // namespace joyra
