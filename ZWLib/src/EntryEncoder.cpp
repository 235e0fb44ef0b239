/*
 * Turns one source into an entry's stored bytes and CRC-32. A level of 0 or a store-only entry is
 * copied chunk by chunk; otherwise each chunk goes through a raw zlib deflate stream into the
 * entry's SpillBuffer. If the deflated bytes are not fewer than the source bytes, the source is
 * rewound and stored instead, so only then is it read twice.
 */
#include "EntryEncoder.h"

#include "ZipFormat.h"

#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace zw {
namespace {

constexpr size_t kChunk = 256 * 1024;

class Deflater {
public:
    explicit Deflater(int level) {
        // Raw deflate, as ZIP stores it (no zlib header).
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Drains deflate in kChunk pieces. A full output buffer means more may be pending, and on the
    // last call it keeps going until zlib reports the stream's end, so every compressed byte
    // reaches out.
    void feed(const uint8_t* data, size_t size, bool last, SpillBuffer& out) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(size);
        int rc;
        do {
            stream_.next_out = buffer_;
            stream_.avail_out = sizeof buffer_;
            rc = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            out.append(buffer_, sizeof buffer_ - stream_.avail_out);
        } while (stream_.avail_out == 0 || (last && rc != Z_STREAM_END));
    }

private:
    z_stream stream_{};
    uint8_t buffer_[kChunk];
};

void storePass(InputFile& source, EncodedEntry& out,
               const std::function<void(uint64_t)>* progress) {
    std::vector<uint8_t> chunk(kChunk);
    uLong crc = crc32(0, nullptr, 0);
    while (const size_t n = source.read(chunk.data(), chunk.size())) {
        crc = crc32(crc, chunk.data(), uInt(n));
        out.data.append(chunk.data(), n);
        out.sourceSize += n;
        if (progress)
            (*progress)(n);
    }
    out.crc32 = uint32_t(crc);
    out.method = zwlib::compression::Stored;
}

} // namespace

void encodeEntry(InputFile& source, int level, bool storeOnly, EncodedEntry& out,
                 const std::function<void(uint64_t)>& progress) {
    out.data.clear();
    out.sourceSize = 0;
    if (level == 0 || storeOnly) {
        storePass(source, out, &progress);
        return;
    }
    // make_unique keeps the Deflater's inline 256 KiB buffer off the stack.
    auto deflater = std::make_unique<Deflater>(level);
    std::vector<uint8_t> chunk(kChunk);
    uLong crc = crc32(0, nullptr, 0);
    while (true) {
        const size_t n = source.read(chunk.data(), chunk.size());
        crc = crc32(crc, chunk.data(), uInt(n));
        out.sourceSize += n;
        // A zero-byte read marks the end of the source: it is fed with last set, which finishes
        // the stream, and it is not reported as progress.
        deflater->feed(chunk.data(), n, n == 0, out.data);
        if (n == 0)
            break;
        progress(n);
    }
    out.crc32 = uint32_t(crc);
    out.method = zwlib::compression::Deflated;
    // An empty source always takes this branch, because 0 >= 0 holds for any output size.
    if (out.data.size() >= out.sourceSize) {
        // Deflate did not help: read the file once more and store it. Progress was already
        // reported for every byte.
        out.data.clear();
        out.sourceSize = 0;
        source.rewind();
        storePass(source, out, nullptr);
    }
}

} // namespace zw
