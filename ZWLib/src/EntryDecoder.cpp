/*
 * Turns one archive entry's stored bytes back into its data. The constructor opens the raw stream,
 * sorts out encryption and method, and sets the state; tryPassword() readies an encrypted entry;
 * decode() streams stored or inflated data to a sink while checking the size, the CRC and, for
 * AES, the authentication code. readData() is the path for the data bytes: it never reads past the
 * entry's data length and decrypts each chunk in place. A problem is kept as text, as Broken for
 * an entry that cannot be read or used, or as Damaged for data that reads but is not what was
 * stored.
 */
#include "EntryDecoder.h"

#include "ZipFormat.h"

#include <zlib.h>

#include <array>

namespace zw {

using namespace zwlib;

namespace {

// The size of each read from the entry and of each block of inflated output handed to the sink.
constexpr std::size_t ChunkSize = 64 * 1024;

// Why the data of an entry whose archive reads well is not what was stored.
constexpr char DoesNotInflate[] = "its data does not inflate";
constexpr char DoesNotMatchChecksum[] = "its data does not match its checksum";

// Owns a raw inflate stream for the length of one decode.
class Inflater {
public:
    // Negative window bits make zlib read raw deflate with no header, as ZIP stores it; a failed
    // init leaves ok_ false, so the destructor skips inflateEnd.
    Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_)
            inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Reads exactly n bytes; false when the entry's bytes end first.
bool readFull(RawEntryStream& raw, uint8_t* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        // A read of 0 means the entry's bytes have ended.
        const std::size_t part = raw.read(buffer + got, n - got);
        if (part == 0)
            return false;
        got += part;
    }
    return true;
}

} // namespace

EntryDecoder::EntryDecoder(ZipReader& reader, const ZipEntry& entry) : entry_(entry) {
    raw_ = reader.openRaw(entry);
    if (!raw_) {
        state_ = State::Broken;
        problem_ = reader.errorText();
        return;
    }
    method_ = entry.method;
    dataLength_ = entry.compressedSize;
    // Strong encryption is refused before any encryption header is read.
    if (entry.flags & entryFlag::StrongEncryption) {
        state_ = State::Unsupported;
        problem_ = "it uses strong encryption, which this library does not read";
        return;
    }
    if (entry.encrypted())
        prepareEncryption();
    else if (method_ == crypto::kAesMethod) {
        state_ = State::Broken;
        problem_ = "it is marked as AES encrypted but not as encrypted";
    }
    // For AES the method is by now the one from the extra field, so this checks the compression
    // inside the encryption; an unsupported method also replaces NeedsPassword, so no password is
    // asked for.
    if (state_ != State::Broken && method_ != compression::Stored &&
        method_ != compression::Deflated) {
        state_ = State::Unsupported;
        problem_ = "its compression method " + std::to_string(method_) + " is not supported";
    }
}

EntryDecoder::~EntryDecoder() {
    if (traditional_)
        traditional_->finish();
}

void EntryDecoder::prepareEncryption() {
    // Traditional encryption is the default; the AES branch replaces the cipher, the header size
    // and the overhead.
    std::size_t headerSize = crypto::kTraditionalHeaderSize;
    uint64_t overhead = headerSize; // the stored bytes that are not the entry's data
    cipher_ = Cipher::Traditional;
    if (method_ == crypto::kAesMethod) {
        const auto lookup = crypto::findAesExtraField(entry_.extra);
        if (lookup.status != crypto::ExtraFieldStatus::Found) {
            state_ = State::Broken;
            problem_ = "its AES extra field is missing or malformed";
            return;
        }
        cipher_ = Cipher::Aes;
        aesStrength_ = lookup.field.strength;
        method_ = lookup.field.compressionMethod;
        // AE-2 stores no CRC: the authentication code alone vouches for the data.
        checkCrc_ = lookup.field.vendorVersion == crypto::kAesVendorAe1;
        headerSize = crypto::aesHeaderSize(aesStrength_);
        overhead = crypto::aesOverhead(aesStrength_);
    }
    // Once the overhead is taken off, dataLength_ counts only the encrypted data, so readData
    // stops before the bytes that follow it.
    if (dataLength_ < overhead) {
        state_ = State::Broken;
        problem_ = "it is shorter than its encryption header";
        return;
    }
    dataLength_ -= overhead;
    cryptHeader_.resize(headerSize);
    // The header is read straight from raw_, not through readData, so it is neither counted
    // against dataLength_ nor decrypted.
    if (!readFull(*raw_, cryptHeader_.data(), headerSize)) {
        state_ = State::Broken;
        problem_ = "the archive ends inside its encryption header";
        return;
    }
    state_ = State::NeedsPassword;
}

bool EntryDecoder::tryPassword(const std::string& password) {
    // An empty password is refused without touching the state, so the caller can ask again.
    if (state_ != State::NeedsPassword || password.empty())
        return false;
    crypto::CryptoStatus status;
    if (cipher_ == Cipher::Aes) {
        // A fresh decryptor is made for each attempt, so a wrong password leaves nothing behind
        // for the next try; cryptHeader_ is kept and used again.
        aes_ = std::make_unique<crypto::AesDecryptor>();
        status = aes_->begin(password, aesStrength_, cryptHeader_);
    } else {
        traditional_ = std::make_unique<crypto::TraditionalDecryptor>();
        status = traditional_->begin(
            password, cryptHeader_,
            crypto::traditionalCheckByte(entry_.flags, entry_.crc32, entry_.modTime));
    }
    if (status == crypto::CryptoStatus::Ok) {
        state_ = State::Ready;
        return true;
    }
    // A wrong password keeps NeedsPassword for another try; any other failure makes the entry
    // Broken.
    if (status != crypto::CryptoStatus::WrongPassword) {
        state_ = State::Broken;
        problem_ = "its encryption header cannot be used";
    }
    return false;
}

std::size_t EntryDecoder::readData(uint8_t* buffer, std::size_t n) {
    // Never asks for more than the data left, so the stream does not read on into the
    // authentication code.
    const auto want = static_cast<std::size_t>(std::min<uint64_t>(n, dataLength_));
    const std::size_t got = raw_->read(buffer, want);
    dataLength_ -= got;
    std::span<uint8_t> chunk(buffer, got);
    // A failed AES update reports 0 bytes, which decode() then treats as data that has run out.
    if (cipher_ == Cipher::Aes && !aes_->update(chunk))
        return 0;
    if (cipher_ == Cipher::Traditional)
        traditional_->update(chunk);
    return got;
}

EntryDecoder::Result EntryDecoder::broken(std::string why) {
    problem_ = std::move(why);
    return Result::Broken;
}

EntryDecoder::Result EntryDecoder::damaged(std::string why) {
    problem_ = std::move(why);
    return Result::Damaged;
}

EntryDecoder::Result EntryDecoder::decode(const Sink& sink) {
    // An entry that never reached Ready reports the problem already recorded, or a general one.
    if (state_ != State::Ready)
        return broken(problem_.empty() ? "it cannot be decoded" : problem_);
    const uint64_t declared = entry_.uncompressedSize;
    uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<uint8_t> input(ChunkSize);
    // Every byte is counted and added to the CRC before it reaches the sink, so the size and
    // checksum checks cover exactly what was delivered.
    auto emit = [&](const uint8_t* data, std::size_t size) {
        crc = crc32_z(crc, data, size);
        produced += size;
        return sink(data, size);
    };

    if (method_ == compression::Stored) {
        // Stored data has no end marker of its own, so its two sizes must agree before anything is
        // read.
        if (dataLength_ != declared)
            return broken("its stored size differs from its declared size");
        while (dataLength_ > 0) {
            const std::size_t n = readData(input.data(), input.size());
            if (n == 0)
                return broken("the archive ends inside its data");
            if (!emit(input.data(), n))
                return Result::SinkFailed;
        }
    } else {
        Inflater inflater;
        if (!inflater.ok())
            throw std::bad_alloc();
        z_stream& z = inflater.stream();
        std::vector<uint8_t> output(ChunkSize);
        bool ended = false;
        while (!ended) {
            if (z.avail_in == 0) {
                const std::size_t n = readData(input.data(), input.size());
                // The stream wants more than the entry stores: its data was changed. Where
                // the archive itself ends first, it was cut short.
                if (n == 0 && dataLength_ == 0)
                    return damaged(DoesNotInflate);
                if (n == 0)
                    return broken("the archive ends inside its data");
                z.next_in = input.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR alone is not fatal: it only means this call could make no progress.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return damaged(DoesNotInflate);
            const std::size_t have = output.size() - z.avail_out;
            // No output while input is still waiting means inflate cannot go on with these bytes.
            if (rc == Z_BUF_ERROR && have == 0 && z.avail_in > 0)
                return damaged(DoesNotInflate);
            // Checked before emitting, so the sink never gets more than the declared size.
            // Example: with 100 declared and 90 produced, an output block of 20 is refused.
            if (have > declared - produced)
                return damaged("its data inflates past the size its headers give");
            if (have > 0 && !emit(output.data(), have))
                return Result::SinkFailed;
            ended = rc == Z_STREAM_END;
        }
        // Bytes changed inside the data may end the stream early: what it gave is not what was
        // stored, as its checksum shows. Where the checksum agrees, the headers' size is wrong.
        if (produced != declared) {
            // When the CRC can be checked, a mismatch is the likelier cause, so it is reported
            // first.
            if (checkCrc_ && crc != entry_.crc32)
                return damaged(DoesNotMatchChecksum);
            return damaged("its data does not inflate to the size its headers give");
        }
        // Whatever follows the deflate stream still counts for the authentication code.
        while (dataLength_ > 0)
            if (readData(input.data(), input.size()) == 0)
                return broken("the archive ends inside its data");
    }

    if (cipher_ == Cipher::Aes) {
        // The code is read straight from raw_ after the data, because dataLength_ does not include
        // it.
        std::array<uint8_t, crypto::kAesAuthCodeSize> code{};
        if (!readFull(*raw_, code.data(), code.size()) ||
            aes_->finish(code) != crypto::CryptoStatus::Ok)
            return broken("its authentication code does not match (wrong password or changed "
                          "data)");
    }
    // A CRC mismatch is not a failure here: the caller decides what to do, and foundCrc_ keeps the
    // value that was found.
    if (checkCrc_ && crc != entry_.crc32) {
        foundCrc_ = static_cast<uint32_t>(crc);
        return Result::CrcMismatch;
    }
    return Result::Ok;
}

} // namespace zw
