// Turns the add specifications into the files and folders to add: wildcards in the last
// component, folder components found without regard to case, per-line recursion, hidden names
// only when asked for (or named by the line itself), exclusions against the whole path, regular
// files only, symbolic links to folders not followed, no folder visited twice by one line, each
// file stored once however many lines select it (names that differ only in case are two files,
// even when they are links to one file, unless the lines spelled one listed name two ways), and
// never a temporary file of this library.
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
    // Folders that could not be read, each with the reason.
    const std::vector<std::string>& unreadable() const { return unreadable_; }
    // Names that may be files the lines select but that the walk cannot reach (a path longer
    // than the system takes), each with the reason.
    const std::vector<std::pair<std::string, std::string>>& unreachable() const {
        return unreachable_;
    }

private:
    void walkSpec(size_t index);
    void walkFolder(const std::filesystem::path& folder, const std::string& storedPrefix,
                    const std::string& pattern, size_t index, bool recurse);
    // `folder` is the folder `path` lies in, `listedName` the spelling its listing gives.
    void addFile(const std::filesystem::path& path, const FileInfo& info, const FileInfo& folder,
                 const std::string& listedName, const std::string& storedPrefix, size_t index);
    void addFolderEntry(const std::filesystem::path& path, const FileInfo& info,
                        const FileInfo& folder, const std::string& storedName, size_t index);
    // Keeps `name` in `folder`, which cannot be asked about, for the report unless it is neither
    // a file the line selects nor a folder it would walk.
    void noteOutOfReach(const std::filesystem::path& folder, const std::string& name,
                        const std::error_code& error, const std::string& pattern, bool recurse);
    void noteUnreachable(const std::string& path, const std::string& reason);
    void noteUnreadable(const std::string& problem);
    bool excluded(const std::filesystem::path& path);
    // The request's root folder, asked of the system once, when first needed: exclusions are
    // checked against it for every path the walk meets.
    const std::filesystem::path& rootFolder();
    bool isHidden(const std::string& name) const;
    void countStep();
    // One name in a folder: the folder's device and inode, and the name as the folder lists it.
    struct ListedName {
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string name;
        bool operator==(const ListedName&) const = default;
    };
    // Keeps `item` unless it was found before: by the same exact stored name, or as the same
    // name in its folder (same path, or the same listed name reached through another spelling).
    void keep(SourceItem item, ListedName listed);
    void forgetLast();

    const AddRequest& request_;
    CallbackChannel& channel_;
    std::optional<std::filesystem::path> rootFolder_;
    std::vector<SourceItem> items_;
    std::vector<ListedName> listed_; // for each item, the name its folder lists
    // Lower-cased stored name → the items stored under a name of that spelling in any case.
    std::map<std::string, std::vector<size_t>> byLowerName_;
    // Folders the current line has walked: a line never walks a folder twice, so a loop of
    // folders cannot hold it.
    std::set<std::pair<uint64_t, uint64_t>> visitedFolders_;
    bool matched_ = false; // the current line selected a file, maybe one stored already
    std::set<std::pair<uint64_t, uint64_t>> avoided_;
    std::vector<std::string> unmatched_;
    std::vector<std::string> unreadable_;
    std::vector<std::pair<std::string, std::string>> unreachable_;
    size_t steps_ = 0;
};

// The folder path `path` names, each component found without regard to ASCII case (an exact
// match wins); nothing when a component does not exist.
std::optional<std::filesystem::path> resolveIgnoringCase(const std::filesystem::path& path);

} // namespace zw
