// The library's small platform layer: reading source files safely, temporary files (created
// exclusively beside the file they will replace, locked while in use, synced and renamed over it
// only when complete), the clean-up of temporary files an interrupted run left behind, and
// removing added files for a move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace zw {

class FolderHandle;

struct FileInfo {
    bool isDirectory = false;
    bool isRegular = false;
    bool isSymlink = false;
    uint64_t size = 0;
    std::time_t modified = 0;
    uint32_t mode = 0; // type and permission bits
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Facts about a path without following a final symbolic link; nothing when it does not exist.
std::optional<FileInfo> linkInfo(const std::filesystem::path& path);
// The same; when there are none, `error` says why (the name may exist and be out of reach).
std::optional<FileInfo> linkInfo(const std::filesystem::path& path, std::error_code& error);
// Facts about what a path finally names.
std::optional<FileInfo> targetInfo(const std::filesystem::path& path);
// Facts about `name` in `folder`, without following a final link, asked through the folder's
// handle: they are there also when the joined path is too long for the system.
std::optional<FileInfo> linkInfoIn(const std::filesystem::path& folder, const std::string& name);

// Setting a file's modification time failed; what was written is not affected.
class TimeNotKept : public std::system_error {
public:
    using std::system_error::system_error;
};

// Reading a source file failed. Kept apart from the other I/O failures: a file that cannot be
// read is left out of the archive, while a failure to write the archive ends the command.
class SourceReadError : public std::system_error {
public:
    using std::system_error::system_error;
};

// A source file opened for reading. Opening refuses anything but a regular file, without ever
// blocking on a FIFO or a device.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;

    // False with errorText() filled when the file cannot be read.
    bool open(const std::filesystem::path& path);
    // Bytes read, 0 at the end; throws SourceReadError on a read failure.
    size_t read(void* buffer, size_t size);
    // Reads the file again from its start.
    void rewind();
    const FileInfo& info() const { return info_; }
    const std::string& errorText() const { return error_; }
    // The system's error number when the file could not be opened.
    int errorNumber() const { return errorNumber_; }

private:
    int fd_ = -1;
    FileInfo info_;
    std::string error_;
    int errorNumber_ = 0;
};

// A file written sequentially; every failure throws std::system_error.
// Once a write, a sync or the close has failed, the file takes no more bytes: every later call
// that would write throws that first failure again. Bytes the system took before it failed are
// never written a second time after them, so a file that failed is known to be incomplete and is
// never completed behind the caller's back.
// A file made by createUniqueIn stays locked for as long as this object lives (also after
// close()) or until renameTo gives it its final name, so that no clean-up of stale temporary
// files takes it while it is still in use.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a new file named `prefix`, a random token and ".tmp" in `folder` (never
    // replacing anything), with `mode` as the process's file-creation mask allows, and locks it.
    void createUniqueIn(const std::filesystem::path& folder, const std::string& prefix,
                        uint32_t mode = 0600);
    // The same in a folder already open; `shownFolder` names it in messages.
    void createUniqueIn(std::shared_ptr<const FolderHandle> folder,
                        const std::filesystem::path& shownFolder, const std::string& prefix,
                        uint32_t mode);
    void write(const void* data, size_t size);
    // Hands everything written so far to the system.
    void flush();
    // Overwrites bytes already written, leaving the position at the end.
    void patch(uint64_t offset, const void* data, size_t size);
    // Cuts the file back to `size` bytes and goes on writing there.
    void truncate(uint64_t size);
    uint64_t position() const { return position_; }
    void setMode(uint32_t mode);
    // Sets the modification time; nothing may be written after it. Flushes first: a failure to
    // write throws as from flush(), a failure to set the time throws TimeNotKept.
    void setModified(std::filesystem::file_time_type when);
    // Writes everything out to the disk, data and the file's own facts.
    void sync();
    // Writes the content and what reading it back needs (its size) out to the disk; cheaper
    // than sync(), since the file's times and mode may stay behind.
    void syncData();
    void close();
    const std::filesystem::path& path() const { return path_; }
    // Gives the file the name `name` in the folder it was made in, in place of whatever had
    // that name. Refused when the file's own name no longer leads to this file (someone else put
    // something there), so that nothing but the file written ever takes the name.
    void renameTo(const std::string& name);
    // Removes the file's name, unless it leads to something else by now.
    void removeName();

private:
    // Throws the failure that ended writing, if one did.
    void checkUnfailed() const;
    // Notes errno as the failure that ends writing and throws it.
    [[noreturn]] void failWith(const std::string& what);
    bool stillNamed() const;
    int fd_ = -1;
    int lock_ = -1; // a second handle that holds the lock until the object goes
    std::shared_ptr<const FolderHandle> folder_;
    std::string name_; // in folder_
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    std::filesystem::path path_;
    uint64_t position_ = 0;
    std::string buffer_;
    int failure_ = 0; // the system's error that ended writing; 0 while none has
    std::string failedStep_;
};

// Temporary files are named "." + the name they stand for + ".zw-" + 16 hex digits + ".tmp",
// the name shortened where the whole would not fit the file system's limit. Only names of exactly
// this form count as ours: a user's ".session.1.tmp" is neither skipped nor removed.
//
// The prefix of the temporary files that stand for `target` while an archive is written.
std::string archiveTemporaryPrefix(const std::filesystem::path& target);
// The prefix of the temporary files that stand for `destination` while it is extracted.
std::string extractTemporaryPrefix(const std::filesystem::path& destination);
// True for a name this library gives its temporary files, of an archive or of an extracted
// file; such files are never added to an archive.
bool isTemporaryName(const std::string& name);
// True for a temporary file name made with `prefix`.
bool isTemporaryName(const std::string& name, const std::string& prefix);

// The process's file-creation mask, read without changing it.
uint32_t creationMask();
// Removes the temporary files made with `prefix` in `folder` that an interrupted run left
// behind; a file some running command still holds stays.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix);

// The folder a file lives in; "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& file);

// Puts `from` in place of `to` in one step, then makes the rename durable.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Sets a file's modification time.
void setModified(const std::filesystem::path& path, std::time_t when);
// Removes an added file: into the desktop trash when `toTrash`, else for good. Empty on success,
// else why the file stays.
std::string removeSource(const std::filesystem::path& path, bool toTrash);

// Keeps the adds of this library, in this process or another, from changing one archive at the
// same time: each reads the archive, writes a new one and renames it over the old, so one of two
// at once would be lost. Held from before the archive is read until after it is replaced.
class ArchiveLock {
public:
    ArchiveLock() = default;
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // Locks the file `archive` names, never waiting; false when another command holds it. An
    // archive that does not exist yet has nothing to lock: placeNew() then refuses to replace one
    // that appeared meanwhile.
    bool acquire(const std::filesystem::path& archive);

private:
    int fd_ = -1;
};

// Puts `from` at `to` only when nothing is there yet, then makes the rename durable; false when
// something is.
bool placeNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Where the file `path` names lives: the target of a final symbolic link (followed to its end),
// else `path` itself.
std::filesystem::path followFinalLink(const std::filesystem::path& path);

} // namespace zw
