// Turns the add specifications into the files and folders to add: wildcards in the last
// component, folder components found without regard to case, per-line recursion, hidden names
// only when asked for (or named by the line itself), exclusions against the whole path, regular
// files only, symbolic links to folders not followed, no folder visited twice by one line, each
// file stored once however many lines select it (names that differ only in case are two files
// unless they are one and the same), and never a temporary file of this library.
#pragma once

#include "AddRequest.h"
#include "CallbackChannel.h"
#include "FileSystem.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zw {

struct SourceItem {
    std::filesystem::path diskPath;
    std::string storedName; // folders end with "/"
    bool isFolder = false;
    FileInfo info;
    size_t specIndex = 0;
};

class SpecWalker {
public:
    SpecWalker(const AddRequest& request, CallbackChannel& channel);

    // Files that must never be added (the archive itself and its temporary file).
    void avoid(const FileInfo& file) { avoided_.insert({file.device, file.inode}); }

    std::vector<SourceItem> walk();
    // Lines that matched nothing, for the command's report.
    const std::vector<std::string>& unmatched() const { return unmatched_; }
    // Folders and files that could not be read.
    const std::vector<std::string>& unreadable() const { return unreadable_; }

private:
    void walkSpec(size_t index);
    void walkFolder(const std::filesystem::path& folder, const std::string& storedPrefix,
                    const std::string& pattern, size_t index, bool recurse);
    void addFile(const std::filesystem::path& path, const FileInfo& info,
                 const std::string& storedPrefix, size_t index);
    void addFolderEntry(const std::filesystem::path& path, const FileInfo& info,
                        const std::string& storedName, size_t index);
    bool excluded(const std::filesystem::path& path);
    // The request's root folder, asked of the system once, when first needed: exclusions are
    // checked against it for every path the walk meets.
    const std::filesystem::path& rootFolder();
    bool isHidden(const std::string& name) const;
    void countStep();
    // Keeps `item` unless it was found before: by the same exact stored name, or as the same file
    // (same path, or same device and inode) under a name that differs only in case.
    void keep(SourceItem item);
    void forgetLast();

    const AddRequest& request_;
    CallbackChannel& channel_;
    std::optional<std::filesystem::path> rootFolder_;
    std::vector<SourceItem> items_;
    // Lower-cased stored name → the items stored under a name of that spelling in any case.
    std::map<std::string, std::vector<size_t>> byLowerName_;
    // Folders the current line has walked: a line never walks a folder twice, so a loop of
    // folders cannot hold it.
    std::set<std::pair<uint64_t, uint64_t>> visitedFolders_;
    bool matched_ = false; // the current line selected a file, maybe one stored already
    std::set<std::pair<uint64_t, uint64_t>> avoided_;
    std::vector<std::string> unmatched_;
    std::vector<std::string> unreadable_;
    size_t steps_ = 0;
};

// The folder path `path` names, each component found without regard to ASCII case (an exact
// match wins); nothing when a component does not exist.
std::optional<std::filesystem::path> resolveIgnoringCase(const std::filesystem::path& path);

} // namespace zw
