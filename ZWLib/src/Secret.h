// Passwords are cleared from memory as soon as they are no longer needed, with the same call the
// encryption code uses for its keys, which the compiler may not drop as a dead store.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <string>

namespace zw {

inline void wipeBytes(void* data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

inline void wipeSecret(std::string& secret) {
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace zw
