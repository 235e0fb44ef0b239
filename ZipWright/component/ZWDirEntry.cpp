/*
 * Decodes the fixed part of a central directory header into a ZipDirEntry, and finds an entry's
 * uncompressed size when that size is held in a ZIP64 block. Both functions read little-endian
 * values; the second works on the ExtraData that the directory reader has already stored.
 */
#include "ZWDirEntry.h"
#include "ZWLittleEndian.h"
#include "ZipFormat.h"

void ReadDirEntryFixedFields(ZipDirEntry& Entry, const char* Fixed) {
    Entry.VersionMadeBy = quint8(Fixed[0]);
    Entry.HostSystem = quint8(Fixed[1]);
    Entry.VersionNeeded = Get16(Fixed + 2);
    Entry.Flag = Get16(Fixed + 4);
    Entry.CompressionMethod = Get16(Fixed + 6);
    Entry.DateTime = Get32(Fixed + 8);
    Entry.CRC32 = Get32(Fixed + 12);
    Entry.CompressedSize = Get32(Fixed + 16);
    Entry.UncompressedSize = Get32(Fixed + 20);
    Entry.FileNameLength = Get16(Fixed + 24);
    Entry.ExtraFieldLength = Get16(Fixed + 26);
    Entry.FileCommentLength = Get16(Fixed + 28);
    Entry.DiskStart = Get16(Fixed + 30);
    Entry.IntFileAttrib = Get16(Fixed + 32);
    Entry.ExtFileAttrib = Get32(Fixed + 34);
    Entry.RelOffLocalHdr = Get32(Fixed + 38);
    // Derived from Flag, so it must be set after Flag; for example, Flag 0x0009 gives true.
    Entry.Encrypted = (Entry.Flag & 1) != 0;
}

quint64 UncompressedSizeOf(const ZipDirEntry& Entry) {
    if (Entry.UncompressedSize != zwlib::Zip64Marker32)
        return Entry.UncompressedSize;
    const std::span<const uint8_t> extra(reinterpret_cast<const uint8_t*>(Entry.ExtraData.data()),
                                         size_t(Entry.ExtraData.size()));
    const auto block = zwlib::findExtraField(extra, zwlib::extraField::Zip64);
    if (!block)
        return Entry.UncompressedSize;
    // The block holds the values whose classic field is the placeholder, in the order of the
    // header's fields, the uncompressed size first.
    zwlib::ByteReader values(*block);
    const quint64 size = values.u64();
    // A block shorter than eight bytes fails the read, and the 32-bit placeholder is returned as
    // the size.
    return values.ok() ? size : Entry.UncompressedSize;
}
