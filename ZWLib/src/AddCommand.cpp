// The add command: find the files, decide per file against the existing archive (replace,
// update, freshen), then write a complete new archive beside the old one, copying untouched
// entries as they are, and put it in place in one step.
#include "AddRequest.h"
#include "ArchiveWriter.h"
#include "Commands.h"
#include "Cp437.h"
#include "Descriptors.h"
#include "EntryPipeline.h"
#include "Errors.h"
#include "FileSystem.h"
#include "Secret.h"
#include "SpecWalker.h"
#include "StoredName.h"
#include "Wildcard.h"
#include "ZWCrypto.h"
#include "ZipFormat.h"
#include "ZipReader.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <zlib.h>

namespace fs = std::filesystem;

namespace zw {
namespace {

constexpr int32_t kCopyStep = 2; // extra step "Copying Zip File"
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosFolder = 0x10;
// The extra field holds at most 65535 bytes; the timestamp and encryption blocks need room too.
constexpr size_t kMaxEngineExtra = 0xFFFF - 64;
// Descriptors left free while the files are read: for the folder synced when the archive takes its
// name, and for what the host opens meanwhile.
constexpr size_t kReservedDescriptors = 4;

struct PlannedItem {
    SourceItem source;
    std::string name;
    std::string comment;
    std::vector<uint8_t> extra;     // blocks the engine added
    std::optional<size_t> replaces; // index of the old entry it replaces
};

class AddCommand {
public:
    AddCommand(const ZipCmdRec& rec, CallbackChannel& channel)
        : request_(readAddRequest(rec)), channel_(channel) {}
    ~AddCommand() { wipeSecret(askedPassword_); }

    int32_t run();

private:
    void openExisting();
    std::vector<SourceItem> collectSources();
    std::vector<bool> replacedEntries(const std::vector<PlannedItem>& items) const;
    std::time_t copyKeptEntries(ArchiveWriter& writer, const std::vector<bool>& replaced);
    std::vector<SourceItem> freshenFromArchive();
    std::vector<PlannedItem> plan(std::vector<SourceItem> sources);
    void askPasswordIfNeeded(const std::vector<PlannedItem>& items);
    const std::string& passwordFor(const PlannedItem& item) const;
    std::string archiveComment() const;
    uint64_t prefixLength() const;
    bool storeOnly(const std::string& name) const;
    EntryHeader headerFor(const PlannedItem& item) const;
    bool writeItem(ArchiveWriter& writer, EntryPipeline& pipeline, PlannedItem& item);
    void storeAgain(ArchiveWriter& writer, EntryHeader header, const std::string& password,
                    InputFile& file);
    void removeMovedSources(const std::vector<PlannedItem>& added);
    // Warns about a file that cannot be stored; the rest of the add goes on without it.
    void leaveOut(const SourceItem& source, const std::string& reason);
    void verbose(const std::string& text);

    AddRequest request_;
    CallbackChannel& channel_;
    // Where the archive lives: the name given, or where a symbolic link of that name leads, so
    // that the new archive replaces the real one and the link stays.
    fs::path target_;
    ArchiveLock lock_;
    std::optional<FileInfo> existingInfo_;
    std::optional<zwlib::ZipReader> existing_;
    std::map<std::string, size_t> existingByName_; // stored name → entry index
    std::string askedPassword_;
    bool leftOut_ = false;   // a file was found that cannot be stored
    bool unreached_ = false; // a name was found that the walk could not reach
};

void AddCommand::verbose(const std::string& text) {
    if (request_.verbose)
        channel_.message(ZL_MSG_INFO, text);
}

void AddCommand::openExisting() {
    if (!lock_.acquire(target_))
        throw CommandFailed(ZL_MSG_WRITE_FAILED, "The archive \"" + request_.archive.string() +
                                                     "\" is being changed by another add. "
                                                     "Nothing was changed.");
    existingInfo_ = targetInfo(target_);
    if (!existingInfo_)
        return;
    if (!existingInfo_->isRegular)
        throw CommandFailed(ZL_MSG_WRITE_FAILED,
                            "\"" + request_.archive.string() + "\" is not a file.");
    if (existingInfo_->size == 0)
        return;
    existing_.emplace();
    if (!existing_->open(target_))
        throw CommandFailed(ZL_MSG_BAD_ARCHIVE,
                            "The archive \"" + request_.archive.string() +
                                "\" cannot be updated: " + existing_->errorText() +
                                ". Nothing was changed.");
    const auto& entries = existing_->entries();
    for (size_t i = 0; i < entries.size(); ++i)
        existingByName_.emplace(entries[i].name, i);
}

void AddCommand::leaveOut(const SourceItem& source, const std::string& reason) {
    leftOut_ = true;
    channel_.message(ZL_MSG_LIMIT, "\"" + source.diskPath.string() +
                                       "\" cannot be stored: " + reason + ". It was left out.");
}

// Freshen and update lines without a folder ("*.*" in particular) name entries of the archive:
// each is looked for again where it came from.
std::vector<SourceItem> AddCommand::freshenFromArchive() {
    std::vector<SourceItem> out;
    if (!existing_ || !(request_.freshen || request_.update))
        return out;
    const fs::path base = request_.rootFolder();
    for (size_t s = 0; s < request_.specs.size(); ++s) {
        const std::string& pattern = request_.specs[s].pattern;
        if (pattern.find('/') != std::string::npos)
            continue;
        for (const auto& entry : existing_->entries()) {
            const std::string leaf = entry.name.substr(entry.name.rfind('/') + 1);
            if (entry.isDirectory() || !zwlib::wildcardMatch(pattern, leaf))
                continue;
            // Stored with folder names: where the absolute path was; else below the root folder.
            fs::path disk = base / entry.name;
            if (request_.dirNames && targetInfo("/" + entry.name))
                disk = "/" + entry.name;
            const auto info = targetInfo(disk);
            if (!info || !info->isRegular)
                continue;
            SourceItem item;
            item.diskPath = disk;
            item.storedName = entry.name;
            item.info = *info;
            item.specIndex = s;
            out.push_back(std::move(item));
        }
    }
    return out;
}

std::vector<PlannedItem> AddCommand::plan(std::vector<SourceItem> sources) {
    std::vector<PlannedItem> out;
    std::map<std::string, bool> taken;
    for (auto& source : sources) {
        channel_.checkAbort();
        if (request_.fromDos && !source.isFolder &&
            toDosDateTime(source.info.modified).packed() < *request_.fromDos)
            continue;
        PlannedItem item;
        item.name = request_.forceDos ? toDosName(source.storedName) : source.storedName;
        if (auto changed = channel_.askAddName(item.name, source.diskPath.string())) {
            auto clean = cleanStoredName(*changed);
            if (clean && source.isFolder && clean->back() != '/')
                *clean += '/';
            if (clean)
                item.name = *clean;
            else
                channel_.message(ZL_MSG_ENTRY_FAILED, "The name \"" + *changed +
                                                          "\" cannot be stored; \"" + item.name +
                                                          "\" is used instead.");
        }
        // Names that differ only in case belong to two files: each has its own entry.
        if (!taken.emplace(item.name, true).second)
            continue;
        if (auto it = existingByName_.find(item.name); it != existingByName_.end()) {
            const auto& old = existing_->entries()[it->second];
            const bool newer = toDosDateTime(source.info.modified).packed() > old.packedDosTime();
            if ((request_.freshen || request_.update) && !newer)
                continue;
            item.replaces = it->second;
        } else if (request_.freshen) {
            continue;
        }
        // Known from the file's size and name alone, so such a file is never read in vain.
        if (source.info.size > kMaxClassicSize) {
            leaveOut(source,
                     "it is 4,294,967,295 bytes or larger, and this program writes archives "
                     "in the classic ZIP form only, which holds less than 4 GB");
            continue;
        }
        if (item.name.size() > kMaxNameBytes) {
            leaveOut(source,
                     "its stored name \"" + item.name +
                         "\" is longer than 259 bytes, which this program cannot read back");
            continue;
        }
        // A replaced entry keeps its comment unless the engine changes it.
        item.comment = item.replaces ? existing_->entries()[*item.replaces].comment : std::string();
        if (auto comment = channel_.askComment(item.name, item.comment))
            item.comment = *comment;
        if (auto extra = channel_.askExtra(item.name, {})) {
            // Blocks we write ourselves are ours; a malformed answer, or one that leaves no room
            // for them in the field's 65535 bytes, is ignored.
            if (!appendExtraBlocks(item.extra, *extra,
                                   {zwlib::extraField::ExtendedTimestamp,
                                    zw::crypto::kAesExtraFieldId, zwlib::extraField::Zip64}) ||
                item.extra.size() > kMaxEngineExtra)
                item.extra.clear();
        }
        item.source = std::move(source);
        out.push_back(std::move(item));
    }
    return out;
}

const std::string& AddCommand::passwordFor(const PlannedItem& item) const {
    static const std::string none;
    const AddSpec& spec = request_.specs[item.source.specIndex];
    if (!spec.encrypt || item.source.isFolder)
        return none;
    return spec.password.empty() ? askedPassword_ : spec.password;
}

void AddCommand::askPasswordIfNeeded(const std::vector<PlannedItem>& items) {
    for (const auto& item : items) {
        const AddSpec& spec = request_.specs[item.source.specIndex];
        if (!spec.encrypt || !spec.password.empty() || item.source.isFolder)
            continue;
        PasswordReply reply = channel_.askPassword(item.name, 1);
        if (reply.answer != Answer::Yes || reply.password.empty())
            throw CommandFailed(ZL_MSG_NO_PASSWORD, "Encryption was asked for but no password "
                                                    "was given. Nothing was changed.");
        askedPassword_ = reply.password;
        return;
    }
}

// Bytes in front of the first record of the old archive, such as a self-extractor's stub.
uint64_t AddCommand::prefixLength() const {
    uint64_t first = std::min(existing_->centralDirOffset(), existing_->fileSize());
    for (const auto& entry : existing_->entries())
        first = std::min(first, entry.localHeaderOffset);
    return first;
}

std::string AddCommand::archiveComment() const {
    if (request_.comment)
        return *request_.comment;
    return existing_ ? existing_->rawComment() : std::string();
}

bool AddCommand::storeOnly(const std::string& name) const {
    const std::string lower = zwlib::asciiLower(name);
    for (const auto& suffix : request_.storeSuffixes) {
        if (lower.size() > suffix.size() && lower.ends_with(suffix))
            return true;
    }
    return false;
}

EntryHeader AddCommand::headerFor(const PlannedItem& item) const {
    EntryHeader h;
    h.name = item.name;
    h.comment = item.comment;
    const bool ascii = isPlainAscii(item.name) && isPlainAscii(item.comment);
    const auto oemName = request_.oemNames && !ascii ? toCp437(item.name) : std::nullopt;
    const auto oemComment = oemName ? toCp437(item.comment) : std::nullopt;
    if (oemName && oemComment) {
        h.name = *oemName;
        h.comment = *oemComment;
        h.versionMadeBy = kVersionMadeByDos;
    } else if (!ascii && zwlib::isValidUtf8(item.name) && zwlib::isValidUtf8(item.comment)) {
        h.flags |= zwlib::entryFlag::Utf8Text;
    }
    h.modified = toDosDateTime(item.source.info.modified);
    const uint32_t mode = item.source.info.mode & 0xFFFF;
    h.externalAttributes = (mode << 16) | (item.source.isFolder ? kDosFolder : 0) |
                           ((mode & 0200) == 0 ? kDosReadOnly : 0);
    h.localExtra = item.extra;
    const auto stamp = extendedTimestamp(item.source.info.modified);
    h.localExtra.insert(h.localExtra.end(), stamp.begin(), stamp.end());
    h.centralExtra = h.localExtra;
    return h;
}

// Writes one new entry from the pipeline's blocks; false when its file could not be read
// (reported, the rest goes on).
bool AddCommand::writeItem(ArchiveWriter& writer, EntryPipeline& pipeline, PlannedItem& item) {
    const uint64_t announced = item.source.info.size;
    channel_.newItem(item.name, announced, writer.bytesWritten());
    verbose((item.replaces ? "Updating " : "Adding ") + item.name);
    if (item.source.isFolder) {
        writer.addFolder(headerFor(item));
        return true;
    }
    // The item's progress adds up to the size announced in the batch's total, also for a file
    // that grew, shrank or went away since it was found.
    uint64_t reported = 0;
    auto report = [&](uint64_t n) {
        n = std::min(n, announced - reported);
        reported += n;
        if (n > 0)
            channel_.progress(n, writer.bytesWritten());
    };
    const bool deflate = request_.level != 0 && !storeOnly(item.name);
    std::string problem;
    auto block = pipeline.next();
    if (block->failed) {
        problem = block->error;
    } else {
        item.source.info = block->file->info(); // as read, not as found
        EntryHeader header = headerFor(item);
        header.method = deflate ? zwlib::compression::Deflated : zwlib::compression::Stored;
        if (deflate)
            header.flags |= deflateLevelFlags(request_.level);
        const std::string& password = passwordFor(item);
        writer.beginEntry(header, password);
        uLong crc = crc32(0, nullptr, 0);
        uint64_t sourceSize = 0, packed = 0;
        while (true) {
            writer.writeEntryData(block->output.data(), block->output.size());
            crc = crc32_combine(crc, block->crc32, z_off_t(block->inputSize));
            sourceSize += block->inputSize;
            packed += block->output.size();
            pipeline.release(*block);
            report(block->inputSize);
            if (block->last)
                break;
            block = pipeline.next();
            if (block->failed) {
                problem = block->error;
                writer.abandonEntry();
                break;
            }
        }
        if (problem.empty() && deflate && packed >= sourceSize) {
            // Deflate did not help: read the file once more and store it. Progress was already
            // reported for every byte.
            writer.abandonEntry();
            header.method = zwlib::compression::Stored;
            header.flags &= uint16_t(~deflateLevelFlags(request_.level));
            try {
                storeAgain(writer, header, password, *block->file);
            } catch (const SourceReadError& error) {
                writer.abandonEntry();
                problem = error.code().message();
            }
        } else if (problem.empty()) {
            writer.finishEntry(uint32_t(crc), sourceSize);
        }
    }
    if (!problem.empty())
        channel_.message(ZL_MSG_OPEN_FAILED, "Could not read \"" + item.source.diskPath.string() +
                                                 "\": " + problem + ". It was left out.");
    report(announced - reported);
    return problem.empty();
}

void AddCommand::storeAgain(ArchiveWriter& writer, EntryHeader header, const std::string& password,
                            InputFile& file) {
    file.rewind();
    writer.beginEntry(std::move(header), password);
    std::vector<uint8_t> chunk(kBlockSize);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t size = 0;
    while (const size_t n = file.read(chunk.data(), chunk.size())) {
        channel_.checkAbort();
        crc = crc32(crc, chunk.data(), uInt(n));
        size += n;
        writer.writeEntryData(chunk.data(), n);
    }
    writer.finishEntry(uint32_t(crc), size);
}

void AddCommand::removeMovedSources(const std::vector<PlannedItem>& added) {
    for (const auto& item : added) {
        if (item.source.isFolder)
            continue;
        const std::string problem = removeSource(item.source.diskPath, request_.moveToTrash);
        if (!problem.empty())
            channel_.message(ZL_MSG_MOVE_FAILED,
                             "\"" + item.source.diskPath.string() +
                                 "\" was added but could not be removed: " + problem);
    }
}

std::vector<SourceItem> AddCommand::collectSources() {
    SpecWalker walker(request_, channel_);
    if (existingInfo_)
        walker.avoid(*existingInfo_);
    auto sources = freshenFromArchive();
    for (auto& found : walker.walk())
        sources.push_back(std::move(found));
    for (const auto& problem : walker.unreadable())
        channel_.message(ZL_MSG_OPEN_FAILED, "Could not read the folder " + problem);
    for (const auto& [path, reason] : walker.unreachable()) {
        unreached_ = true;
        channel_.message(ZL_MSG_OPEN_FAILED,
                         "Could not read \"" + path + "\": " + reason + ". It was left out.");
    }
    for (const auto& line : walker.unmatched())
        verbose("Nothing matched " + line);
    return sources;
}

// Which old entries the new items replace; refuses a result with too many entries.
std::vector<bool> AddCommand::replacedEntries(const std::vector<PlannedItem>& items) const {
    std::vector<bool> replaced(existing_ ? existing_->entries().size() : 0, false);
    for (const auto& item : items) {
        if (item.replaces)
            replaced[*item.replaces] = true;
    }
    const auto kept = size_t(std::count(replaced.begin(), replaced.end(), false));
    if (kept + items.size() > kMaxEntries)
        throw CommandFailed(ZL_MSG_LIMIT, "The archive would hold 65535 entries or more, and this "
                                          "program writes archives in the classic ZIP form only, "
                                          "which holds fewer than 65,535 entries. Nothing was "
                                          "changed.");
    return replaced;
}

// Copies the old archive's stub and every entry that stays; returns the newest entry time.
std::time_t AddCommand::copyKeptEntries(ArchiveWriter& writer, const std::vector<bool>& replaced) {
    std::time_t newest = 0;
    if (!existing_)
        return newest;
    writer.copyPrefix(*existing_, prefixLength());
    uint64_t copyBytes = 0;
    for (size_t i = 0; i < replaced.size(); ++i)
        copyBytes += replaced[i] ? 0 : existing_->entries()[i].compressedSize;
    if (std::count(replaced.begin(), replaced.end(), false) > 0)
        channel_.newExtra(kCopyStep, "*Copying Zip File", copyBytes);
    for (size_t i = 0; i < replaced.size(); ++i) {
        if (replaced[i])
            continue;
        const auto& entry = existing_->entries()[i];
        newest = std::max(newest, fromDosDateTime(entry.packedDosTime()));
        verbose("Keeping " + entry.name);
        writer.copyEntry(*existing_, entry, [&](uint64_t n) { channel_.extraProgress(n); });
    }
    return newest;
}

int32_t AddCommand::run() {
    raiseOpenFileLimit();
    target_ = followFinalLink(request_.archive);
    // A link that leads to no file (dangling, or a loop): the add does not guess where the
    // archive belongs, and never puts a new archive in the link's place.
    if (const auto link = linkInfo(target_); link && link->isSymlink)
        throw CommandFailed(
            ZL_MSG_WRITE_FAILED,
            "The archive name \"" + request_.archive.string() +
                "\" is a symbolic link that leads to no file. Nothing was changed.");
    const fs::path folder = folderOf(target_);
    const auto folderInfo = targetInfo(folder);
    if (!folderInfo || !folderInfo->isDirectory)
        throw CommandFailed(ZL_MSG_WRITE_FAILED,
                            "The folder \"" + folder.string() + "\" does not exist.");
    openExisting();

    std::vector<PlannedItem> items = plan(collectSources());
    if (items.empty()) {
        if (request_.freshen || request_.update) {
            channel_.message(ZL_MSG_INFO, "Nothing to freshen or update.");
            return 0;
        }
        if (leftOut_)
            throw CommandFailed(ZL_MSG_LIMIT, "None of the files could be stored. Nothing was "
                                              "changed.");
        if (unreached_)
            throw CommandFailed(ZL_MSG_OPEN_FAILED, "None of the files could be read. Nothing "
                                                    "was changed.");
        throw CommandFailed(ZL_MSG_NOTHING_TO_DO, "No files were found to add.");
    }
    const std::vector<bool> replaced = replacedEntries(items);
    askPasswordIfNeeded(items);

    uint64_t totalSize = 0;
    for (const auto& item : items)
        totalSize += item.source.info.size;
    channel_.totalFiles(uint32_t(items.size()));
    channel_.totalSize(totalSize);

    // The new archive is always written beside the old one, so that it can replace it in one
    // step. Files are read and compressed ahead while the kept entries are copied.
    ArchiveWriter writer(target_, existingInfo_);
    std::vector<PipelineSource> sources;
    for (const auto& item : items) {
        if (!item.source.isFolder)
            sources.push_back({item.source.diskPath, request_.level == 0 || storeOnly(item.name)});
    }
    const size_t spare = spareDescriptors();
    EntryPipeline pipeline(std::move(sources), request_.level, EntryPipeline::defaultThreads(),
                           EntryPipeline::kDefaultBudget,
                           spare > kReservedDescriptors ? spare - kReservedDescriptors : 1);
    std::time_t newest = copyKeptEntries(writer, replaced);
    std::vector<PlannedItem> added;
    for (auto& item : items) {
        if (writeItem(writer, pipeline, item)) {
            newest = std::max(newest, item.source.info.modified);
            added.push_back(std::move(item));
        } else if (item.replaces) {
            // The new version could not be read: keep the old one rather than lose it.
            writer.copyEntry(*existing_, existing_->entries()[*item.replaces], [](uint64_t) {});
        }
    }
    if (added.empty())
        throw CommandFailed(ZL_MSG_OPEN_FAILED, "None of the files could be read. Nothing was "
                                                "changed.");
    writer.finish(archiveComment());
    channel_.checkAbort();
    existing_.reset();
    writer.commit();

    // The archive is in place; what follows cannot undo it.
    channel_.stopHonouringStops();
    if (request_.stampArchive)
        setModified(target_, newest);
    if (request_.move)
        removeMovedSources(added);
    channel_.endOfBatch(writer.bytesWritten());
    return int32_t(added.size());
}

} // namespace

int32_t RunZip(const ZipCmdRec& rec, CallbackChannel& channel) {
    // A failed add has changed nothing. The message says why; the negative result makes the
    // engine show the failure rather than count it as an add of no files.
    try {
        if (rec.InFromMemory != 0 || rec.OutToMemory != 0)
            throw CommandFailed(ZL_MSG_NOT_SUPPORTED,
                                "Adding from or to memory is not supported by this library.");
        AddCommand command(rec, channel);
        return command.run();
    } catch (const CommandFailed& failure) {
        throw CommandFailed(failure.code(), failure.what(), ZL_RESULT_ABORTED);
    } catch (const std::system_error& error) {
        // The temporary file is gone by now; the old archive was never touched.
        throw CommandFailed(ZL_MSG_WRITE_FAILED,
                            "The archive \"" + std::string(rec.ArchiveName) +
                                "\" could not be written: " + error.what() +
                                ". Nothing was changed.",
                            ZL_RESULT_ABORTED);
    }
}

} // namespace zw
