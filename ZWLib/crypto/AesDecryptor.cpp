/*
 * Checks and decrypts one AES entry through a shared AesSession. begin derives the keys and
 * compares the stored verifier, update decrypts each chunk in place, and finish compares the
 * authentication code. The session stays inactive unless begin answered Ok, so update and finish
 * then fail.
 */
#include "AesSession.h"

#include <openssl/crypto.h>

namespace zw::crypto {

struct AesDecryptor::State {
    detail::AesSession session;
};

AesDecryptor::AesDecryptor() : state_(std::make_unique<State>()) {
}
AesDecryptor::~AesDecryptor() = default;
AesDecryptor::AesDecryptor(AesDecryptor&&) noexcept = default;
AesDecryptor& AesDecryptor::operator=(AesDecryptor&&) noexcept = default;

CryptoStatus AesDecryptor::begin(std::string_view password, AesStrength strength,
                                 ConstBytes header) {
    // A moved-from decryptor has no state; begin makes it usable again.
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    detail::AesSession& session = state_->session;
    // Cleared first, so a failed begin keeps no keys from an earlier entry.
    session.clear();
    if (!isValidAesStrength(static_cast<std::uint8_t>(strength)) ||
        header.size() != aesHeaderSize(strength)) {
        return CryptoStatus::BadHeader;
    }
    std::array<std::uint8_t, kAesVerifierSize> verifier{};
    if (!session.start(password, strength, header.first(aesSaltSize(strength)), verifier)) {
        return CryptoStatus::Failure;
    }
    // The verifier is the header's last 2 bytes; for Aes256 the header is 16 salt bytes, then the
    // verifier. CRYPTO_memcmp takes the same time whatever the bytes.
    if (CRYPTO_memcmp(verifier.data(), header.last(kAesVerifierSize).data(), verifier.size()) !=
        0) {
        session.clear();
        return CryptoStatus::WrongPassword;
    }
    return CryptoStatus::Ok;
}

bool AesDecryptor::update(MutableBytes data) {
    // False when moved from, or when begin did not succeed, because the session is then inactive.
    return state_ && state_->session.decrypt(data);
}

CryptoStatus AesDecryptor::finish(ConstBytes authCode) {
    AesAuthCode computed{};
    if (!state_ || !state_->session.finish(computed)) {
        return CryptoStatus::Failure;
    }
    // The size is checked first, so the compare never reads past a short code.
    const bool authentic = authCode.size() == computed.size() &&
                           CRYPTO_memcmp(computed.data(), authCode.data(), computed.size()) == 0;
    // The computed code is wiped whatever the answer.
    OPENSSL_cleanse(computed.data(), computed.size());
    return authentic ? CryptoStatus::Ok : CryptoStatus::AuthenticationFailed;
}

} // namespace zw::crypto
