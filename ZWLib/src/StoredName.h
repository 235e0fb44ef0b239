// The names entries are stored under: made safe, in the 8.3 form when asked, and flagged as
// UTF-8 when they are not plain ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zw {

// A name handed back by the engine, made relative with "/" separators; nothing when it has no
// usable component or tries to climb out with "..". A trailing "/" is kept.
std::optional<std::string> cleanStoredName(std::string_view name);

// Each component in MS-DOS form: upper case, at most eight characters and a three-character
// extension, characters MS-DOS does not allow replaced by "_".
std::string toDosName(std::string_view name);

bool isPlainAscii(std::string_view text);

// The UTF-8 text in code page 437; nothing when a character has no place there.
std::optional<std::string> toCp437(std::string_view utf8);

} // namespace zw
