/*
 * Writes one AES entry. begin draws a random salt, derives the keys and builds the header from
 * salt and verifier. update encrypts chunks, and finish yields the code over them. All of it goes
 * through an AesSession held behind state_, which moves recreate.
 */
#include "AesSession.h"

#include <algorithm>
#include <openssl/rand.h>

namespace zw::crypto {

struct AesEncryptor::State {
    detail::AesSession session;
    // Largest salt and the verifier; only the strength's share is used.
    std::array<std::uint8_t, 16 + kAesVerifierSize> header{};
    // Zero until begin succeeds, so header() is empty before that.
    std::size_t headerSize = 0;
};

AesEncryptor::AesEncryptor() : state_(std::make_unique<State>()) {
}
AesEncryptor::~AesEncryptor() = default;
AesEncryptor::AesEncryptor(AesEncryptor&&) noexcept = default;
AesEncryptor& AesEncryptor::operator=(AesEncryptor&&) noexcept = default;

bool AesEncryptor::begin(std::string_view password, AesStrength strength) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    State& s = *state_;
    // Reset first, so a failed begin leaves header() empty.
    s.headerSize = 0;
    if (!isValidAesStrength(static_cast<std::uint8_t>(strength))) {
        return false;
    }
    const std::size_t saltSize = aesSaltSize(strength);
    // The salt fills the front of the array; Aes128 uses 8 of its 16 salt bytes.
    if (RAND_bytes(s.header.data(), static_cast<int>(saltSize)) != 1) {
        return false;
    }
    std::array<std::uint8_t, kAesVerifierSize> verifier{};
    if (!s.session.start(password, strength, ConstBytes(s.header).first(saltSize), verifier)) {
        return false;
    }
    // The verifier follows the salt: for Aes128 the header is 8 + 2 = 10 bytes.
    std::copy(verifier.begin(), verifier.end(), s.header.begin() + saltSize);
    s.headerSize = saltSize + kAesVerifierSize;
    return true;
}

ConstBytes AesEncryptor::header() const {
    if (!state_) {
        return {};
    }
    return ConstBytes(state_->header).first(state_->headerSize);
}

bool AesEncryptor::update(MutableBytes data) {
    // False when moved from or when begin has not succeeded.
    return state_ && state_->session.encrypt(data);
}

bool AesEncryptor::finish(AesAuthCode& code) {
    return state_ && state_->session.finish(code);
}

} // namespace zw::crypto
