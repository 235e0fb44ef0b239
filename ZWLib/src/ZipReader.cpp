#include "ZipReader.h"

#include "EndRecords.h"
#include "EntryName.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <span>

namespace zwlib {

namespace {

// The largest central-directory entry the format can hold: its fixed part and a name, an extra
// field and a comment of 65,535 bytes each.
constexpr std::size_t kLargestCentralEntry = recordSize::CentralHeader + 3 * 0xFFFF;
// How much of the directory is read at a time; always more than the largest entry.
constexpr std::size_t kDirectoryStep = std::size_t(1) << 20;
static_assert(kDirectoryStep > kLargestCentralEntry);
// Room set aside for the entries before their number is borne out by the directory.
constexpr std::size_t kEntriesPerStep = kDirectoryStep / recordSize::CentralHeader;

// True when [start, start + length) lies within [0, limit), without overflowing.
bool fits(uint64_t start, uint64_t length, uint64_t limit) {
    return start <= limit && length <= limit - start;
}

std::string asString(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void readHeaderFields(ByteReader& reader, HeaderFields& fields) {
    fields.versionNeeded = reader.u16();
    fields.flags = reader.u16();
    fields.method = reader.u16();
    fields.modTime = reader.u16();
    fields.modDate = reader.u16();
    fields.crc32 = reader.u32();
    fields.compressedSize = reader.u32();
    fields.uncompressedSize = reader.u32();
}

} // namespace

bool ZipEntry::encrypted() const {
    return (flags & entryFlag::Encrypted) != 0;
}

bool ZipEntry::hasDataDescriptor() const {
    return (flags & entryFlag::DataDescriptor) != 0;
}

bool ZipEntry::isDirectory() const {
    // A Unix name may end in "\" and still name a file.
    return !rawName.empty() &&
           (rawName.back() == '/' ||
            (rawName.back() == '\\' && separators() == NameSeparators::SlashAndBackslash));
}

std::optional<uint32_t> ZipEntry::unixMode() const {
    const uint32_t mode = externalAttributes >> 16;
    if (hostSystem() != hostSystem::Unix || mode == 0)
        return std::nullopt;
    return mode;
}

bool ZipEntry::isSymlink() const {
    constexpr uint32_t TypeMask = 0170000, SymlinkType = 0120000;
    auto mode = unixMode();
    return mode && (*mode & TypeMask) == SymlinkType;
}

std::size_t RawEntryStream::read(uint8_t* buffer, std::size_t n) {
    if (failed_ || remaining_ == 0)
        return 0;
    const auto want = static_cast<std::size_t>(std::min<uint64_t>(n, remaining_));
    const std::size_t got = reader_.readSome(offset_, buffer, want);
    offset_ += got;
    remaining_ -= got;
    if (got < want)
        failed_ = true;
    return got;
}

bool ZipReader::fail(std::string text) {
    error_ = std::move(text);
    return false;
}

std::size_t ZipReader::readSome(uint64_t offset, void* buffer, std::size_t n) {
    return file_.readAt(offset, buffer, n);
}

bool ZipReader::readAt(uint64_t offset, void* buffer, std::size_t n) {
    return fits(offset, n, fileSize_) && readSome(offset, buffer, n) == n;
}

bool ZipReader::open(const std::filesystem::path& path) {
    error_.clear();
    entries_.clear();
    rawComment_.clear();
    prefixShift_ = 0;
    const auto size = file_.open(path);
    if (!size)
        return fail("cannot open the archive");
    fileSize_ = *size;
    try {
        return locateEndRecord() && readCentralDirectory() && checkLayout();
    } catch (const std::bad_alloc&) {
        entries_.clear();
        return fail("not enough memory for the central directory");
    }
}

bool ZipReader::locateEndRecord() {
    const auto read = [this](uint64_t offset, void* buffer, std::size_t n) {
        return readAt(offset, buffer, n);
    };
    EndRecords records;
    switch (readEndRecords(read, fileSize_, records)) {
    case EndRecordsFault::None:
        break;
    case EndRecordsFault::NoEndRecord:
        return fail(fileSize_ < recordSize::EndOfCentralDir
                        ? "not a ZIP archive: the file is too short"
                        : "not a ZIP archive: no end of central directory record");
    case EndRecordsFault::Unreadable:
        return fail("cannot read the end of the archive");
    case EndRecordsFault::Zip64RecordMissing:
        return fail("the ZIP64 end of central directory record is missing or misplaced");
    case EndRecordsFault::RecordsDisagree:
        return fail("the end of central directory records disagree");
    case EndRecordsFault::DirectoryPastRoom:
        return fail("the central directory does not fit in front of its end record");
    case EndRecordsFault::CountPastDirectory:
        return fail("the entry count does not fit the central directory");
    }
    rawComment_ = records.classic.comment;
    if (records.thisDisk != 0 || records.centralDisk != 0 ||
        records.entriesHere != records.totalEntries ||
        (records.zip64 && (records.locatorRecordDisk != 0 || records.locatorDiskCount > 1)))
        return fail("the archive is part of a multi-volume set");
    entryCount_ = records.totalEntries;
    centralDirSize_ = records.centralSize;
    centralDirOffset_ = records.centralOffset;
    centralDirEnd_ = records.directoryEnd();
    return true;
}

bool ZipReader::readCentralDirectory() {
    // The end records were checked against the file: the directory fits in front of them and
    // can hold the entries it counts.
    const uint64_t expectedStart = centralDirEnd_ - centralDirSize_;
    // The directory normally ends where the end record starts; when it does not begin at the
    // stated offset, data in front of the archive (a self-extractor stub) moved everything.
    uint64_t start = expectedStart;
    if (centralDirOffset_ != expectedStart && entryCount_ > 0) {
        uint8_t sig[4];
        if (!readAt(expectedStart, sig, 4) || readLe32(sig) != signature::CentralHeader)
            start = centralDirOffset_;
    }
    prefixShift_ = static_cast<int64_t>(start - centralDirOffset_);

    centralDirOffset_ = start;

    // Read in steps, each entry checked as it comes: an end record may claim a directory far
    // larger than the entries the file holds, and what it claims is never allocated at once.
    // The window always holds the largest possible entry, or all that is left of the
    // directory, so an entry that runs past the directory is told as before.
    const uint64_t end = start + centralDirSize_;
    uint64_t next = start; // the first byte of the directory not yet in the window
    std::vector<uint8_t> window;
    std::size_t used = 0; // bytes of the window already parsed
    entries_.reserve(static_cast<std::size_t>(std::min<uint64_t>(entryCount_, kEntriesPerStep)));
    for (uint64_t i = 0; i < entryCount_; ++i) {
        if (window.size() - used < kLargestCentralEntry && next < end) {
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(used));
            used = 0;
            const auto step =
                static_cast<std::size_t>(std::min<uint64_t>(kDirectoryStep, end - next));
            const std::size_t kept = window.size();
            window.resize(kept + step);
            if (!readAt(next, window.data() + kept, step))
                return fail("cannot read the central directory");
            next += step;
        }
        ByteReader reader(std::span<const uint8_t>(window).subspan(used));
        ZipEntry entry;
        entry.index = static_cast<uint32_t>(i);
        if (!parseCentralEntry(reader, entry))
            return false;
        used += reader.position();
        entries_.push_back(std::move(entry));
    }
    return true;
}

bool ZipReader::parseCentralEntry(ByteReader& reader, ZipEntry& entry) {
    const std::string where = "central directory entry " + std::to_string(entry.index + 1);
    if (reader.u32() != signature::CentralHeader)
        return fail(where + " has a wrong signature");
    entry.versionMadeBy = reader.u16();
    readHeaderFields(reader, entry);
    const uint16_t nameLength = reader.u16();
    const uint16_t extraLength = reader.u16();
    const uint16_t commentLength = reader.u16();
    entry.diskStart = reader.u16();
    entry.internalAttributes = reader.u16();
    entry.externalAttributes = reader.u32();
    entry.localHeaderOffset = reader.u32();
    entry.rawName = asString(reader.bytes(nameLength));
    auto extra = reader.bytes(extraLength);
    entry.extra.assign(extra.begin(), extra.end());
    entry.rawComment = asString(reader.bytes(commentLength));
    if (!reader.ok())
        return fail(where + " runs past the end of the central directory");
    if (entry.rawName.empty())
        return fail(where + " has no name");

    // The ZIP64 field holds, in this order, exactly the values whose classic field is a
    // placeholder.
    const bool needsUncompressed = entry.uncompressedSize == Zip64Marker32;
    const bool needsCompressed = entry.compressedSize == Zip64Marker32;
    const bool needsOffset = entry.localHeaderOffset == Zip64Marker32;
    const bool needsDisk = entry.diskStart == Zip64Marker16;
    if (needsUncompressed || needsCompressed || needsOffset || needsDisk) {
        auto field = findExtraField(entry.extra, extraField::Zip64);
        if (!field)
            return fail(where + " lacks its ZIP64 extra field");
        ByteReader zip64(*field);
        if (needsUncompressed)
            entry.uncompressedSize = zip64.u64();
        if (needsCompressed)
            entry.compressedSize = zip64.u64();
        if (needsOffset)
            entry.localHeaderOffset = zip64.u64();
        if (needsDisk)
            entry.diskStart = zip64.u32();
        if (!zip64.ok())
            return fail(where + " has a short ZIP64 extra field");
    }
    if (entry.diskStart != 0)
        return fail("the archive is part of a multi-volume set");
    if (entry.localHeaderOffset >
        std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(prefixShift_))
        return fail(where + " has an impossible local header offset");
    entry.localHeaderOffset += static_cast<uint64_t>(prefixShift_);

    entry.name = decodeEntryName(entry.rawName, entry.flags, entry.versionMadeBy, entry.extra);
    entry.comment = decodeEntryText(entry.rawComment, (entry.flags & entryFlag::Utf8Text) != 0,
                                    entry.versionMadeBy);
    return true;
}

bool ZipReader::checkLayout() {
    // Each local record lies before the central directory and ends before the next one starts;
    // an offset or size that breaks this would make two entries share bytes or read the
    // directory itself as data.
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return entries_[a].localHeaderOffset < entries_[b].localHeaderOffset;
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        ZipEntry& entry = entries_[order[k]];
        const uint64_t limit =
            k + 1 < order.size() ? entries_[order[k + 1]].localHeaderOffset : centralDirOffset_;
        if (!fits(entry.localHeaderOffset, recordSize::LocalHeader, limit) ||
            !fits(entry.localHeaderOffset + recordSize::LocalHeader, entry.compressedSize, limit))
            return fail("the size or offset of \"" + entry.name +
                        "\" overlaps another entry or the central directory");
        entry.recordLimit = limit;
    }
    return true;
}

std::optional<LocalHeader> ZipReader::readLocalHeader(const ZipEntry& entry) {
    const std::string where = "the local header of \"" + entry.name + "\"";
    uint8_t fixed[recordSize::LocalHeader];
    if (!fits(entry.localHeaderOffset, sizeof fixed, entry.recordLimit) ||
        !readAt(entry.localHeaderOffset, fixed, sizeof fixed) ||
        readLe32(fixed) != signature::LocalHeader) {
        fail(where + " is missing");
        return std::nullopt;
    }
    ByteReader reader(fixed);
    reader.skip(4);
    LocalHeader local;
    readHeaderFields(reader, local);
    const uint16_t nameLength = reader.u16();
    const uint16_t extraLength = reader.u16();

    const uint64_t variableStart = entry.localHeaderOffset + recordSize::LocalHeader;
    const uint64_t variableLength = uint64_t(nameLength) + extraLength;
    if (!fits(variableStart, variableLength, entry.recordLimit)) {
        fail(where + " runs into the next entry");
        return std::nullopt;
    }
    std::vector<uint8_t> variable(static_cast<std::size_t>(variableLength));
    if (!readAt(variableStart, variable.data(), variable.size())) {
        fail(where + " is cut short");
        return std::nullopt;
    }
    local.rawName.assign(reinterpret_cast<const char*>(variable.data()), nameLength);
    local.extra.assign(variable.begin() + nameLength, variable.end());
    local.dataOffset = variableStart + variableLength;
    if (!fits(local.dataOffset, entry.compressedSize, entry.recordLimit)) {
        fail("the data of \"" + entry.name + "\" runs into the next entry");
        return std::nullopt;
    }
    if (auto field = findExtraField(local.extra, extraField::Zip64)) {
        local.zip64 = true;
        ByteReader zip64(*field);
        const uint64_t uncompressed = zip64.u64();
        const uint64_t compressed = zip64.u64();
        if (zip64.ok() && local.uncompressedSize == Zip64Marker32)
            local.uncompressedSize = uncompressed;
        if (zip64.ok() && local.compressedSize == Zip64Marker32)
            local.compressedSize = compressed;
    }
    return local;
}

std::unique_ptr<RawEntryStream> ZipReader::openRaw(const ZipEntry& entry) {
    auto local = readLocalHeader(entry);
    if (!local)
        return nullptr;
    return std::make_unique<RawEntryStream>(*this, local->dataOffset, entry.compressedSize);
}

std::optional<DataDescriptor> ZipReader::readDataDescriptor(const ZipEntry& entry,
                                                            const LocalHeader& local) {
    if (!entry.hasDataDescriptor())
        return std::nullopt;
    const uint64_t start = local.dataOffset + entry.compressedSize;
    if (start > entry.recordLimit)
        return std::nullopt;
    uint8_t bytes[24] = {};
    const auto available =
        static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, entry.recordLimit - start));
    if (!readAt(start, bytes, available))
        return std::nullopt;

    const bool wide = local.zip64 || entry.compressedSize > Zip64Marker32 ||
                      entry.uncompressedSize > Zip64Marker32;
    // With or without its optional signature; the form whose values match the central entry is
    // the one the writer used.
    auto tryForm = [&](std::size_t skip) -> std::optional<DataDescriptor> {
        ByteReader reader(
            std::span<const uint8_t>(bytes, available).subspan(std::min(skip, available)));
        DataDescriptor d;
        d.crc32 = reader.u32();
        d.compressedSize = wide ? reader.u64() : reader.u32();
        d.uncompressedSize = wide ? reader.u64() : reader.u32();
        d.byteLength = static_cast<uint32_t>(skip + reader.position());
        if (!reader.ok() || d.crc32 != entry.crc32 || d.compressedSize != entry.compressedSize ||
            d.uncompressedSize != entry.uncompressedSize)
            return std::nullopt;
        return d;
    };
    if (available >= 4 && readLe32(bytes) == signature::DataDescriptor)
        if (auto d = tryForm(4))
            return d;
    return tryForm(0);
}

} // namespace zwlib
