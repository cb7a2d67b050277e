#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace joyra {

// The bytes a message text travels as: each UTF-16 code unit up to 255 is one byte of that value, any other is two
// bytes, low byte first. No length prefix, no terminator. The peers read ASCII; the rule only matters for texts that
// should not have left the application in the first place, and it keeps those byte-exact.
QByteArray encodePayload(const QString& text);

// A received payload as text, or nullopt when it is not well-formed UTF-8 (such a payload is never a reply).
std::optional<QString> decodePayload(const QByteArray& bytes);

// Whether every character is in 0..127, as topic names and client identifiers must be.
bool isAscii(const QString& text);

} // namespace joyra
