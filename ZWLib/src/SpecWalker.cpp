#include "SpecWalker.h"

#include "Wildcard.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace zw {
namespace {

constexpr size_t kStepsPerTick = 256;

std::string joinStored(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + "/" + name;
}

// The stored form of a folder path: relative paths as they are, absolute ones without their
// leading "/".
std::string storedFolder(const fs::path& folder) {
    std::string s = folder.generic_string();
    while (!s.empty() && s.front() == '/')
        s.erase(0, 1);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s == "." ? std::string() : s;
}

std::vector<std::string> sortedNames(const fs::path& folder, std::error_code& error) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first of `names` that is `name` but for the case of ASCII letters.
std::vector<std::string>::const_iterator findIgnoringCase(const std::vector<std::string>& names,
                                                          const std::string& name) {
    return std::find_if(names.begin(), names.end(), [&](const std::string& listed) {
        return zwlib::equalsIgnoringAsciiCase(listed, name);
    });
}

// How the listing of `folder` spells `name`: as given where the listing holds it, else the name
// that a file system which ignores case took it for.
std::string listedSpelling(const fs::path& folder, const std::string& name) {
    std::error_code error;
    const auto names = sortedNames(folder, error);
    if (std::binary_search(names.begin(), names.end(), name))
        return name;
    const auto found = findIgnoringCase(names, name);
    return found == names.end() ? name : *found;
}

} // namespace

std::optional<fs::path> resolveIgnoringCase(const fs::path& path) {
    fs::path out = path.root_path();
    for (const auto& part : path.relative_path()) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "..") {
            out /= part;
            continue;
        }
        const fs::path exact = (out.empty() ? fs::path(".") : out) / part;
        if (linkInfo(exact)) {
            out /= part;
            continue;
        }
        std::error_code error;
        const auto names = sortedNames(out.empty() ? fs::path(".") : out, error);
        const auto found = findIgnoringCase(names, name);
        if (error || found == names.end())
            return std::nullopt;
        out /= *found;
    }
    return out;
}

SpecWalker::SpecWalker(const AddRequest& request, CallbackChannel& channel)
    : request_(request), channel_(channel) {
}

std::vector<SourceItem> SpecWalker::walk() {
    for (size_t i = 0; i < request_.specs.size(); ++i)
        walkSpec(i);
    return std::move(items_);
}

void SpecWalker::countStep() {
    if (++steps_ % kStepsPerTick == 0)
        channel_.tick();
    channel_.checkAbort();
}

bool SpecWalker::isHidden(const std::string& name) const {
    return !request_.hiddenFiles && !name.empty() && name.front() == '.';
}

const fs::path& SpecWalker::rootFolder() {
    if (!rootFolder_)
        rootFolder_ = request_.rootFolder();
    return *rootFolder_;
}

bool SpecWalker::excluded(const fs::path& path) {
    const std::string full = path.generic_string();
    const std::string name = path.filename().string();
    for (const auto& pattern : request_.excludes) {
        const bool hasFolder = pattern.find('/') != std::string::npos;
        std::string target = pattern;
        if (hasFolder && pattern.front() != '/')
            target = (rootFolder() / pattern).generic_string();
        if (zwlib::wildcardMatch(target, hasFolder ? full : name, zwlib::StarScope::AcrossFolders))
            return true;
    }
    return false;
}

void SpecWalker::walkSpec(size_t index) {
    // Each line finds everything it selects, also in folders an earlier line walked already; the
    // visited set only keeps one line from walking a folder twice.
    visitedFolders_.clear();
    matched_ = false;
    const AddSpec& spec = request_.specs[index];
    fs::path pattern(spec.pattern);
    const bool relative = pattern.is_relative();
    const fs::path base = relative ? rootFolder() : fs::path();
    // ".." and "." are resolved here, so that no stored name can carry them.
    const fs::path full = (base / pattern).lexically_normal();
    std::string last = full.filename().string();
    fs::path folderPart = full.parent_path();
    if (last.empty())
        last = "*.*";

    const auto folder = resolveIgnoringCase(folderPart);
    const size_t before = items_.size();
    if (folder) {
        // The stored prefix keeps the disk's own spelling of every component.
        fs::path storedBase = relative ? folder->lexically_relative(base) : *folder;
        if (storedBase.empty() || *storedBase.begin() == "..")
            storedBase = *folder; // a line that leaves the root folder is stored absolute
        const std::string prefix = storedFolder(storedBase);
        if (!zwlib::hasWildcard(last)) {
            const auto named = resolveIgnoringCase(*folder / last);
            const auto info = named ? targetInfo(*named) : std::nullopt;
            const auto folderInfo = info ? targetInfo(*folder) : std::nullopt;
            const std::string name = named ? named->filename().string() : std::string();
            if (info && info->isDirectory) {
                walkFolder(*named, joinStored(prefix, name), "*.*", index, spec.recurse);
            } else if (info && info->isRegular && folderInfo && !excluded(*named) &&
                       !isTemporaryName(name)) {
                addFile(*named, *info, *folderInfo, listedSpelling(*folder, name), prefix, index);
            }
        } else {
            walkFolder(*folder, prefix, last, index, spec.recurse);
        }
    }
    if (!matched_ && items_.size() == before)
        unmatched_.push_back(spec.pattern);
}

void SpecWalker::walkFolder(const fs::path& folder, const std::string& storedPrefix,
                            const std::string& pattern, size_t index, bool recurse) {
    const auto self = targetInfo(folder);
    if (!self || !visitedFolders_.insert({self->device, self->inode}).second)
        return;
    std::error_code error;
    const auto names = sortedNames(folder, error);
    if (error) {
        noteUnreadable(folder.string() + ": " + error.message());
        return;
    }
    std::vector<std::pair<fs::path, FileInfo>> subfolders;
    for (const auto& name : names) {
        countStep();
        const fs::path path = folder / name;
        if (isHidden(name) || excluded(path))
            continue;
        std::error_code why;
        const auto link = linkInfo(path, why);
        if (!link) {
            // A name gone since the listing is no file any more.
            if (why != std::errc::no_such_file_or_directory)
                noteOutOfReach(folder, name, why, pattern, recurse);
            continue;
        }
        if (link->isDirectory) {
            if (recurse)
                subfolders.emplace_back(path, *link);
            continue;
        }
        // What an interrupted add or extract left behind is no file of the user's.
        if (isTemporaryName(name))
            continue;
        // A link is taken only when it names a regular file; links to folders are not followed.
        const auto info = link->isSymlink ? targetInfo(path) : link;
        if (!info || !info->isRegular || avoided_.count({info->device, info->inode}) != 0)
            continue;
        if (zwlib::wildcardMatch(pattern, name))
            addFile(path, *info, *self, name, storedPrefix, index);
    }
    for (const auto& [path, info] : subfolders) {
        const std::string sub = joinStored(storedPrefix, path.filename().string());
        const size_t before = items_.size();
        addFolderEntry(path, info, *self, sub + "/", index);
        walkFolder(path, sub, pattern, index, true);
        if (items_.size() == before + 1 && items_.back().isFolder && pattern != "*.*" &&
            pattern != "*") {
            // A folder entry only for folders that hold what the line asks for; a later line that
            // finds something there may still add it.
            forgetLast();
        }
    }
}

void SpecWalker::noteOutOfReach(const fs::path& folder, const std::string& name,
                                const std::error_code& error, const std::string& pattern,
                                bool recurse) {
    const fs::path path = folder / name;
    // The folder's own handle still shows what the name is where the whole path is too long.
    const auto seen = linkInfoIn(folder, name);
    if (seen && seen->isDirectory) {
        if (recurse)
            noteUnreadable(path.string() + ": " + error.message());
        return;
    }
    const bool mayBeFile = !seen || seen->isRegular || seen->isSymlink;
    const bool selected = zwlib::wildcardMatch(pattern, name) || (!seen && recurse);
    if (mayBeFile && selected && !isTemporaryName(name))
        noteUnreachable(path.string(), error.message());
}

void SpecWalker::noteUnreachable(const std::string& path, const std::string& reason) {
    const auto same = [&](const auto& known) { return known.first == path; };
    if (std::none_of(unreachable_.begin(), unreachable_.end(), same))
        unreachable_.emplace_back(path, reason);
}

void SpecWalker::noteUnreadable(const std::string& problem) {
    if (std::find(unreadable_.begin(), unreadable_.end(), problem) == unreadable_.end())
        unreadable_.push_back(problem);
}

void SpecWalker::addFile(const fs::path& path, const FileInfo& info, const FileInfo& folder,
                         const std::string& listedName, const std::string& storedPrefix,
                         size_t index) {
    const std::string name = path.filename().string();
    SourceItem item;
    item.diskPath = path;
    item.storedName = request_.dirNames ? joinStored(storedPrefix, name) : name;
    item.info = info;
    item.specIndex = index;
    matched_ = true;
    keep(std::move(item), {folder.device, folder.inode, listedName});
}

void SpecWalker::addFolderEntry(const fs::path& path, const FileInfo& info, const FileInfo& folder,
                                const std::string& storedName, size_t index) {
    if (!request_.folderEntries || !request_.dirNames)
        return;
    SourceItem item;
    item.diskPath = path;
    item.storedName = storedName;
    item.isFolder = true;
    item.info = info;
    item.specIndex = index;
    keep(std::move(item), {folder.device, folder.inode, path.filename().string()});
}

void SpecWalker::keep(SourceItem item, ListedName listed) {
    // A file that an earlier line selected too is stored once. On a file system that ignores
    // case, two lines may spell one name two ways; the folder lists it once. Names the folder
    // lists apart are two entries, also when they are links to one file.
    auto& sameSpelling = byLowerName_[zwlib::asciiLower(item.storedName)];
    for (const size_t i : sameSpelling) {
        const SourceItem& other = items_[i];
        if (other.storedName == item.storedName || other.diskPath == item.diskPath ||
            listed_[i] == listed)
            return;
    }
    sameSpelling.push_back(items_.size());
    items_.push_back(std::move(item));
    listed_.push_back(std::move(listed));
}

void SpecWalker::forgetLast() {
    auto found = byLowerName_.find(zwlib::asciiLower(items_.back().storedName));
    found->second.pop_back();
    if (found->second.empty())
        byLowerName_.erase(found);
    items_.pop_back();
    listed_.pop_back();
}

} // namespace zw
