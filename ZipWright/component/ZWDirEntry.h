// One entry of an archive's central directory as the engine keeps it: the
// fixed fields of the central file header, then what the directory reader
// decodes for it (name, comment, extra data).
#pragma once

#include <QByteArray>
#include <QString>

struct ZipDirEntry {
    // The 42 bytes that follow a central header's signature, in their order.
    quint8 VersionMadeBy = 0; // ZIP version of the creator, times ten
    quint8 HostSystem = 0;    // creator's host system (0 MS-DOS, 3 Unix, 11 NTFS, ...)
    quint16 VersionNeeded = 0;
    quint16 Flag = 0; // general purpose bits; bit 0 = encrypted
    quint16 CompressionMethod = 0;
    quint32 DateTime = 0; // MS-DOS time in the low word, date in the high word
    quint32 CRC32 = 0;
    quint32 CompressedSize = 0;
    quint32 UncompressedSize = 0;
    quint16 FileNameLength = 0;
    quint16 ExtraFieldLength = 0;
    quint16 FileCommentLength = 0;
    quint16 DiskStart = 0;
    quint16 IntFileAttrib = 0;
    quint32 ExtFileAttrib = 0;
    quint32 RelOffLocalHdr = 0;

    QString FileName; // decoded by the host rule; keeps "/" between folders
    QString FileComment;
    bool Encrypted = false; // Flag bit 0
    QByteArray ExtraData;   // the central extra field as stored
};

// Size of the fixed part of a central header after its 4-byte signature.
inline constexpr int ZipDirEntryFixedSize = 42;

// Fills the fixed fields (and Encrypted) from the 42 little-endian bytes at
// Fixed, which must hold at least ZipDirEntryFixedSize bytes.
void ReadDirEntryFixedFields(ZipDirEntry& Entry, const char* Fixed);

// The entry's real uncompressed size: UncompressedSize, or, where that holds
// the ZIP64 placeholder, the size in the ZIP64 extended-information block of
// ExtraData (the placeholder itself when there is no such block).
quint64 UncompressedSizeOf(const ZipDirEntry& Entry);
