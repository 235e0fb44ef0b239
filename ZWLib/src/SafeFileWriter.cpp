#include "SafeFileWriter.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace zw {

namespace {

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char Hex[] = "0123456789abcdef";
    std::string suffix;
    uint64_t value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4)
        suffix += Hex[value & 15];
    return suffix;
}

} // namespace

SafeFileWriter::SafeFileWriter(std::filesystem::path destination)
    : destination_(std::move(destination)) {
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // Shortened, so that a name near the file system's limit still gets a temporary name.
        const std::string stem = destination_.filename().string().substr(0, 100);
        temporary_ = destination_.parent_path() / ("." + stem + ".zw-" + randomSuffix());
        // "x": created exclusively, so an existing file or link is never opened.
        file_ = std::fopen(temporary_.string().c_str(), "wbx");
        if (file_)
            return;
        if (errno != EEXIST)
            break;
    }
    failWith("cannot create a file in " + destination_.parent_path().string(), errno);
    temporary_.clear();
}

SafeFileWriter::~SafeFileWriter() {
    discard();
}

bool SafeFileWriter::failWith(const std::string& what, int error) {
    problem_ = what + (error ? ": " + std::string(std::strerror(error)) : std::string());
    return false;
}

void SafeFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

bool SafeFileWriter::write(const uint8_t* data, std::size_t size) {
    if (!file_)
        return false;
    if (std::fwrite(data, 1, size, file_) != size) {
        failWith("cannot write " + destination_.string(), errno);
        discard();
        return false;
    }
    return true;
}

bool SafeFileWriter::commit(std::optional<std::filesystem::perms> permissions,
                            std::optional<std::filesystem::file_time_type> modified) {
    if (!file_)
        return false;
    const bool flushed = std::fflush(file_) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        failWith("cannot write " + destination_.string(), flushed ? errno : flushError);
        discard();
        return false;
    }
    std::error_code ec;
    if (permissions)
        std::filesystem::permissions(temporary_, *permissions, ec);
    if (modified)
        std::filesystem::last_write_time(temporary_, *modified, ec);
    std::filesystem::rename(temporary_, destination_, ec);
    if (ec) {
        problem_ = "cannot put " + destination_.string() + " in place: " + ec.message();
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

} // namespace zw
