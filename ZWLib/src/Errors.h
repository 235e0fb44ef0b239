// Exceptions that end a command inside the library. They never leave the library: the exports
// turn each into the command's result (Exports.cpp).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zw {

// The engine or ZL_Abort asked the command to stop; carries the negative result to return.
class Stopped : public std::exception {
public:
    explicit Stopped(int32_t result) : result_(result) {}
    int32_t result() const { return result_; }
    const char* what() const noexcept override { return "command stopped"; }

private:
    int32_t result_;
};

// The command record cannot be used (ZL_RESULT_BAD_RECORD).
class BadRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command failed for a reason the user should read; it is reported as an action 4 message
// with `code` (a ZLMessageCode) and the command returns `result`: 0 when it did nothing, or a
// negative result, which the engine shows in its own message box.
class CommandFailed : public std::runtime_error {
public:
    CommandFailed(int32_t code, const std::string& text, int32_t result = 0)
        : std::runtime_error(text), code_(code), result_(result) {}
    int32_t code() const { return code_; }
    int32_t result() const { return result_; }

private:
    int32_t code_;
    int32_t result_;
};

} // namespace zw
