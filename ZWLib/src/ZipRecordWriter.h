// The records the writer puts into an archive: local and central headers, the extended
// timestamp extra field and the end record, little-endian as the format wants them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zw {

// Version made by: a Unix host, format version 3.0, so readers take the permission bits.
constexpr uint16_t kVersionMadeBy = (3u << 8) | 30u;
// Version made by for names in code page 437: an MS-DOS host, which readers decode that way.
constexpr uint16_t kVersionMadeByDos = 20u;
constexpr uint16_t kVersionNeededDeflate = 20;
constexpr uint16_t kVersionNeededAes = 51;

struct DosDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
    uint32_t packed() const { return (uint32_t(date) << 16) | time; }
};

// Local time in the MS-DOS form; dates before 1980 become 1980-01-01, after 2107 the last day.
DosDateTime toDosDateTime(std::time_t when);
std::time_t fromDosDateTime(uint32_t packed);

// Everything the two headers of one entry share.
struct EntryHeader {
    std::string name; // stored bytes
    uint16_t versionMadeBy = kVersionMadeBy;
    uint16_t versionNeeded = kVersionNeededDeflate;
    uint16_t flags = 0;
    uint16_t method = 0;
    DosDateTime modified;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::vector<uint8_t> localExtra;
    std::vector<uint8_t> centralExtra;
    std::string comment; // stored bytes
};

std::vector<uint8_t> localHeaderBytes(const EntryHeader& entry);
std::vector<uint8_t> centralHeaderBytes(const EntryHeader& entry);
std::vector<uint8_t> endRecordBytes(uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                                    const std::string& comment);

// General-purpose bits 1 and 2 of a deflated entry, which tell the level it was made with:
// maximum for 8 and 9, fast for 2, super fast for 1, normal otherwise.
uint16_t deflateLevelFlags(int level);

// The 0x5455 block holding only the modification time.
std::vector<uint8_t> extendedTimestamp(std::time_t modified);

// Appends the extra blocks of `extra` whose ids are not in `dropIds` to `out`; false when the
// blocks do not tile `extra` exactly.
bool appendExtraBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& extra,
                       const std::vector<uint16_t>& dropIds);

void putLe16(std::vector<uint8_t>& out, uint16_t value);
void putLe32(std::vector<uint8_t>& out, uint32_t value);

} // namespace zw
