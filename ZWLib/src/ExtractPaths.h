// Where an entry may land. Entry names come from the archive and, after the set-extract-name
// question, from the engine; either may try to leave the extraction folder. Only plain relative
// names pass: no ".." component, no root, and, for names of the hosts that have them, no drive
// letter and no UNC share.
#pragma once

#include "NameComponents.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zw {

// The last component of a normalized name ("" for a name that ends in "/").
std::string_view baseName(std::string_view normalized);

struct Destination {
    std::filesystem::path path;
    std::string refusal;       // why the name was refused; empty when path is usable
    bool leavesFolder = false; // refused because it leads out of the extraction folder
};

// base joined with the relative name, read with the separators of the entry it names, or the
// reason the name may not be used.
Destination resolveDestination(const std::filesystem::path& base, std::string_view name,
                               zwlib::NameSeparators separators);

} // namespace zw
