/*
 * Writes ZIP archives byte by byte into a BuiltArchive. buildArchive lays down a local header and
 * payload for each entry, then a central header for each entry, then the end record. It keeps each
 * record's start offset, so tests can patch single fields afterwards with put16 and put32. Every
 * integer goes out little-endian, and deflateRaw supplies the payloads of deflated entries.
 */
#include "ArchiveBuilder.h"

#include <zlib.h>

#include <fstream>

namespace {

// Little-endian, low byte first: 0x1234 becomes the bytes 34 12.
void add16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void add32(std::vector<uint8_t>& out, uint32_t v) {
    add16(out, uint16_t(v));
    add16(out, uint16_t(v >> 16));
}

void addText(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace

// at() throws std::out_of_range for a patch offset past the end instead of writing there.
void BuiltArchive::put16(std::size_t at, uint16_t v) {
    bytes.at(at) = uint8_t(v);
    bytes.at(at + 1) = uint8_t(v >> 8);
}

void BuiltArchive::put32(std::size_t at, uint32_t v) {
    put16(at, uint16_t(v));
    put16(at + 2, uint16_t(v >> 16));
}

bool BuiltArchive::save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::string deflateRaw(const std::string& data, int level) {
    z_stream z{};
    // Window bits of -15 give a raw deflate stream without the zlib header or trailer, the form
    // that method 8 stores.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus some slack leaves room for all of the output, so the single Z_FINISH call
    // ends the stream.
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

BuiltArchive buildArchive(const std::vector<BuiltEntry>& entries, const std::string& comment) {
    BuiltArchive a;
    struct Info {
        uint32_t crc, compressed, size;
    };
    std::vector<Info> infos;
    for (const auto& e : entries) {
        const std::string payload = e.deflate ? deflateRaw(e.data) : e.data;
        // The CRC is always taken over the uncompressed data, while the compressed size is that of
        // the payload actually written. declaredSize left at ~0 gives the real size; any other
        // value is written as it is.
        Info info{
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))),
            uint32_t(payload.size()),
            uint32_t(e.declaredSize == ~0ull ? e.data.size() : e.declaredSize)};
        infos.push_back(info);
        // Taken before the signature goes out, so it is the header's first byte, which the central
        // header later points back at.
        a.localOffsets.push_back(a.bytes.size());
        add32(a.bytes, 0x04034B50);
        add16(a.bytes, 20);
        add16(a.bytes, e.flags);
        add16(a.bytes, e.deflate ? 8 : 0);
        add16(a.bytes, 0x6000); // 12:00
        add16(a.bytes, 0x5A21); // 2025-01-01
        add32(a.bytes, info.crc);
        add32(a.bytes, info.compressed);
        add32(a.bytes, info.size);
        add16(a.bytes, uint16_t(e.name.size()));
        add16(a.bytes, 0);
        addText(a.bytes, e.name);
        addText(a.bytes, payload);
    }
    a.centralStart = a.bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        a.centralOffsets.push_back(a.bytes.size());
        add32(a.bytes, 0x02014B50);
        // An explicit versionMadeBy wins; otherwise a Unix mode gives host 3 with version 30
        // (0x031E), and no mode gives 20.
        add16(a.bytes, e.versionMadeBy >= 0 ? uint16_t(e.versionMadeBy)
                       : e.unixMode         ? (3 << 8) | 30
                                            : 20);
        add16(a.bytes, 20);
        add16(a.bytes, e.flags);
        add16(a.bytes, e.deflate ? 8 : 0);
        add16(a.bytes, 0x6000);
        add16(a.bytes, 0x5A21);
        add32(a.bytes, infos[i].crc);
        add32(a.bytes, infos[i].compressed);
        add32(a.bytes, infos[i].size);
        add16(a.bytes, uint16_t(e.name.size()));
        add16(a.bytes, uint16_t(e.centralExtra.size()));
        add16(a.bytes, uint16_t(e.comment.size()));
        add16(a.bytes, 0);
        add16(a.bytes, 0);
        // The Unix mode fills the high half of the external attributes: 0120777 becomes
        // 0xA1FF0000.
        add32(a.bytes, e.unixMode << 16);
        add32(a.bytes, uint32_t(a.localOffsets[i]));
        addText(a.bytes, e.name);
        addText(a.bytes, e.centralExtra);
        addText(a.bytes, e.comment);
    }
    a.endRecord = a.bytes.size();
    add32(a.bytes, 0x06054B50);
    add16(a.bytes, 0);
    add16(a.bytes, 0);
    add16(a.bytes, uint16_t(entries.size()));
    add16(a.bytes, uint16_t(entries.size()));
    // Taken before the end record is appended, so the size spans only the central headers.
    add32(a.bytes, uint32_t(a.endRecord - a.centralStart));
    add32(a.bytes, uint32_t(a.centralStart));
    add16(a.bytes, uint16_t(comment.size()));
    addText(a.bytes, comment);
    return a;
}
