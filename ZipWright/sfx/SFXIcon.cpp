/*
 * Reads and replaces the first icon image in the resources of a 32-bit Windows executable, and
 * converts images from an icon file into the bitmap form stored there. ReplaceIcon and ReadIcon
 * both find the section that holds the resource directory, walk its tree to the data entry of icon
 * 1 and turn that entry's address into a file offset. ReplaceIcon reads the stored image's width,
 * height and depth, has IconToDIB re-encode a matching image from the icon file, and writes it in
 * place only when the byte counts agree. ReadIcon instead wraps the stored image in a one-image
 * icon file.
 */
#include "SFXIcon.h"

#include "ZWLittleEndian.h"
#include "ZWMsgIds.h"
#include "ZWXcpt.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <optional>
#include <vector>

namespace {

constexpr int DosHeaderSize = 64;
constexpr int NtSignatureAndFileHeader = 24;
constexpr quint16 Pe32Magic = 0x10B;
constexpr int ResourceDirectoryOffset = 96 + 2 * 8; // data directory 2 of a PE32 header
constexpr int SectionHeaderSize = 40;
constexpr int InfoHeaderSize = 40;
constexpr quint32 IconResourceType = 3;
// Type, name and language: a deeper tree is no resource tree (it may even be a cycle).
constexpr int MaxResourceDepth = 3;
// Directory entries one search may look at: a damaged tree whose directories point back at
// themselves could otherwise be walked for hours within the depth limit.
constexpr int MaxResourceEntries = 65536;

[[noreturn]] void Fail(qint32 Id) {
    throw EZipWright::CreateResDisp(Id, true);
}

// Never seeks past the end: a writable buffer would grow to reach the position.
bool ReadAt(QIODevice& File, qint64 Position, char* Buffer, qint64 Count) {
    return Position >= 0 && Position <= File.size() - Count && File.seek(Position) &&
           File.read(Buffer, Count) == Count;
}

struct TResourceSection {
    qint64 RawStart = 0;
    quint32 VirtualAddress = 0;
    quint32 RawSize = 0;
};

// The resource data entry of icon 1.
struct TIconData {
    quint32 Rva = 0;
    quint32 Size = 0;
};

// The word at offset 60 of the DOS header gives the PE header, and the file header after it gives
// the section count and the optional header size. A section matches only if it begins exactly at
// the resource directory's address.
TResourceSection FindResourceSection(QIODevice& File) {
    char dos[DosHeaderSize];
    if (!ReadAt(File, 0, dos, DosHeaderSize) || dos[0] != 'M' || dos[1] != 'Z')
        Fail(NotAnExe);
    const qint64 nt = Get32(dos + 60);
    char head[NtSignatureAndFileHeader];
    if (!ReadAt(File, nt, head, NtSignatureAndFileHeader) || Get32(head) != 0x00004550)
        Fail(NotAnExe);
    const quint16 sections = Get16(head + 6);
    const quint16 optionalSize = Get16(head + 20);
    // Only the 32-bit layout: a PE32+ header puts the data directories elsewhere.
    std::vector<char> optional(std::max<size_t>(optionalSize, 2));
    // The resource directory entry must fit inside the optional header that was read.
    if (optionalSize < ResourceDirectoryOffset + 8 ||
        !ReadAt(File, nt + NtSignatureAndFileHeader, optional.data(), optionalSize) ||
        Get16(optional.data()) != Pe32Magic)
        Fail(NotAnExe);
    // The number of data directories must reach index 2, the resource directory.
    if (Get32(optional.data() + 92) <= 2)
        Fail(NoResources);
    const quint32 resourceVa = Get32(optional.data() + ResourceDirectoryOffset);
    const quint32 resourceSize = Get32(optional.data() + ResourceDirectoryOffset + 4);
    if (resourceVa == 0 || resourceSize == 0)
        Fail(NoResources);
    std::vector<char> table(size_t(sections) * SectionHeaderSize);
    if (!ReadAt(File, nt + NtSignatureAndFileHeader + optionalSize, table.data(),
                qint64(table.size())))
        Fail(SectionReadError);
    for (quint16 i = 0; i < sections; ++i) {
        const char* section = table.data() + size_t(i) * SectionHeaderSize;
        // The raw data start, the address and the raw size come from offsets 20, 12 and 16 of the
        // section header.
        if (Get32(section + 12) == resourceVa)
            return {Get32(section + 20), resourceVa, Get32(section + 16)};
    }
    Fail(NoResources);
}

// Searches depth first. At depth 0 only the icon type is entered, at depth 1 only the entry whose
// id is 1, and at depth 2 any entry, so the first language is taken. Budget is shared by reference
// across the whole recursion and counts every entry looked at.
std::optional<TIconData> FindIconData(QIODevice& File, const TResourceSection& Section,
                                      qint64 Directory, int Depth, int& Budget) {
    char header[16];
    if (!ReadAt(File, Directory, header, 16))
        Fail(BrowseError);
    // The named and id entry counts are added; the 8-byte entries follow the 16-byte header
    // directly.
    const int count = Get16(header + 12) + Get16(header + 14);
    for (int i = 0; i < count; ++i) {
        if (--Budget < 0)
            Fail(BrowseError);
        char entry[8];
        if (!ReadAt(File, Directory + 16 + 8 * i, entry, 8))
            Fail(BrowseError);
        const quint32 name = Get32(entry);
        const quint32 offset = Get32(entry + 4);
        // A set top bit marks a subdirectory, whose offset counts from the section's raw start.
        if (offset & 0x80000000u) {
            const bool enter = (Depth == 0 && name == IconResourceType) ||
                               (Depth == 1 && (name & 0xFFFF) == 1) ||
                               (Depth >= 2 && Depth < MaxResourceDepth);
            if (!enter)
                continue;
            if (const auto found = FindIconData(
                    File, Section, Section.RawStart + (offset & 0x7FFFFFFF), Depth + 1, Budget))
                return found;
            continue;
        }
        // A data entry: its first two words are the image's address and size.
        char data[16];
        if (!ReadAt(File, Section.RawStart + offset, data, 16))
            Fail(BrowseError);
        return TIconData{Get32(data), Get32(data + 4)};
    }
    return std::nullopt;
}

// Where in the file the image of icon 1 lies; refused unless it lies inside its section.
qint64 IconImageOffset(QIODevice& File, const TResourceSection& Section, TIconData& Data) {
    int budget = MaxResourceEntries;
    const auto found = FindIconData(File, Section, Section.RawStart, 0, budget);
    if (!found)
        Fail(NoIconResources);
    Data = *found;
    // Example: a section at address 0x5000, stored from 0x3000, with the image at 0x5200 gives
    // 0x200 into the section, which is file offset 0x3200.
    const qint64 start = qint64(Data.Rva) - Section.VirtualAddress;
    if (Data.Rva < Section.VirtualAddress || start + Data.Size > Section.RawSize ||
        Section.RawStart + start + Data.Size > File.size())
        Fail(CannotCopyIcon);
    return Section.RawStart + start;
}

// One image of an icon file, decoded: colours as 0xAARRGGBB, and the mask (true: transparent).
struct TIconImage {
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 BitCount = 0;
    std::vector<quint32> Palette;
    std::vector<quint8> Indexes; // for palette images
    std::vector<quint32> Colours;
    std::vector<bool> Mask; // rows bottom-up, as stored
};

// Rows are padded to whole 4-byte words: 5 pixels of 4 bits take 20 bits and are stored as 4
// bytes; 33 pixels of 1 bit are stored as 8.
qint64 Stride(qint64 Width, qint64 Bits) {
    return (Width * Bits + 31) / 32 * 4;
}

// Reads one icon image: the info header, a palette for depths up to 8, the colour rows, then the
// 1-bit mask rows. The stored height is doubled because it counts the mask rows too, and
// compression must be none. Returns nothing when any part falls outside Size.
std::optional<TIconImage> DecodeDib(const QByteArray& Bytes, qint64 Offset, qint64 Size,
                                    qint32 Width, qint32 Height) {
    if (Offset < 0 || Size < InfoHeaderSize || Offset + Size > Bytes.size())
        return std::nullopt;
    const char* dib = Bytes.constData() + Offset;
    const quint32 headerSize = Get32(dib);
    const qint32 bits = Get16(dib + 14);
    if (headerSize < InfoHeaderSize || headerSize > Size || qint32(Get32(dib + 4)) != Width ||
        qint32(Get32(dib + 8)) != 2 * Height || Get32(dib + 16) != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return std::nullopt;
    TIconImage image{Width, Height, bits, {}, {}, {}, {}};
    qint64 at = headerSize;
    if (bits <= 8) {
        const quint32 used = Get32(dib + 32);
        // A used-colour count of 0, or one above 2^bits, means the full table.
        const qint64 entries = used == 0 || used > (1u << bits) ? (1 << bits) : used;
        if (at + 4 * entries > Size)
            return std::nullopt;
        for (qint64 i = 0; i < entries; ++i)
            image.Palette.push_back(Get32(dib + at + 4 * i) | 0xFF000000u);
        at += 4 * entries;
    }
    const qint64 colourStride = Stride(Width, bits);
    const qint64 maskStride = Stride(Width, 1);
    if (at + Height * (colourStride + maskStride) > Size)
        return std::nullopt;
    for (qint32 y = 0; y < Height; ++y) {
        const auto* row = reinterpret_cast<const quint8*>(dib + at + y * colourStride);
        const auto* mask =
            reinterpret_cast<const quint8*>(dib + at + Height * colourStride + y * maskStride);
        for (qint32 x = 0; x < Width; ++x) {
            quint32 colour = 0;
            if (bits <= 8) {
                const int perByte = 8 / bits;
                // Pixels are packed from the high bits: at 4 bits, x 0 is the upper nibble and x 1
                // the lower. An index past the palette reads as opaque black.
                const quint8 index = quint8((row[x / perByte] >> (8 - bits * (x % perByte + 1))) &
                                            ((1 << bits) - 1));
                image.Indexes.push_back(index);
                colour = index < image.Palette.size() ? image.Palette[index] : 0xFF000000u;
            } else {
                const quint8* p = row + x * (bits / 8);
                // Bytes are stored as blue, green, red; 32-bit images take their alpha from the
                // fourth byte.
                colour = 0xFF000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
                if (bits == 32)
                    colour = (colour & 0xFFFFFF) | quint32(p[3]) << 24;
            }
            // A pixel counts as transparent when its mask bit is set or, at 32 bits, when its
            // alpha is below 128.
            const bool transparent =
                ((mask[x / 8] >> (7 - x % 8)) & 1) != 0 || (bits == 32 && (colour >> 24) < 128);
            image.Colours.push_back(colour);
            image.Mask.push_back(transparent);
        }
    }
    return image;
}

// The image of IconFile at Width by Height, preferring one of BitCount bits.
std::optional<TIconImage> FindImage(const QByteArray& IconFile, qint32 Width, qint32 Height,
                                    qint32 BitCount) {
    const char* file = IconFile.constData();
    if (IconFile.size() < 6 || Get16(file) != 0 || Get16(file + 2) != 1 || Get16(file + 4) == 0)
        Fail(NoIcon);
    const int count = Get16(file + 4);
    std::optional<TIconImage> best;
    // The loop also stops at the first directory entry that would run past the data.
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= IconFile.size(); ++i) {
        const char* entry = file + 6 + 16 * i;
        // A stored 0 means 256.
        const qint32 width = quint8(entry[0]) == 0 ? 256 : quint8(entry[0]);
        const qint32 height = quint8(entry[1]) == 0 ? 256 : quint8(entry[1]);
        if (width != Width || height != Height)
            continue;
        auto image = DecodeDib(IconFile, Get32(entry + 12), Get32(entry + 8), Width, Height);
        if (!image)
            continue;
        // An image of the wanted depth replaces any earlier choice, and a later one of that depth
        // replaces it in turn; failing that, the deepest decodable image is kept. Example: wanting
        // 8 among 4, 32 and 8 picks 8; wanting 16 among 4 and 32 picks 32.
        if (!best || image->BitCount == BitCount ||
            (best->BitCount != BitCount && image->BitCount > best->BitCount))
            best = std::move(image);
    }
    return best;
}

// The colour table of a depth when the image's own does not fit: the 16 standard colours, or
// a 6x6x6 cube followed by grey steps.
std::vector<quint32> StandardPalette(qint32 Bits) {
    std::vector<quint32> palette;
    if (Bits == 4) {
        palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        return palette;
    }
    // The 216 cube colours use steps of 51, then greys follow in steps of 6 until the table has
    // 256 entries, the last grey being 234.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(quint32(r * 51) << 16 | quint32(g * 51) << 8 | quint32(b * 51));
    for (int i = 0; palette.size() < 256; ++i)
        palette.push_back(quint32(i * 6) * 0x010101u);
    return palette;
}

// Uses the squared distance over red, green and blue; on a tie the lowest index stays.
quint8 Nearest(const std::vector<quint32>& Palette, quint32 Colour) {
    int best = 0;
    qint64 bestDistance = -1;
    for (size_t i = 0; i < Palette.size(); ++i) {
        qint64 distance = 0;
        for (int shift : {0, 8, 16}) {
            const qint64 d = qint64((Colour >> shift) & 0xFF) - ((Palette[i] >> shift) & 0xFF);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return quint8(best);
}

// ORs into the row, so the row must start zeroed. 16-bit values are stored little-endian, 24-bit
// ones as blue, green, red.
void PutPixel(quint8* Row, qint32 X, qint32 Bits, quint32 Value) {
    if (Bits <= 8) {
        const int perByte = 8 / Bits;
        Row[X / perByte] |= quint8(Value << (8 - Bits * (X % perByte + 1)));
    } else if (Bits == 16) {
        qToLittleEndian<quint16>(quint16(Value), Row + 2 * X);
    } else {
        Row[3 * X] = quint8(Value);
        Row[3 * X + 1] = quint8(Value >> 8);
        Row[3 * X + 2] = quint8(Value >> 16);
    }
}

// Writes the image at a depth of Bits: an info header with doubled height, a palette of 16 or 256
// entries for 4 and 8 bits, the colour rows, then the mask rows. Image's Colours, Indexes and Mask
// are read as Width times Height values, in stored row order.
QByteArray Encode(const TIconImage& Image, qint32 Bits) {
    const qint32 w = Image.Width;
    const qint32 h = Image.Height;
    const qint64 entries = Bits == 4 ? 16 : Bits == 8 ? 256 : 0;
    const qint64 colourStride = Stride(w, Bits);
    const qint64 maskStride = Stride(w, 1);
    const qint64 colourSize = h * colourStride;
    const qint64 maskSize = h * maskStride;
    // The buffer is zero-filled, which PutPixel and the mask bits rely on.
    QByteArray dib(InfoHeaderSize + 4 * entries + colourSize + maskSize, '\0');
    char* p = dib.data();
    qToLittleEndian<quint32>(InfoHeaderSize, p);
    qToLittleEndian<qint32>(w, p + 4);
    qToLittleEndian<qint32>(2 * h, p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(quint16(Bits), p + 14);
    qToLittleEndian<quint32>(quint32(colourSize + maskSize), p + 20);
    // The image's own colour table and indexes when they fit the depth; else the nearest colours.
    const bool ownPalette = Image.BitCount <= Bits && Bits <= 8 && Image.BitCount <= 8;
    std::vector<quint32> palette = ownPalette ? Image.Palette : StandardPalette(Bits);
    if (ownPalette)
        for (auto& colour : palette)
            colour &= 0xFFFFFF;
    for (size_t i = 0; i < palette.size() && qint64(i) < entries; ++i)
        qToLittleEndian<quint32>(palette[i], p + InfoHeaderSize + 4 * i);
    auto* colours = reinterpret_cast<quint8*>(p + InfoHeaderSize + 4 * entries);
    auto* masks = colours + colourSize;
    for (qint32 y = 0; y < h; ++y) {
        for (qint32 x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            const bool transparent = Image.Mask[at];
            // With a standard table, transparent pixels are written as black, and the mask hides
            // them.
            const quint32 colour = transparent && !ownPalette ? 0 : Image.Colours[at] & 0xFFFFFF;
            quint32 value = 0;
            if (ownPalette)
                value = Image.Indexes[at];
            else if (Bits <= 8)
                value = Nearest(palette, colour);
            else if (Bits == 16)
                value = ((colour >> 19) & 0x1F) << 10 | ((colour >> 11) & 0x1F) << 5 |
                        ((colour >> 3) & 0x1F);
            else
                value = colour;
            PutPixel(colours + y * colourStride, x, Bits, value);
            if (transparent)
                masks[y * maskStride + x / 8] |= quint8(0x80 >> (x % 8));
        }
    }
    return dib;
}

} // namespace

QByteArray IconToDIB(const QByteArray& IconFile, qint32 Width, qint32 Height, qint32 BitCount) {
    qint32 bits = 0;
    // BitCount is rounded up to a depth that Encode writes: 1 becomes 4 and 15 becomes 16, and
    // anything over 24 gives an empty result.
    for (qint32 depth : {4, 8, 16, 24}) {
        if (BitCount <= depth) {
            bits = depth;
            break;
        }
    }
    if (bits == 0 || Width <= 0 || Height <= 0 || Width > 256 || Height > 256)
        return {};
    const auto image = FindImage(IconFile, Width, Height, bits);
    return image ? Encode(*image, bits) : QByteArray();
}

void ReplaceIcon(QIODevice& Target, const QByteArray& IconFile) {
    const TResourceSection section = FindResourceSection(Target);
    TIconData data;
    const qint64 offset = IconImageOffset(Target, section, data);
    char header[InfoHeaderSize];
    // Width, height and depth come from the image already stored, with its height halved to leave
    // out the mask.
    if (data.Size < InfoHeaderSize || !ReadAt(Target, offset, header, InfoHeaderSize))
        Fail(CannotCopyIcon);
    const QByteArray image = IconToDIB(IconFile, qint32(Get32(header + 4)),
                                       qint32(Get32(header + 8)) / 2, Get16(header + 14));
    // The new image must have exactly the stored byte count, since it is written over the old one
    // in place and nothing after it moves.
    if (image.isEmpty() || image.size() != qint64(data.Size))
        Fail(NoMatchingIcon);
    if (!Target.seek(offset) || Target.write(image) != image.size())
        Fail(CannotCopyIcon);
}

QByteArray ReadIcon(QIODevice& File) {
    try {
        const TResourceSection section = FindResourceSection(File);
        TIconData data;
        const qint64 offset = IconImageOffset(File, section, data);
        char header[InfoHeaderSize];
        if (data.Size < InfoHeaderSize || !ReadAt(File, offset, header, InfoHeaderSize))
            return {};
        // The rest of the image follows the header just read.
        const QByteArray image = File.read(data.Size - InfoHeaderSize);
        if (image.size() != qint64(data.Size) - InfoHeaderSize)
            return {};
        const qint32 width = qint32(Get32(header + 4));
        const qint32 height = qint32(Get32(header + 8)) / 2;
        const quint16 bits = Get16(header + 14);
        // A 6-byte icon file header and one 16-byte directory entry, so the image starts at 22. A
        // size of 256 is stored as 0, and the colour count is set only for 4-bit images.
        QByteArray icon(22, '\0');
        char* p = icon.data();
        qToLittleEndian<quint16>(1, p + 2);
        qToLittleEndian<quint16>(1, p + 4);
        p[6] = char(width >= 256 ? 0 : width);
        p[7] = char(height >= 256 ? 0 : height);
        p[8] = char(bits == 4 ? 16 : 0);
        qToLittleEndian<quint16>(1, p + 10);
        qToLittleEndian<quint16>(bits, p + 12);
        qToLittleEndian<quint32>(data.Size, p + 14);
        qToLittleEndian<quint32>(22, p + 18);
        return icon + QByteArray(header, InfoHeaderSize) + image;
    } catch (const EZipWright&) {
        return {};
    }
}
