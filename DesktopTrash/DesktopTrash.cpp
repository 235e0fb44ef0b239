#include "DesktopTrash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace desktoptrash {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr int kMostNames = 10000;
constexpr const char* kInfoSuffix = ".trashinfo";
// The longest name a file system takes, less the info record's suffix: a trashed file's name and
// its record's name both fit.
constexpr size_t kMostNameBytes = 255 - std::char_traits<char>::length(kInfoSuffix);
// A longer "extension" is rather part of the name, and is cut like the rest of it.
constexpr size_t kLongestKeptExtension = 32;

// A failure of one step, carried up to the caller's message.
struct Refusal {
    std::string text;
};

std::string systemText(int error) {
    return std::generic_category().message(error);
}

std::optional<struct stat> linkStatus(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> targetStatus(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// An environment variable that names an absolute folder; the rules ignore relative ones.
std::optional<fs::path> absoluteFolderFrom(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> homeFolder() {
    if (auto home = absoluteFolderFrom("HOME"))
        return home;
    if (const struct passwd* user = ::getpwuid(::getuid());
        user && user->pw_dir && user->pw_dir[0] == '/')
        return fs::path(user->pw_dir);
    return std::nullopt;
}

// Makes `folder` and every missing folder above it, each private to the user.
void makePrivateFolders(const fs::path& folder) {
    if (auto st = targetStatus(folder)) {
        if (!S_ISDIR(st->st_mode))
            throw Refusal{folder.string() + " is not a folder"};
        return;
    }
    if (folder.has_relative_path() && folder.parent_path() != folder)
        makePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST)
        throw Refusal{"cannot create the folder " + folder.string() + ": " + systemText(errno)};
}

// The device of `path`, or of the nearest folder above it that exists.
dev_t deviceOfNearest(fs::path path) {
    while (true) {
        if (auto st = targetStatus(path))
            return st->st_dev;
        if (!path.has_relative_path())
            return 0;
        path = path.parent_path();
    }
}

// The top folder of the volume that holds `folder`: the highest folder above it on the same
// device.
fs::path volumeTop(fs::path folder, dev_t device) {
    while (folder.has_relative_path()) {
        const auto above = targetStatus(folder.parent_path());
        if (!above || above->st_dev != device)
            break;
        folder = folder.parent_path();
    }
    return folder;
}

// The trash of a volume other than the home volume: the administrator's $topdir/.Trash (a real
// folder with the sticky bit) holding one folder per user, else the user's own $topdir/.Trash-uid.
fs::path volumeTrash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    if (auto st = linkStatus(shared); st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        const fs::path own = shared / uid;
        if (::mkdir(own.c_str(), kPrivateFolder) == 0 || errno == EEXIST) {
            if (auto mine = linkStatus(own);
                mine && S_ISDIR(mine->st_mode) && mine->st_uid == ::getuid())
                return own;
        }
    }
    const fs::path own = top / (".Trash-" + uid);
    if (::mkdir(own.c_str(), kPrivateFolder) != 0 && errno != EEXIST)
        throw Refusal{"the volume " + top.string() + " has no trash, and " + own.string() +
                      " cannot be created: " + systemText(errno)};
    const auto mine = linkStatus(own);
    if (!mine || !S_ISDIR(mine->st_mode) || mine->st_uid != ::getuid())
        throw Refusal{"the volume's trash " + own.string() + " is not a folder of this user"};
    return own;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name tried for `name` in the trash: the name itself, then "stem.2.ext" and so on. A
// name too long for its info record beside it loses the end of its stem, never within a UTF-8
// character; the numbers keep such shortened names apart.
std::string candidateName(const fs::path& name, int n) {
    if (n == 1 && name.string().size() <= kMostNameBytes)
        return name.string();
    std::string stem = name.stem().string();
    std::string extension = name.extension().string();
    if (extension.size() > kLongestKeptExtension) {
        stem += extension;
        extension.clear();
    }
    const std::string end = (n == 1 ? std::string() : "." + std::to_string(n)) + extension;
    if (stem.size() + end.size() > kMostNameBytes) {
        size_t cut = kMostNameBytes - end.size();
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem + end;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Renames without replacing anything that appeared under the new name meanwhile.
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    if (linkStatus(to)) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Reserves a name with its info record, then moves the file under that name.
fs::path moveInto(const fs::path& trash, const fs::path& file, const std::string& recordedPath) {
    const std::string record = "[Trash Info]\nPath=" + percentEncoded(recordedPath) +
                               "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n <= kMostNames; ++n) {
        const std::string name = candidateName(file.filename(), n);
        const fs::path info = trash / "info" / (name + kInfoSuffix);
        const fs::path target = trash / "files" / name;
        const int fd =
            ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw Refusal{"cannot write " + info.string() + ": " + systemText(errno)};
        }
        const bool written = writeAll(fd, record);
        const int error = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(info.c_str());
            throw Refusal{"cannot write " + info.string() + ": " + systemText(error)};
        }
        if (renameNoReplace(file, target) == 0)
            return target;
        const int renameError = errno;
        ::unlink(info.c_str());
        if (renameError != EEXIST)
            throw Refusal{"cannot move it to " + target.string() + ": " + systemText(renameError)};
    }
    throw Refusal{"the trash " + trash.string() + " has no free name for it"};
}

void prepareTrash(const fs::path& trash) {
    makePrivateFolders(trash / "files");
    makePrivateFolders(trash / "info");
}

// What lands in the home trash may hold mail or passwords: the trash and its two folders must be
// real folders of this user that nobody else can write to, not links to somewhere else.
void checkPrivate(const fs::path& folder) {
    const auto st = linkStatus(folder);
    if (!st)
        throw Refusal{"cannot examine " + folder.string() + ": " + systemText(errno)};
    if (S_ISLNK(st->st_mode))
        throw Refusal{"the trash folder " + folder.string() + " is a symbolic link"};
    if (!S_ISDIR(st->st_mode))
        throw Refusal{folder.string() + " is not a folder"};
    if (st->st_uid != ::getuid())
        throw Refusal{"the trash folder " + folder.string() + " belongs to another user"};
    if ((st->st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal{"the trash folder " + folder.string() + " can be written by other users"};
}

// Each folder is checked before anything is made inside it.
void prepareHomeTrash(const fs::path& trash) {
    for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
        makePrivateFolders(folder);
        checkPrivate(folder);
    }
}

} // namespace

fs::path homeTrash() {
    if (auto data = absoluteFolderFrom("XDG_DATA_HOME"))
        return *data / "Trash";
    if (auto home = homeFolder())
        return *home / ".local" / "share" / "Trash";
    return {};
}

std::string percentEncoded(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Outcome moveToTrash(const fs::path& path) {
    Outcome outcome;
    try {
        if (!path.is_absolute())
            throw Refusal{"the path is not absolute"};
        const fs::path given = path.lexically_normal();
        if (!given.has_filename())
            throw Refusal{"the path names no file"};
        const auto file = linkStatus(given);
        if (!file)
            throw Refusal{systemText(errno)};
        // The folder is resolved so that the volume and the recorded path are the real ones; the
        // file itself, maybe a link, is moved as it is.
        std::error_code ec;
        const fs::path folder = fs::canonical(given.parent_path(), ec);
        if (ec)
            throw Refusal{ec.message()};
        const fs::path original = folder / given.filename();

        const fs::path home = homeTrash();
        if (home.empty())
            throw Refusal{"no home folder is known: HOME does not name an absolute folder"};
        if (deviceOfNearest(home) == file->st_dev) {
            prepareHomeTrash(home);
            outcome.trashedFile = moveInto(home, original, original.string());
        } else {
            const fs::path top = volumeTop(folder, file->st_dev);
            const fs::path trash = volumeTrash(top);
            prepareTrash(trash);
            outcome.trashedFile =
                moveInto(trash, original, original.lexically_relative(top).string());
        }
        outcome.trashed = true;
    } catch (const Refusal& refusal) {
        outcome.problem =
            "Cannot move \"" + path.string() + "\" to the trash: " + refusal.text + ".";
    }
    return outcome;
}

} // namespace desktoptrash
