/*
 * Implements the traditional cipher's key schedule. A CRC-32 table built at compile time drives
 * the three 32-bit keys. Each plaintext byte advances them, and the stream byte comes from the
 * third key alone.
 */
#include "TraditionalCipher.h"

namespace zw::crypto {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected CRC-32: shifts right and XORs the polynomial when the low bit was set,
            // eight times per byte value.
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

constexpr std::uint16_t kDataDescriptorFlag = 0x0008;

} // namespace

std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte) {
    // One table lookup per byte; the register is neither inverted at the start nor at the end.
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

std::uint8_t traditionalCheckByte(std::uint16_t generalPurposeFlags, std::uint32_t crc32,
                                  std::uint16_t dosTime) {
    // With a data descriptor the CRC may not be known when the header is written, so the time
    // stands in.
    if ((generalPurposeFlags & kDataDescriptorFlag) != 0) {
        return static_cast<std::uint8_t>(dosTime >> 8);
    }
    return static_cast<std::uint8_t>(crc32 >> 24);
}

namespace detail {

TraditionalKeys traditionalKeysFor(std::string_view password) {
    // Fixed starting keys; each password byte then advances them like a plaintext byte.
    TraditionalKeys keys{0x12345678u, 0x23456789u, 0x34567890u};
    for (const char c : password) {
        updateTraditionalKeys(keys, static_cast<std::uint8_t>(c));
    }
    return keys;
}

void updateTraditionalKeys(TraditionalKeys& keys, std::uint8_t plain) {
    keys[0] = crc32Step(keys[0], plain);
    // Unsigned arithmetic wraps modulo 2^32.
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = crc32Step(keys[2], static_cast<std::uint8_t>(keys[1] >> 24));
}

std::uint8_t traditionalStreamByte(const TraditionalKeys& keys) {
    // Only the low 16 bits of the third key count, with bit 1 always set.
    const std::uint32_t temp = (keys[2] | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

} // namespace detail

} // namespace zw::crypto
