// What a zip command record asks for, read once into checked C++ values.
#pragma once

#include "ZWLib179.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zw {

struct AddSpec {
    std::string pattern; // as given; relative ones are taken from the root folder
    bool recurse = false;
    bool encrypt = false;
    std::string password; // the line's own or the global one; empty: ask when needed
};

struct AddRequest {
    std::filesystem::path archive;
    std::vector<AddSpec> specs;
    std::vector<std::string> excludes;
    std::filesystem::path rootDir; // empty: the current folder
    std::optional<std::string> comment;
    std::vector<std::string> storeSuffixes; // lower case, each beginning with "."
    int level = 9;
    bool hiddenFiles = false;
    bool dirNames = true;
    bool folderEntries = false;
    bool update = false;
    bool freshen = false;
    bool move = false;
    bool moveToTrash = false;
    bool forceDos = false;
    bool stampArchive = false;
    std::optional<uint32_t> fromDos; // only files dated on or after this DOS date and time
    bool verbose = false;
    bool oemNames = false;

    ~AddRequest();
    // The folder relative lines and exclusions are taken from.
    std::filesystem::path rootFolder() const;
};

// Throws BadRecord for counts or arrays that cannot be right.
AddRequest readAddRequest(const ZipCmdRec& rec);

} // namespace zw
