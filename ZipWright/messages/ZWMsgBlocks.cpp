/*
 * Loads a language entry into a word array and finds messages in it. LoadMessageBlocks checks the
 * entry's head, skips its name, expands the compressed block with LZ77Extract, and packs the bytes
 * into little-endian 16-bit words with a 0xFFFF word at the end. FindMessageInBlocks walks that
 * image entry by entry, looking for the string-table entry whose name ordinal is id / 16 + 1. It
 * then steps over the length-prefixed strings before the wanted one.
 */
#include "ZWExtrLZ77.h"
#include "ZWMsgEntry.h"
#include "ZWMsgStr.h"

#include <QBuffer>
#include <QIODevice>

namespace {

constexpr quint16 StringTableType = 6;
constexpr quint16 OrdinalMark = 0xFFFF;
constexpr qint64 MaxDecodedSize = 50000;

quint32 DWordAt(const TResBlock& blocks, qsizetype i) {
    // The low word comes first, so words 0x0010 and 0x0002 give 0x00020010.
    return quint32(blocks[i]) | quint32(blocks[i + 1]) << 16;
}

// Reads the string starting at word `i` of an entry's data that ends before word `end`.
QString StringAt(const TResBlock& blocks, qsizetype i, qsizetype end) {
    if (i >= end)
        return {};
    const qsizetype length = blocks[i];
    // A zero length or a string running past the entry gives an empty text, which callers treat as
    // "not found".
    if (length == 0 || i + 1 + length > end)
        return {};
    QString text;
    text.reserve(length);
    for (qsizetype k = i + 1; k <= i + length; ++k) {
        // Each line feed gets a carriage return before it: "a\nb" becomes "a\r\nb".
        if (blocks[k] == u'\n')
            text.append(u'\r');
        text.append(QChar(blocks[k]));
    }
    return text;
}

} // namespace

QString FindMessageInBlocks(const TResBlock& blocks, int id) {
    if (id < 0 || id / 16 + 1 > 0xFFFF)
        return {};
    // Each block holds 16 strings. Id 35 is in block 3, whose first string is id 32, so three
    // strings are skipped.
    const int block = id / 16 + 1;
    const qsizetype words = blocks.size();
    qsizetype pos = 0;
    for (;;) {
        // Rounding the word index up to even aligns it to 4 bytes; for example, 7 becomes 8.
        pos = (pos + 1) & ~qsizetype(1); // entries start on 4-byte boundaries
        if (words - pos < 10)
            return {};
        const qint64 dataSize = DWordAt(blocks, pos);
        const qint64 headerSize = DWordAt(blocks, pos + 2);
        const qint64 entrySize = dataSize + headerSize;
        if (entrySize < 8)
            return {};
        const bool isStringTable = blocks[pos + 4] == OrdinalMark &&
                                   blocks[pos + 5] == StringTableType &&
                                   blocks[pos + 6] == OrdinalMark && blocks[pos + 7] == block;
        if (isStringTable) {
            const qint64 data = pos + headerSize / 2;
            const qint64 end = qMin<qint64>(data + dataSize / 2, words);
            qint64 i = data;
            for (int skip = (block - 1) * 16; skip < id && i < end; ++skip)
                i += 1 + blocks[i];
            return StringAt(blocks, i, end);
        }
        // The sizes are in bytes, and the two size words take 8 of them, so this is pos +
        // entrySize / 2. An entry of 100 bytes moves on by 50 words.
        const qint64 next = pos + (entrySize - 8) / 2 + 4;
        if (next >= words)
            return {};
        pos = qsizetype(next);
    }
}

int LoadMessageBlocks(QIODevice& entry, TResBlock& blocks) {
    blocks.clear();
    TMsgEntryHead head;
    if (!ReadMsgEntryHead(entry.read(TMsgEntryHead::Size), 0, head))
        return 0;
    // Both the name and the compressed block must fit in what the stream still holds before
    // anything is read.
    if (entry.size() - entry.pos() < head.NameLength + head.CompressedLength)
        return 0;
    if (entry.read(head.NameLength).size() != head.NameLength)
        return 0;

    QByteArray image;
    QBuffer decoded(&image);
    decoded.open(QIODevice::WriteOnly);
    if (LZ77Extract(decoded, entry, head.CompressedLength) != LZ77Ok ||
        image.size() >= MaxDecodedSize)
        return 0;

    // The word count rounds an odd byte count up and adds one more word, the 0xFFFF terminator set
    // below.
    blocks.resize((image.size() + 1) / 2 + 1);
    for (qsizetype i = 0; i < image.size(); ++i) {
        const quint16 byte = quint8(image[i]);
        blocks[i / 2] |= (i % 2) ? quint16(byte << 8) : byte;
    }
    blocks.last() = 0xFFFF;
    // Callers take 0 as failure, since every failure path above returns it.
    return head.LanguageId;
}
