// Entry names taken apart the same way when they are stored, matched, listed and extracted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zwlib {

// The name with "\" turned into "/": archives from MS-DOS and Windows separate folders with it.
std::string withForwardSlashes(std::string_view name);

// The name with "\" taken as a folder separator (as the archive's original platform meant it)
// and empty and "." components dropped; ".." and any root are kept for the safety check.
std::string normalizeEntryName(std::string_view name);

// The parts between the "/" separators, empty ones included ("a//b/" gives "a", "", "b", "").
std::vector<std::string_view> splitComponents(std::string_view name);

} // namespace zwlib
