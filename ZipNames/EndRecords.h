// The records at the end of a ZIP archive: the classic end record, and the ZIP64 locator and end
// record that may stand in front of it. One reading of them for every reader of archives, so that
// the engine and the library always take the same entry count, directory place and disk numbers,
// and both check them against the size of the file before anything is sized from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zwlib {

// Reads exactly n bytes at offset into buffer; false when fewer could be read.
using ReadExactAt = std::function<bool(uint64_t offset, void* buffer, std::size_t n)>;

// The classic end record as it stands in the file.
struct ClassicEndRecord {
    uint64_t position = 0; // of its signature
    uint16_t thisDisk = 0;
    uint16_t centralDisk = 0; // the disk on which the central directory starts
    uint16_t entriesHere = 0;
    uint16_t totalEntries = 0;
    uint32_t centralSize = 0;
    uint32_t centralOffset = 0;
    std::string comment; // as stored

    // The first byte after the record and its comment: anything from here on is garbage.
    uint64_t archiveEnd() const;
};

enum class EndRecordsFault {
    None,
    NoEndRecord,        // no signature whose comment fits the file
    Unreadable,         // the end of the file could not be read
    Zip64RecordMissing, // a ZIP64 locator without the record it points to
    RecordsDisagree,    // a classic value that is neither its placeholder nor the ZIP64 value
    DirectoryPastRoom,  // the directory, by its size and offset, does not fit in front of the end
    CountPastDirectory, // more entries than the directory's size can hold
};

// The values that hold: the ZIP64 end record's where there is one, else the classic record's.
struct EndRecords {
    ClassicEndRecord classic;
    // A ZIP64 end record was found; the locator's fields below are then set too.
    bool zip64 = false;
    // The bytes the ZIP64 records take right in front of the classic record.
    uint64_t zip64Length = 0;
    uint32_t locatorRecordDisk = 0; // the disk that holds the ZIP64 end record
    uint32_t locatorDiskCount = 0;

    uint32_t thisDisk = 0;
    uint32_t centralDisk = 0;
    uint64_t entriesHere = 0;
    uint64_t totalEntries = 0;
    uint64_t centralSize = 0;
    uint64_t centralOffset = 0; // as stated: data in front of the archive may move the directory

    // Where the central directory ends: at the ZIP64 records, or at the classic record.
    uint64_t directoryEnd() const { return classic.position - zip64Length; }
    // Where the directory starts when it ends right in front of the end records.
    uint64_t directoryStartFromEnd() const { return directoryEnd() - centralSize; }
    bool directoryOnThisDisk() const { return centralDisk == thisDisk; }
};

// The classic end record of a file of fileSize bytes: of the signatures within the longest tail
// that can hold one, the last whose comment fits the file. An archive without a comment costs a
// single read of the record.
EndRecordsFault findClassicEndRecord(const ReadExactAt& read, uint64_t fileSize,
                                     ClassicEndRecord& found);

// The ZIP64 records in front of `classic`, the values that hold, and their check against the
// bytes in front of the end records (only where the directory is said to lie on this disk: the
// earlier volumes of a set are not at hand).
EndRecordsFault readEndRecords(const ReadExactAt& read, const ClassicEndRecord& classic,
                               EndRecords& records);

// Both of the above.
EndRecordsFault readEndRecords(const ReadExactAt& read, uint64_t fileSize, EndRecords& records);

} // namespace zwlib
