/*
 * Decodes the fixed part of a ZIP central directory file header, which follows its signature, into
 * a ZipDirEntry. Multi-byte fields are read little-endian at fixed offsets; Fixed must hold 42
 * bytes.
 */
#include "ZWDirEntry.h"

#include <QtEndian>

namespace {

quint16 U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

quint32 U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

} // namespace

void ReadDirEntryFixedFields(ZipDirEntry& Entry, const char* Fixed) {
    Entry.VersionMadeBy = quint8(Fixed[0]);
    Entry.HostSystem = quint8(Fixed[1]);
    Entry.VersionNeeded = U16(Fixed + 2);
    Entry.Flag = U16(Fixed + 4);
    Entry.CompressionMethod = U16(Fixed + 6);
    Entry.DateTime = U32(Fixed + 8);
    Entry.CRC32 = U32(Fixed + 12);
    Entry.CompressedSize = U32(Fixed + 16);
    Entry.UncompressedSize = U32(Fixed + 20);
    Entry.FileNameLength = U16(Fixed + 24);
    Entry.ExtraFieldLength = U16(Fixed + 26);
    Entry.FileCommentLength = U16(Fixed + 28);
    Entry.DiskStart = U16(Fixed + 30);
    Entry.IntFileAttrib = U16(Fixed + 32);
    Entry.ExtFileAttrib = U32(Fixed + 34);
    Entry.RelOffLocalHdr = U32(Fixed + 38);
    // Bit 0 of the general purpose flag marks an encrypted entry.
    Entry.Encrypted = (Entry.Flag & 1) != 0;
}
