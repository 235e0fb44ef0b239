// Writes one extracted file beside its destination under a temporary name and moves it into
// place only when the caller commits it. Until then whatever file had the destination name is
// untouched; a failure, a cancel or a full disk leaves no partial file behind. The file is on the
// disk before it takes the name, so that a power cut leaves either the old file or the whole new
// one there, never an empty one. Everything is done through the open destination folder and the
// open file, never by path: a name swapped for a link on the way cannot redirect any of it.
#pragma once

#include "FileSystem.h"
#include "FolderHandle.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zw {

class SafeFileWriter {
public:
    // Creates the temporary file exclusively in `folder`, the open folder of `destination`; check
    // ok(). `mode` is the file's own permission bits, when the archive gives them: the content
    // then stays private to the owner until commit gives it those bits. Without them the file
    // gets the process's default.
    SafeFileWriter(SharedFolder folder, std::filesystem::path destination,
                   std::optional<uint32_t> mode);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool ok() const { return made_; }
    const std::string& problem() const { return problem_; }
    // The system's error number of the failure problem() describes.
    int error() const { return error_; }
    bool write(const uint8_t* data, std::size_t size);
    // Applies the modification time (when given) and writes the content out to the disk. Any
    // thread may do this, since syncing takes a while. After a power cut the file may come back
    // with its time or bits unset, never short of its content.
    bool seal(std::optional<std::filesystem::file_time_type> modified);
    bool sealed() const { return sealed_; }
    // Gives the sealed file its permission bits and renames it over the destination.
    bool commit();

private:
    bool failWith(const std::string& what, const std::system_error& error);
    void keepTime(std::filesystem::file_time_type modified);
    void discard();

    std::filesystem::path destination_;
    std::optional<uint32_t> mode_;
    OutputFile file_;
    bool made_ = false; // the temporary file exists and is ours to remove
    bool sealed_ = false;
    std::string problem_;
    int error_ = 0;
};

} // namespace zw
