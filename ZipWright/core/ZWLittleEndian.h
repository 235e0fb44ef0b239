// The 16- and 32-bit little-endian fields of the records the engine reads itself: ZIP headers,
// the self-extractor's header and the executables it writes into. They are read the way the
// compression library reads them, by the ZIP format's own readers.
#pragma once

#include "ZipFormat.h"

#include <QtGlobal>

inline quint16 Get16(const char* p) {
    return zwlib::readLe16(p);
}

inline quint32 Get32(const char* p) {
    return zwlib::readLe32(p);
}
