// The name of an archive entry as the library and the engine both show it. An Info-ZIP Unicode
// path field made for the stored bytes wins; otherwise bit 11 of the flags or the host rule
// decides (Cp437.h). The stored bytes are decoded once, from what is on disk.
#pragma once

#include "Cp437.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zwlib {

// The UTF-8 name of an Info-ZIP Unicode path field, when the field is well formed, was made for
// exactly these stored bytes and holds valid UTF-8.
std::optional<std::string> unicodePathName(std::string_view rawName,
                                           std::span<const uint8_t> extra);

// The entry's name as UTF-8, except that a name a Unix host stored without the UTF-8 flag is its
// stored bytes as they are (NameText.h carries them through text). Backslashes are kept; callers
// that separate folders turn them into "/" themselves.
std::string decodeEntryName(std::string_view rawName, uint16_t flags, uint16_t versionMadeBy,
                            std::span<const uint8_t> extra,
                            NameCodePage codePage = NameCodePage::Auto);

} // namespace zwlib
