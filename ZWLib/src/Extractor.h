// The extract (and test) command: picks the entries the specifications name, asks the engine
// where each lands and whether to overwrite, decodes it, checks its CRC and puts it in place.
// Each entry that cannot be extracted is reported and skipped; the others go on.
//
// The calling thread settles every entry's name, overwrite answer and password, in archive
// order; with more than one thread the entries are then handed to worker threads, which open the
// entry's folder (making it when needed), decode the entry into a temporary file there and write
// it out to the disk; the calling thread announces each entry, delivers its progress and asks
// about a bad CRC, again in archive order, and then hands the file back to a worker, which gives
// it its mode and renames it into place. Every callback is sent from the calling thread, and a
// file takes its name only after its last report.
#pragma once

#include "CallbackChannel.h"
#include "DecodeQueue.h"
#include "ExtractPaths.h"
#include "FolderHandle.h"
#include "FolderTrail.h"
#include "Leftovers.h"
#include "ZipReader.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zw {

class EntryDecoder;

struct ExtractOptions {
    std::filesystem::path archive;
    std::vector<std::string> specs; // empty: every entry
    std::string password;           // tried first for every encrypted entry
    std::filesystem::path extractDir;
    bool test = false; // decode and check only; nothing is written
    bool update = false;
    bool freshen = false;
    bool dirNames = true;
    bool overwrite = false;
    uint32_t passwordReqCount = 1; // prompts per encrypted entry
    bool verbose = false;          // notes on what is extracted and on lines that matched nothing
    unsigned threads = 1;          // entries decoded at the same time
};

class Extractor {
public:
    Extractor(ExtractOptions options, CallbackChannel& channel);
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // The number of files extracted (or, in test mode, found intact).
    int32_t run();

private:
    struct Selected {
        const zwlib::ZipEntry* entry;
        std::string name;  // normalized stored name
        int32_t listIndex; // position among the archive's file entries; -1 for a folder
    };
    class ItemProgress;
    struct Job;
    struct Failure;

    std::vector<Selected> select();
    bool matches(const std::string& name, std::vector<bool>& specUsed) const;
    void verbose(const std::string& text);
    // Where the entry lands, after the engine may rename it (`name` then holds the new name); a
    // name that would leave the extraction folder is refused. The stored name is read with its
    // host's separators, a new name with "/" alone. Links on the way are judged when the entry's
    // folder is opened.
    Destination destinationFor(const zwlib::ZipEntry& entry, std::string& name);
    // The folder below the extraction folder that holds `destination`.
    std::filesystem::path relativeFolder(const std::filesystem::path& destination) const;
    void extractFolder(const Selected& item);
    void extractFile(const Selected& item);
    // Everything up to the decoding, on the calling thread: nothing when the entry is skipped.
    std::unique_ptr<Job> settle(const Selected& item);
    // On the thread that decodes: opens the entry's folder and its temporary file there.
    bool prepare(Job& job);
    // The same on a worker: once an entry finds no descriptor left, the entries after it open
    // nothing; each such entry is decoded on the calling thread once the entries in flight that
    // hold descriptors are in place.
    bool prepareOnWorker(Job& job);
    void decode(Job& job, const DecodeQueue::Advance& advance, bool onWorker);
    // Decodes on the calling thread, delivering the progress as it comes. An entry whose folder
    // or file could not be opened for want of descriptors tries once more when nothing else is
    // in flight and the folders kept open are closed; only then does it fail.
    void decodeHere(Job& job);
    // Opens a folder for the calling thread; for want of descriptors, the work in flight
    // finishes first and the folder is tried once more.
    FoldersBeneath::Opened openHere(const std::filesystem::path& relative, bool create);
    // Puts the entry's time on its file and writes the file out to the disk.
    bool seal(Job& job);
    // On the calling thread once the entry is decoded: why it must not take its name (the engine
    // may keep a file with a bad CRC), or nothing.
    std::optional<Failure> verdict(Job& job);
    // Gives the file its mode and its name; any thread.
    void commit(Job& job);
    // Reports the file in place, or why it is not; on the calling thread.
    void conclude(Job& job);
    void failJob(Job& job, const Failure& failure);
    // Handles the oldest task handed to the workers: delivers a decoding entry's progress as it
    // comes and hands the renaming of the decoded file back to a worker, or reports a renamed one.
    void finishOldest();
    // True while an earlier entry's file at `destination`, or at a folder on the way to it, is
    // not yet in place: it must be, so that the overwrite rules and the folders see what a serial
    // extract sees.
    bool inFlight(const std::filesystem::path& destination) const;
    // True while a file on its way into `folder` or below it is not yet in place.
    bool writingBelow(const std::filesystem::path& folder) const;
    // Writes the names given in each folder renamed into out to the disk, once per folder.
    void syncRenamedFolders();
    void syncRenamedFolder(const std::filesystem::path& folder);
    // The same, with the workers syncing folders side by side: a folder's sync waits for the
    // disk, and the disk takes several at once about as fast as one.
    void syncRenamedFoldersOnWorkers();
    bool mayWrite(const Selected& item, const std::string& name,
                  const std::filesystem::path& destination, ItemProgress& progress);
    bool obtainPassword(EntryDecoder& decoder, const std::string& name);
    // Reports the entry skipped under `name`: its destination once the engine has answered
    // where it lands, else its stored name.
    void skip(const zwlib::ZipEntry& entry, const std::string& name, int32_t skipType,
              int32_t error, const std::string& why, ItemProgress* progress);

    ExtractOptions options_;
    CallbackChannel& channel_;
    zwlib::ZipReader reader_;
    std::filesystem::path base_;
    uint32_t creationMask_ = 022;
    std::vector<std::vector<std::string>> specs_; // each specification's readings
    std::vector<std::string> acceptedPasswords_;
    bool noMorePrompts_ = false;
    int32_t done_ = 0;
    Leftovers leftovers_;
    FolderTrail folders_;
    std::optional<FoldersBeneath> beneath_; // not in test mode
    // Below the extraction folder; opened again to be synced at the end, so that an extract of
    // thousands of folders does not hold them all open. Workers add to it as they rename; it is
    // read only while no worker renames.
    std::mutex renamedMutex_;
    std::set<std::filesystem::path> renamedInto_;
    // Where the file entries settled so far land: no two entries of one extract share a file.
    std::set<std::filesystem::path> claimed_;
    uint64_t handedIn_ = 0; // entries handed to the workers
    // An entry found no descriptor left: the calling thread finishes the work in flight before it
    // hands in more. Before the queue, whose workers use it until it is gone.
    std::atomic<bool> starved_ = false;
    std::deque<std::unique_ptr<Job>> jobs_; // handed to the workers, not yet in place, oldest first
    std::deque<Job*> slots_;                // the job of each task handed to the workers, in order
    std::optional<DecodeQueue> queue_;      // only with more than one thread
};

} // namespace zw
