// Just enough ZIP reading to pull the first entry out of an archive a real tool wrote: the
// central directory gives the sizes (also when the local header defers them to a data
// descriptor), the local header gives where the data starts.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

struct FirstZipEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc32 = 0;
    QByteArray extra;   // central directory extra data
    QByteArray payload; // the compressed size's worth of bytes after the local header
};

std::optional<FirstZipEntry> readFirstZipEntry(const QByteArray& archive);

// Raw deflate data to bytes; empty optional when the stream is broken.
std::optional<QByteArray> inflateRaw(const QByteArray& deflated);

std::uint32_t zlibCrc32(const QByteArray& data);
