// Part of the library's platform layer: folders held open, and the folders below an extraction
// folder, reached one component at a time so that no symbolic link carries a file out of it.
//
// "Inside the extraction folder" means: below the extraction folder's own resolved path, in the
// one tree of names that starts at the root, every link on the way resolved. A link that already
// exists is followed when the folder it finally names lies there, wherever that is stored (a
// mail folder linked to a disk mounted below the extraction folder, or, for a restore into "/",
// to any disk). A link that names a folder elsewhere, or no folder at all (a dangling link, a link
// to a file), is refused. Once opened, a folder is used through its handle: a folder renamed or
// swapped for a link afterwards cannot redirect what is written into it. A folder opened again
// later is checked again the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace zw {

// An open folder. Names are made, checked, renamed and removed relative to it.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int native() const { return fd_; }
    // Writes the folder's own entries (the names made, renamed and removed in it) out to the
    // disk; a folder that cannot be read for that is left as it is.
    void sync() const;
    // True when `name` in this folder, not followed if it is a link, is the file with that device
    // and inode number.
    bool leadsTo(const std::string& name, uint64_t device, uint64_t inode) const;
    // The names the folder holds; none when it cannot be read.
    std::vector<std::string> names() const;
    // Removes the file `name` unless a running command holds its lock; true when it went. Only a
    // plain file is removed, and only the one that was checked.
    bool removeUnlessHeld(const std::string& name) const;
    // Removes the empty folder `name` while it is still the folder with that device and inode
    // number; a link or anything else put in its place stays. True when it went.
    bool removeFolder(const std::string& name, uint64_t device, uint64_t inode) const;

private:
    int fd_;
};

using SharedFolder = std::shared_ptr<const FolderHandle>;

// A folder an extract made, and which one it is: the name may later lead to something else.
struct MadeFolder {
    std::filesystem::path path;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Opens the folder `path` names, following links: a folder the caller chose.
SharedFolder openFolder(const std::filesystem::path& path, std::error_code& error);

// The folders below one extraction folder. The folders used last stay open for the files that
// land in them; an archive keeps each folder's entries together, and a process may hold only so
// many open files (often 1024), whatever the number of folders in the archive. Safe to use from
// several threads.
class FoldersBeneath {
public:
    // `base` must be the extraction folder's resolved path (no link in it); check error().
    explicit FoldersBeneath(const std::filesystem::path& base);
    ~FoldersBeneath();
    FoldersBeneath(const FoldersBeneath&) = delete;
    FoldersBeneath& operator=(const FoldersBeneath&) = delete;

    const std::string& error() const { return error_; }

    struct Opened {
        SharedFolder folder; // empty when the folder cannot be used
        // The folders made on the way, outermost first, as base joined with the names given.
        std::vector<MadeFolder> made;
        std::string problem;  // why there is no folder
        bool refused = false; // a link on the way leads out or nowhere; else the folder could
                              // not be made or opened
        int error = 0;        // the system's error number when it could not be made or opened
    };
    // The folder `relative` (plain components only) names below the base; with `create`, the
    // missing folders on the way are made. When the process has too many files open, the folders
    // kept are closed and the folder is tried once more.
    Opened open(const std::filesystem::path& relative, bool create);
    // Removes the empty folder `made` through the folder that holds it, opened below the base
    // as open() does, and only while its name still leads to the folder that was made. True when
    // it went.
    bool remove(const MadeFolder& made);
    // Forgets every folder kept open: one of them was removed, or their descriptors are needed.
    void forgetAll();
    // Keeps no more than `folders` open, for a process that may open only a few files.
    void keepAtMost(std::size_t folders);

    static constexpr std::size_t kKeptFolders = 64;

private:
    struct Step;
    using Position = std::vector<Step>;
    enum class Entered { Yes, Missing, Failed, Refused };

    // Moves `at` into the child `name` of the folder it ends in, open as `fd`.
    static void stepInto(Position& at, int fd, const std::string& name);
    // Opens the folder `at` ends in again when the walk passed it; false, with the system's
    // error in `out`, when it cannot.
    bool reopen(Position& at, Opened& out) const;
    Entered enter(Position& at, const std::string& name, int& links, Opened& out) const;
    Entered follow(Position& at, const std::string& text, int& links, Opened& out) const;
    bool inside(const Position& at) const;
    Opened walk(const std::filesystem::path& relative, bool create) const;
    Opened openUncached(const std::filesystem::path& relative, bool create) const;

    std::filesystem::path base_;
    Position basePosition_; // from the root to the base
    std::string error_;
    std::mutex mutex_;
    std::deque<std::pair<std::string, SharedFolder>> kept_; // the folder used last first
    std::size_t keptLimit_ = kKeptFolders;
};

} // namespace zw
