// Writes the new archive into a temporary file beside the target and puts it in place only when
// it is complete and synced: until commit() the target is never touched, and a writer destroyed
// before that removes its temporary file. Refuses, before anything is committed, an archive the
// engine's own reader could not open (a size or offset of 0xFFFFFFFF or more, 65535 entries or
// more).
#pragma once

#include "CallbackChannel.h"
#include "FileSystem.h"
#include "ZWCrypto.h"
#include "ZipReader.h"
#include "ZipRecordWriter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zw {

// The classic records hold sizes and offsets in 32 bits and the entry count in 16 bits. Readers
// take the all-ones value as "the real value is in a ZIP64 record", which this writer never
// writes, so the largest value it stores is one less.
constexpr uint64_t kMaxClassicSize = 0xFFFFFFFEull; // sizes, offsets and the archive's length
constexpr size_t kMaxEntries = 0xFFFE;
constexpr size_t kMaxNameBytes = 259;

// The entry the writer is in the middle of. Kept outside the writer: a class nested in it would
// not count as default-constructible for the writer's own members, which some compilers refuse.
struct WrittenEntry {
    EntryHeader header;
    uint64_t dataStart = 0;
    std::optional<zw::crypto::AesEncryptor> encryptor;
};

class ArchiveWriter {
public:
    // `keepModeOf`: the archive being replaced, whose permission bits the new one keeps; without
    // it the archive is new, and commit() refuses to replace one that appeared meanwhile.
    ArchiveWriter(const std::filesystem::path& target, const std::optional<FileInfo>& keepModeOf);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    uint64_t bytesWritten() const { return out_.position(); }

    // Starts a new entry whose data follows in pieces: `header` carries everything but sizes,
    // CRC and offset, its method that of the data. With a password the data is encrypted with
    // AES-256 (WinZip AE-2) on its way to the file, so it reaches the disk only encrypted.
    void beginEntry(EntryHeader header, const std::string& password);
    // Encrypts in place when the entry is encrypted.
    void writeEntryData(uint8_t* data, size_t size);
    // Completes the entry begun last: its CRC and sizes go into the local header written before.
    void finishEntry(uint32_t crc32, uint64_t sourceSize);
    // Drops the entry begun last, as if it had never been started.
    void abandonEntry();
    void addFolder(EntryHeader header);
    // Copies the bytes in front of the old archive's first record (a self-extractor's stub), so
    // that they stay in front of the new one. Call before anything else is added.
    void copyPrefix(zwlib::ZipReader& reader, uint64_t length);
    // Copies an entry of the old archive byte for byte, local record and data alike.
    void copyEntry(zwlib::ZipReader& reader, const zwlib::ZipEntry& entry,
                   const std::function<void(uint64_t)>& progress);
    // Writes the central directory and the end record, and syncs the file.
    void finish(const std::string& comment);
    // Renames the finished file over the target (or to it, when nothing is there).
    void commit();

private:
    void placeHeader(EntryHeader& header);
    void checkSize(uint64_t more) const;
    // Copies `length` bytes of the old archive from `offset` on; false when they cannot be read.
    bool copyBytes(zwlib::ZipReader& reader, uint64_t offset, uint64_t length,
                   const std::function<void(uint64_t)>& progress);

    std::filesystem::path target_;
    bool replacing_;
    std::optional<WrittenEntry> open_;
    OutputFile out_;
    std::vector<std::vector<uint8_t>> central_;
    bool finished_ = false;
    bool committed_ = false;
};

} // namespace zw
