// Test-side caller of the compression library: loads it with dlopen, fills the command records
// the way the engine does (spec-line prefixes and per-line passwords included), records every
// callback and answers them through a scripted handler.
#pragma once

#include "ZWLib179.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zwtest {

// Path of the library built for the tests (the normal or the instrumented copy).
std::string libraryPath();

// Sets the threads the library runs on from now on (ZWLIB_THREADS); 0 leaves the choice to it.
void useLibraryThreads(int threads);

struct ZipRequest {
    std::string archive;
    std::vector<std::string> specs; // lines as the engine's include list holds them
    std::vector<std::string> excludes;
    std::string password;
    std::string storeSuffixes; // ".gif:.png" form, as the record carries it
    std::string comment;
    std::string rootDir;
    std::string tempDir;
    bool encrypt = false;
    bool hiddenFiles = false;
    bool dirNames = true;
    bool recurse = false;
    bool separateDirs = false;
    bool update = false;
    bool freshen = false;
    bool move = false;
    bool allowUndo = false;
    bool forceDos = false;
    bool zipTime = false;
    bool fromDate = false;
    uint32_t fromDateDos = 0;
    int32_t level = 9;
    bool oemNames = false; // CodePage 2
    bool verbose = false;
    bool fromMemory = false; // InFromMemory, a mode the engine never starts
};

struct UnzipRequest {
    std::string archive;
    std::vector<std::string> specs;
    std::string password;
    std::string extractDir;
    bool test = false;
    bool update = false;
    bool freshen = false;
    bool dirNames = true;
    bool overwrite = false;
    int32_t passwordReqCount = 1;
};

// One callback as the library sent it (the reply fields are not part of it).
struct CallbackEvent {
    int32_t action = 0;
    bool isZip = false;
    int32_t arg = 0;
    std::string name;
    int64_t size = 0;
    int64_t written = 0;
    std::string data; // external name (7), why it was skipped (11), current comment (12),
                      // extra bytes (14)
    uint32_t arg2 = 0;
    int32_t arg3 = 0;
};

class Responder {
public:
    // Called for every callback after it is recorded; may write a reply into the record and
    // returns the callback's result (0 = go on). Unset: every callback answers 0.
    std::function<int32_t(const CallbackEvent&, ZipCallbackRec&)> handler;
    std::vector<CallbackEvent> events;
    uint32_t abortContext = 0;

    std::vector<CallbackEvent> ofAction(int32_t action) const;
    std::vector<std::string> messages() const; // texts of action 4

    // Writes a text reply (cut to the engine's limit) and answers -1.
    static void replyText(ZipCallbackRec& rec, const std::string& text, size_t maxLength = 512);
};

class Library {
public:
    explicit Library(const std::string& path = libraryPath());
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    int32_t zip(const ZipRequest& request, Responder& responder) const;
    int32_t unzip(const UnzipRequest& request, Responder& responder) const;
    int32_t zipRaw(ZipCmdRec* rec) const { return zipExec_(rec); }
    int32_t unzipRaw(UnzipCmdRec* rec) const { return unzExec_(rec); }
    int32_t version() const { return version_(); }
    int32_t privVersion() const { return privVersion_(); }
    std::string path() const { return path_(); }
    void abort(uint32_t context) const { abort_(context); }

    static int32_t ZL_CALL dispatch(void* caller, ZipCallbackRec* rec);

private:
    void* handle_ = nullptr;
    std::string error_;
    ZL_ZipExecFn zipExec_ = nullptr;
    ZL_UnzExecFn unzExec_ = nullptr;
    ZL_VersionFn version_ = nullptr;
    ZL_PrivVersionFn privVersion_ = nullptr;
    ZL_AbortFn abort_ = nullptr;
    ZL_PathFn path_ = nullptr;
};

} // namespace zwtest
