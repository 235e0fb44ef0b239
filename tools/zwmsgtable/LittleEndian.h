#pragma once

#include <QByteArray>

// Resource files and language entries store their numbers little-endian.
inline void PutWord(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

inline void PutDWord(QByteArray& out, quint32 value) {
    PutWord(out, quint16(value & 0xFFFF));
    PutWord(out, quint16(value >> 16));
}
