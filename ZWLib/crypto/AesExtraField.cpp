/*
 * Builds and finds the 0x9901 extra field of an AES entry in a header's extra data. That data is a
 * series of records, each a little-endian 2-byte id and 2-byte size followed by that many bytes.
 */
#include "ZWCrypto.h"

namespace zw::crypto {

namespace {

constexpr std::size_t kRecordHeaderSize = 4;
// 11 - 4 = 7 data bytes.
constexpr std::size_t kAesDataSize = kAesExtraFieldSize - kRecordHeaderSize;

std::uint16_t readLe16(ConstBytes bytes, std::size_t at) {
    // Little-endian: bytes 0x01, 0x99 read as 0x9901.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void writeLe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Data layout: bytes 0-1 vendor version, 2-3 "AE", 4 strength, 5-6 compression method.
AesExtraFieldLookup parseAesData(ConstBytes data) {
    AesExtraFieldLookup result{ExtraFieldStatus::Malformed, {}};
    if (data.size() != kAesDataSize) {
        return result;
    }
    const std::uint16_t vendorVersion = readLe16(data, 0);
    if ((vendorVersion != kAesVendorAe1 && vendorVersion != kAesVendorAe2) || data[2] != 'A' ||
        data[3] != 'E' || !isValidAesStrength(data[4])) {
        return result;
    }
    result.status = ExtraFieldStatus::Found;
    result.field.vendorVersion = vendorVersion;
    result.field.strength = static_cast<AesStrength>(data[4]);
    result.field.compressionMethod = readLe16(data, 5);
    return result;
}

} // namespace

// Record header (id, size 7), then the 7 data bytes in the layout parseAesData reads.
std::array<std::uint8_t, kAesExtraFieldSize> buildAesExtraField(const AesExtraField& field) {
    std::array<std::uint8_t, kAesExtraFieldSize> out{};
    writeLe16(&out[0], kAesExtraFieldId);
    writeLe16(&out[2], kAesDataSize);
    writeLe16(&out[4], field.vendorVersion);
    out[6] = 'A';
    out[7] = 'E';
    out[8] = static_cast<std::uint8_t>(field.strength);
    writeLe16(&out[9], field.compressionMethod);
    return out;
}

AesExtraFieldLookup findAesExtraField(ConstBytes extraData) {
    std::size_t at = 0;
    while (at < extraData.size()) {
        // Fewer than 4 bytes left cannot hold a record header.
        if (extraData.size() - at < kRecordHeaderSize) {
            return {ExtraFieldStatus::Malformed, {}};
        }
        const std::uint16_t id = readLe16(extraData, at);
        const std::size_t size = readLe16(extraData, at + 2);
        at += kRecordHeaderSize;
        // The remaining count is compared rather than at + size, so no sum can overflow.
        if (extraData.size() - at < size) {
            return {ExtraFieldStatus::Malformed, {}};
        }
        if (id == kAesExtraFieldId) {
            // The first 0x9901 record decides; records after it are not examined.
            return parseAesData(extraData.subspan(at, size));
        }
        at += size;
    }
    // Empty extra data also ends here as Absent.
    return {ExtraFieldStatus::Absent, {}};
}

} // namespace zw::crypto
