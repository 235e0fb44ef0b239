/*
 * Builds the bytes of a .res file: an empty leading entry, then one string-table entry for each
 * 16-id block that holds any text. Each entry is a 32-byte header of little-endian fields, with
 * type and name given as numbers marked by 0xFFFF, followed by its data padded to four bytes.
 */
#include "StringTableImage.h"

#include "LittleEndian.h"

namespace {

constexpr quint32 HeaderSize = 32;
constexpr quint16 StringTableType = 6;
constexpr quint16 MoveablePureDiscardable = 0x1030;

void PutEntry(QByteArray& out, quint16 type, quint16 name, quint16 memoryFlags, quint16 language,
              const QByteArray& data) {
    PutDWord(out, quint32(data.size()));
    PutDWord(out, HeaderSize);
    PutWord(out, 0xFFFF);
    PutWord(out, type);
    PutWord(out, 0xFFFF);
    PutWord(out, name);
    PutDWord(out, 0); // data version
    PutWord(out, memoryFlags);
    PutWord(out, language);
    PutDWord(out, 0); // version
    PutDWord(out, 0); // characteristics
    out.append(data);
    // Every entry starts on a 4-byte boundary.
    while (out.size() % 4 != 0)
        out.append('\0');
}

QByteArray BlockData(const MessageSource& source, int block) {
    QByteArray data;
    // Block 2, for example, covers ids 16 to 31.
    for (int id = (block - 1) * 16; id < block * 16; ++id) {
        // An absent id yields an empty text, written as a zero length word.
        const QString text = source.texts.value(id);
        PutWord(data, quint16(text.size()));
        for (QChar c : text)
            PutWord(data, c.unicode());
    }
    return data;
}

} // namespace

QByteArray BuildStringTableImage(const MessageSource& source) {
    QByteArray image;
    PutEntry(image, 0, 0, 0, 0, {});
    QList<int> blocks;
    for (auto it = source.texts.cbegin(); it != source.texts.cend(); ++it) {
        // QMap iterates keys in ascending order, so blocks come out sorted and repeats are
        // adjacent; ids 5 and 17 give blocks 1 and 2.
        const int block = it.key() / 16 + 1;
        if (blocks.isEmpty() || blocks.last() != block)
            blocks.append(block);
    }
    for (int block : blocks)
        PutEntry(image, StringTableType, quint16(block), MoveablePureDiscardable,
                 quint16(source.languageId), BlockData(source, block));
    return image;
}
