// The keys and running state of one AES entry, shared by the encryptor and the decryptor: the
// counter-mode cipher and the HMAC-SHA1 over the encrypted bytes.
#pragma once

#include "ZWCrypto.h"

#include <openssl/types.h>

namespace zw::crypto::detail {

class AesSession {
public:
    AesSession() = default;
    ~AesSession();
    AesSession(const AesSession&) = delete;
    AesSession& operator=(const AesSession&) = delete;

    // Derives the cipher and authentication keys and the verifier from password and salt.
    [[nodiscard]] bool start(std::string_view password, AesStrength strength, ConstBytes salt,
                             std::array<std::uint8_t, kAesVerifierSize>& verifier);
    [[nodiscard]] bool encrypt(MutableBytes data);
    [[nodiscard]] bool decrypt(MutableBytes data);
    // The truncated HMAC; ends the session.
    [[nodiscard]] bool finish(AesAuthCode& code);
    bool active() const { return mac_ != nullptr; }
    void clear();

private:
    [[nodiscard]] bool authenticate(ConstBytes encrypted);

    ZipAesCtr ctr_;
    EVP_MAC_CTX* mac_ = nullptr;
};

} // namespace zw::crypto::detail
