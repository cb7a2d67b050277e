/*
 * Converts message text to bytes and back under two different rules: sending writes raw UTF-16
 * code units, receiving demands UTF-8. A text survives the round trip only when it is ASCII.
 */
#include "protocol/Payload.h"

#include <QStringDecoder>

namespace joyra {

QByteArray encodePayload(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit <= 0xFF) {
            bytes.append(static_cast<char>(unit));
        } else {
            // U+AC00 becomes 00 then AC.
            bytes.append(static_cast<char>(unit & 0xFF));
            bytes.append(static_cast<char>(unit >> 8));
        }
    }
    return bytes;
}

std::optional<QString> decodePayload(const QByteArray& bytes)
{
    // Stateless and without a byte-order mark being swallowed: the text is exactly what was sent, or nothing.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // decode() converts only when its result is stored in the QString, so the error state must be
    // read after that line.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return false;
    }
    return true;
}

} // namespace joyra
