/*
 * Loads the compression library and calls its zip and unzip entry points, building each command
 * record from a request. The strings, exclude list and spec items live only in the calling method
 * until the entry point returns. The library reports back through dispatch, which turns each
 * callback record into a CallbackEvent on the Responder passed as Caller and lets its handler
 * reply.
 */
#include "ZWLibHarness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <list>

namespace zwtest {
namespace {

// Owns every text and array of one record for the length of a call, as the engine does.
class RecordStrings {
public:
    char* text(const std::string& s) {
        texts_.emplace_back(s.begin(), s.end());
        texts_.back().push_back('\0');
        return texts_.back().data();
    }
    // An empty string becomes a null pointer instead of an empty text.
    char* textOrNull(const std::string& s) { return s.empty() ? nullptr : text(s); }

private:
    // A list, so adding a text never moves earlier buffers and every pointer already handed out
    // stays valid.
    std::list<std::vector<char>> texts_;
};

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    // Every byte up to and including space counts as blank; the unsigned cast keeps bytes of 0x80
    // and above from counting as blank. Example: " a b\t" becomes "a b".
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// The engine's parsing of one include line into a spec item.
void fillSpecItem(ZipSpecItem& item, const std::string& line, const ZipCmdRec& rec,
                  RecordStrings& strings) {
    size_t start = 0, end = line.size();
    // The record's Recurse comes from flag, so -1 here becomes 0xFFFF; a leading '>' forces 0xFFFF
    // and '|' forces 0, and either prefix is dropped from the spec.
    item.Recurse = rec.Recurse & 0xFFFF;
    if (!line.empty() && line[0] == '>') {
        item.Recurse = 0xFFFF;
        start = 1;
    } else if (!line.empty() && line[0] == '|') {
        item.Recurse = 0;
        start = 1;
    }
    item.Encrypt = rec.Encrypt;
    if (rec.Password != nullptr && rec.Password[0] != '\0')
        item.Password = strings.text(rec.Password);
    // A '<' drops the record password: "a.txt<pw" gives spec "a.txt" and password "pw"; a '<' at
    // the end ("a.txt <") or followed by a space turns encryption off, and one or two characters
    // come off the end of the line.
    if (const size_t lt = line.find('<'); lt != std::string::npos) {
        item.Encrypt = 0xFFFF;
        item.Password = nullptr;
        if (lt + 1 >= line.size() || line[lt + 1] == ' ') {
            item.Encrypt = 0;
            end -= (lt + 1 >= line.size()) ? 1 : 2;
        } else {
            item.Password = strings.text(line.substr(lt + 1));
            end = lt;
        }
    }
    // A line with nothing left, such as ">" alone, gives a null FileSpec.
    const std::string spec = end > start ? trimmed(line.substr(start, end - start)) : "";
    item.FileSpec = strings.textOrNull(spec);
}

int32_t flag(bool b) {
    // The records take -1 for true and 0 for false.
    return b ? -1 : 0;
}

} // namespace

void useLibraryThreads(int threads) {
    if (threads == 0)
        ::unsetenv("ZWLIB_THREADS");
    else
        ::setenv("ZWLIB_THREADS", std::to_string(threads).c_str(), 1);
}

std::string libraryPath() {
    // The environment variable overrides the default built in.
    if (const char* env = std::getenv("ZWLIB_TEST_LIBRARY"))
        return env;
    return ZWLIB_DEFAULT_LIBRARY;
}

std::vector<CallbackEvent> Responder::ofAction(int32_t action) const {
    std::vector<CallbackEvent> out;
    for (const auto& e : events) {
        if (e.action == action)
            out.push_back(e);
    }
    return out;
}

std::vector<std::string> Responder::messages() const {
    std::vector<std::string> out;
    for (const auto& e : ofAction(ZL_ACT_MESSAGE))
        out.push_back(e.name);
    return out;
}

void Responder::replyText(ZipCallbackRec& rec, const std::string& text, size_t maxLength) {
    const size_t n = std::min(text.size(), maxLength);
    std::memcpy(rec.Reply, text.data(), n);
    // The terminator goes at index n, so Reply must hold maxLength + 1 bytes.
    rec.Reply[n] = '\0';
    rec.ActionCode = ZL_REPLY_YES;
}

Library::Library(const std::string& path) {
    // RTLD_NOW resolves all of the library's symbols at load, so unresolved ones fail here and not
    // at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = dlerror();
        return;
    }
    auto bind = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle_, name));
        if (fn == nullptr)
            error_ += std::string("missing ") + name + "; ";
    };
    bind(zipExec_, "ZL_ZipExec");
    bind(unzExec_, "ZL_UnzExec");
    bind(version_, "ZL_Version");
    bind(privVersion_, "ZL_PrivVersion");
    bind(abort_, "ZL_Abort");
    bind(path_, "ZL_Path");
    // When any entry point is missing, the library is unloaded so loaded() is false and every
    // missing name stays in error().
    if (!error_.empty()) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

Library::~Library() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

int32_t ZL_CALL Library::dispatch(void* caller, ZipCallbackRec* rec) {
    // Caller is the Responder that zip or unzip put into the command record.
    auto* responder = static_cast<Responder*>(caller);
    CallbackEvent e;
    // Only the low six bits select the action.
    e.action = rec->ActionCode & 63;
    e.isZip = rec->IsZip != 0;
    e.arg = rec->Arg;
    e.name = rec->EntryName ? rec->EntryName : "";
    switch (e.action) {
    case ZL_ACT_NEW_ITEM:
    case ZL_ACT_PROGRESS:
    case ZL_ACT_END_BATCH:
        e.size = rec->Size;
        e.written = rec->Written;
        break;
    case ZL_ACT_TOTAL_SIZE:
    case ZL_ACT_NEW_EXTRA:
    case ZL_ACT_EXTRA_PROGRESS:
    case ZL_ACT_MEMORY:
        e.size = rec->Size;
        break;
    case ZL_ACT_ADD_NAME:
    case ZL_ACT_COMMENT:
        e.data = rec->Data ? static_cast<const char*>(rec->Data) : "";
        break;
    case ZL_ACT_SKIPPED:
        e.data = rec->Data ? static_cast<const char*>(rec->Data) : "";
        e.arg2 = rec->Arg2;
        e.arg3 = rec->Arg3;
        break;
    case ZL_ACT_EXTRA:
        // Extra data is Arg bytes that may hold zeros, so it is copied by length, not as a C
        // string.
        if (rec->Data != nullptr && rec->Arg > 0)
            e.data.assign(static_cast<const char*>(rec->Data), size_t(rec->Arg));
        break;
    case ZL_ACT_CRC_ERROR:
    case ZL_ACT_OVERWRITE:
        e.arg2 = rec->Arg2;
        e.arg3 = rec->Arg3;
        break;
    case ZL_ACT_ABORT_CONTEXT:
        // The context is kept so a test can later pass it to abort().
        responder->abortContext = uint32_t(rec->Arg);
        break;
    default:
        break;
    }
    // The event is recorded before the handler runs, so the handler already sees it in events.
    responder->events.push_back(e);
    return responder->handler ? responder->handler(e, *rec) : 0;
}

int32_t Library::zip(const ZipRequest& r, Responder& responder) const {
    RecordStrings strings;
    ZipCmdRec rec{};
    rec.Caller = &responder;
    rec.Version = ZL_VERSION;
    rec.Callback = &Library::dispatch;
    // strings owns every text given to the record until zipExec_ returns.
    rec.Password = strings.textOrNull(r.password);
    rec.StoreSuffixes = strings.textOrNull(r.storeSuffixes);
    rec.Encrypt = flag(r.encrypt);
    rec.HiddenFiles = flag(r.hiddenFiles);
    rec.SeparateDirsOff = flag(!r.separateDirs);
    rec.FromDate = flag(r.fromDate);
    rec.VerboseOn = flag(r.verbose);
    rec.FixedTrue = -1;
    rec.Level = r.level;
    rec.DirNamesOff = flag(!r.dirNames);
    rec.Recurse = flag(r.recurse);
    rec.SafeOff = -1;
    rec.ForceDOS = flag(r.forceDos);
    rec.Move = flag(r.move);
    rec.Update = flag(r.update);
    // Freshen is sent only when update is off; the two never go together.
    rec.Freshen = flag(r.freshen && !r.update);
    rec.ZipTime = flag(r.zipTime);
    rec.FromDateDOS = r.fromDateDos;
    rec.ArchiveName = strings.text(r.archive);
    rec.TempDir = strings.textOrNull(r.tempDir);
    rec.Comment = strings.textOrNull(r.comment);
    rec.AllowUndo = flag(r.allowUndo);
    rec.CodePage = r.oemNames ? 2 : 0;
    rec.RecordVersion = ZL_VERSION;
    rec.RootDir = strings.textOrNull(r.rootDir);
    rec.InFromMemory = flag(r.fromMemory);
    std::vector<char*> excl;
    for (const auto& e : r.excludes)
        excl.push_back(strings.text(e));
    rec.ExclCount = int32_t(excl.size());
    rec.Excl = excl.empty() ? nullptr : excl.data();
    // Spec items are filled after Recurse, Encrypt and Password are set on the record, because
    // fillSpecItem takes its defaults from them.
    std::vector<ZipSpecItem> items(r.specs.size());
    for (size_t i = 0; i < r.specs.size(); ++i)
        fillSpecItem(items[i], r.specs[i], rec, strings);
    rec.SpecCount = int32_t(items.size());
    rec.Specs = items.empty() ? nullptr : items.data();
    rec.EndMark = ZL_END_MARK;
    return zipExec_(&rec);
}

int32_t Library::unzip(const UnzipRequest& r, Responder& responder) const {
    RecordStrings strings;
    UnzipCmdRec rec{};
    rec.Caller = &responder;
    rec.Version = ZL_VERSION;
    rec.Callback = &Library::dispatch;
    // Unlike zip, the password is never null; an empty one is passed as an empty text.
    rec.Password = strings.text(r.password);
    rec.Test = flag(r.test);
    rec.FixedTrue = -1;
    rec.Update = flag(r.update);
    rec.Freshen = flag(r.freshen && !r.update);
    rec.DirNames = flag(r.dirNames);
    rec.Overwrite = flag(r.overwrite);
    rec.ArchiveName = strings.text(r.archive);
    rec.PasswordReqCount = r.passwordReqCount;
    rec.ExtractDir = strings.textOrNull(r.extractDir);
    std::vector<UnzipSpecItem> items(r.specs.size());
    // When the list is empty or starts with "*.*", no item gets a FileSpec and the count sent is
    // 0, so specs after "*.*" are dropped.
    const bool all = r.specs.empty() || r.specs.front() == "*.*";
    for (size_t i = 0; !all && i < r.specs.size(); ++i)
        items[i].FileSpec = strings.text(r.specs[i]);
    rec.SpecCount = all ? 0 : int32_t(items.size());
    rec.Specs = items.empty() ? nullptr : items.data();
    rec.EndMark = ZL_END_MARK;
    return unzExec_(&rec);
}

} // namespace zwtest
