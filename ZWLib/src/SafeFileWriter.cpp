#include "SafeFileWriter.h"

#include <cerrno>

namespace zw {

SafeFileWriter::SafeFileWriter(SharedFolder folder, std::filesystem::path destination,
                               std::optional<uint32_t> mode)
    : destination_(std::move(destination)), mode_(mode) {
    try {
        file_.createUniqueIn(std::move(folder), destination_.parent_path(),
                             extractTemporaryPrefix(destination_), mode_ ? 0600 : 0666);
        made_ = true;
    } catch (const std::system_error& error) {
        failWith("cannot create a file in " + destination_.parent_path().string(), error);
    }
}

SafeFileWriter::~SafeFileWriter() {
    discard();
}

bool SafeFileWriter::failWith(const std::string& what, const std::system_error& error) {
    problem_ = what + ": " + error.code().message();
    error_ = error.code().value();
    discard();
    return false;
}

void SafeFileWriter::discard() {
    if (made_) {
        file_.removeName();
        made_ = false;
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

void SafeFileWriter::keepTime(std::filesystem::file_time_type modified) {
    // A time the file system cannot hold does not cost the file; any other failure does.
    try {
        file_.setModified(modified);
    } catch (const TimeNotKept& error) {
        const int code = error.code().value();
        if (code != EINVAL && code != EOVERFLOW)
            throw;
    }
}

bool SafeFileWriter::seal(std::optional<std::filesystem::file_time_type> modified) {
    if (!ok())
        return false;
    try {
        // Every byte reaches the system before the time is set, so that a failure to write is
        // never taken for a time the file system cannot hold.
        file_.flush();
        if (modified)
            keepTime(*modified);
        file_.syncData();
    } catch (const std::system_error& error) {
        return failWith("cannot write " + destination_.string(), error);
    }
    sealed_ = true;
    return true;
}

bool SafeFileWriter::commit() {
    if (!ok() || !sealed_)
        return false;
    // The stored mode is given only now: a worker seals the file while its progress is still
    // being reported, and until then no one but the owner may open it.
    if (mode_) {
        try {
            file_.setMode(*mode_);
        } catch (const std::system_error& error) {
            return failWith("cannot give " + destination_.string() + " its permissions", error);
        }
    }
    // Closed before it takes the name: a close that reports a lost write keeps it out of place.
    try {
        file_.close();
    } catch (const std::system_error& error) {
        return failWith("cannot write " + destination_.string(), error);
    }
    try {
        file_.renameTo(destination_.filename().string());
    } catch (const std::system_error& error) {
        problem_ = "cannot put " + destination_.string() + " in place: " + error.what();
        error_ = error.code().value();
        discard();
        return false;
    }
    made_ = false;
    return true;
}

} // namespace zw
