/*
 * Serializes the writer's ZIP records into little-endian byte vectors and converts times to and
 * from the MS-DOS date and time fields. localHeaderBytes and centralHeaderBytes both go through
 * putCommonFields, so the shared run of fields is written once and in one order. Every multi-byte
 * value goes through putLe16 or putLe32. extendedTimestamp builds one extra block, and
 * appendExtraBlocks copies the blocks of an existing extra field while dropping the chosen ids. No
 * function here holds state: each only appends to or returns a vector.
 */
#include "ZipRecordWriter.h"

#include "ZipFormat.h"

#include <algorithm>

namespace zw {

// Low byte first: 0x1234 appends 0x34 then 0x12.
void putLe16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t value) {
    putLe16(out, uint16_t(value));
    putLe16(out, uint16_t(value >> 16));
}

DosDateTime toDosDateTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // tm_year counts from 1900, so 80 is 1980, the first year the 7-bit DOS year field holds, and
    // 207 is 2107, its last (1980 + 127); years outside that range clamp to the first or last
    // moment instead of wrapping.
    if (local.tm_year < 80)
        return {uint16_t((1 << 5) | 1), 0};
    if (local.tm_year > 207)
        return {uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)};
    DosDateTime dos;
    // The year offset from 1980 goes in bits 9-15, the month 1-12 in bits 5-8 and the day in bits
    // 0-4.
    dos.date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are stored halved, so odd seconds are lost: 13:45:31 packs to (13 << 11) | (45 << 5)
    // | 15 = 0x6DAF and reads back as 13:45:30.
    dos.time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return dos;
}

std::time_t fromDosDateTime(uint32_t packed) {
    std::tm local{};
    const uint16_t date = uint16_t(packed >> 16);
    const uint16_t time = uint16_t(packed);
    local.tm_year = ((date >> 9) & 0x7F) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = (time >> 11) & 0x1F;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // The DOS fields carry no daylight-saving flag, so -1 leaves that to mktime, which also
    // normalizes out-of-range fields such as the month -1 that a zero date field yields.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

namespace {

// The fields both headers carry in the same order, from the version needed to the name length.
void putCommonFields(std::vector<uint8_t>& out, const EntryHeader& e) {
    putLe16(out, e.versionNeeded);
    putLe16(out, e.flags);
    putLe16(out, e.method);
    putLe16(out, e.modified.time);
    putLe16(out, e.modified.date);
    putLe32(out, e.crc32);
    putLe32(out, e.compressedSize);
    putLe32(out, e.uncompressedSize);
    // Written last because both callers follow it directly with the extra-field length.
    putLe16(out, uint16_t(e.name.size()));
}

} // namespace

std::vector<uint8_t> localHeaderBytes(const EntryHeader& e) {
    std::vector<uint8_t> out;
    out.reserve(zwlib::recordSize::LocalHeader + e.name.size() + e.localExtra.size());
    putLe32(out, zwlib::signature::LocalHeader);
    putCommonFields(out, e);
    // The extra length follows the name length, and the name and then the extra follow in the
    // order the lengths announce them.
    putLe16(out, uint16_t(e.localExtra.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
    return out;
}

std::vector<uint8_t> centralHeaderBytes(const EntryHeader& e) {
    std::vector<uint8_t> out;
    out.reserve(zwlib::recordSize::CentralHeader + e.name.size() + e.centralExtra.size() +
                e.comment.size());
    putLe32(out, zwlib::signature::CentralHeader);
    // In the central header the version made by comes before the shared run, so it must be written
    // before putCommonFields.
    putLe16(out, e.versionMadeBy);
    putCommonFields(out, e);
    putLe16(out, uint16_t(e.centralExtra.size()));
    putLe16(out, uint16_t(e.comment.size()));
    putLe16(out, 0); // disk number start
    putLe16(out, e.internalAttributes);
    putLe32(out, e.externalAttributes);
    putLe32(out, e.localHeaderOffset);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
    out.insert(out.end(), e.comment.begin(), e.comment.end());
    return out;
}

std::vector<uint8_t> endRecordBytes(uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                                    const std::string& comment) {
    std::vector<uint8_t> out;
    putLe32(out, zwlib::signature::EndOfCentralDir);
    // The number of this disk and of the disk holding the central directory: a single disk.
    putLe16(out, 0);
    putLe16(out, 0);
    // Entries on this disk and in total, equal for a single-disk archive.
    putLe16(out, entries);
    putLe16(out, entries);
    putLe32(out, centralSize);
    putLe32(out, centralOffset);
    putLe16(out, uint16_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// Level 9 gives 0x0002, 2 gives 0x0004 and 1 gives 0x0006; 3 to 7 and any other value give 0.
uint16_t deflateLevelFlags(int level) {
    if (level >= 8)
        return 1u << 1;
    if (level == 2)
        return 1u << 2;
    if (level == 1)
        return (1u << 1) | (1u << 2);
    return 0;
}

std::vector<uint8_t> extendedTimestamp(std::time_t modified) {
    std::vector<uint8_t> out;
    putLe16(out, zwlib::extraField::ExtendedTimestamp);
    // Data size 5: the one flag byte plus the 4-byte time.
    putLe16(out, 5);
    out.push_back(1); // modification time present
    // The field holds a signed 32-bit Unix time, so later times are stored as INT32_MAX and
    // earlier ones as INT32_MIN instead of wrapping.
    const int64_t clamped = std::clamp<int64_t>(modified, INT32_MIN, INT32_MAX);
    putLe32(out, uint32_t(int32_t(clamped)));
    return out;
}

bool appendExtraBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& extra,
                       const std::vector<uint16_t>& dropIds) {
    // Kept blocks collect here and reach out only once the whole field has parsed, so a malformed
    // field leaves out unchanged; an empty extra appends nothing and returns true.
    std::vector<uint8_t> kept;
    zwlib::ByteReader reader(extra);
    while (reader.remaining() > 0) {
        const size_t start = reader.position();
        const uint16_t id = reader.u16();
        // Skipping the declared data length puts the reader at the next block; a truncated block
        // header or a length past the end leaves the reader not ok.
        reader.skip(reader.u16());
        if (!reader.ok())
            return false;
        // Each kept block is copied whole, header included, from its start to the reader's
        // position; a repeated id is dropped or kept on each appearance.
        if (std::find(dropIds.begin(), dropIds.end(), id) == dropIds.end())
            kept.insert(kept.end(), extra.begin() + long(start),
                        extra.begin() + long(reader.position()));
    }
    out.insert(out.end(), kept.begin(), kept.end());
    return true;
}

} // namespace zw
