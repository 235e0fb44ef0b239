// Folder trees made from a fixed seed, so that every run measures the same bytes. The profile:
// mailbox files of 0.2 to 3 MB of mail-like text, hundreds of small settings files, and some
// files that are already compressed. The mail store: one file per message, as Opera's mail keeps
// them, thousands of small files beside a few index files.
#pragma once

#include <cstdint>
#include <filesystem>

struct TreeFacts {
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Writes the tree below `root` (made afresh); `megabytes` is the mailbox text's total size.
TreeFacts writeProfileTree(const std::filesystem::path& root, uint64_t megabytes, uint32_t seed);

// Writes a mail store below `root` (made afresh): `messages` messages of 100 to 140 kB in
// dated folders, and eleven index and account files.
TreeFacts writeMailStore(const std::filesystem::path& root, uint32_t messages, uint32_t seed);
