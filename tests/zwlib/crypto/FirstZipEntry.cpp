/*
 * Finds the first entry of an archive by working backwards: the end record gives the central
 * directory's offset, the first central header gives the entry's fields, sizes and local header
 * offset, and the local header's own lengths give where the data starts. Each step checks a
 * signature and that offsets stay before the next structure; otherwise the result is an empty
 * optional.
 */
#include "FirstZipEntry.h"

#include <zlib.h>

namespace {

// Reads `width` bytes at `at` as little-endian, pushing the highest byte in first: bytes 01 02
// with width 2 give 0x0201. Callers must keep `at + width` inside the array.
std::uint32_t le(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

constexpr qsizetype kEndRecordSize = 22;
constexpr qsizetype kCentralHeaderSize = 46;
constexpr qsizetype kLocalHeaderSize = 30;

} // namespace

std::optional<FirstZipEntry> readFirstZipEntry(const QByteArray& archive) {
    // The end record must be the last 22 bytes, so an archive with a trailing comment yields an
    // empty optional.
    const qsizetype end = archive.size() - kEndRecordSize;
    if (end < 0 || le(archive, end, 4) != 0x06054b50) {
        return std::nullopt;
    }
    const qsizetype central = le(archive, end + 16, 4);
    if (central + kCentralHeaderSize > end || le(archive, central, 4) != 0x02014b50) {
        return std::nullopt;
    }
    FirstZipEntry entry;
    entry.flags = static_cast<std::uint16_t>(le(archive, central + 8, 2));
    entry.method = static_cast<std::uint16_t>(le(archive, central + 10, 2));
    entry.dosTime = static_cast<std::uint16_t>(le(archive, central + 12, 2));
    entry.crc32 = le(archive, central + 16, 4);
    const qsizetype compressed = le(archive, central + 20, 4);
    const qsizetype nameLength = le(archive, central + 28, 2);
    const qsizetype extraLength = le(archive, central + 30, 2);
    const qsizetype local = le(archive, central + 42, 4);
    entry.extra = archive.mid(central + kCentralHeaderSize + nameLength, extraLength);
    if (local + kLocalHeaderSize > central || le(archive, local, 4) != 0x04034b50) {
        return std::nullopt;
    }
    // The local header's name and extra lengths can differ from the central ones, so the data
    // offset comes from the local header.
    const qsizetype data =
        local + kLocalHeaderSize + le(archive, local + 26, 2) + le(archive, local + 28, 2);
    if (data + compressed > central) {
        return std::nullopt;
    }
    entry.payload = archive.mid(data, compressed);
    return entry;
}

std::optional<QByteArray> inflateRaw(const QByteArray& deflated) {
    z_stream stream{};
    // Negative window bits select raw deflate, with no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    int result = Z_OK;
    // Z_STREAM_END is the only success; truncated input stops the loop with another code and gives
    // an empty optional.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.constData(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

std::uint32_t zlibCrc32(const QByteArray& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}
