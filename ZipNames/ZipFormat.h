// The ZIP records as they sit in an archive, and a bounds-checked little-endian reader for them.
// Every value read from an archive comes through ByteReader, so a length field that points past
// the bytes actually there turns into a failed read instead of a read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zwlib {

namespace signature {
constexpr uint32_t LocalHeader = 0x04034B50;
constexpr uint32_t CentralHeader = 0x02014B50;
constexpr uint32_t EndOfCentralDir = 0x06054B50;
constexpr uint32_t Zip64EndOfCentralDir = 0x06064B50;
constexpr uint32_t Zip64Locator = 0x07064B50;
constexpr uint32_t DataDescriptor = 0x08074B50;
} // namespace signature

namespace recordSize {
constexpr std::size_t LocalHeader = 30;
constexpr std::size_t CentralHeader = 46;
constexpr std::size_t EndOfCentralDir = 22;
constexpr std::size_t Zip64EndOfCentralDir = 56;
constexpr std::size_t Zip64Locator = 20;
} // namespace recordSize

// Where the fields that are read or rewritten in place sit, from the start of their record.
namespace localHeaderField {
constexpr std::size_t Flags = 6;
constexpr std::size_t CompressedSize = 18;
constexpr std::size_t NameLength = 26;
constexpr std::size_t ExtraLength = 28;
} // namespace localHeaderField

namespace centralHeaderField {
constexpr std::size_t Flags = 8;
constexpr std::size_t CompressedSize = 20;
constexpr std::size_t UncompressedSize = 24;
constexpr std::size_t NameLength = 28;
constexpr std::size_t ExtraLength = 30;
constexpr std::size_t CommentLength = 32;
constexpr std::size_t DiskStart = 34;
constexpr std::size_t LocalHeaderOffset = 42;
} // namespace centralHeaderField

namespace endRecordField {
constexpr std::size_t ThisDisk = 4;
constexpr std::size_t CentralDisk = 6;
constexpr std::size_t EntriesHere = 8;
constexpr std::size_t TotalEntries = 10;
constexpr std::size_t CentralSize = 12;
constexpr std::size_t CentralOffset = 16;
constexpr std::size_t CommentLength = 20;
} // namespace endRecordField

namespace zip64LocatorField {
constexpr std::size_t RecordDisk = 4;
constexpr std::size_t RecordOffset = 8;
constexpr std::size_t DiskCount = 16;
} // namespace zip64LocatorField

namespace zip64EndField {
constexpr std::size_t RecordSize = 4; // the record's length less its first 12 bytes
constexpr std::size_t ThisDisk = 16;
constexpr std::size_t CentralDisk = 20;
constexpr std::size_t EntriesHere = 24;
constexpr std::size_t TotalEntries = 32;
constexpr std::size_t CentralSize = 40;
constexpr std::size_t CentralOffset = 48;
} // namespace zip64EndField

// The end record can only sit within its own size plus the longest comment from the end.
constexpr std::size_t MaxEndRecordSearch = recordSize::EndOfCentralDir + 0xFFFF;

namespace entryFlag {
constexpr uint16_t Encrypted = 1u << 0;
constexpr uint16_t DataDescriptor = 1u << 3;
constexpr uint16_t StrongEncryption = 1u << 6;
constexpr uint16_t Utf8Text = 1u << 11;
} // namespace entryFlag

namespace compression {
constexpr uint16_t Stored = 0;
constexpr uint16_t Deflated = 8;
} // namespace compression

namespace extraField {
constexpr uint16_t Zip64 = 0x0001;
constexpr uint16_t ExtendedTimestamp = 0x5455;
constexpr uint16_t UnicodePath = 0x7075;
} // namespace extraField

// Host systems in the high byte of "version made by".
namespace hostSystem {
constexpr uint8_t MsDos = 0;
constexpr uint8_t Unix = 3;
constexpr uint8_t Hpfs = 6;
constexpr uint8_t Ntfs = 11;
constexpr uint8_t BeOs = 16;
constexpr uint8_t OsX = 19;
} // namespace hostSystem

// The 16- and 32-bit fields that hold this value are placeholders for a ZIP64 value.
constexpr uint16_t Zip64Marker16 = 0xFFFF;
constexpr uint32_t Zip64Marker32 = 0xFFFFFFFF;

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }

    // The next n bytes, or an empty span (and the reader failed) when fewer are left.
    std::span<const uint8_t> bytes(std::size_t n);
    void skip(std::size_t n) { bytes(n); }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    // False once any read asked for more than was left; later reads keep failing.
    bool ok() const { return ok_; }

private:
    uint64_t take(std::size_t width);

    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The data of the first extra-field block with this id; nothing when absent or when the block
// list is malformed before it.
std::optional<std::span<const uint8_t>> findExtraField(std::span<const uint8_t> extra, uint16_t id);

inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t readLe64(const uint8_t* p) {
    return static_cast<uint64_t>(readLe32(p)) | (static_cast<uint64_t>(readLe32(p + 4)) << 32);
}
// The same for records read into char buffers.
inline uint16_t readLe16(const char* p) {
    return readLe16(reinterpret_cast<const uint8_t*>(p));
}
inline uint32_t readLe32(const char* p) {
    return readLe32(reinterpret_cast<const uint8_t*>(p));
}
inline uint64_t readLe64(const char* p) {
    return readLe64(reinterpret_cast<const uint8_t*>(p));
}

inline void writeLe16(char* p, uint16_t value) {
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>(value >> 8);
}
inline void writeLe32(char* p, uint32_t value) {
    writeLe16(p, static_cast<uint16_t>(value & 0xFFFF));
    writeLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

} // namespace zwlib
