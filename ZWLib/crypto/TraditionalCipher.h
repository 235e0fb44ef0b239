// The key schedule of the traditional PKWARE cipher, shared by its encryptor and decryptor.
#pragma once

#include "ZWCrypto.h"

namespace zw::crypto::detail {

using TraditionalKeys = std::array<std::uint32_t, 3>;

TraditionalKeys traditionalKeysFor(std::string_view password);
void updateTraditionalKeys(TraditionalKeys& keys, std::uint8_t plain);
std::uint8_t traditionalStreamByte(const TraditionalKeys& keys);

inline std::uint8_t encryptTraditionalByte(TraditionalKeys& keys, std::uint8_t plain) {
    const std::uint8_t cipher = plain ^ traditionalStreamByte(keys);
    updateTraditionalKeys(keys, plain);
    return cipher;
}

inline std::uint8_t decryptTraditionalByte(TraditionalKeys& keys, std::uint8_t cipher) {
    const std::uint8_t plain = cipher ^ traditionalStreamByte(keys);
    updateTraditionalKeys(keys, plain);
    return plain;
}

} // namespace zw::crypto::detail
