// Names on this platform are bytes, and not every name is UTF-8; the engine and the application
// carry names as UTF-16 text. Each byte that is not part of a UTF-8 character travels as a lone
// surrogate, U+DC80 to U+DCFF, so that a name read from an archive or a folder, turned into text,
// rewritten there and turned back, is the same bytes again. Every conversion between a name's
// bytes and its text goes through this pair.
#pragma once

#include <string>
#include <string_view>

namespace zwlib {

std::u16string nameBytesToText(std::string_view bytes);

// A lone surrogate outside that range (one no name gives) becomes U+FFFD.
std::string nameTextToBytes(std::u16string_view text);

} // namespace zwlib
