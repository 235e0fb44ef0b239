/*
 * Converts entry names and comments between code page 437 and UTF-8, and checks UTF-8.
 * decodeEntryText picks the reading. With the UTF-8 flag clear and hostUsesOemNames true, it maps
 * the bytes through the UpperHalf table. Otherwise it keeps bytes that pass isValidUtf8 and reads
 * any others as Latin-1, so every path returns valid UTF-8. utf8ToCp437 is the reverse mapping
 * used for writing, and every path that encodes builds its output with appendUtf8.
 */
#include "Cp437.h"

#include "ZipFormat.h"

#include <array>

namespace zwlib {

namespace {

// Code page 437 above 0x7F; the lower half is ASCII.
constexpr std::array<char16_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    // Each byte is its own code point, so a byte at 0x80 or above becomes two UTF-8 bytes; hence
    // the doubled reserve.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
        appendUtf8(out, c);
    return out;
}

} // namespace

std::string cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes)
        appendUtf8(out, c < 0x80 ? char32_t(c) : char32_t(UpperHalf[c - 0x80]));
    return out;
}

std::optional<std::string> utf8ToCp437(std::string_view text) {
    // Validating first lets the loop below read text[i + k] without bounds checks and trust the
    // length it takes from the lead byte.
    if (!isValidUtf8(text))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four. For C3 A9, cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // A linear search of the 128 table entries in which the first match wins, and its position
        // plus 0x80 is the byte; a code point the table lacks fails the whole conversion.
        std::size_t index = 0;
        while (index < UpperHalf.size() && UpperHalf[index] != cp)
            ++index;
        if (index == UpperHalf.size())
            return std::nullopt;
        out += static_cast<char>(0x80 + index);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Picks the shortest form by range: 0xE9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 =
    // 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        char32_t cp;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Smallest is indexed by length. C0 80 decodes to 0, which is below 0x80, so it is
        // rejected. ED A0 80 decodes to 0xD800 and F4 90 80 80 to 0x110000, and both are rejected
        // too.
        if (cp < Smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool hostUsesOemNames(uint8_t host, uint8_t hostVersion, NameCodePage codePage) {
    // MS-DOS counts only under Auto, HPFS and NTFS version 50 count whatever codePage says, and
    // Oem forces true for any host.
    return (codePage == NameCodePage::Auto && host == hostSystem::MsDos) ||
           host == hostSystem::Hpfs || (host == hostSystem::Ntfs && hostVersion == 50) ||
           codePage == NameCodePage::Oem;
}

std::string decodeEntryText(std::string_view raw, bool utf8Flag, uint16_t versionMadeBy,
                            NameCodePage codePage) {
    // The high byte is the host and the low byte the version: 0x031E gives host 3, version 30.
    const auto host = static_cast<uint8_t>(versionMadeBy >> 8);
    const auto version = static_cast<uint8_t>(versionMadeBy & 0xFF);
    // The UTF-8 flag skips the host test. Valid UTF-8 is then returned as stored, and only bytes
    // that fail validation fall back to Latin-1; an empty name is valid UTF-8 and comes back
    // empty.
    if (!utf8Flag && hostUsesOemNames(host, version, codePage))
        return cp437ToUtf8(raw);
    if (isValidUtf8(raw))
        return std::string(raw);
    return latin1ToUtf8(raw);
}

} // namespace zwlib
