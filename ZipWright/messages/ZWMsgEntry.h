#pragma once

// The fixed head of a language entry, as the table tool writes it and the engine reads it.

#include <QByteArray>

// Language id, length of the compressed block and length of the name, each a little-endian
// 16-bit word; the name and then the compressed block follow.
struct TMsgEntryHead {
    static constexpr int Size = 6;

    int LanguageId = 0;
    qint64 CompressedLength = 0;
    qint64 NameLength = 0;
};

// Reads the head at `offset` of `bytes`; false when fewer than TMsgEntryHead::Size bytes are there.
inline bool ReadMsgEntryHead(const QByteArray& bytes, qint64 offset, TMsgEntryHead& head) {
    if (offset < 0 || offset + TMsgEntryHead::Size > bytes.size())
        return false;
    const auto word = [&bytes, offset](int at) {
        return quint16(quint8(bytes[offset + at]) | quint8(bytes[offset + at + 1]) << 8);
    };
    head.LanguageId = word(0);
    head.CompressedLength = word(2);
    head.NameLength = word(4);
    return true;
}
