/*
 * Sizes that follow from an AES strength, which is kept as its stored number 1 to 3.
 */
#include "ZWCrypto.h"

namespace zw::crypto {

bool isValidAesStrength(std::uint8_t value) {
    return value >= static_cast<std::uint8_t>(AesStrength::Aes128) &&
           value <= static_cast<std::uint8_t>(AesStrength::Aes256);
}

std::size_t aesKeySize(AesStrength strength) {
    // 1 gives 16, 2 gives 24, 3 gives 32 bytes.
    return 8 + 8 * static_cast<std::size_t>(strength);
}

std::size_t aesSaltSize(AesStrength strength) {
    return aesKeySize(strength) / 2;
}

std::size_t aesHeaderSize(AesStrength strength) {
    return aesSaltSize(strength) + kAesVerifierSize;
}

std::size_t aesOverhead(AesStrength strength) {
    // For Aes256: 16 + 2 + 10 = 28 bytes.
    return aesHeaderSize(strength) + kAesAuthCodeSize;
}

} // namespace zw::crypto
