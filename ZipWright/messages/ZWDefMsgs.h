#pragma once

#include <cstddef>

// The built-in message table as one language entry (US English): language id, compressed
// length, name, decoded size and the LZSS-compressed string-table image. Generated at build
// time from ZWDefMsgs.txt.
extern const unsigned char ZWDefMsgsEntry[];
extern const std::size_t ZWDefMsgsEntrySize;
