/*
 * Gives each running command a unique nonzero context number tied to a shared abort flag;
 * requestAbort sets that flag under the registry lock.
 */
#include "AbortRegistry.h"

#include <map>
#include <mutex>

namespace zw {
namespace {

std::mutex registryMutex;
std::map<uint32_t, std::shared_ptr<std::atomic<bool>>> registry;
uint32_t lastContext = 0x5A170000;

} // namespace

AbortScope::AbortScope() : flag_(std::make_shared<std::atomic<bool>>(false)) {
    std::lock_guard lock(registryMutex);
    // On wrap-around, skips zero and numbers still held by live scopes.
    do {
        context_ = ++lastContext;
    } while (context_ == 0 || registry.count(context_) != 0);
    registry.emplace(context_, flag_);
}

AbortScope::~AbortScope() {
    std::lock_guard lock(registryMutex);
    registry.erase(context_);
}

void requestAbort(uint32_t context) noexcept {
    std::lock_guard lock(registryMutex);
    if (auto it = registry.find(context); it != registry.end())
        it->second->store(true);
}

} // namespace zw
