#include "Extractor.h"

#include "Descriptors.h"
#include "EntryDecoder.h"
#include "Errors.h"
#include "ExtractPaths.h"
#include "SafeFileWriter.h"
#include "Secret.h"
#include "Wildcard.h"
#include "ZipFormat.h"
#include "ZipRecordWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace zw {

using namespace zwlib;

namespace {

using Clock = std::chrono::system_clock;

constexpr uint32_t MaxPasswordPrompts = 15;
constexpr const char* WrongPasswordOrDamaged = "wrong password or damaged data";

// The entry's modification time: the extended-timestamp field (UTC, to the second) when there
// is one, else the MS-DOS date and time (local time, to two seconds).
struct EntryTime {
    Clock::time_point time;
    bool precise;
};

EntryTime entryTime(const ZipEntry& entry) {
    if (auto field = findExtraField(entry.extra, extraField::ExtendedTimestamp)) {
        ByteReader reader(*field);
        const auto flags = reader.bytes(1);
        const auto seconds = static_cast<int32_t>(reader.u32());
        if (reader.ok() && (flags[0] & 1))
            return {Clock::from_time_t(seconds), true};
    }
    const std::time_t t = fromDosDateTime(entry.packedDosTime());
    return {Clock::from_time_t(t == -1 ? 0 : t), false};
}

std::filesystem::file_time_type toFileTime(Clock::time_point time) {
    return std::chrono::file_clock::from_sys(time);
}

// `existing` as lstat saw it; a link is judged by what it names.
bool existingIsOlder(const std::filesystem::path& path, const FileInfo& existing,
                     const EntryTime& entry) {
    const auto named = existing.isSymlink ? targetInfo(path) : existing;
    if (!named)
        return true;
    // MS-DOS times keep only even seconds.
    const auto slack = entry.precise ? std::chrono::seconds(0) : std::chrono::seconds(1);
    return Clock::from_time_t(named->modified) + slack < entry.time;
}

// A worker spends most of a small file's time waiting for the disk to take it (every file is
// synced before it takes its name), and the disk takes many syncs at once about as fast as one:
// more workers than threads keep it busy. Their number stays bounded, and with it the memory of
// the entries in flight, whatever the number of cores.
unsigned extractWorkers(unsigned threads) {
    constexpr unsigned WorkersPerThread = 4;
    constexpr unsigned MostWaitingWorkers = 32;
    return std::max(threads, std::min(threads * WorkersPerThread, MostWaitingWorkers));
}

// What an extract keeps open within the descriptors the process has left: each entry in flight
// holds its temporary file twice (once to write it, once for its lock) and its folder, and each
// folder kept open one more. A few stay free for the calling thread's own opens, for the two
// folders a walk holds while it makes a folder, and for what the host opens meanwhile.
struct DescriptorShare {
    std::size_t keptFolders;
    std::size_t jobs;
};

DescriptorShare shareOf(std::size_t spare, std::size_t wantedJobs) {
    constexpr std::size_t PerJob = 3, Reserved = 8;
    const std::size_t usable = spare > Reserved ? spare - Reserved : 0;
    // A quarter of them for kept folders: most entries then find their folder open.
    const std::size_t kept = std::min(FoldersBeneath::kKeptFolders, usable / 4);
    return {kept, std::min(wantedJobs, (usable - kept) / PerJob)};
}

// True when `path` is `top` or lies below it, compared a component at a time.
bool isAtOrBelow(const std::filesystem::path& path, const std::filesystem::path& top) {
    return std::mismatch(top.begin(), top.end(), path.begin(), path.end()).first == top.end();
}

std::string withoutTrailingSlash(const std::string& name) {
    return !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
}

int32_t refusalCode(const Destination& refused) {
    return refused.leavesFolder ? ZL_MSG_NAME_OUTSIDE : ZL_MSG_ENTRY_FAILED;
}

// Why a file could not be written, as the engine is told.
int32_t writeFailure(int error) {
    return error == ENOSPC || error == EDQUOT ? ZL_MSG_DISK_FULL : ZL_MSG_WRITE_FAILED;
}

} // namespace

// Item progress adds up to the item's size whatever happens to the item, so that the batch's
// progress reaches its total. The item is announced just before its first report, not when its
// questions are asked: while earlier entries are still being decoded, the calling thread already
// settles later ones, and the bytes reported after an announcement must be the announced item's.
class Extractor::ItemProgress {
public:
    ItemProgress(CallbackChannel& channel, std::string name, uint64_t size)
        : channel_(channel), name_(std::move(name)), size_(size), left_(size) {}
    void announce() {
        if (!announced_)
            channel_.newItem(name_, size_);
        announced_ = true;
    }
    void advance(uint64_t bytes) {
        announce();
        bytes = std::min(bytes, left_);
        left_ -= bytes;
        if (bytes > 0)
            channel_.progress(bytes);
    }
    void complete() { advance(left_); }

private:
    CallbackChannel& channel_;
    std::string name_;
    uint64_t size_;
    uint64_t left_;
    bool announced_ = false;
};

Extractor::Extractor(ExtractOptions options, CallbackChannel& channel)
    : options_(std::move(options)), channel_(channel) {
    for (const auto& line : options_.specs)
        specs_.push_back(specificationReadings(line));
}

Extractor::~Extractor() {
    // The workers stop first: no file takes its name after this. The temporary files of the
    // entries not in place go before the folders made for them.
    queue_.reset();
    slots_.clear();
    jobs_.clear();
    if (beneath_)
        folders_.releaseAll(*beneath_);
    // What a stopped extract did put in place is kept, and made durable like the rest.
    syncRenamedFolders();
    wipeSecret(options_.password);
    for (auto& password : acceptedPasswords_)
        wipeSecret(password);
}

int32_t Extractor::run() {
    raiseOpenFileLimit();
    if (!reader_.open(options_.archive))
        throw CommandFailed(ZL_MSG_BAD_ARCHIVE, "Cannot read the archive " +
                                                    options_.archive.string() + ": " +
                                                    reader_.errorText());
    if (!options_.test) {
        std::error_code ec;
        base_ =
            options_.extractDir.empty() ? std::filesystem::current_path(ec) : options_.extractDir;
        if (ec || !std::filesystem::is_directory(base_, ec))
            throw CommandFailed(ZL_MSG_OPEN_FAILED,
                                "The extraction folder " + base_.string() + " does not exist");
        // Resolved once, so that links met on the way to each destination compare against it.
        base_ = std::filesystem::canonical(base_, ec);
        if (ec)
            throw CommandFailed(ZL_MSG_OPEN_FAILED, "The extraction folder " +
                                                        options_.extractDir.string() +
                                                        " cannot be resolved: " + ec.message());
        beneath_.emplace(base_);
        if (!beneath_->error().empty())
            throw CommandFailed(ZL_MSG_OPEN_FAILED, "The extraction folder " + base_.string() +
                                                        " cannot be opened: " + beneath_->error());
        creationMask_ = creationMask();
    }

    const auto selected = select();
    uint32_t files = 0;
    uint64_t totalSize = 0;
    for (const auto& item : selected)
        if (!item.entry->isDirectory()) {
            ++files;
            totalSize += item.entry->uncompressedSize;
        }
    if (files == 0 && (selected.empty() || options_.test || !options_.dirNames)) {
        channel_.message(ZL_MSG_NOTHING_TO_DO, "No entry of " + options_.archive.string() +
                                                   " matches what was asked for");
        return 0;
    }
    channel_.totalFiles(files);
    channel_.totalSize(totalSize);
    // Enough jobs in flight to keep every worker busy while the calling thread settles the next
    // entries; each holds one entry's decoder and an open file, never the entry's content. They
    // and the folders kept open fit the descriptors the process has left.
    std::size_t jobs = options_.threads > 1 ? 2 * std::size_t(extractWorkers(options_.threads)) : 1;
    if (beneath_) {
        const DescriptorShare share = shareOf(spareDescriptors(), jobs);
        beneath_->keepAtMost(share.keptFolders);
        jobs = share.jobs;
    }
    if (jobs > 1) {
        const auto workers =
            unsigned(std::min<std::size_t>(extractWorkers(options_.threads), jobs));
        queue_.emplace(workers, jobs, channel_.abortFlag());
    }
    for (const auto& item : selected) {
        if (item.entry->isDirectory())
            extractFolder(item);
        else
            extractFile(item);
    }
    while (!slots_.empty())
        finishOldest();
    if (queue_)
        syncRenamedFoldersOnWorkers();
    syncRenamedFolders();
    // Every file is in place: a stop asked for at the end of the batch undoes nothing and does
    // not turn the extract into a cancelled one.
    channel_.stopHonouringStops();
    channel_.endOfBatch();
    return done_;
}

std::vector<Extractor::Selected> Extractor::select() {
    std::vector<Selected> selected;
    std::vector<bool> specUsed(specs_.size(), false);
    // The engine lists an archive without its folder-only entries; the index it is given back
    // must point into that list.
    int32_t listIndex = 0;
    for (const auto& entry : reader_.entries()) {
        const int32_t index = entry.isDirectory() ? -1 : listIndex++;
        std::string name = normalizeEntryName(entry.name, entry.separators());
        if (withoutTrailingSlash(name).empty())
            continue;
        if (entry.isDirectory() && name.back() != '/')
            name += '/';
        if (matches(withoutTrailingSlash(name), specUsed))
            selected.push_back({&entry, std::move(name), index});
    }
    for (std::size_t i = 0; i < specs_.size(); ++i)
        if (!specUsed[i])
            verbose("Nothing matched " + options_.specs[i]);
    return selected;
}

bool Extractor::matches(const std::string& name, std::vector<bool>& specUsed) const {
    if (specs_.empty())
        return true;
    bool any = false;
    for (std::size_t i = 0; i < specs_.size(); ++i)
        for (const auto& reading : specs_[i])
            if (wildcardMatch(reading, name, StarScope::AcrossFolders))
                any = specUsed[i] = true;
    return any;
}

void Extractor::verbose(const std::string& text) {
    if (options_.verbose)
        channel_.message(ZL_MSG_INFO, text);
}

void Extractor::skip(const ZipEntry& entry, const std::string& name, int32_t skipType,
                     int32_t error, const std::string& why, ItemProgress* progress) {
    if (progress)
        progress->announce();
    if (!why.empty())
        channel_.message(error, "Skipped \"" + name + "\": " + why);
    channel_.skipped(name, entry.index, skipType, error, why);
    if (progress)
        progress->complete();
}

Destination Extractor::destinationFor(const ZipEntry& entry, std::string& name) {
    NameSeparators separators = entry.separators();
    const ExtractNameReply reply = channel_.askExtractName(name, entry.index);
    // An answer that names no destination never means the entry's own name: the engine meant
    // to replace it.
    if (reply.answer != Answer::Unanswered && (reply.answer != Answer::Yes || reply.name.empty()))
        return {{}, "no usable name was given for it"};
    // The stored name was handed over already read, with "/" alone between its folders. A new
    // name is a path of this system, whoever made the entry: a "\" in it belongs to a folder's
    // name (the installation's own folder may hold one) and separates nothing, and "c:" is no
    // drive. The name answered as it was asked keeps the reading of its host.
    if (reply.answer == Answer::Yes && reply.name != name) {
        name = reply.name;
        separators = NameSeparators::SlashOnly;
    }
    return resolveDestination(base_, name, separators);
}

std::filesystem::path Extractor::relativeFolder(const std::filesystem::path& destination) const {
    const auto relative = destination.parent_path().lexically_relative(base_);
    return relative == "." ? std::filesystem::path() : relative;
}

void Extractor::extractFolder(const Selected& item) {
    if (options_.test || !options_.dirNames)
        return;
    std::string name = item.name;
    const Destination destination = destinationFor(*item.entry, name);
    if (!destination.refusal.empty())
        return skip(*item.entry, name, ZL_SKIP_GENERAL_ERROR, refusalCode(destination),
                    destination.refusal, nullptr);
    while (inFlight(destination.path))
        finishOldest();
    const auto opened = openHere(destination.path.lexically_relative(base_), true);
    folders_.noteMade(opened.made);
    if (!opened.folder)
        return skip(*item.entry, name, ZL_SKIP_GENERAL_ERROR,
                    opened.refused ? ZL_MSG_ENTRY_FAILED : writeFailure(opened.error),
                    opened.problem, nullptr);
    folders_.keep(destination.path);
}

// One file entry whose name, overwrite answer and password are settled: what its decoding needs
// and what is left to do once it is decoded.
struct Extractor::Job {
    Job(const ZipEntry& entry, std::string name, ItemProgress progress)
        : entry(entry), name(std::move(name)), progress(std::move(progress)) {}

    const ZipEntry& entry;
    std::string name;
    ItemProgress progress;
    std::unique_ptr<EntryDecoder> decoder;
    std::filesystem::path destination; // empty in test mode
    std::filesystem::path folder;      // the destination's folder, below the extraction folder
    std::optional<uint32_t> mode;      // the stored permission bits, as the mask allows
    std::optional<SafeFileWriter> writer;
    EntryDecoder::Result result = EntryDecoder::Result::Ok;
    // Why the file could not be written (with Result::SinkFailed).
    int32_t failure = ZL_MSG_WRITE_FAILED;
    std::string why;
    bool decoded = false;   // seen so by the calling thread: what is left is putting it in place
    bool committed = false; // in place
    // Its folder or file could not be opened for want of descriptors; the calling thread looks
    // while a worker may set it.
    std::atomic<bool> starved = false;
    uint64_t sequence = 0; // its place among the entries handed to the workers
};

struct Extractor::Failure {
    int32_t skipType;
    int32_t error;
    std::string why;
};

void Extractor::extractFile(const Selected& item) {
    auto job = settle(item);
    if (!job)
        return;
    if (!queue_) {
        decodeHere(*job);
        if (auto failure = verdict(*job))
            return failJob(*job, *failure);
        if (job->writer)
            commit(*job);
        return conclude(*job);
    }
    if (starved_) {
        while (!slots_.empty())
            finishOldest();
        starved_ = false;
    }
    while (queue_->full())
        finishOldest();
    Job& queued = *job;
    queued.sequence = handedIn_++;
    jobs_.push_back(std::move(job));
    slots_.push_back(&queued);
    queue_->push(
        [this, &queued](const DecodeQueue::Advance& advance) { decode(queued, advance, true); });
}

std::unique_ptr<Extractor::Job> Extractor::settle(const Selected& item) {
    const ZipEntry& entry = *item.entry;
    std::string name = options_.dirNames ? item.name : std::string(baseName(item.name));
    ItemProgress progress(channel_, name, entry.uncompressedSize);

    if (name.find('\0') != std::string::npos) {
        skip(entry, name, ZL_SKIP_GENERAL_ERROR, ZL_MSG_ENTRY_FAILED,
             "its name contains a NUL character", &progress);
        return nullptr;
    }
    if (entry.isSymlink()) {
        skip(entry, name, ZL_SKIP_GENERAL_ERROR, ZL_MSG_ENTRY_FAILED,
             "it is a symbolic link, and links are never created from an archive", &progress);
        return nullptr;
    }
    auto decoder = std::make_unique<EntryDecoder>(reader_, entry);
    if (decoder->state() == EntryDecoder::State::Unsupported) {
        const int32_t type = (entry.flags & entryFlag::StrongEncryption)
                                 ? ZL_SKIP_NO_ENCRYPTION
                                 : ZL_SKIP_COMPRESSION_UNKNOWN;
        skip(entry, name, type, ZL_MSG_NOT_SUPPORTED, decoder->problem(), &progress);
        return nullptr;
    }
    if (decoder->state() == EntryDecoder::State::Broken) {
        skip(entry, name, ZL_SKIP_FORMAT_WRONG, ZL_MSG_BAD_ARCHIVE, decoder->problem(), &progress);
        return nullptr;
    }

    std::filesystem::path destination;
    if (!options_.test) {
        Destination resolved = destinationFor(entry, name);
        if (!resolved.refusal.empty()) {
            skip(entry, name, ZL_SKIP_GENERAL_ERROR, refusalCode(resolved), resolved.refusal,
                 &progress);
            return nullptr;
        }
        destination = std::move(resolved.path);
        // Another entry already took this name in this extract: writing over it would lose
        // that entry's file, and asking would ask about a file this extract wrote itself.
        if (claimed_.contains(destination)) {
            skip(entry, name, ZL_SKIP_FILE_EXISTS, ZL_MSG_NAME_TAKEN,
                 "an earlier entry of this archive lands on the same name", &progress);
            return nullptr;
        }
        while (inFlight(destination))
            finishOldest();
        if (!mayWrite(item, name, destination, progress))
            return nullptr;
    }
    verbose((options_.test ? "Testing " : "Extracting ") + name);

    if (decoder->state() == EntryDecoder::State::NeedsPassword && !obtainPassword(*decoder, name)) {
        if (decoder->state() == EntryDecoder::State::Broken)
            skip(entry, name, ZL_SKIP_FORMAT_WRONG, ZL_MSG_BAD_ARCHIVE, decoder->problem(),
                 &progress);
        else
            skip(entry, name, ZL_SKIP_BAD_PASSWORD, ZL_MSG_NO_PASSWORD,
                 "no password given, or the passwords given are wrong", &progress);
        return nullptr;
    }

    auto job = std::make_unique<Job>(entry, std::move(name), std::move(progress));
    job->decoder = std::move(decoder);
    job->destination = std::move(destination);
    if (!options_.test) {
        claimed_.insert(job->destination);
        job->folder = relativeFolder(job->destination);
        leftovers_.removeFor(*beneath_, job->folder, job->destination);
        // As tar does for users other than root: the mask limits what the archive asks for, and
        // the set-user-ID, set-group-ID and sticky bits are never restored.
        if (auto mode = entry.unixMode())
            job->mode = *mode & 0777 & ~creationMask_;
    }
    return job;
}

bool Extractor::prepare(Job& job) {
    auto opened = beneath_->open(job.folder, true);
    folders_.noteMade(opened.made);
    if (!opened.folder) {
        job.failure = opened.refused ? ZL_MSG_ENTRY_FAILED : writeFailure(opened.error);
        job.why = opened.problem;
        job.starved = isOutOfDescriptors(opened.error);
        return false;
    }
    job.writer.emplace(std::move(opened.folder), job.destination, job.mode);
    job.starved = !job.writer->ok() && isOutOfDescriptors(job.writer->error());
    return job.writer->ok();
}

bool Extractor::prepareOnWorker(Job& job) {
    if (!starved_ && prepare(job))
        return true;
    if (starved_ || job.starved)
        job.starved = starved_ = true;
    return false;
}

void Extractor::decode(Job& job, const DecodeQueue::Advance& advance, bool onWorker) {
    if (!job.destination.empty() && !(onWorker ? prepareOnWorker(job) : prepare(job))) {
        job.result = EntryDecoder::Result::SinkFailed;
        return;
    }
    job.result = job.decoder->decode([&](const uint8_t* data, std::size_t size) {
        if (job.writer && !job.writer->write(data, size))
            return false;
        return advance(size);
    });
    // Syncing a good file here lets the workers wait for the disk side by side.
    if (job.result == EntryDecoder::Result::Ok && job.writer && !seal(job))
        job.result = EntryDecoder::Result::SinkFailed;
}

void Extractor::decodeHere(Job& job) {
    const DecodeQueue::Advance advance = [&](std::size_t bytes) {
        channel_.checkAbort();
        job.progress.advance(bytes);
        return true;
    };
    decode(job, advance, false);
    if (job.starved) {
        beneath_->forgetAll();
        job.starved = false;
        job.why.clear();
        job.result = EntryDecoder::Result::Ok;
        decode(job, advance, false);
    }
}

FoldersBeneath::Opened Extractor::openHere(const std::filesystem::path& relative, bool create) {
    auto opened = beneath_->open(relative, create);
    if (opened.folder || !isOutOfDescriptors(opened.error))
        return opened;
    // The open itself closes the folders kept open before it tries again.
    while (!slots_.empty())
        finishOldest();
    auto again = beneath_->open(relative, create);
    again.made.insert(again.made.begin(), opened.made.begin(), opened.made.end());
    return again;
}

bool Extractor::seal(Job& job) {
    return job.writer->seal(toFileTime(entryTime(job.entry).time));
}

std::optional<Extractor::Failure> Extractor::verdict(Job& job) {
    // A wrong password passes the quick check of the encryption header now and then (one in 256
    // for the traditional cipher); it then shows as data that does not decode or check out, and
    // nothing tells it apart from damaged data.
    const bool encrypted = job.entry.encrypted();
    switch (job.result) {
    case EntryDecoder::Result::Ok:
        break;
    case EntryDecoder::Result::CrcMismatch: {
        const auto answer =
            channel_.askCrcError(job.name, job.decoder->foundCrc(), job.entry.crc32);
        // A damaged file replaces nothing unless the engine explicitly asks to keep it.
        if (!options_.test && answer == Answer::Yes)
            break;
        if (encrypted)
            return Failure{ZL_SKIP_BAD_PASSWORD, ZL_MSG_ENTRY_FAILED, WrongPasswordOrDamaged};
        return Failure{ZL_SKIP_GENERAL_ERROR, ZL_MSG_DAMAGED,
                       "its data does not match its checksum"};
    }
    case EntryDecoder::Result::Damaged:
        if (encrypted)
            return Failure{ZL_SKIP_BAD_PASSWORD, ZL_MSG_ENTRY_FAILED, WrongPasswordOrDamaged};
        return Failure{ZL_SKIP_FORMAT_WRONG, ZL_MSG_DAMAGED, job.decoder->problem()};
    case EntryDecoder::Result::Broken:
        if (encrypted)
            return Failure{ZL_SKIP_BAD_PASSWORD, ZL_MSG_ENTRY_FAILED, WrongPasswordOrDamaged};
        return Failure{ZL_SKIP_FORMAT_WRONG, ZL_MSG_BAD_ARCHIVE, job.decoder->problem()};
    case EntryDecoder::Result::SinkFailed:
        if (job.why.empty() && job.writer)
            return Failure{ZL_SKIP_GENERAL_ERROR, writeFailure(job.writer->error()),
                           job.writer->problem()};
        return Failure{ZL_SKIP_GENERAL_ERROR, job.failure, job.why};
    }
    return std::nullopt;
}

void Extractor::commit(Job& job) {
    job.committed = (job.writer->sealed() || seal(job)) && job.writer->commit();
    // Noted here, not when the calling thread reports the file: a stop before that report
    // must still make the new name durable.
    if (job.committed) {
        std::lock_guard lock(renamedMutex_);
        renamedInto_.insert(job.folder);
    }
}

void Extractor::conclude(Job& job) {
    if (job.writer) {
        if (!job.committed)
            return failJob(job, {ZL_SKIP_GENERAL_ERROR, writeFailure(job.writer->error()),
                                 job.writer->problem()});
        folders_.keep(job.destination.parent_path());
    }
    job.progress.complete();
    ++done_;
}

void Extractor::failJob(Job& job, const Failure& failure) {
    skip(job.entry, job.name, failure.skipType, failure.error, failure.why, &job.progress);
    // The temporary file goes before the folders made for it.
    job.writer.reset();
    if (!job.destination.empty() &&
        folders_.release(
            job.destination.parent_path(),
            [this](const std::filesystem::path& folder) { return writingBelow(folder); },
            *beneath_))
        beneath_->forgetAll();
}

void Extractor::syncRenamedFolder(const std::filesystem::path& folder) {
    if (const auto opened = beneath_->open(folder, false); opened.folder)
        opened.folder->sync();
}

void Extractor::syncRenamedFolders() {
    for (const auto& folder : renamedInto_)
        syncRenamedFolder(folder);
    renamedInto_.clear();
}

void Extractor::syncRenamedFoldersOnWorkers() {
    const auto retireOldest = [this] {
        while (!queue_->waitOldest().finished) {
        }
        queue_->popOldest();
    };
    for (const auto& renamed : renamedInto_) {
        while (queue_->full())
            retireOldest();
        queue_->push([this, &renamed](const DecodeQueue::Advance&) { syncRenamedFolder(renamed); });
    }
    while (!queue_->empty())
        retireOldest();
    renamedInto_.clear();
}

void Extractor::finishOldest() {
    Job& job = *slots_.front();
    for (;;) {
        const DecodeQueue::News news = queue_->waitOldest();
        channel_.checkAbort();
        for (const std::size_t bytes : news.chunks)
            job.progress.advance(bytes);
        if (news.finished)
            break;
    }
    queue_->popOldest();
    slots_.pop_front();
    std::optional<Failure> failure;
    if (!job.decoded) {
        // An entry that found no descriptor left tries again here once no other entry in flight
        // holds any (the others that did are put in place first, even later ones), and after the
        // earlier entries that found none; until then it goes to the back, announced to no one.
        if (job.starved && std::any_of(slots_.begin(), slots_.end(), [&](const Job* other) {
                return !other->starved || other->sequence < job.sequence;
            })) {
            slots_.push_back(&job);
            queue_->push([](const DecodeQueue::Advance&) {});
            return;
        }
        job.decoded = true;
        if (job.starved)
            decodeHere(job);
        job.progress.announce();
        failure = verdict(job);
        // Its last report is out: a worker renames it into place (a rename over an old file
        // takes a while), and the calling thread goes on with the reports of the next entries.
        if (!failure && job.writer) {
            slots_.push_back(&job);
            queue_->push([this, &job](const DecodeQueue::Advance&) { commit(job); });
            return;
        }
    }
    const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                    [&](const auto& held) { return held.get() == &job; });
    const std::unique_ptr<Job> done = std::move(*found);
    jobs_.erase(found);
    if (failure)
        return failJob(*done, *failure);
    conclude(*done);
}

bool Extractor::inFlight(const std::filesystem::path& destination) const {
    return std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& job) {
        return !job->destination.empty() && isAtOrBelow(destination, job->destination);
    });
}

bool Extractor::writingBelow(const std::filesystem::path& folder) const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const auto& job) { return isAtOrBelow(job->destination, folder); });
}

bool Extractor::mayWrite(const Selected& item, const std::string& name,
                         const std::filesystem::path& destination, ItemProgress& progress) {
    const ZipEntry& entry = *item.entry;
    const auto existing = linkInfo(destination);
    const bool exists = existing.has_value();
    if (exists && existing->isDirectory) {
        skip(entry, name, ZL_SKIP_GENERAL_ERROR, ZL_MSG_ENTRY_FAILED,
             "a folder of that name is in the way", &progress);
        return false;
    }
    if (options_.freshen && !exists) {
        skip(entry, name, ZL_SKIP_ON_FRESHEN, 0, {}, &progress);
        return false;
    }
    if (exists) {
        const bool older = existingIsOlder(destination, *existing, entryTime(entry));
        const bool refreshing = options_.update || options_.freshen;
        if (refreshing && !older) {
            skip(entry, name, ZL_SKIP_FILE_EXISTS, 0, {}, &progress);
            return false;
        }
        const bool byDefault = options_.overwrite || refreshing;
        constexpr int32_t ExistingIsOlder = 1, ExistingIsNotOlder = 2;
        const Answer answer = channel_.askOverwrite(name, byDefault, item.listIndex,
                                                    older ? ExistingIsOlder : ExistingIsNotOlder);
        if (!(answer == Answer::Yes || (answer == Answer::Unanswered && byDefault))) {
            skip(entry, name, ZL_SKIP_NO_OVERWRITE, 0, {}, &progress);
            return false;
        }
    }
    return true;
}

bool Extractor::obtainPassword(EntryDecoder& decoder, const std::string& name) {
    if (decoder.tryPassword(options_.password))
        return true;
    for (const auto& known : acceptedPasswords_)
        if (decoder.tryPassword(known))
            return true;
    uint32_t remaining = std::min(options_.passwordReqCount, MaxPasswordPrompts);
    while (!noMorePrompts_ && remaining > 0 && decoder.state() != EntryDecoder::State::Broken) {
        PasswordReply reply = channel_.askPassword(name, remaining);
        if (reply.answer == Answer::Third) {
            noMorePrompts_ = true; // "cancel all": no more questions in this command
            break;
        }
        if (reply.answer != Answer::Yes || reply.password.empty())
            break;
        if (decoder.tryPassword(reply.password)) {
            acceptedPasswords_.push_back(reply.password);
            return true;
        }
        remaining = std::min(reply.repeatCount, MaxPasswordPrompts);
        if (remaining > 0)
            --remaining;
    }
    return false;
}

} // namespace zw
