#include "SafeFileWriter.h"

namespace zw {

SafeFileWriter::SafeFileWriter(std::filesystem::path destination, std::optional<uint32_t> mode)
    : destination_(std::move(destination)), mode_(mode) {
    // Shortened, so that a name near the file system's limit still gets a temporary name.
    const std::string stem = destination_.filename().string().substr(0, 100);
    try {
        file_.createUniqueIn(destination_.parent_path(), "." + stem + ".zw-", mode_ ? 0600 : 0666);
        temporary_ = file_.path();
    } catch (const std::system_error& error) {
        failWith("cannot create a file in " + destination_.parent_path().string(), error);
    }
}

SafeFileWriter::~SafeFileWriter() {
    discard();
}

bool SafeFileWriter::failWith(const std::string& what, const std::system_error& error) {
    problem_ = what + ": " + error.code().message();
    discard();
    return false;
}

void SafeFileWriter::discard() {
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

bool SafeFileWriter::write(const uint8_t* data, std::size_t size) {
    if (!ok())
        return false;
    try {
        file_.write(data, size);
        return true;
    } catch (const std::system_error& error) {
        return failWith("cannot write " + destination_.string(), error);
    }
}

bool SafeFileWriter::commit(std::optional<std::filesystem::file_time_type> modified) {
    if (!ok())
        return false;
    try {
        if (mode_)
            file_.setMode(*mode_);
        file_.close();
    } catch (const std::system_error& error) {
        return failWith("cannot write " + destination_.string(), error);
    }
    std::error_code ec;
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
