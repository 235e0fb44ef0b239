// Passwords are cleared from memory as soon as they are no longer needed, in a way the compiler
// may not drop as a dead store.
#pragma once

#include <cstddef>
#include <string>

namespace zw {

inline void wipeBytes(void* data, std::size_t size) {
    volatile char* p = static_cast<char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

inline void wipeSecret(std::string& secret) {
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace zw
