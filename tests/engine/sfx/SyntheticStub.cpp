/*
 * Builds, in memory, icon bitmaps, icon files and minimal executables that carry one resource
 * section. iconImage draws a striped bitmap with a transparent corner, plus its AND mask, at 4, 8,
 * 16 or a wider bit depth. iconFile packs such bitmaps into an icon file, filling in each offset
 * as it appends. makeStub lays out a resource tree for the icon and icon group types, appends two
 * bitmaps and the group record, and puts a one-section header in front. StubShape flags bend
 * single parts: the signature, header size, a loop in the tree, the data address, the resource
 * entry, a second language or trailing padding. The result carries the bytes plus the file offsets
 * and size of the embedded bitmaps.
 */
#include "SyntheticStub.h"

#include <QtEndian>

namespace {

// The header sits at 0x80, and the section table follows 24 bytes of signature and file header
// plus a 224-byte optional header. Raw section data starts at file offset 0x200 and maps to RVA
// 0x1000.
constexpr int NtOffset = 0x80;
constexpr int SectionTableOffset = NtOffset + 24 + 224;
constexpr int SectionRaw = 0x200;
constexpr quint32 SectionVa = 0x1000;

// These little-endian writers work into an already sized buffer and do not grow it, so every
// offset must lie inside the buffer.
void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// Reads width bytes at offset at as an unsigned little-endian number, shifting in from the highest
// byte down. For example, bytes 0x20 0x00 0x00 0x00 give 32.
int field(const QByteArray& b, int at, int width) {
    int value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | quint8(b.at(at + i));
    return value;
}

// Rounds v up to a multiple of a: align(164, 8) is 168 and align(600, 0x200) is 1024.
quint32 align(quint32 v, quint32 a) {
    return (v + a - 1) / a * a;
}

// The colour of the pixel at x, y in the pattern.
quint32 patternColour(int x, int y, int variant) {
    static const quint32 colours[] = {0x800000, 0x008000, 0x000080, 0xFFFF00,
                                      0x00FFFF, 0xFF00FF, 0xC0C0C0, 0xFFFFFF};
    // Colours run in stripes two pixels wide and three rows high. With variant 0, pixel (4, 3)
    // picks index 2 + 1 = 3, which is 0xFFFF00. Variant 3 shifts every index by three, so the
    // second image differs from the first.
    return colours[(x / 2 + y / 3 + variant) % 8];
}

bool transparentAt(int x, int y) {
    // The 21 pixels with x + y below 6 are transparent, provided the image is at least 6 by 6.
    return x + y < 6;
}

// Resource directory with id entries only.
QByteArray directory(const QList<QPair<quint32, quint32>>& entries) {
    // A 16-byte header holds the count of id entries at offset 14. It is followed by 8 bytes per
    // entry: the id, then the offset of a subdirectory or data entry.
    QByteArray d(16 + 8 * entries.size(), '\0');
    put16(d, 14, quint16(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        put32(d, 16 + 8 * i, entries[i].first);
        put32(d, 20 + 8 * i, entries[i].second);
    }
    return d;
}

} // namespace

QByteArray iconImage(int width, int height, int bits, int variant) {
    // Only 4- and 8-bit images carry a palette, of 16 or 256 four-byte entries.
    const int entries = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    // Rows are padded to whole 32-bit words. A 16-pixel row at 4 bits needs 8 bytes and its 1-bit
    // mask row needs 4, so a 16 by 16 image at 4 bits takes 40 + 64 + 16 × 12 = 296 bytes.
    const int stride = (width * bits + 31) / 32 * 4;
    const int maskStride = (width + 31) / 32 * 4;
    QByteArray dib(40 + 4 * entries + height * (stride + maskStride), '\0');
    put32(dib, 0, 40);
    put32(dib, 4, quint32(width));
    // The height field counts the colour rows and the mask rows together, so it holds twice the
    // height.
    put32(dib, 8, quint32(2 * height));
    put16(dib, 12, 1);
    put16(dib, 14, quint16(bits));
    put32(dib, 20, quint32(height * (stride + maskStride)));
    // The colour table holds the pattern's colours first, in order.
    static const quint32 table[] = {0x000000, 0x800000, 0x008000, 0x000080, 0xFFFF00,
                                    0x00FFFF, 0xFF00FF, 0xC0C0C0, 0xFFFFFF};
    // Index 0 is black, used for transparent pixels, and indexes 1 to 8 hold the colours
    // patternColour returns. The search below therefore always ends within the table.
    for (int i = 0; i < entries && i < 9; ++i)
        put32(dib, 40 + 4 * i, table[i]);
    auto* rows = reinterpret_cast<quint8*>(dib.data() + 40 + 4 * entries);
    auto* mask = rows + height * stride;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool clear = transparentAt(x, y);
            const quint32 colour = clear ? 0 : patternColour(x, y, variant);
            quint8* row = rows + y * stride;
            if (bits <= 8) {
                int index = 0;
                while (table[index] != colour)
                    ++index;
                const int perByte = 8 / bits;
                // Pixels fill a byte from its high bits. At 4 bits, an even x takes the upper
                // nibble (shift 4) and an odd x the lower one (shift 0).
                row[x / perByte] |= quint8(index << (8 - bits * (x % perByte + 1)));
            } else if (bits == 16) {
                // Keeps the top five bits of each channel, in 5-5-5 order, so 0xFFFF00 becomes
                // 0x7FE0.
                qToLittleEndian<quint16>(quint16(((colour >> 19) & 0x1F) << 10 |
                                                 ((colour >> 11) & 0x1F) << 5 |
                                                 ((colour >> 3) & 0x1F)),
                                         row + 2 * x);
            } else {
                // Wider depths store blue, green and red as three bytes per pixel.
                row[3 * x] = quint8(colour);
                row[3 * x + 1] = quint8(colour >> 8);
                row[3 * x + 2] = quint8(colour >> 16);
            }
            // The mask marks each transparent pixel with a set bit, with the leftmost pixel of
            // each group of eight in the top bit.
            if (clear)
                mask[y * maskStride + x / 8] |= quint8(0x80 >> (x % 8));
        }
    }
    return dib;
}

// Writes the 6-byte icon file header, with type 1 and the image count, then one 16-byte entry per
// image. Each entry's size and depth are read back out of that image's bitmap header.
QByteArray iconFile(const QList<QByteArray>& images) {
    QByteArray file(6 + 16 * images.size(), '\0');
    put16(file, 2, 1);
    put16(file, 4, quint16(images.size()));
    for (int i = 0; i < images.size(); ++i) {
        const QByteArray& image = images[i];
        const int width = field(image, 4, 4);
        const int height = field(image, 8, 4) / 2;
        const int bits = field(image, 14, 2);
        const qsizetype at = 6 + 16 * i;
        // A dimension of 256 or more is written as 0 in these single-byte fields.
        file[at] = char(width >= 256 ? 0 : width);
        file[at + 1] = char(height >= 256 ? 0 : height);
        file[at + 2] = char(bits == 4 ? 16 : 0);
        put16(file, at + 4, 1);
        put16(file, at + 6, quint16(bits));
        put32(file, at + 8, quint32(image.size()));
    }
    for (int i = 0; i < images.size(); ++i) {
        // Offsets are filled in while appending, so each one is the file's length at that moment.
        // With two images, the first starts at 6 + 32 = 38.
        put32(file, 6 + 16 * i + 12, quint32(file.size()));
        file += images[i];
    }
    return file;
}

SyntheticStub makeStub(const StubShape& shape) {
    // The resource section: root (types 3 and 14), icon 1, its languages, the group, data.
    const QByteArray first = iconImage(shape.width, shape.height, shape.bits, 0);
    const QByteArray second = iconImage(shape.width, shape.height, shape.bits, 3);
    const int languages = shape.twoLanguages ? 2 : 1;
    // With one language, the section offsets are: root directory at 0, icon directory at 32, its
    // language directory at 56, group at 80, group language at 104 and data entries at 128. The
    // group's data entry is at 144, and the first image at align(164, 8) = 168. A second language
    // moves the group, its language directory and the data entries 8 bytes later, and the group's
    // data entry and the images 24 bytes later.
    const quint32 iconAt = 16 + 2 * 8;
    const quint32 iconLangAt = iconAt + 16 + 8;
    const quint32 groupAt = iconLangAt + 16 + 8 * languages;
    const quint32 groupLangAt = groupAt + 16 + 8;
    const quint32 dataAt = groupLangAt + 16 + 8;
    const quint32 groupDataAt = dataAt + 16 * languages;
    const quint32 firstAt = align(groupDataAt + 20, 8);
    const quint32 secondAt = firstAt + quint32(first.size());
    const quint32 groupBytesAt = secondAt + quint32(second.size());
    const quint32 sectionSize = groupBytesAt + 20;
    constexpr quint32 Dir = 0x80000000u;

    QByteArray section;
    section += directory({{3, Dir | iconAt}, {14, Dir | groupAt}});
    section += directory({{1, Dir | iconLangAt}});
    // With cycle set, the first language entry points back at its own directory as a subdirectory
    // instead of at a data entry, so the tree loops.
    QList<QPair<quint32, quint32>> langs{{0x409, shape.cycle ? Dir | iconLangAt : dataAt}};
    if (shape.twoLanguages)
        langs.append({0x407, dataAt + 16});
    section += directory(langs);
    section += directory({{1, Dir | groupLangAt}});
    section += directory({{0x409, groupDataAt}});
    // Two data entries are built even for one language, and left() cuts the unused one; the
    // group's data entry follows them.
    QByteArray data(16 * (languages + 1), '\0');
    // outOfSection stores an RVA of 0x8000, which lies outside the section whenever the section is
    // shorter than 0x7000 bytes.
    put32(data, 0, shape.outOfSection ? 0x8000 : SectionVa + firstAt);
    put32(data, 4, quint32(first.size()));
    if (shape.twoLanguages) {
        put32(data, 16, SectionVa + secondAt);
        put32(data, 20, quint32(second.size()));
    }
    section += data.left(16 * languages);
    QByteArray groupEntry(16, '\0');
    put32(groupEntry, 0, SectionVa + groupBytesAt);
    put32(groupEntry, 4, 20);
    section += groupEntry;
    // Zero padding up to firstAt places the first image exactly where its data entry points. The
    // second image is always appended after it, even when no language refers to it.
    section.resize(firstAt, '\0');
    section += first;
    section += second;
    // The group record holds reserved 0, type 1 and count 1, then one 14-byte entry describing the
    // first image. That entry ends with id 1, the icon resource's id.
    QByteArray group(20, '\0');
    put16(group, 2, 1);
    put16(group, 4, 1);
    group[6] = char(shape.width);
    group[7] = char(shape.height);
    group[8] = char(shape.bits == 4 ? 16 : 0);
    put16(group, 10, 1);
    put16(group, 12, quint16(shape.bits));
    put32(group, 14, quint32(first.size()));
    put16(group, 18, 1);
    section += group;
    // The raw section is padded to the 0x200 file alignment.
    const quint32 rawSize = align(sectionSize, 0x200);
    section.resize(rawSize, '\0');

    QByteArray pe(SectionRaw, '\0');
    // notMz writes the two signature letters in reverse order.
    pe[0] = shape.notMz ? 'Z' : 'M';
    pe[1] = shape.notMz ? 'M' : 'Z';
    put32(pe, 60, NtOffset);
    put32(pe, NtOffset, 0x00004550);
    const int file = NtOffset + 4;
    put16(pe, file, 0x14C);
    put16(pe, file + 2, 1);
    // PE32+ declares a 240-byte optional header, so the section header below moves 16 bytes later.
    put16(pe, file + 16, shape.pe32Plus ? 240 : 224);
    put16(pe, file + 18, 0x0102);
    const int opt = file + 20;
    put16(pe, opt, shape.pe32Plus ? 0x20B : 0x10B);
    put32(pe, opt + 16, SectionVa);                          // entry point
    put32(pe, opt + 28, 0x400000);                           // image base
    put32(pe, opt + 32, 0x1000);                             // section alignment
    put32(pe, opt + 36, 0x200);                              // file alignment
    put16(pe, opt + 40, 4);                                  // OS version
    put16(pe, opt + 48, 4);                                  // subsystem version
    // The image size is the section's RVA plus its raw size rounded up to the 0x1000 section
    // alignment.
    put32(pe, opt + 56, SectionVa + align(rawSize, 0x1000)); // image size
    put32(pe, opt + 60, SectionRaw);                         // header size
    put16(pe, opt + 68, 2);                                  // GUI
    put32(pe, opt + 72, 0x100000);
    put32(pe, opt + 76, 0x1000);
    put32(pe, opt + 80, 0x100000);
    put32(pe, opt + 84, 0x1000);
    put32(pe, opt + 92, 16);
    // The resource slot of the data directory gets the section's RVA and size, unless noResources
    // leaves it zero.
    if (!shape.noResources) {
        put32(pe, opt + 96 + 16, SectionVa);
        put32(pe, opt + 96 + 20, sectionSize);
    }
    const int sectionHeader = shape.pe32Plus ? SectionTableOffset + 16 : SectionTableOffset;
    pe.replace(sectionHeader, 5, ".rsrc");
    put32(pe, sectionHeader + 8, sectionSize);
    put32(pe, sectionHeader + 12, SectionVa);
    put32(pe, sectionHeader + 16, rawSize);
    put32(pe, sectionHeader + 20, SectionRaw);
    put32(pe, sectionHeader + 36, 0x40000040);

    SyntheticStub stub;
    stub.bytes = pe + section;
    // padTo lengthens the stub with zeros and never shortens it.
    if (shape.padTo > stub.bytes.size())
        stub.bytes.append(shape.padTo - stub.bytes.size(), '\0');
    // File offsets are the 0x200 header size plus the section offsets. For example, the first
    // image with one language sits at 512 + 168 = 680.
    stub.imageOffset = SectionRaw + firstAt;
    stub.imageSize = first.size();
    stub.secondImageOffset = SectionRaw + secondAt;
    return stub;
}
