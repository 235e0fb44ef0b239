// Text in ZIP records: entry names and comments carry no declared encoding unless bit 11 of the
// entry's flags says UTF-8. Archives from MS-DOS-like hosts store them in code page 437, all
// others in the writer's own narrow encoding, which on this platform is UTF-8. Shared by the
// library and the engine so that both name an entry the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zwlib {

// How stored names without the UTF-8 flag are read: by the host that wrote them, never as code
// page 437, or always as code page 437.
enum class NameCodePage { Auto, None, Oem };

std::string cp437ToUtf8(std::string_view bytes);
// The code page 437 bytes of UTF-8 text; nothing when the text is not UTF-8 or holds a character
// that code page 437 lacks.
std::optional<std::string> utf8ToCp437(std::string_view text);

bool isValidUtf8(std::string_view bytes);
// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t cp);

// True when names written by this host are code page 437: MS-DOS/FAT (only when the code page is
// left to the host), OS/2 HPFS, and Windows NTFS written by version 5.0; always when the caller
// forces code page 437.
bool hostUsesOemNames(uint8_t host, uint8_t hostVersion, NameCodePage codePage);

// A stored name or comment as UTF-8. versionMadeBy is the central header field: host system in
// the high byte, version in the low byte. Bytes that are neither valid UTF-8 nor due for code page
// 437 are read as Latin-1, so the result is always valid UTF-8.
std::string decodeEntryText(std::string_view raw, bool utf8Flag, uint16_t versionMadeBy,
                            NameCodePage codePage = NameCodePage::Auto);

} // namespace zwlib
