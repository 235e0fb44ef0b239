// The 16- and 32-bit little-endian fields of the records the engine reads itself: ZIP headers,
// the self-extractor's header and the executables it writes into.
#pragma once

#include <QtEndian>

inline quint16 Get16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

inline quint32 Get32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
