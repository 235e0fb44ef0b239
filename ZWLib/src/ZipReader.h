// Reads an existing ZIP archive: its end record (classic or ZIP64), central directory, local
// headers, entry data and data descriptors. Every size, count and offset is checked against the
// file before it is used: an archive that lies about them is refused with a readable reason
// instead of being read out of bounds. Used by the extract and by the update of an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveFile.h"
#include "NameComponents.h"
#include "ZipFormat.h"

namespace zwlib {

// The run of fields that local and central headers share, in their stored order.
struct HeaderFields {
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;

    // The modification time as one MS-DOS value: the date in the high half, the time in the low.
    uint32_t packedDosTime() const { return (uint32_t(modDate) << 16) | modTime; }
};

// One central-directory entry. Sizes and the local-header offset are the real values (taken from
// the ZIP64 extra field where the classic field holds its placeholder).
struct ZipEntry : HeaderFields {
    uint16_t versionMadeBy = 0;
    uint32_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // Where the local header starts in the file (already moved by any data in front of the
    // archive, such as a self-extractor stub).
    uint64_t localHeaderOffset = 0;
    std::string rawName;        // the stored bytes
    std::string name;           // UTF-8, or the stored bytes of a Unix name that is not
    std::vector<uint8_t> extra; // the central extra field as stored
    std::string rawComment;     // the stored bytes
    std::string comment;        // UTF-8
    uint32_t index = 0;         // position in the central directory
    // First byte after the room this entry's local record may use: the next local header in the
    // file or the start of the central directory.
    uint64_t recordLimit = 0;

    uint8_t hostSystem() const { return static_cast<uint8_t>(versionMadeBy >> 8); }
    // How the entry's host separates folders in its name (NameComponents.h).
    NameSeparators separators() const { return separatorsOf(hostSystem()); }
    bool encrypted() const;
    bool hasDataDescriptor() const;
    bool isDirectory() const;
    // The Unix file type and permission bits, when a Unix host wrote them.
    std::optional<uint32_t> unixMode() const;
    bool isSymlink() const;
};

// The sizes are taken from the ZIP64 extra field when the classic field is a placeholder.
struct LocalHeader : HeaderFields {
    std::string rawName;
    std::vector<uint8_t> extra; // the local extra field as stored
    uint64_t dataOffset = 0;    // first byte of the entry's (compressed) data
    bool zip64 = false;         // the local header carries a ZIP64 extra field
};

struct DataDescriptor {
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t byteLength = 0; // 12 to 24 bytes, with or without its signature
};

class ZipReader;

// `length` bytes of the archive from `offset` on, in order (the compressed bytes of one entry),
// read through the reader's own open file.
class RawEntryStream {
public:
    RawEntryStream(ZipReader& reader, uint64_t offset, uint64_t length)
        : reader_(reader), offset_(offset), remaining_(length) {}
    // Reads up to n bytes; 0 at the end of the entry. A short file ends early with failed().
    std::size_t read(uint8_t* buffer, std::size_t n);
    uint64_t remaining() const { return remaining_; }
    bool failed() const { return failed_; }

private:
    ZipReader& reader_;
    uint64_t offset_;
    uint64_t remaining_;
    bool failed_ = false;
};

class ZipReader {
public:
    // Reads the end record and the whole central directory. False when the file is no archive we
    // can read safely; errorText() says why.
    bool open(const std::filesystem::path& path);

    const std::string& errorText() const { return error_; }
    uint64_t fileSize() const { return fileSize_; }
    const std::vector<ZipEntry>& entries() const { return entries_; }
    const std::string& rawComment() const { return rawComment_; }
    // Where the central directory starts: everything before it belongs to the entries.
    uint64_t centralDirOffset() const { return centralDirOffset_; }

    // The entry's local header, checked against its central entry and the room it may use.
    std::optional<LocalHeader> readLocalHeader(const ZipEntry& entry);
    // The compressed bytes of the entry; nothing when its local header is bad.
    std::unique_ptr<RawEntryStream> openRaw(const ZipEntry& entry);
    // The descriptor after the data of an entry with bit 3 set; nothing when it is absent or
    // does not fit the room the entry may use.
    std::optional<DataDescriptor> readDataDescriptor(const ZipEntry& entry,
                                                     const LocalHeader& local);
    // Reads up to n bytes from `offset` on; fewer only where the file ends. Safe to call from
    // several threads at once (the entries of an extract are decoded in parallel).
    std::size_t readSome(uint64_t offset, void* buffer, std::size_t n);

private:
    bool fail(std::string text);
    bool readAt(uint64_t offset, void* buffer, std::size_t n);
    bool locateEndRecord();
    bool readCentralDirectory();
    bool parseCentralEntry(ByteReader& reader, ZipEntry& entry);
    bool checkLayout();

    ArchiveFile file_;
    uint64_t fileSize_ = 0;
    std::string error_;
    std::string rawComment_;
    std::vector<ZipEntry> entries_;
    uint64_t entryCount_ = 0;
    uint64_t centralDirSize_ = 0;
    uint64_t centralDirOffset_ = 0; // as the end record states it
    uint64_t centralDirEnd_ = 0;    // first byte of the end record(s)
    int64_t prefixShift_ = 0;       // bytes in front of the archive proper
};

} // namespace zwlib
