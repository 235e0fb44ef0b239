// Entry names taken apart the same way when they are stored, matched, listed and extracted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zwlib {

// What separates the folders of a stored name. A name is read the way the host that made the
// entry (the high byte of "version made by") meant it: on Unix, BeOS and OS X only "/" separates
// folders, and "\" and ":" are characters a name may hold like any other. Every other host is read
// as MS-DOS, OS/2 and Windows write their names: "\" separates folders as well, and a name may
// start with a drive letter. A host this reading does not know is taken the cautious way.
enum class NameSeparators { SlashOnly, SlashAndBackslash };

NameSeparators separatorsOf(uint8_t host);

// The name with "\" turned into "/": archives from MS-DOS and Windows separate folders with it.
std::string withForwardSlashes(std::string_view name);

// The name with "/" (and, where the separators say so, "\") taken as a folder separator and
// empty and "." components dropped; ".." and any root are kept for the safety check.
std::string normalizeEntryName(std::string_view name, NameSeparators separators);

// The ways a specification selects stored names (read by normalizeEntryName, each without a
// leading root): with "/" alone between its folders and, where that reads otherwise, with "\"
// between them too, as a specification written the MS-DOS way means. A name's "\" is a folder
// separator only for the hosts that write it as one (and their names hold no "\" once read), so
// both readings select exactly: on Unix "a\b" is also a name of its own.
std::vector<std::string> specificationReadings(std::string_view specification);

// The parts between the "/" separators, empty ones included ("a//b/" gives "a", "", "b", "").
std::vector<std::string_view> splitComponents(std::string_view name);

} // namespace zwlib
