/*
 * Converts name bytes to UTF-16 text and back so that no byte is lost. Each character that
 * isValidUtf8 accepts becomes its code point, written as a surrogate pair above U+FFFF. Each other
 * byte b becomes the lone unit 0xDC00 + b. nameTextToBytes undoes both mappings and turns any
 * other lone surrogate into U+FFFD.
 */
#include "NameText.h"

#include "Cp437.h"

namespace zwlib {

namespace {

// Example: a stray byte 0xE9 travels as U+DCE9.
constexpr char16_t EscapeBase = 0xDC00;
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;
constexpr char32_t Replacement = 0xFFFD;

// The length of the UTF-8 character that starts at `at`, or 0 when the bytes there are none.
std::size_t characterLength(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    // The lead byte sets the length. Whether the whole slice is valid is left to isValidUtf8, and
    // the size test rejects a sequence cut off at the end.
    if (length == 0 || bytes.size() - at < length || !isValidUtf8(bytes.substr(at, length)))
        return 0;
    return length;
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

std::u16string nameBytesToText(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = characterLength(bytes, i);
        if (length == 0) {
            text += char16_t(EscapeBase + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07
        // for four. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600, giving D83D then DE00.
            text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            text += char16_t(cp);
        }
        i += length;
    }
    return text;
}

std::string nameTextToBytes(std::u16string_view text) {
    std::string bytes;
    // Room for the longest result at once: the text may be a secret, and a grown buffer would
    // leave a copy behind.
    bytes.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // Pairs are taken first: D800 followed by DC80 is U+10080, not the escaped byte 0x80.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(bytes, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= FirstEscape && u <= LastEscape) {
            // U+DC80 to U+DCFF give back the bytes 0x80 to 0xFF.
            bytes += static_cast<char>(u - EscapeBase);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(bytes, Replacement);
        } else {
            appendUtf8(bytes, u);
        }
    }
    return bytes;
}

} // namespace zwlib
