// The one way the library talks to the engine during a command. Every call goes out through
// the command's callback on the calling thread; a non-zero callback result or a raised abort
// flag throws `Stopped` with the command's negative result, so that the command unwinds and
// cleans up through its destructors. Replies are read back within the record's bounds.
#pragma once

#include "ZWLib179.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zw {

enum class Answer {
    Unanswered, // the engine left the action code alone (no handler)
    Yes,        // -1
    No,         // -2
    Third       // -3
};

// The engine's answer to where an entry goes: Unanswered keeps the entry's own name, Yes names
// another; any other answer leaves the entry out.
struct ExtractNameReply {
    Answer answer = Answer::Unanswered;
    std::string name; // answered Yes: the name given, which may be empty
};

struct PasswordReply {
    Answer answer = Answer::Unanswered;
    std::string password; // empty unless answered Yes; wiped by the holder when done
    uint32_t repeatCount = 0;
    ~PasswordReply();
};

class CallbackChannel {
public:
    CallbackChannel(ZipCallbackProc proc, void* caller, bool isZip,
                    const std::atomic<bool>& abortFlag);

    // Progress (actions 0 to 6, 15, 16). `written`: the bytes an add has written so far, which
    // the engine takes from every new item, progress and end of batch of a zip command.
    void tick();
    void newItem(std::string_view name, uint64_t size, uint64_t written = 0);
    void progress(uint64_t bytes, uint64_t written = 0);
    void endOfBatch(uint64_t written = 0);
    void message(int32_t code, std::string_view text);
    void totalFiles(uint32_t count);
    void totalSize(uint64_t size);
    void newExtra(int32_t step, std::string_view label, uint64_t size);
    void extraProgress(uint64_t bytes);
    void announceAbortContext(uint32_t context);

    // Questions (actions 7 to 12, 14, 17). An empty optional keeps the library's value.
    std::optional<std::string> askAddName(std::string_view storedName, std::string_view diskName);
    PasswordReply askPassword(std::string_view name, uint32_t repeatCount);
    Answer askCrcError(std::string_view name, uint32_t found, uint32_t expected);
    Answer askOverwrite(std::string_view name, bool overwriteByDefault, int32_t index, int32_t age);
    // `why`: the reason in words, handed over with the skip so that it names its own entry.
    // `position`: the entry's place in the central directory, which, unlike a name, no other
    // entry shares.
    void skipped(std::string_view name, uint32_t position, int32_t skipType, int32_t error,
                 std::string_view why);
    std::optional<std::string> askComment(std::string_view name, std::string_view comment);
    std::optional<std::vector<uint8_t>> askExtra(std::string_view name,
                                                 const std::vector<uint8_t>& extra);
    ExtractNameReply askExtractName(std::string_view name, uint32_t position);

    // Throws `Stopped` when ZL_Abort was called for this command.
    void checkAbort() const;
    // Raised by ZL_Abort; worker threads watch it without calling back.
    const std::atomic<bool>& abortFlag() const { return abortFlag_; }
    // Later stop requests are ignored instead of thrown: once a command has committed its result
    // nothing may undo it, and a command that has already stopped has nothing left to stop.
    void stopHonouringStops() { honourStops_ = false; }

private:
    struct Call;
    Answer send(ZipCallbackRec& rec);
    std::string replyText(const ZipCallbackRec& rec, size_t maxLength) const;

    ZipCallbackProc proc_;
    void* caller_;
    bool isZip_;
    const std::atomic<bool>& abortFlag_;
    bool honourStops_ = true;
};

} // namespace zw
