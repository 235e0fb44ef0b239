/*
 * Builds one callback record for each progress report or question, hands it to the engine's
 * callback, and reads the answer back from the same record. Each public method makes a Call, fills
 * the fields its action uses, and passes the record to send(). While stops are honoured, send()
 * turns a non-zero result or a raised abort flag into Stopped, and it then maps the action code
 * the handler left into an Answer. Reply text is cut at fixed lengths, and a password's reply
 * buffer is wiped once it has been copied.
 */
#include "CallbackChannel.h"

#include "Errors.h"
#include "Secret.h"

#include <algorithm>
#include <cstring>

namespace zw {
namespace {

// These are the most bytes read from the reply text for a name, a password or a comment; strnlen
// stops here when no terminator comes sooner.
constexpr size_t kNameReplyMax = 512;
constexpr size_t kPasswordReplyMax = 80;
constexpr size_t kCommentReplyMax = 511;
// An extra-field reply shorter than this is read from the reply buffer itself; one of this length
// or longer is read from the address the handler leaves in Data.
constexpr uint32_t kExtraByAddress = 512;

} // namespace

// The password text is wiped whenever a reply object is destroyed.
PasswordReply::~PasswordReply() {
    wipeSecret(password);
}

// A zeroed record with the fields every callback carries. The name text stays alive for the
// length of the call.
struct CallbackChannel::Call {
    ZipCallbackRec rec{};
    std::string name;

    // `name` is the Call's own copy, so EntryName points at text that the caller's string_view
    // need not keep alive; IsZip is -1 for a zip command and 0 for an unzip.
    Call(const CallbackChannel& ch, int32_t action, std::string_view entry) : name(entry) {
        rec.Caller = ch.caller_;
        rec.RecVersion = ZL_VERSION;
        rec.IsZip = ch.isZip_ ? -1 : 0;
        rec.ActionCode = action;
        rec.EntryName = name.c_str();
    }
};

CallbackChannel::CallbackChannel(ZipCallbackProc proc, void* caller, bool isZip,
                                 const std::atomic<bool>& abortFlag)
    : proc_(proc), caller_(caller), isZip_(isZip), abortFlag_(abortFlag) {
}

// The handler answers by overwriting rec.ActionCode. Any value other than the three reply codes,
// including the action code left as it was, reads as Unanswered.
Answer CallbackChannel::send(ZipCallbackRec& rec) {
    const int32_t result = proc_(caller_, &rec);
    if (honourStops_) {
        // A handler error and a plain non-zero result end the command differently
        // (ZL_RESULT_HANDLER or ZL_RESULT_CANCELLED). After stopHonouringStops() the result is
        // ignored, but the answer is still read.
        if (result == ZL_CALLBACK_HANDLER_ERROR)
            throw Stopped(ZL_RESULT_HANDLER);
        if (result != 0)
            throw Stopped(ZL_RESULT_CANCELLED);
        // The abort flag is checked after every callback, so ZL_Abort takes effect at the next
        // report even when the handler returns 0.
        checkAbort();
    }
    switch (rec.ActionCode) {
    case ZL_REPLY_YES:
        return Answer::Yes;
    case ZL_REPLY_NO:
        return Answer::No;
    case ZL_REPLY_THIRD:
        return Answer::Third;
    default:
        return Answer::Unanswered;
    }
}

void CallbackChannel::checkAbort() const {
    if (honourStops_ && abortFlag_.load())
        throw Stopped(ZL_RESULT_ABORTED);
}

// Reads up to the first NUL but never more than maxLength bytes, so an unterminated reply gives
// exactly maxLength bytes.
std::string CallbackChannel::replyText(const ZipCallbackRec& rec, size_t maxLength) const {
    return std::string(rec.Reply, strnlen(rec.Reply, maxLength));
}

void CallbackChannel::tick() {
    Call c(*this, ZL_ACT_TICK, {});
    send(c.rec);
}

void CallbackChannel::newItem(std::string_view name, uint64_t size, uint64_t written) {
    Call c(*this, ZL_ACT_NEW_ITEM, name);
    c.rec.Size = int64_t(size);
    c.rec.Written = int64_t(written);
    send(c.rec);
}

void CallbackChannel::progress(uint64_t bytes, uint64_t written) {
    Call c(*this, ZL_ACT_PROGRESS, {});
    c.rec.Size = int64_t(bytes);
    c.rec.Written = int64_t(written);
    send(c.rec);
}

void CallbackChannel::endOfBatch(uint64_t written) {
    Call c(*this, ZL_ACT_END_BATCH, {});
    c.rec.Written = int64_t(written);
    send(c.rec);
}

void CallbackChannel::message(int32_t code, std::string_view text) {
    Call c(*this, ZL_ACT_MESSAGE, text);
    c.rec.Arg = code;
    send(c.rec);
}

void CallbackChannel::totalFiles(uint32_t count) {
    Call c(*this, ZL_ACT_TOTAL_FILES, {});
    c.rec.Arg = int32_t(count);
    send(c.rec);
}

void CallbackChannel::totalSize(uint64_t size) {
    Call c(*this, ZL_ACT_TOTAL_SIZE, {});
    c.rec.Size = int64_t(size);
    send(c.rec);
}

void CallbackChannel::newExtra(int32_t step, std::string_view label, uint64_t size) {
    Call c(*this, ZL_ACT_NEW_EXTRA, label);
    c.rec.Arg = step;
    c.rec.Size = int64_t(size);
    send(c.rec);
}

void CallbackChannel::extraProgress(uint64_t bytes) {
    Call c(*this, ZL_ACT_EXTRA_PROGRESS, {});
    c.rec.Size = int64_t(bytes);
    send(c.rec);
}

void CallbackChannel::announceAbortContext(uint32_t context) {
    Call c(*this, ZL_ACT_ABORT_CONTEXT, {});
    c.rec.Arg = int32_t(context);
    send(c.rec);
}

std::optional<std::string> CallbackChannel::askAddName(std::string_view storedName,
                                                       std::string_view diskName) {
    Call c(*this, ZL_ACT_ADD_NAME, storedName);
    std::string disk(diskName);
    // Data points at a copy of the disk name that lives for the whole call; an answer of Yes
    // brings the new stored name back in Reply.
    c.rec.Data = disk.data();
    // Any answer but Yes keeps the stored name.
    if (send(c.rec) != Answer::Yes)
        return std::nullopt;
    return replyText(c.rec, kNameReplyMax);
}

PasswordReply CallbackChannel::askPassword(std::string_view name, uint32_t repeatCount) {
    Call c(*this, ZL_ACT_PASSWORD, name);
    c.rec.Arg = int32_t(repeatCount);
    PasswordReply reply;
    reply.answer = send(c.rec);
    // The handler may change the repeat count, and the changed value goes back to the caller.
    reply.repeatCount = uint32_t(c.rec.Arg);
    if (reply.answer == Answer::Yes)
        reply.password = replyText(c.rec, kPasswordReplyMax);
    // The reply buffer is wiped whatever the answer, so the password does not stay behind in the
    // record on the stack.
    wipeBytes(c.rec.Reply, sizeof c.rec.Reply);
    return reply;
}

Answer CallbackChannel::askCrcError(std::string_view name, uint32_t found, uint32_t expected) {
    Call c(*this, ZL_ACT_CRC_ERROR, name);
    // The CRC that was found goes in Arg and the one expected goes in Arg2.
    c.rec.Arg = int32_t(found);
    c.rec.Arg2 = expected;
    return send(c.rec);
}

Answer CallbackChannel::askOverwrite(std::string_view name, bool overwriteByDefault, int32_t index,
                                     int32_t age) {
    Call c(*this, ZL_ACT_OVERWRITE, name);
    // -1 means overwrite by default and 0 means do not, the same way IsZip is set.
    c.rec.Arg = overwriteByDefault ? -1 : 0;
    c.rec.Arg2 = uint32_t(index);
    c.rec.Arg3 = age;
    return send(c.rec);
}

void CallbackChannel::skipped(std::string_view name, uint32_t position, int32_t skipType,
                              int32_t error, std::string_view why) {
    Call c(*this, ZL_ACT_SKIPPED, name);
    c.rec.Arg = error;
    c.rec.Arg2 = uint32_t(skipType);
    c.rec.Arg3 = int32_t(position);
    std::string reason(why);
    // An empty reason leaves Data null instead of pointing at empty text.
    if (!reason.empty())
        c.rec.Data = reason.data();
    send(c.rec);
}

std::optional<std::string> CallbackChannel::askComment(std::string_view name,
                                                       std::string_view comment) {
    Call c(*this, ZL_ACT_COMMENT, name);
    std::string current(comment);
    c.rec.Data = current.data();
    if (send(c.rec) != Answer::Yes)
        return std::nullopt;
    // The handler gives the comment's length in Arg, read as unsigned and capped at 511. Example:
    // an Arg of -1 becomes 4294967295 and then 511, and strnlen still stops at an earlier NUL.
    const size_t length = std::min<size_t>(uint32_t(c.rec.Arg), kCommentReplyMax);
    return replyText(c.rec, length);
}

std::optional<std::vector<uint8_t>> CallbackChannel::askExtra(std::string_view name,
                                                              const std::vector<uint8_t>& extra) {
    Call c(*this, ZL_ACT_EXTRA, name);
    std::vector<uint8_t> current(extra);
    // The current field goes out by address with its length in Arg; it is a copy, so anything the
    // handler writes there leaves `extra` as it was.
    c.rec.Arg = int32_t(current.size());
    c.rec.Data = current.data();
    if (send(c.rec) != Answer::Yes)
        return std::nullopt;
    const auto length = uint32_t(c.rec.Arg);
    // Example: an Arg of 20 reads 20 bytes from Reply, an Arg of 600 reads 600 bytes from the
    // address in Data, and an Arg of 70000 or a null Data keeps the library's field.
    if (length < kExtraByAddress) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.rec.Reply);
        return std::vector<uint8_t>(bytes, bytes + length);
    }
    if (length > 0xFFFF || c.rec.Data == nullptr)
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(c.rec.Data);
    return std::vector<uint8_t>(bytes, bytes + length);
}

ExtractNameReply CallbackChannel::askExtractName(std::string_view name, uint32_t position) {
    Call c(*this, ZL_ACT_EXTRACT_NAME, name);
    c.rec.Arg = int32_t(position);
    ExtractNameReply reply;
    reply.answer = send(c.rec);
    if (reply.answer == Answer::Yes)
        reply.name = replyText(c.rec, kNameReplyMax);
    return reply;
}

} // namespace zw
