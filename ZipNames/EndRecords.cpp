/*
 * Finds the end records of a ZIP archive and settles which directory place, size, entry count and
 * disk numbers hold. findClassicEndRecord scans backward from the end of the file for the classic
 * end record. It tries the last 22 bytes first, then up to 22 + 65535 bytes of tail.
 * readEndRecords then needs that record's position to look for a ZIP64 locator right in front of
 * it and for the ZIP64 end record the locator points to. The ZIP64 values win once each classic
 * field agrees with them. The chosen values are then checked against the room in front of the end
 * records.
 */
#include "EndRecords.h"

#include "ZipFormat.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace zwlib {

namespace {

// The record at `at` in `bytes` when its signature is there and its comment fits `bytes`.
std::optional<ClassicEndRecord> recordAt(std::span<const uint8_t> bytes, std::size_t at) {
    // The fixed 22 bytes must fit before the signature is read. Whether the comment fits is left
    // to reader.ok() below, so a signature whose comment length runs past `bytes` is rejected and
    // the caller's scan moves on to an earlier offset.
    if (at + recordSize::EndOfCentralDir > bytes.size() ||
        readLe32(&bytes[at]) != signature::EndOfCentralDir)
        return std::nullopt;
    // Skips the 4-byte signature; the fields follow in record order.
    ByteReader reader(bytes.subspan(at + 4));
    ClassicEndRecord record;
    record.thisDisk = reader.u16();
    record.centralDisk = reader.u16();
    record.entriesHere = reader.u16();
    record.totalEntries = reader.u16();
    record.centralSize = reader.u32();
    record.centralOffset = reader.u32();
    // The comment length comes first, then the comment; a length past the end yields an empty span
    // and a failed reader.
    const auto comment = reader.bytes(reader.u16());
    if (!reader.ok())
        return std::nullopt;
    record.comment.assign(reinterpret_cast<const char*>(comment.data()), comment.size());
    return record;
}

// The ZIP64 end record that ends right at the locator: where the locator says, or, when data in
// front of the archive moved it, its usual size in front of the locator.
bool readZip64Record(const ReadExactAt& read, uint64_t locatorPos, uint64_t stated,
                     uint64_t& recordPos, uint8_t (&record)[recordSize::Zip64EndOfCentralDir]) {
    constexpr uint64_t size = recordSize::Zip64EndOfCentralDir;
    // Tries the locator's stated offset first, then the spot exactly 56 bytes in front of the
    // locator. Example: locator at 1000 with a stated offset of 900 that no longer holds the
    // record; the candidate 944 is then tried.
    for (const uint64_t candidate : {stated, locatorPos - size}) {
        // A candidate must lie wholly in front of the locator. Its size field plus 12 must reach
        // the locator exactly: at 944 the field must read 44. A longer record at 900 passes with
        // 88, though only its first 56 bytes are read.
        if (locatorPos < size || candidate > locatorPos - size ||
            !read(candidate, record, sizeof record) ||
            readLe32(record) != signature::Zip64EndOfCentralDir ||
            readLe64(record + zip64EndField::RecordSize) != locatorPos - candidate - 12)
            continue;
        recordPos = candidate;
        return true;
    }
    return false;
}

// The ZIP64 value, provided the classic field holds its placeholder or the same value (cut to
// the field's width, as some writers store it).
bool agrees(uint64_t classic, uint64_t placeholder, uint64_t real) {
    // Example: a real offset of 0x100000010 stored classically as 0x00000010 agrees, since masking
    // with 0xFFFFFFFF gives 0x10; so does 0xFFFFFFFF.
    return classic == placeholder || classic == (real & placeholder);
}

// Overwrites the values with the ZIP64 ones even when they disagree; the fault alone tells the
// caller.
EndRecordsFault takeZip64Values(const uint8_t* record, EndRecords& out) {
    const ClassicEndRecord& c = out.classic;
    out.thisDisk = readLe32(record + zip64EndField::ThisDisk);
    out.centralDisk = readLe32(record + zip64EndField::CentralDisk);
    out.entriesHere = readLe64(record + zip64EndField::EntriesHere);
    out.totalEntries = readLe64(record + zip64EndField::TotalEntries);
    out.centralSize = readLe64(record + zip64EndField::CentralSize);
    out.centralOffset = readLe64(record + zip64EndField::CentralOffset);
    const bool agree = agrees(c.thisDisk, Zip64Marker16, out.thisDisk) &&
                       agrees(c.centralDisk, Zip64Marker16, out.centralDisk) &&
                       agrees(c.entriesHere, Zip64Marker16, out.entriesHere) &&
                       agrees(c.totalEntries, Zip64Marker16, out.totalEntries) &&
                       agrees(c.centralSize, Zip64Marker32, out.centralSize) &&
                       agrees(c.centralOffset, Zip64Marker32, out.centralOffset);
    return agree ? EndRecordsFault::None : EndRecordsFault::RecordsDisagree;
}

// Widens the classic 16- and 32-bit fields into the 32- and 64-bit values.
void takeClassicValues(EndRecords& out) {
    const ClassicEndRecord& c = out.classic;
    out.thisDisk = c.thisDisk;
    out.centralDisk = c.centralDisk;
    out.entriesHere = c.entriesHere;
    out.totalEntries = c.totalEntries;
    out.centralSize = c.centralSize;
    out.centralOffset = c.centralOffset;
}

// The size is compared with directoryEnd() first, so directoryStartFromEnd() cannot wrap below
// zero. Example: classic record at 5000, no ZIP64, size 1000 gives a start of 4000. An offset of
// 4200 is rejected, while 3900 passes, as data in front of the archive would leave it. The count
// check below holds for every disk: a size of 460 allows at most 10 entries of 46 bytes.
EndRecordsFault checkAgainstFile(const EndRecords& r) {
    if (r.directoryOnThisDisk() &&
        (r.centralSize > r.directoryEnd() || r.centralOffset > r.directoryStartFromEnd()))
        return EndRecordsFault::DirectoryPastRoom;
    // Every entry takes at least a fixed header.
    if (r.totalEntries > r.centralSize / recordSize::CentralHeader)
        return EndRecordsFault::CountPastDirectory;
    return EndRecordsFault::None;
}

} // namespace

// The classic record is 22 bytes followed by its comment.
uint64_t ClassicEndRecord::archiveEnd() const {
    return position + recordSize::EndOfCentralDir + comment.size();
}

EndRecordsFault findClassicEndRecord(const ReadExactAt& read, uint64_t fileSize,
                                     ClassicEndRecord& found) {
    constexpr std::size_t recordLength = recordSize::EndOfCentralDir;
    // A file shorter than one record cannot hold one.
    if (fileSize < recordLength)
        return EndRecordsFault::NoEndRecord;
    uint8_t last[recordLength];
    if (read(fileSize - recordLength, last, recordLength)) {
        // At offset 0 of a 22-byte buffer only a zero comment length fits. A failed read falls
        // through to the tail scan, which reports Unreadable when it fails too.
        if (auto record = recordAt(last, 0)) {
            found = *record;
            found.position = fileSize - recordLength;
            return EndRecordsFault::None;
        }
    }
    const auto tailSize =
        static_cast<std::size_t>(std::min<uint64_t>(fileSize, MaxEndRecordSearch));
    const uint64_t tailStart = fileSize - tailSize;
    std::vector<uint8_t> tail(tailSize);
    if (!read(tailStart, tail.data(), tailSize))
        return EndRecordsFault::Unreadable;
    // Starts at the last offset where 22 bytes still fit and counts down to 0, so the signature
    // nearest the end wins. With a 22-byte tail, i starts at 1 and the single offset 0 is tried.
    for (std::size_t i = tailSize - recordLength + 1; i-- > 0;) {
        if (auto record = recordAt(tail, i)) {
            found = *record;
            found.position = tailStart + i;
            return EndRecordsFault::None;
        }
    }
    return EndRecordsFault::NoEndRecord;
}

EndRecordsFault readEndRecords(const ReadExactAt& read, const ClassicEndRecord& classic,
                               EndRecords& records) {
    // Clears everything a previous use left, including zip64.
    records = EndRecords{};
    records.classic = classic;
    uint8_t locator[recordSize::Zip64Locator];
    // The locator must end exactly where the classic record starts. The position check keeps the
    // subtraction from wrapping.
    const bool hasLocator = classic.position >= sizeof locator &&
                            read(classic.position - sizeof locator, locator, sizeof locator) &&
                            readLe32(locator) == signature::Zip64Locator;
    if (!hasLocator) {
        takeClassicValues(records);
        return checkAgainstFile(records);
    }
    const uint64_t locatorPos = classic.position - sizeof locator;
    uint8_t record[recordSize::Zip64EndOfCentralDir];
    uint64_t recordPos = 0;
    if (!readZip64Record(read, locatorPos, readLe64(locator + zip64LocatorField::RecordOffset),
                         recordPos, record))
        return EndRecordsFault::Zip64RecordMissing;
    records.zip64 = true;
    // Covers the ZIP64 record, whatever its length, and the locator. Example: record at 944,
    // classic record at 1020, giving 76 = 56 + 20.
    records.zip64Length = classic.position - recordPos;
    records.locatorRecordDisk = readLe32(locator + zip64LocatorField::RecordDisk);
    records.locatorDiskCount = readLe32(locator + zip64LocatorField::DiskCount);
    const EndRecordsFault fault = takeZip64Values(record, records);
    // A disagreement is reported before the check against the file.
    return fault != EndRecordsFault::None ? fault : checkAgainstFile(records);
}

EndRecordsFault readEndRecords(const ReadExactAt& read, uint64_t fileSize, EndRecords& records) {
    ClassicEndRecord classic;
    const EndRecordsFault fault = findClassicEndRecord(read, fileSize, classic);
    if (fault != EndRecordsFault::None)
        return fault;
    return readEndRecords(read, classic, records);
}

} // namespace zwlib
