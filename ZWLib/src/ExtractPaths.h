// Where an entry may land. Entry names come from the archive and, after the set-extract-name
// question, from the engine; either may try to leave the extraction folder. Only plain relative
// names pass: no ".." component, no root, no drive letter, no UNC share.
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
    std::string refusal; // why the name was refused; empty when path is usable
};

// base joined with the relative name, or the reason the name may not be used.
Destination resolveDestination(const std::filesystem::path& base, std::string_view name);

} // namespace zw
