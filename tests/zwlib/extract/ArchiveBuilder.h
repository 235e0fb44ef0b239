// Builds small ZIP archives byte by byte, so tests can make exactly the damaged or hostile layouts
// that no real tool writes, and remembers where each record sits for targeted corruption.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BuiltEntry {
    BuiltEntry(std::string entryName, std::string content, bool deflated = false,
               uint16_t entryFlags = 0)
        : name(std::move(entryName)), data(std::move(content)), deflate(deflated),
          flags(entryFlags) {}

    std::string name;
    std::string data; // uncompressed content
    bool deflate = false;
    uint16_t flags = 0;
    uint32_t unixMode = 0;         // 0: written as an MS-DOS host entry
    int versionMadeBy = -1;        // host in the high byte; -1: taken from unixMode
    uint64_t declaredSize = ~0ull; // size written into the headers; default the real size
    std::string centralExtra;      // extra field of the central header
    std::string comment;           // the entry comment
};

struct BuiltArchive {
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> localOffsets;
    std::vector<std::size_t> centralOffsets;
    std::size_t centralStart = 0;
    std::size_t endRecord = 0;

    void put16(std::size_t at, uint16_t v);
    void put32(std::size_t at, uint32_t v);
    bool save(const std::string& path) const;
};

BuiltArchive buildArchive(const std::vector<BuiltEntry>& entries, const std::string& comment = {});

std::string deflateRaw(const std::string& data, int level = 9);
