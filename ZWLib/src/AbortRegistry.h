// The abort contexts of running commands. Each command registers one for its length and hands
// its number to the engine (callback action 18); ZL_Abort with that number only raises the
// command's flag, which the command tests at its next step.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zw {

class AbortScope {
public:
    AbortScope();
    ~AbortScope();
    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

    uint32_t context() const { return context_; }
    const std::atomic<bool>& flag() const { return *flag_; }

private:
    uint32_t context_;
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Raises the flag of the command registered under `context`; unknown numbers are ignored.
void requestAbort(uint32_t context) noexcept;

} // namespace zw
