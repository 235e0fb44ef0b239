// Turns one entry's stored bytes back into its content: decryption (WinZip AES or traditional
// PKWARE), then stored or deflated data. The output never grows past the entry's declared size,
// so a stream that would expand further (a deflate bomb, a lying size) stops there as broken.
#pragma once

#include "ZWCrypto.h"
#include "ZipReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zw {

class EntryDecoder {
public:
    enum class State {
        Ready,         // decode() may run
        NeedsPassword, // encrypted: tryPassword() until it answers true
        Unsupported,   // a compression method or encryption this library does not read
        Broken         // the entry's bytes cannot be read; problem() says why
    };

    // Receives the content in order; false stops the decoding (the output could not be kept).
    using Sink = std::function<bool(const uint8_t* data, std::size_t size)>;

    enum class Result {
        Ok,
        CrcMismatch, // the content is complete but its CRC-32 differs; foundCrc() holds it
        Damaged,     // the data was changed: it does not inflate or does not match its
                     // checksum; problem() says which
        Broken,      // problem() says why
        SinkFailed
    };

    EntryDecoder(zwlib::ZipReader& reader, const zwlib::ZipEntry& entry);
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    State state() const { return state_; }
    const std::string& problem() const { return problem_; }
    // The password is checked against the entry's encryption header only; a wrong password that
    // passes that check shows up as a CRC or authentication failure when decoding.
    bool tryPassword(const std::string& password);
    Result decode(const Sink& sink);
    uint32_t foundCrc() const { return foundCrc_; }

private:
    void prepareEncryption();
    std::size_t readData(uint8_t* buffer, std::size_t n);
    Result broken(std::string why);
    Result damaged(std::string why);

    const zwlib::ZipEntry& entry_;
    std::unique_ptr<zwlib::RawEntryStream> raw_;
    State state_ = State::Ready;
    std::string problem_;
    uint16_t method_ = 0;
    bool checkCrc_ = true;
    uint64_t dataLength_ = 0; // stored bytes after any encryption header, before any auth code

    enum class Cipher { None, Traditional, Aes } cipher_ = Cipher::None;
    std::vector<uint8_t> cryptHeader_;
    crypto::AesStrength aesStrength_ = crypto::AesStrength::Aes256;
    std::unique_ptr<crypto::AesDecryptor> aes_;
    std::unique_ptr<crypto::TraditionalDecryptor> traditional_;
    uint32_t foundCrc_ = 0;
};

} // namespace zw
