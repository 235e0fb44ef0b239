#pragma once

#include <QtGlobal>

class QIODevice;

// Results of LZ77Extract.
enum LZ77ExtractResult : qint32 {
    LZ77Ok = 0,
    LZ77InputEnded = -1,  // the input ended before the block's data was consumed
    LZ77SizeMismatch = -2 // all data consumed, but the output does not have the stored size
};

// Expands one LZSS block from `input` into `output`. `count` is the block's length including
// its leading 32-bit decoded size. The window is 4096 bytes, zero-filled, written from 4080 on;
// a flag byte announces eight items from its lowest bit up: 1 a literal byte, 0 a two-byte copy
// of 3 to 18 bytes from a 12-bit window position. Never reads more than `count` bytes.
qint32 LZ77Extract(QIODevice& output, QIODevice& input, qint64 count);
