/*
 * Makes the encrypted 12-byte traditional header and encrypts data with keys that continue past
 * it. finish wipes only the keys, so header() stays readable after it.
 */
#include "TraditionalCipher.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace zw::crypto {

TraditionalEncryptor::TraditionalEncryptor() = default;

TraditionalEncryptor::~TraditionalEncryptor() {
    finish();
}

bool TraditionalEncryptor::begin(std::string_view password, std::uint8_t checkByte) {
    finish();
    // Cleared first, so header() is empty if the random source fails.
    ready_ = false;
    // 11 random bytes; the twelfth is the check byte.
    if (RAND_bytes(header_.data(), static_cast<int>(header_.size() - 1)) != 1) {
        return false;
    }
    header_.back() = checkByte;
    keys_ = detail::traditionalKeysFor(password);
    // Encrypting the header advances the keys, so the data continues the same stream the decryptor
    // follows.
    for (auto& byte : header_) {
        byte = detail::encryptTraditionalByte(keys_, byte);
    }
    ready_ = true;
    return true;
}

ConstBytes TraditionalEncryptor::header() const {
    // Empty until begin has succeeded.
    return ready_ ? ConstBytes(header_) : ConstBytes();
}

void TraditionalEncryptor::update(MutableBytes data) {
    for (auto& byte : data) {
        byte = detail::encryptTraditionalByte(keys_, byte);
    }
}

void TraditionalEncryptor::finish() {
    OPENSSL_cleanse(keys_.data(), sizeof(keys_));
}

} // namespace zw::crypto
