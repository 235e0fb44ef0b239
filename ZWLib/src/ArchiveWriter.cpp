/*
 * Builds a classic ZIP archive in a temporary file beside the target, then puts it in place. The
 * constructor creates that file, and the caller then adds content. It can copy the old archive's
 * prefix and entries, add folders, or stream new entries through beginEntry, writeEntryData and
 * finishEntry, or abandon them. Central directory records pile up in central_ and are written only
 * by finish, and commit moves the file onto the target. Every write is checked against the classic
 * size and entry limits first. Until commit succeeds, the destructor deletes the temporary file.
 */
#include "ArchiveWriter.h"

#include "Errors.h"
#include "ZWCrypto.h"
#include "ZipFormat.h"

namespace zw {
namespace {

// An archive holds the user's private files: only its owner may read a new one.
constexpr uint32_t kNewArchiveMode = 0600;
// Each copyBytes pass reads and writes at most this many bytes.
constexpr size_t kCopyChunk = 256 * 1024;
// Where the CRC-32 and the two sizes sit in a local header.
constexpr uint64_t kLocalCrcOffset = 14;
const std::string kLimitText =
    "The archive would reach 4 GB or 65535 entries, and this program writes archives in the "
    "classic ZIP form only, which holds less than 4 GB and fewer than 65,535 entries. Nothing was "
    "changed.";

} // namespace

// When replacing, the new file takes the existing archive's mode; otherwise it keeps the
// owner-only mode.
ArchiveWriter::ArchiveWriter(const std::filesystem::path& target,
                             const std::optional<FileInfo>& keepModeOf)
    : target_(target), replacing_(keepModeOf.has_value()) {
    // What an interrupted add to this archive left behind goes first.
    removeStaleTemporaries(folderOf(target), archiveTemporaryPrefix(target));
    out_.createUniqueIn(folderOf(target), archiveTemporaryPrefix(target), kNewArchiveMode);
    if (keepModeOf)
        out_.setMode(keepModeOf->mode);
}

// Without commit, the temporary file is removed, so a failed or abandoned add leaves the target
// untouched.
ArchiveWriter::~ArchiveWriter() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(out_.path(), ignored);
    }
}

// Throws once the output would pass kMaxClassicSize or the entry count has reached kMaxEntries.
// Callers check before they write, so offsets stay within the 32-bit fields.
void ArchiveWriter::checkSize(uint64_t more) const {
    if (out_.position() + more > kMaxClassicSize || central_.size() >= kMaxEntries)
        throw CommandFailed(ZL_MSG_LIMIT, kLimitText);
}

// The offset is taken before writing, so it points at the header's first byte; finishEntry patches
// from it.
void ArchiveWriter::placeHeader(EntryHeader& header) {
    header.localHeaderOffset = uint32_t(out_.position());
    const auto local = localHeaderBytes(header);
    out_.write(local.data(), local.size());
}

void ArchiveWriter::beginEntry(EntryHeader header, const std::string& password) {
    using namespace zw::crypto;
    if (open_)
        throw std::logic_error("an entry is already open");
    std::optional<AesEncryptor> encryptor;
    // With a password, the entry gets an AE-2 AES-256 extra field in both its local and central
    // extras. The real compression method is saved in that field, and the header's method becomes
    // kAesMethod.
    if (!password.empty()) {
        AesExtraField field;
        field.vendorVersion = kAesVendorAe2;
        field.strength = AesStrength::Aes256;
        field.compressionMethod = header.method;
        const auto block = buildAesExtraField(field);
        header.localExtra.insert(header.localExtra.end(), block.begin(), block.end());
        header.centralExtra.insert(header.centralExtra.end(), block.begin(), block.end());
        header.method = kAesMethod;
        header.flags |= zwlib::entryFlag::Encrypted;
        header.versionNeeded = kVersionNeededAes;
        encryptor.emplace();
        if (!encryptor->begin(password, AesStrength::Aes256))
            throw std::runtime_error("encryption could not start");
    }
    checkSize(zwlib::recordSize::LocalHeader + header.name.size() + header.localExtra.size());
    placeHeader(header);
    WrittenEntry& entry = open_.emplace();
    entry.header = std::move(header);
    // dataStart is set before the encryptor's header is written. The stored size then counts that
    // header, the data and the trailing authentication code.
    entry.dataStart = out_.position();
    if (encryptor) {
        const auto head = encryptor->header();
        checkSize(head.size());
        out_.write(head.data(), head.size());
        entry.encryptor = std::move(encryptor);
    }
}

void ArchiveWriter::writeEntryData(uint8_t* data, size_t size) {
    if (!open_)
        throw std::logic_error("no entry is open");
    checkSize(size);
    // The buffer is passed to the encryptor before it is written, so the encryptor is expected to
    // work in place.
    if (open_->encryptor && !open_->encryptor->update({data, size}))
        throw std::runtime_error("encryption failed");
    out_.write(data, size);
}

void ArchiveWriter::finishEntry(uint32_t crc32, uint64_t sourceSize) {
    if (!open_)
        throw std::logic_error("no entry is open");
    EntryHeader& header = open_->header;
    // The authentication code goes straight after the data and counts towards the stored size.
    if (open_->encryptor) {
        zw::crypto::AesAuthCode code{};
        if (!open_->encryptor->finish(code))
            throw std::runtime_error("encryption failed");
        checkSize(code.size());
        out_.write(code.data(), code.size());
    }
    const uint64_t stored = out_.position() - open_->dataStart;
    if (sourceSize > kMaxClassicSize || stored > kMaxClassicSize)
        throw CommandFailed(ZL_MSG_LIMIT, kLimitText);
    // AE-2: the authentication code protects the data instead of the CRC.
    header.crc32 = open_->encryptor ? 0 : crc32;
    header.compressedSize = uint32_t(stored);
    header.uncompressedSize = uint32_t(sourceSize);
    std::vector<uint8_t> fields;
    putLe32(fields, header.crc32);
    putLe32(fields, header.compressedSize);
    putLe32(fields, header.uncompressedSize);
    // The sizes are only known now, so the CRC and both sizes are overwritten in the local header
    // already on disk.
    out_.patch(header.localHeaderOffset + kLocalCrcOffset, fields.data(), fields.size());
    central_.push_back(centralHeaderBytes(header));
    open_.reset();
}

// Cuts the file back to where the open entry's header began, removing its partial data. No central
// record was added for it.
void ArchiveWriter::abandonEntry() {
    if (!open_)
        return;
    out_.truncate(open_->header.localHeaderOffset);
    open_.reset();
}

// Folder entries carry no data, so their headers are written as stored and complete, with no
// patching.
void ArchiveWriter::addFolder(EntryHeader header) {
    header.method = zwlib::compression::Stored;
    checkSize(zwlib::recordSize::LocalHeader + header.name.size() + header.localExtra.size());
    placeHeader(header);
    central_.push_back(centralHeaderBytes(header));
}

bool ArchiveWriter::copyBytes(zwlib::ZipReader& reader, uint64_t offset, uint64_t length,
                              const std::function<void(uint64_t)>& progress) {
    zwlib::RawEntryStream raw(reader, offset, length);
    std::vector<uint8_t> chunk(kCopyChunk);
    while (const size_t n = raw.read(chunk.data(), chunk.size())) {
        out_.write(chunk.data(), n);
        progress(n);
    }
    // Succeeds only when the stream reports no failure and all length bytes were consumed.
    return !raw.failed() && raw.remaining() == 0;
}

void ArchiveWriter::copyPrefix(zwlib::ZipReader& reader, uint64_t length) {
    checkSize(length);
    if (!copyBytes(reader, 0, length, [](uint64_t) {}))
        throw CommandFailed(ZL_MSG_BAD_ARCHIVE, "The archive could not be read. Nothing was "
                                                "changed.");
}

void ArchiveWriter::copyEntry(zwlib::ZipReader& reader, const zwlib::ZipEntry& entry,
                              const std::function<void(uint64_t)>& progress) {
    const auto local = reader.readLocalHeader(entry);
    if (!local || local->rawName != entry.rawName)
        throw CommandFailed(ZL_MSG_BAD_ARCHIVE,
                            "The archive entry \"" + entry.name +
                                "\" is damaged: its local header does not match the directory. "
                                "Nothing was changed.");
    // The copy spans from the local header to the end of the data, plus any descriptor. With a
    // header at 100, data at 146, 1000 compressed bytes and a 16-byte descriptor, end is 1162 and
    // length 1062.
    uint64_t end = local->dataOffset + entry.compressedSize;
    if (entry.hasDataDescriptor()) {
        const auto descriptor = reader.readDataDescriptor(entry, *local);
        if (!descriptor)
            throw CommandFailed(ZL_MSG_BAD_ARCHIVE, "The archive entry \"" + entry.name +
                                                        "\" has no valid data descriptor. "
                                                        "Nothing was changed.");
        end += descriptor->byteLength;
    }
    const uint64_t length = end - entry.localHeaderOffset;
    if (entry.compressedSize > kMaxClassicSize || entry.uncompressedSize > kMaxClassicSize)
        throw CommandFailed(ZL_MSG_LIMIT, kLimitText);
    checkSize(length);

    EntryHeader header;
    header.name = entry.rawName;
    header.versionMadeBy = entry.versionMadeBy;
    header.versionNeeded = entry.versionNeeded;
    header.flags = entry.flags;
    header.method = entry.method;
    header.modified = {entry.modDate, entry.modTime};
    header.crc32 = entry.crc32;
    header.compressedSize = uint32_t(entry.compressedSize);
    header.uncompressedSize = uint32_t(entry.uncompressedSize);
    header.internalAttributes = entry.internalAttributes;
    header.externalAttributes = entry.externalAttributes;
    header.comment = entry.rawComment;
    // The copied bytes land at the current output position, so the new central record must point
    // there, not at the old offset.
    header.localHeaderOffset = uint32_t(out_.position());
    // The classic fields hold the real values now, so a ZIP64 block would only contradict them.
    if (!appendExtraBlocks(header.centralExtra, entry.extra, {zwlib::extraField::Zip64}))
        header.centralExtra = entry.extra;

    if (!copyBytes(reader, entry.localHeaderOffset, length, progress))
        throw CommandFailed(ZL_MSG_BAD_ARCHIVE, "The archive could not be read while copying \"" +
                                                    entry.name + "\". Nothing was changed.");
    central_.push_back(centralHeaderBytes(header));
}

void ArchiveWriter::finish(const std::string& comment) {
    // At most the first 65535 bytes of the comment are kept.
    const std::string stored = comment.substr(0, 0xFFFF);
    uint64_t centralSize = 0;
    for (const auto& record : central_)
        centralSize += record.size();
    // The whole tail, meaning the central directory, end record and comment, is checked before
    // anything is written, so a limit error leaves the file without a directory.
    if (out_.position() + centralSize + zwlib::recordSize::EndOfCentralDir + stored.size() >
            kMaxClassicSize ||
        central_.size() > kMaxEntries)
        throw CommandFailed(ZL_MSG_LIMIT, kLimitText);
    const auto centralOffset = uint32_t(out_.position());
    for (const auto& record : central_)
        out_.write(record.data(), record.size());
    const auto end =
        endRecordBytes(uint16_t(central_.size()), uint32_t(centralSize), centralOffset, stored);
    out_.write(end.data(), end.size());
    // The data is flushed to disk before the file is closed and can be committed.
    out_.sync();
    out_.close();
    finished_ = true;
}

void ArchiveWriter::commit() {
    if (!finished_)
        throw std::logic_error("commit before finish");
    // A new archive is placed only if nothing exists at the target yet, so a file created there
    // meanwhile makes the command fail rather than be overwritten.
    if (replacing_)
        replaceFile(out_.path(), target_);
    else if (!placeNewFile(out_.path(), target_))
        throw CommandFailed(ZL_MSG_WRITE_FAILED, "The archive \"" + target_.string() +
                                                     "\" was made by another program while this "
                                                     "add ran. Nothing was changed.");
    committed_ = true;
}

} // namespace zw
