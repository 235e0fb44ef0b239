// The library's small platform layer: reading source files safely, the archive's temporary file
// (created exclusively beside the archive, synced and renamed over it only when complete), and
// removing added files for a move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zw {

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
// Facts about what a path finally names.
std::optional<FileInfo> targetInfo(const std::filesystem::path& path);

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

private:
    int fd_ = -1;
    FileInfo info_;
    std::string error_;
};

// A file written sequentially; every failure throws std::system_error.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a new file with an unused name in `folder` (never replacing anything), with
    // `mode` as the process's file-creation mask allows.
    void createUniqueIn(const std::filesystem::path& folder, const std::string& prefix,
                        uint32_t mode = 0600);
    void write(const void* data, size_t size);
    // Overwrites bytes already written, leaving the position at the end.
    void patch(uint64_t offset, const void* data, size_t size);
    // Cuts the file back to `size` bytes and goes on writing there.
    void truncate(uint64_t size);
    uint64_t position() const { return position_; }
    void setMode(uint32_t mode);
    void sync();
    void close();
    const std::filesystem::path& path() const { return path_; }

private:
    void flush();
    int fd_ = -1;
    std::filesystem::path path_;
    uint64_t position_ = 0;
    std::string buffer_;
};

// The folder a file lives in; "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& file);

// Puts `from` in place of `to` in one step, then makes the rename durable.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Sets a file's modification time.
void setModified(const std::filesystem::path& path, std::time_t when);
// Removes an added file: into the desktop trash when `toTrash`, else for good. False on failure.
bool removeSource(const std::filesystem::path& path, bool toTrash);

} // namespace zw
