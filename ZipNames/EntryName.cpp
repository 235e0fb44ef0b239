#include "EntryName.h"

#include "ZipFormat.h"

#include <zlib.h>

namespace zwlib {

namespace {
constexpr uint8_t UnicodePathVersion = 1;
constexpr std::size_t UnicodePathHeader = 5; // version byte and CRC-32 of the stored name
} // namespace

std::optional<std::string> unicodePathName(std::string_view rawName,
                                           std::span<const uint8_t> extra) {
    auto field = findExtraField(extra, extraField::UnicodePath);
    if (!field || field->size() < UnicodePathHeader || (*field)[0] != UnicodePathVersion)
        return std::nullopt;
    const uint32_t nameCrc = readLe32(field->data() + 1);
    if (nameCrc != ::crc32_z(0, reinterpret_cast<const Bytef*>(rawName.data()), rawName.size()))
        return std::nullopt;
    const auto text = field->subspan(UnicodePathHeader);
    std::string name(reinterpret_cast<const char*>(text.data()), text.size());
    if (!isValidUtf8(name))
        return std::nullopt;
    return name;
}

std::string decodeEntryName(std::string_view rawName, uint16_t flags, uint16_t versionMadeBy,
                            std::span<const uint8_t> extra, NameCodePage codePage) {
    const bool utf8 = (flags & entryFlag::Utf8Text) != 0;
    if (!utf8) {
        if (auto unicode = unicodePathName(rawName, extra))
            return *unicode;
        // A Unix name is the bytes its folder holds, UTF-8 or not; read in any code page it
        // would name another file.
        const auto host = static_cast<uint8_t>(versionMadeBy >> 8);
        const auto version = static_cast<uint8_t>(versionMadeBy & 0xFF);
        if (host == hostSystem::Unix && !hostUsesOemNames(host, version, codePage))
            return std::string(rawName);
    }
    return decodeEntryText(rawName, utf8, versionMadeBy, codePage);
}

} // namespace zwlib
