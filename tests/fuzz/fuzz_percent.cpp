// Percent-encoding of the operator's texts and the simulator's strict decoding of them.

#include "fuzz/FuzzCheck.h"
#include "protocol/ZoneProtocol.h"

using namespace joyra;

namespace {

bool isUnreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
           QStringView(u"-_.!~*'()").contains(c);
}

bool isUpperHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

// What the encoder may produce: unreserved characters as they are and %XX in upper-case hex, nothing else.
bool isEncoderOutput(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isUnreserved(text[i]))
            continue;
        if (text[i] != u'%' || i + 2 >= text.size() || !isUpperHex(text[i + 1]) || !isUpperHex(text[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    // Any text the operator can type: what the bytes read as in UTF-8 (invalid bytes become U+FFFD).
    const QString text = QString::fromUtf8(raw);
    const QString encoded = percentEncode(text);
    FUZZ_CHECK(isEncoderOutput(encoded));
    const std::optional<QString> back = percentDecode(encoded);
    FUZZ_CHECK(back && *back == text);

    // The same bytes as a received value: whatever the decoder accepts encodes to a text that decodes to it again.
    const std::optional<QString> decoded = percentDecode(QString::fromLatin1(raw));
    if (decoded) {
        const std::optional<QString> again = percentDecode(percentEncode(*decoded));
        FUZZ_CHECK(again && *again == *decoded);
    }
    return 0;
}
