/*
 * Encrypts or decrypts in AES counter mode. init picks AES-128, -192 or -256 from a 16, 24 or 32
 * byte key and resets the counter. apply then XORs the data with a key stream made by encrypting
 * successive counter blocks in ECB mode. The stream position carries over between apply calls, so
 * data may come in chunks of any size, and clear wipes the key state and buffers.
 */
#include "ZWCrypto.h"

#include <algorithm>
#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zw::crypto {

namespace {

constexpr std::size_t kBlockSize = 16;
// Key stream is made several blocks at a time so that small chunks do not pay one cipher call
// per block.
constexpr std::size_t kStreamBlocks = 64;
constexpr std::size_t kStreamSize = kBlockSize * kStreamBlocks;

const EVP_CIPHER* ecbCipherForKey(std::size_t keySize) {
    switch (keySize) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// Adds one to the counter read as little-endian, carrying from byte 0 upward: 0xFF,0x00,… becomes
// 0x00,0x01,…, and all bytes 0xFF wrap to all zero.
void incrementLittleEndian(std::array<std::uint8_t, kBlockSize>& counter) {
    for (auto& byte : counter) {
        if (++byte != 0) {
            break;
        }
    }
}

} // namespace

struct ZipAesCtr::State {
    EVP_CIPHER_CTX* ctx = nullptr;
    std::array<std::uint8_t, kBlockSize> counter{};
    std::array<std::uint8_t, kStreamSize> counterBlocks{};
    std::array<std::uint8_t, kStreamSize> stream{};
    // Bytes of the stream already consumed; kStreamSize means none are left, so the next apply
    // refills first.
    std::size_t used = kStreamSize;

    ~State() {
        wipe();
        EVP_CIPHER_CTX_free(ctx);
    }

    void wipe() {
        if (ctx != nullptr) {
            EVP_CIPHER_CTX_reset(ctx);
        }
        OPENSSL_cleanse(counter.data(), counter.size());
        OPENSSL_cleanse(counterBlocks.data(), counterBlocks.size());
        OPENSSL_cleanse(stream.data(), stream.size());
        used = kStreamSize;
    }

    // The counter is raised before each block is copied, so after a wipe the first block encrypted
    // holds 1 and the second 2; one refill yields 64 blocks, 1024 bytes.
    bool refill() {
        for (std::size_t block = 0; block < kStreamBlocks; ++block) {
            incrementLittleEndian(counter);
            std::copy(counter.begin(), counter.end(), counterBlocks.begin() + block * kBlockSize);
        }
        int written = 0;
        if (EVP_EncryptUpdate(ctx, stream.data(), &written, counterBlocks.data(),
                              static_cast<int>(counterBlocks.size())) != 1 ||
            written != static_cast<int>(stream.size())) {
            return false;
        }
        used = 0;
        return true;
    }
};

ZipAesCtr::ZipAesCtr() : state_(std::make_unique<State>()) {
}
ZipAesCtr::~ZipAesCtr() = default;
ZipAesCtr::ZipAesCtr(ZipAesCtr&&) noexcept = default;
ZipAesCtr& ZipAesCtr::operator=(ZipAesCtr&&) noexcept = default;

bool ZipAesCtr::init(ConstBytes key) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    state_->wipe();
    const EVP_CIPHER* cipher = ecbCipherForKey(key.size());
    if (cipher == nullptr) {
        return false;
    }
    if (state_->ctx == nullptr) {
        state_->ctx = EVP_CIPHER_CTX_new();
        if (state_->ctx == nullptr) {
            return false;
        }
    }
    // Padding is off so that EncryptUpdate turns the 1024 counter bytes into exactly 1024 stream
    // bytes, which refill checks.
    if (EVP_EncryptInit_ex(state_->ctx, cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(state_->ctx, 0) != 1) {
        state_->wipe();
        return false;
    }
    return true;
}

bool ZipAesCtr::apply(MutableBytes data) {
    // The reset in wipe leaves the context without a cipher, so apply fails until init succeeds
    // again.
    if (!state_ || state_->ctx == nullptr || EVP_CIPHER_CTX_get0_cipher(state_->ctx) == nullptr) {
        return false;
    }
    State& s = *state_;
    std::size_t done = 0;
    while (done < data.size()) {
        if (s.used == kStreamSize && !s.refill()) {
            return false;
        }
        // Takes whichever is shorter, the rest of the stream or the rest of the data: with used at
        // 1000 and 50 bytes to go, 24 bytes are XORed now and a refill covers the other 26.
        const std::size_t n = std::min(kStreamSize - s.used, data.size() - done);
        for (std::size_t i = 0; i < n; ++i) {
            data[done + i] ^= s.stream[s.used + i];
        }
        s.used += n;
        done += n;
    }
    return true;
}

void ZipAesCtr::clear() {
    if (state_) {
        state_->wipe();
    }
}

} // namespace zw::crypto
