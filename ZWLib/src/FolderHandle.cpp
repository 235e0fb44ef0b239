#include "FolderHandle.h"

#include "Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace zw {

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
const std::string kLeadsOut = "a symbolic link on its way leads out of the extraction folder";
const std::string kLeadsNowhere = "a symbolic link on its way leads to no folder";

int openChild(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder `relative` names below `base`, in one call where the kernel can confine the whole
// resolution below it; -1 where it cannot (then the walk decides).
int openBeneath(int base, const std::filesystem::path& relative) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how));
#else
    (void)base;
    (void)relative;
    return -1;
#endif
}

bool readLink(int folder, const std::string& name, std::string& text) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (size_t(n) < buffer.size()) {
            text.assign(buffer.data(), size_t(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> componentsOf(const std::string& text) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(text))
        if (part != "/")
            parts.push_back(part.string());
    return parts;
}

} // namespace

// A walk holds open only the root and the folder it is in, and the base's own path only the root
// and the base: a path of folders may be deeper than the descriptors the process has left. The
// folders between are known by name, and opened again one at a time, without following a link,
// when a link's ".." climbs back into them.
struct FoldersBeneath::Step {
    std::shared_ptr<FolderHandle> folder; // empty for a folder passed on the way
    std::string name;                     // empty for the root
};

FolderHandle::~FolderHandle() {
    ::close(fd_);
}

void FolderHandle::sync() const {
    const int readable = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return;
    ::fsync(readable);
    ::close(readable);
}

bool FolderHandle::leadsTo(const std::string& name, uint64_t device, uint64_t inode) const {
    struct stat named {};
    return ::fstatat(fd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           uint64_t(named.st_dev) == device && uint64_t(named.st_ino) == inode;
}

std::vector<std::string> FolderHandle::names() const {
    std::vector<std::string> found;
    const int readable = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return found;
    DIR* listing = ::fdopendir(readable);
    if (!listing) {
        ::close(readable);
        return found;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back(name);
    }
    ::closedir(listing);
    return found;
}

bool FolderHandle::removeUnlessHeld(const std::string& name) const {
    const int fd =
        ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened {};
    // Whoever writes a temporary file holds its lock until the file is renamed or removed.
    const bool removable = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                           S_ISREG(opened.st_mode) &&
                           leadsTo(name, uint64_t(opened.st_dev), uint64_t(opened.st_ino)) &&
                           ::unlinkat(fd_, name.c_str(), 0) == 0;
    ::close(fd);
    return removable;
}

bool FolderHandle::removeFolder(const std::string& name, uint64_t device, uint64_t inode) const {
    // Never through a link: the check does not follow one, and a link is no folder to remove.
    return leadsTo(name, device, inode) && ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

SharedFolder openFolder(const std::filesystem::path& path, std::error_code& error) {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return nullptr;
    }
    error.clear();
    return std::make_shared<FolderHandle>(fd);
}

FoldersBeneath::FoldersBeneath(const std::filesystem::path& base) : base_(base) {
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        error_ = std::generic_category().message(errno);
        return;
    }
    basePosition_.push_back({std::make_shared<FolderHandle>(root), {}});
    for (const auto& name : componentsOf(base.string())) {
        const int fd = openChild(basePosition_.back().folder->native(), name);
        if (fd < 0) {
            error_ = std::generic_category().message(errno);
            return;
        }
        stepInto(basePosition_, fd, name);
    }
}

FoldersBeneath::~FoldersBeneath() = default;

bool FoldersBeneath::inside(const Position& at) const {
    if (at.size() < basePosition_.size())
        return false;
    for (size_t i = 1; i < basePosition_.size(); ++i)
        if (at[i].name != basePosition_[i].name)
            return false;
    return true;
}

void FoldersBeneath::stepInto(Position& at, int fd, const std::string& name) {
    if (at.size() > 1)
        at.back().folder.reset();
    at.push_back({std::make_shared<FolderHandle>(fd), name});
}

bool FoldersBeneath::reopen(Position& at, Opened& out) const {
    if (at.back().folder)
        return true;
    // From the innermost folder still open on the way: the position's own, or the base's where
    // the position runs along the base's path.
    std::size_t from = 0;
    std::shared_ptr<FolderHandle> folder = at.front().folder;
    bool alongBase = true;
    for (std::size_t i = 1; i < at.size(); ++i) {
        alongBase = alongBase && i < basePosition_.size() && at[i].name == basePosition_[i].name;
        if (at[i].folder || (alongBase && basePosition_[i].folder)) {
            from = i;
            folder = at[i].folder ? at[i].folder : basePosition_[i].folder;
        }
    }
    for (std::size_t next = from + 1; next < at.size(); ++next) {
        const int fd = openChild(folder->native(), at[next].name);
        if (fd < 0) {
            // The folder walked through is gone, or is a link now.
            out.problem = std::generic_category().message(out.error = errno);
            return false;
        }
        folder = std::make_shared<FolderHandle>(fd);
    }
    at.back().folder = std::move(folder);
    return true;
}

FoldersBeneath::Entered FoldersBeneath::enter(Position& at, const std::string& name, int& links,
                                              Opened& out) const {
    if (!reopen(at, out))
        return Entered::Failed;
    const int folder = at.back().folder->native();
    const int fd = openChild(folder, name);
    if (fd >= 0) {
        stepInto(at, fd, name);
        return Entered::Yes;
    }
    if (errno == ENOENT)
        return Entered::Missing;
    const int error = errno;
    std::string text;
    if ((error == ENOTDIR || error == ELOOP) && readLink(folder, name, text)) {
        if (++links > kMaxLinks) {
            out.problem = kLeadsNowhere;
            out.refused = true;
            return Entered::Refused;
        }
        Position target = text.starts_with('/') ? Position{at.front()} : at;
        if (const Entered followed = follow(target, text, links, out); followed != Entered::Yes)
            return followed;
        if (!inside(target)) {
            out.problem = kLeadsOut;
            out.refused = true;
            return Entered::Refused;
        }
        at = std::move(target);
        return Entered::Yes;
    }
    out.problem = std::generic_category().message(error);
    out.error = error;
    return Entered::Failed;
}

// Resolves a link's text from `at`: "." and ".." by the folders walked, every component an
// existing folder, every link on the way leading inside. A folder that could not be opened for
// want of descriptors is no verdict on the link: the walk fails, to be tried again.
FoldersBeneath::Entered FoldersBeneath::follow(Position& at, const std::string& text, int& links,
                                               Opened& out) const {
    for (const auto& name : componentsOf(text)) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (at.size() > 1)
                at.pop_back();
            continue;
        }
        const Entered entered = enter(at, name, links, out);
        if (entered == Entered::Refused)
            return entered;
        if (entered == Entered::Failed && isOutOfDescriptors(out.error))
            return entered;
        if (entered != Entered::Yes) {
            out.problem = kLeadsNowhere;
            out.refused = true;
            return Entered::Refused;
        }
    }
    return Entered::Yes;
}

FoldersBeneath::Opened FoldersBeneath::walk(const std::filesystem::path& relative,
                                            bool create) const {
    Opened out;
    Position at = basePosition_;
    std::filesystem::path named = base_;
    int links = 0;
    const std::string failing = create ? "cannot create its folder: " : "cannot open its folder: ";
    for (const auto& part : relative) {
        const std::string name = part.string();
        named /= part;
        Entered entered = enter(at, name, links, out);
        if (entered == Entered::Missing && create) {
            const int parent = at.back().folder->native();
            struct stat made {};
            if (::mkdirat(parent, name.c_str(), 0777) == 0) {
                // Taken at once: the clean-up removes this folder, never what replaces it.
                if (::fstatat(parent, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(made.st_mode))
                    out.made.push_back({named, uint64_t(made.st_dev), uint64_t(made.st_ino)});
            } else if (errno != EEXIST) {
                out.problem = std::generic_category().message(out.error = errno);
            }
            entered = out.problem.empty() ? enter(at, name, links, out) : Entered::Failed;
        }
        if (entered == Entered::Missing)
            out.problem = std::generic_category().message(out.error = ENOENT);
        if (entered == Entered::Refused)
            return out;
        if (entered != Entered::Yes) {
            out.problem = failing + out.problem;
            return out;
        }
    }
    // A link's ".." may have left the walk in a folder it passed.
    if (!reopen(at, out)) {
        out.problem = failing + out.problem;
        return out;
    }
    out.folder = at.back().folder;
    return out;
}

FoldersBeneath::Opened FoldersBeneath::open(const std::filesystem::path& relative, bool create) {
    std::lock_guard lock(mutex_);
    const std::string key = relative.generic_string();
    const auto known = std::find_if(kept_.begin(), kept_.end(),
                                    [&](const auto& folder) { return folder.first == key; });
    if (known != kept_.end()) {
        auto folder = *known;
        kept_.erase(known);
        kept_.push_front(folder);
        return {folder.second, {}, {}, false, 0};
    }
    Opened out = openUncached(relative, create);
    if (!out.folder && isOutOfDescriptors(out.error) && !kept_.empty()) {
        kept_.clear();
        Opened again = openUncached(relative, create);
        again.made.insert(again.made.begin(), out.made.begin(), out.made.end());
        out = std::move(again);
    }
    if (out.folder) {
        kept_.emplace_front(key, out.folder);
        while (kept_.size() > keptLimit_)
            kept_.pop_back();
    }
    return out;
}

bool FoldersBeneath::remove(const MadeFolder& made) {
    const auto relative = made.path.lexically_relative(base_);
    if (relative.empty())
        return false;
    const Opened holder = open(relative.parent_path(), false);
    return holder.folder &&
           holder.folder->removeFolder(relative.filename().string(), made.device, made.inode);
}

FoldersBeneath::Opened FoldersBeneath::openUncached(const std::filesystem::path& relative,
                                                    bool create) const {
    if (relative.empty())
        return {basePosition_.back().folder, {}, {}, false, 0};
    if (const int fd = openBeneath(basePosition_.back().folder->native(), relative); fd >= 0)
        return {std::make_shared<FolderHandle>(fd), {}, {}, false, 0};
    return walk(relative, create);
}

void FoldersBeneath::forgetAll() {
    std::lock_guard lock(mutex_);
    kept_.clear();
}

void FoldersBeneath::keepAtMost(std::size_t folders) {
    std::lock_guard lock(mutex_);
    keptLimit_ = std::min(folders, kKeptFolders);
    while (kept_.size() > keptLimit_)
        kept_.pop_back();
}

} // namespace zw
