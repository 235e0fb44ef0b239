// Encryption building blocks of the compression library: the WinZip AES form (AE-1 / AE-2) and
// the traditional PKWARE form. Everything works on caller-sized chunks, so an entry of any size
// is encrypted or decrypted while it streams; nothing keeps a copy of the data or the password.
// Key material is wiped when an object finishes or is destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace zw::crypto {

using ConstBytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

enum class CryptoStatus {
    Ok,
    WrongPassword,        // the password verifier or check byte does not match
    BadHeader,            // header of the wrong size or an unknown strength
    AuthenticationFailed, // the data was changed: the authentication code does not match
    Failure,              // libcrypto or the random source failed
};

// ---- WinZip AES ------------------------------------------------------------------------------

// Values stored in the 0x9901 extra field; the number is the one written there.
enum class AesStrength : std::uint8_t { Aes128 = 1, Aes192 = 2, Aes256 = 3 };

inline constexpr std::uint16_t kAesMethod = 99; // compression method of an AES entry
inline constexpr std::uint16_t kAesExtraFieldId = 0x9901;
inline constexpr std::size_t kAesExtraFieldSize = 11; // 4-byte header and 7 data bytes
inline constexpr std::uint16_t kAesVendorAe1 = 1;     // CRC-32 stored and checked
inline constexpr std::uint16_t kAesVendorAe2 = 2;     // CRC-32 stored as 0, not checked
inline constexpr std::size_t kAesVerifierSize = 2;
inline constexpr std::size_t kAesAuthCodeSize = 10;
inline constexpr unsigned kAesKeyIterations = 1000;

bool isValidAesStrength(std::uint8_t value);
std::size_t aesKeySize(AesStrength strength);    // 16, 24, 32
std::size_t aesSaltSize(AesStrength strength);   // 8, 12, 16
std::size_t aesHeaderSize(AesStrength strength); // salt and verifier, before the data
// Header and authentication code: an AES entry's compressed size is at least this.
std::size_t aesOverhead(AesStrength strength);

using AesAuthCode = std::array<std::uint8_t, kAesAuthCodeSize>;

// PBKDF2 with HMAC-SHA1, filling `out` completely. False only when libcrypto fails.
[[nodiscard]] bool pbkdf2HmacSha1(std::string_view password, ConstBytes salt, unsigned iterations,
                                  MutableBytes out);

// AES in counter mode as ZIP uses it: a 16-byte little-endian counter starting at 1 (not the
// big-endian counter of standard CTR). Encrypting and decrypting are the same operation.
class ZipAesCtr {
public:
    ZipAesCtr();
    ~ZipAesCtr();
    ZipAesCtr(ZipAesCtr&&) noexcept;
    ZipAesCtr& operator=(ZipAesCtr&&) noexcept;

    // Key of 16, 24 or 32 bytes; resets the counter to 1.
    [[nodiscard]] bool init(ConstBytes key);
    // Applies the key stream in place; chunks may split blocks anywhere.
    [[nodiscard]] bool apply(MutableBytes data);
    // Wipes the key schedule and the unused key stream.
    void clear();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The 0x9901 extra field of an AES entry.
struct AesExtraField {
    std::uint16_t vendorVersion = kAesVendorAe2; // 1 (AE-1) or 2 (AE-2)
    AesStrength strength = AesStrength::Aes256;
    std::uint16_t compressionMethod = 0; // the method the data was compressed with
};

enum class ExtraFieldStatus { Found, Absent, Malformed };

struct AesExtraFieldLookup {
    ExtraFieldStatus status = ExtraFieldStatus::Absent;
    AesExtraField field;
};

// The complete field, header included, ready to append to a header's extra data.
std::array<std::uint8_t, kAesExtraFieldSize> buildAesExtraField(const AesExtraField& field);

// Walks a header's whole extra data. Malformed: a record runs past the end of the data, or the
// 0x9901 record is not 7 bytes, has an unknown vendor version, vendor id or strength.
AesExtraFieldLookup findAesExtraField(ConstBytes extraData);

// Writes one AES entry: begin, write header() before the data, update() every chunk of the
// compressed data, then write the code finish() returns after it.
class AesEncryptor {
public:
    AesEncryptor();
    ~AesEncryptor();
    AesEncryptor(AesEncryptor&&) noexcept;
    AesEncryptor& operator=(AesEncryptor&&) noexcept;

    // Makes a fresh random salt and derives the keys. False when libcrypto or the random source
    // fails.
    [[nodiscard]] bool begin(std::string_view password, AesStrength strength);
    // Salt and password verifier; aesHeaderSize(strength) bytes, valid after begin().
    ConstBytes header() const;
    // Encrypts in place.
    [[nodiscard]] bool update(MutableBytes data);
    // The authentication code over all encrypted data; wipes the keys.
    [[nodiscard]] bool finish(AesAuthCode& code);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads one AES entry: begin with the header read before the data, update() every chunk of the
// encrypted data, then finish() with the 10 bytes after it. Decrypted data is not authentic
// until finish() answers Ok.
class AesDecryptor {
public:
    AesDecryptor();
    ~AesDecryptor();
    AesDecryptor(AesDecryptor&&) noexcept;
    AesDecryptor& operator=(AesDecryptor&&) noexcept;

    // header: salt and verifier, aesHeaderSize(strength) bytes. Answers Ok, WrongPassword,
    // BadHeader or Failure.
    [[nodiscard]] CryptoStatus begin(std::string_view password, AesStrength strength,
                                     ConstBytes header);
    // Decrypts in place.
    [[nodiscard]] bool update(MutableBytes data);
    // Compares the stored code in constant time and wipes the keys. Answers Ok,
    // AuthenticationFailed (also for a code of the wrong size) or Failure.
    [[nodiscard]] CryptoStatus finish(ConstBytes authCode);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---- Traditional PKWARE encryption -----------------------------------------------------------

inline constexpr std::size_t kTraditionalHeaderSize = 12;

// One step of the CRC-32 (reflected polynomial 0xEDB88320) on the running register, without
// the initial and final inversion: what the traditional cipher's key schedule uses.
std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte);

// The byte the last header byte must equal: the high byte of the DOS time when the entry has a
// data descriptor (general-purpose bit 3), the high byte of the CRC-32 otherwise.
std::uint8_t traditionalCheckByte(std::uint16_t generalPurposeFlags, std::uint32_t crc32,
                                  std::uint16_t dosTime);

class TraditionalEncryptor {
public:
    TraditionalEncryptor();
    ~TraditionalEncryptor();
    TraditionalEncryptor(const TraditionalEncryptor&) = delete;
    TraditionalEncryptor& operator=(const TraditionalEncryptor&) = delete;

    // Makes the 12-byte header: 11 random bytes and the check byte, encrypted. False when the
    // random source fails.
    [[nodiscard]] bool begin(std::string_view password, std::uint8_t checkByte);
    // The encrypted header, written before the data; valid after begin().
    ConstBytes header() const;
    // Encrypts in place.
    void update(MutableBytes data);
    // Wipes the keys; header() stays valid.
    void finish();

private:
    std::array<std::uint32_t, 3> keys_{};
    std::array<std::uint8_t, kTraditionalHeaderSize> header_{};
    bool ready_ = false;
};

class TraditionalDecryptor {
public:
    TraditionalDecryptor();
    ~TraditionalDecryptor();
    TraditionalDecryptor(const TraditionalDecryptor&) = delete;
    TraditionalDecryptor& operator=(const TraditionalDecryptor&) = delete;

    // header: the 12 bytes before the data. Answers Ok, WrongPassword (the decrypted check byte
    // differs from expectedCheck) or BadHeader (wrong size). A wrong password passes this check
    // once in 256 times; the entry's CRC-32 catches it then.
    [[nodiscard]] CryptoStatus begin(std::string_view password, ConstBytes header,
                                     std::uint8_t expectedCheck);
    // Decrypts in place.
    void update(MutableBytes data);
    // Wipes the keys.
    void finish();

private:
    std::array<std::uint32_t, 3> keys_{};
};

} // namespace zw::crypto
