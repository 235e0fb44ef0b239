#pragma once

#include <QByteArray>

// Compresses `data` into one LZSS block that LZ77Extract expands: the 32-bit decoded size,
// then flag bytes each followed by eight items (bit 1 a literal, bit 0 a two-byte copy of 3 to
// 18 bytes from a 4096-byte window that starts zero-filled with its write position at 4080).
QByteArray LzssEncode(const QByteArray& data);
