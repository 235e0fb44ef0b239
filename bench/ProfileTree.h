// A profile-like folder tree made from a fixed seed, so that every run measures the same bytes:
// mailbox files of 0.2 to 3 MB of mail-like text, hundreds of small settings files, and some
// files that are already compressed.
#pragma once

#include <cstdint>
#include <filesystem>

struct TreeFacts {
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Writes the tree below `root` (made afresh); `megabytes` is the mailbox text's total size.
TreeFacts writeProfileTree(const std::filesystem::path& root, uint64_t megabytes, uint32_t seed);
