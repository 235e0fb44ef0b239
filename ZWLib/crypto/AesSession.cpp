/*
 * Runs one AES entry's keys: start derives a cipher key, an HMAC-SHA1 key and a verifier in one
 * PBKDF2 run. encrypt and decrypt then apply the counter-mode cipher and feed the HMAC the
 * ciphertext, and finish truncates the HMAC and ends the session. mac_ being non-null is what
 * marks the session active, and clear drops both parts.
 */
#include "AesSession.h"

#include <algorithm>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <vector>

namespace zw::crypto::detail {

namespace {

constexpr std::size_t kSha1Size = 20;

// Key material derived from the password: cipher key, authentication key, verifier. Wiped on
// every way out.
class DerivedKeys {
public:
    explicit DerivedKeys(std::size_t keySize)
        : keySize_(keySize), bytes_(2 * keySize + kAesVerifierSize) {}
    // Wiped on every exit from start, success or failure.
    ~DerivedKeys() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    DerivedKeys(const DerivedKeys&) = delete;
    DerivedKeys& operator=(const DerivedKeys&) = delete;

    MutableBytes all() { return bytes_; }
    ConstBytes cipherKey() const { return ConstBytes(bytes_).first(keySize_); }
    ConstBytes macKey() const { return ConstBytes(bytes_).subspan(keySize_, keySize_); }
    ConstBytes verifier() const { return ConstBytes(bytes_).last(kAesVerifierSize); }

private:
    std::size_t keySize_;
    // Cipher key, HMAC key, verifier in that order; for Aes256 that is 32 + 32 + 2 = 66 bytes.
    std::vector<std::uint8_t> bytes_;
};

// Returns an initialised HMAC-SHA1 context the caller frees, or null on any failure.
EVP_MAC_CTX* newHmacSha1(ConstBytes key) {
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (hmac == nullptr) {
        return nullptr;
    }
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    if (ctx == nullptr) {
        return nullptr;
    }
    // A writable array because OSSL_PARAM_construct_utf8_string takes a non-const char pointer.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_init(ctx, key.data(), key.size(), params) != 1) {
        EVP_MAC_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

} // namespace

AesSession::~AesSession() {
    clear();
}

// With mac_ null, active() is false and encrypt, decrypt and finish fail until the next start.
void AesSession::clear() {
    ctr_.clear();
    EVP_MAC_CTX_free(mac_);
    mac_ = nullptr;
}

bool AesSession::start(std::string_view password, AesStrength strength, ConstBytes salt,
                       std::array<std::uint8_t, kAesVerifierSize>& verifier) {
    // Cleared first, so a failed start leaves no key from an earlier one.
    clear();
    if (!isValidAesStrength(static_cast<std::uint8_t>(strength)) ||
        salt.size() != aesSaltSize(strength)) {
        return false;
    }
    DerivedKeys keys(aesKeySize(strength));
    // A single PBKDF2 output covers all three parts, which the DerivedKeys accessors then split.
    if (!pbkdf2HmacSha1(password, salt, kAesKeyIterations, keys.all()) ||
        !ctr_.init(keys.cipherKey())) {
        // Clears the counter too, in case it was initialised before the failure.
        clear();
        return false;
    }
    mac_ = newHmacSha1(keys.macKey());
    if (mac_ == nullptr) {
        clear();
        return false;
    }
    // The verifier is copied out before the destructor of keys wipes it.
    std::copy(keys.verifier().begin(), keys.verifier().end(), verifier.begin());
    return true;
}

bool AesSession::authenticate(ConstBytes encrypted) {
    // The MAC always covers ciphertext.
    return active() && EVP_MAC_update(mac_, encrypted.data(), encrypted.size()) == 1;
}

bool AesSession::encrypt(MutableBytes data) {
    // When encrypting, the MAC follows the cipher, so it sees the encrypted bytes.
    return active() && ctr_.apply(data) && authenticate(data);
}

bool AesSession::decrypt(MutableBytes data) {
    // When decrypting, the MAC comes first, while data still holds the ciphertext.
    return authenticate(data) && ctr_.apply(data);
}

bool AesSession::finish(AesAuthCode& code) {
    std::array<std::uint8_t, kSha1Size> full{};
    std::size_t written = 0;
    // SHA-1 yields 20 bytes; only the first 10 become the code.
    const bool ok = active() && EVP_MAC_final(mac_, full.data(), &written, full.size()) == 1 &&
                    written == full.size();
    if (ok) {
        std::copy_n(full.begin(), code.size(), code.begin());
    }
    OPENSSL_cleanse(full.data(), full.size());
    // The session ends whether or not the MAC succeeded.
    clear();
    return ok;
}

} // namespace zw::crypto::detail
