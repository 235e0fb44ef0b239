/*
 * Implements ByteReader's bounds-checked reads and the walk over extra-field blocks, each of which
 * is a 16-bit id, a 16-bit length and that many bytes.
 */
#include "ZipFormat.h"

namespace zwlib {

std::span<const uint8_t> ByteReader::bytes(std::size_t n) {
    // A failed read leaves the position where it was; once failed, every later read fails.
    if (!ok_ || n > remaining()) {
        ok_ = false;
        return {};
    }
    auto part = bytes_.subspan(pos_, n);
    pos_ += n;
    return part;
}

uint64_t ByteReader::take(std::size_t width) {
    auto part = bytes(width);
    uint64_t value = 0;
    // Builds the value from the last byte back, which makes it little-endian; a failed read gives
    // 0.
    for (std::size_t i = part.size(); i > 0; --i)
        value = (value << 8) | part[i - 1];
    return value;
}

std::optional<std::span<const uint8_t>> findExtraField(std::span<const uint8_t> extra,
                                                       uint16_t id) {
    ByteReader reader(extra);
    // Fewer than 4 bytes left ends the walk without an error.
    while (reader.remaining() >= 4) {
        const uint16_t blockId = reader.u16();
        const uint16_t size = reader.u16();
        auto data = reader.bytes(size);
        if (!reader.ok())
            return std::nullopt;
        if (blockId == id)
            return data;
    }
    return std::nullopt;
}

} // namespace zwlib
