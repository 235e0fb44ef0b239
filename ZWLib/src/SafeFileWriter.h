// Writes one extracted file beside its destination under a temporary name and moves it into
// place only when the caller commits it. Until then whatever file had the destination name is
// untouched; a failure, a cancel or a full disk leaves no partial file behind. The file is on the
// disk before it takes the name, so that a power cut leaves either the old file or the whole new
// one there, never an empty one.
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zw {

class SafeFileWriter {
public:
    // Creates the temporary file exclusively in the destination's folder; check ok(). `mode` is
    // the file's own permission bits, when the archive gives them: the content then stays private
    // to the owner until commit gives it those bits. Without them the file gets the process's
    // default.
    SafeFileWriter(std::filesystem::path destination, std::optional<uint32_t> mode);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool ok() const { return !temporary_.empty(); }
    const std::string& problem() const { return problem_; }
    bool write(const uint8_t* data, std::size_t size);
    // Applies the permission bits and the modification time (when given), writes the content out
    // to the disk and closes it. Any thread may do this, since syncing takes a while. After a
    // power cut the file may come back with its times or bits unset, never short of its content.
    bool seal(std::optional<std::filesystem::file_time_type> modified);
    bool sealed() const { return sealed_; }
    // Renames the sealed file over the destination.
    bool commit();

private:
    bool failWith(const std::string& what, const std::system_error& error);
    void keepTime(std::filesystem::file_time_type modified);
    void discard();

    std::filesystem::path destination_;
    std::optional<uint32_t> mode_;
    OutputFile file_;
    std::filesystem::path temporary_; // empty once the temporary file is gone or was never made
    bool sealed_ = false;
    std::string problem_;
};

} // namespace zw
