// Writes one extracted file beside its destination under a temporary name and moves it into
// place only when the caller commits it. Until then whatever file had the destination name is
// untouched; a failure, a cancel or a full disk leaves no partial file behind.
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
    // Closes the file, applies the permission bits and the modification time (when given), and
    // renames it over the destination.
    bool commit(std::optional<std::filesystem::file_time_type> modified);

private:
    bool failWith(const std::string& what, const std::system_error& error);
    void discard();

    std::filesystem::path destination_;
    std::optional<uint32_t> mode_;
    OutputFile file_;
    std::filesystem::path temporary_; // empty once the temporary file is gone or was never made
    std::string problem_;
};

} // namespace zw
