// Writes one extracted file beside its destination under a temporary name and moves it into
// place only when the caller commits it. Until then whatever file had the destination name is
// untouched; a failure, a cancel or a full disk leaves no partial file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace zw {

class SafeFileWriter {
public:
    // Creates the temporary file exclusively in the destination's folder; check ok().
    explicit SafeFileWriter(std::filesystem::path destination);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string& problem() const { return problem_; }
    bool write(const uint8_t* data, std::size_t size);
    // Closes the file, applies the permission bits (when given) and the modification time, and
    // renames it over the destination.
    bool commit(std::optional<std::filesystem::perms> permissions,
                std::optional<std::filesystem::file_time_type> modified);

private:
    bool failWith(const std::string& what, int error);
    void discard();

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::string problem_;
};

} // namespace zw
