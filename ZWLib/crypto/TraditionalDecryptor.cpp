/*
 * Checks a 12-byte traditional header against the expected check byte, then decrypts data with
 * keys that continue past the header. finish wipes the keys, and begin and the destructor both
 * call it.
 */
#include "TraditionalCipher.h"

#include <openssl/crypto.h>

namespace zw::crypto {

TraditionalDecryptor::TraditionalDecryptor() = default;

TraditionalDecryptor::~TraditionalDecryptor() {
    finish();
}

CryptoStatus TraditionalDecryptor::begin(std::string_view password, ConstBytes header,
                                         std::uint8_t expectedCheck) {
    // Earlier keys are wiped before new ones are made.
    finish();
    if (header.size() != kTraditionalHeaderSize) {
        return CryptoStatus::BadHeader;
    }
    keys_ = detail::traditionalKeysFor(password);
    std::uint8_t last = 0;
    // All 12 bytes pass through the keys so they stand where the data begins; only the last
    // decrypted byte is checked.
    for (const std::uint8_t byte : header) {
        last = detail::decryptTraditionalByte(keys_, byte);
    }
    if (last != expectedCheck) {
        // A wrong password leaves no keys behind.
        finish();
        return CryptoStatus::WrongPassword;
    }
    return CryptoStatus::Ok;
}

void TraditionalDecryptor::update(MutableBytes data) {
    for (auto& byte : data) {
        byte = detail::decryptTraditionalByte(keys_, byte);
    }
}

void TraditionalDecryptor::finish() {
    // sizeof gives the whole array, 12 bytes.
    OPENSSL_cleanse(keys_.data(), sizeof(keys_));
}

} // namespace zw::crypto
