/*
 * Each heavy entry point (add, extract, span join, comment rewrite, library callback) builds a
 * short-lived operation object on this worker and runs it, so the operations share their state
 * through the worker's fields and report their outcome through ErrCode. The worker itself keeps
 * the archive name and its directory. While inactive it defers the directory read and the comment
 * write, and runs them on activation. It also turns the store-suffix options into the
 * colon-separated text the add uses.
 */
#include "ZWWrkr.h"

#include "ZWAddOperation.h"
#include "ZWCallbackDispatch.h"
#include "ZWCommentRewrite.h"
#include "ZWExtractOperation.h"
#include "ZWJoin.h"
#include "ZWSpanWrite.h"

#include <QtGlobal>

#include <array>
#include <string>

namespace {

// Indexed by the position of each AddStoreSuffixEnum member; StoreSuffixText reads the entries of
// members other than assEXT, whose text comes from FExtStoreText instead.
constexpr std::array<const char*, AddStoreSuffixCount> StoreSuffixes = {
    "gif",   "png", "z",    "zip", "zoo", "arc", "lzh",  "arj",    "taz",
    "tgz",   "lha", "rar",  "ace", "cab", "gz",  "gzip", "jar",    "exe",
    nullptr, "jpg", "jpeg", "7zp", "mp3", "wmv", "wma",  "dvr-ms", "avi"};

// Any of these ends one suffix in the text given to SetExtAddStoreSuffixes.
bool IsSuffixSeparator(QChar c) {
    return c == u';' || c == u':' || c == u',';
}

} // namespace

// Index 5 gives "List index out of bounds (5)".
EListError::EListError(qint32 Index)
    : std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")") {
}

TZWWorker::TZWWorker(TCustomZipWright* Master) : TZWDynamicBind(Master) {
    Closing = false;
    Active = false;
    Unattended = false;
}

TZWWorker::~TZWWorker() {
    Closing = true;
    AbortLibrary();
    ClearDirectory();
}

void TZWWorker::Done() {
    TZWDynamicBind::Done();
}

void TZWWorker::SetCancel(bool Value) {
    // Only a change reaches the base class, so setting the same value twice acts once.
    if (Value != Cancel)
        TZWDynamicBind::SetCancel(Value);
}

void TZWWorker::Start() {
    TZWDynamicBind::Start();
}

void TZWWorker::Reset() {
    // The library is aborted and cancel is set before the options go back to their declared
    // defaults, and the base class resets last; ExtractBusy, FilesDone and SFX keep their values.
    Closing = true;
    AbortLibrary();
    SetCancel(true);
    ClearDirectory();
    Reentry = false;
    PendingWork = {};
    FSpecArgs.clear();
    FSpecArgsExcl.clear();
    FZipFileName.clear();
    Password.clear();
    ZipComment.clear();
    AddBusy = false;
    AddCompLevel = 9;
    AddOptions = {};
    AddStoreSuffixes = DefaultAddStoreSuffixes;
    CodePage = CodePageOpts::cpAuto;
    ConfirmErase = true;
    FExtStoreText.clear();
    ExtrBaseDir.clear();
    ExtrOptions = {};
    KeepFreeOnAllDisks = 0;
    KeepFreeOnDisk1 = 0;
    AddFrom = {};
    Handle = nullptr;
    HowToDelete = TDeleteOpts::htdAllowUndo;
    MaxVolumeSize = 0;
    MinFreeVolumeSize = 65536;
    FPasswordReqCount = MinPasswordReqCount;
    RootDir.clear();
    SpanOptions = {};
    UseDirOnlyEntries = false;
    TZWDynamicBind::Reset();
}

void TZWWorker::SetActive(bool Value) {
    // Returning here keeps PendingWork when nothing changes; any real switch, in either direction,
    // empties it at the end, so work deferred before a deactivation is dropped.
    if (Value == Active)
        return;
    Active = Value;
    if (Value) {
        // The directory read replaces ZipComment with the stored one; a waiting comment is kept.
        const QString pendingComment = ZipComment;
        if (PendingWork.Contains(pwDirectory))
            ReadDirectory();
        // The comment is written even when no directory read was pending.
        if (PendingWork.Contains(pwComment))
            WriteArchiveComment(pendingComment);
    }
    PendingWork = {};
}

void TZWWorker::SetZipFileName(const QString& Value) {
    FZipFileName = Value;
    ReadDirectory();
}

qint32 TZWWorker::ReadDirectory() {
    // Saved before the reset, which can change ZipComment; it is restored only when a comment
    // write is pending.
    const QString pendingComment = ZipComment;
    Directory.Reset();
    if (!Active) {
        // A comment that waits for the activation is not the stored one: keep it.
        if (PendingWork.Contains(pwComment))
            ZipComment = pendingComment;
        // Returns 0 without touching the file; SetActive(true) runs the read later.
        PendingWork.Include(pwDirectory);
        return 0;
    }
    // The read uses the code page and directory-entry option current at this call.
    Directory.CodePage = CodePage;
    Directory.UseDirOnlyEntries = UseDirOnlyEntries;
    return Directory.Read(FZipFileName);
}

void TZWWorker::ClearDirectory() {
    Directory.ClearDirectory();
}

qint32 TZWWorker::Count() const {
    // With no archive name the count is 0 even if entries remain, while DirEntry checks against
    // the directory itself.
    return FZipFileName.isEmpty() ? 0 : Directory.Count();
}

const ZipDirEntry* TZWWorker::DirEntry(qint32 Index) const {
    if (Index < 0 || Index >= Directory.Count())
        throw EListError(Index);
    return Directory.Entry(Index);
}

void TZWWorker::SetExtAddStoreSuffixes(const QString& Value) {
    if (Value.isEmpty()) {
        AddStoreSuffixes.Exclude(assEXT);
        FExtStoreText.clear();
        return;
    }
    // Trace of "GIF;.Bmp": "G" starts an item so "." is added, ";" closes it with ":", ".Bmp"
    // already has its dot, and the final ":" is appended, giving ".GIF:.Bmp:", lowered to
    // ".gif:.bmp:".
    QString text;
    bool itemStart = true;
    for (const QChar c : Value) {
        if (IsSuffixSeparator(c)) {
            if (itemStart)
                text += u'.';
            text += u':';
            itemStart = true;
            continue;
        }
        if (itemStart && c != u'.')
            text += u'.';
        text += c;
        itemStart = false;
    }
    if (!text.endsWith(u':'))
        text += u':';
    AddStoreSuffixes.Include(assEXT);
    FExtStoreText = text.toLower();
}

void TZWWorker::SetPasswordReqCount(quint32 Value) {
    if (Value == FPasswordReqCount)
        return;
    // 0 becomes 1 and 20 becomes 15.
    FPasswordReqCount = qBound(MinPasswordReqCount, Value, MaxPasswordReqCount);
}

QString TZWWorker::StoreSuffixText(AddStoreExts Suffixes, const QString& Text) const {
    QString text = Text;
    // Suffixes holding only the members whose entries are "gif" and "png", with Text empty, give
    // ".gif:.png:"; with assEXT, FExtStoreText is appended after all of them.
    for (int i = 0; i < AddStoreSuffixCount; ++i) {
        const auto member = AddStoreSuffixEnum(i);
        if (member != assEXT && Suffixes.Contains(member))
            text += u'.' + QLatin1String(StoreSuffixes[size_t(i)]) + u':';
    }
    if (Suffixes.Contains(assEXT))
        text += FExtStoreText;
    return text;
}

qint32 TZWWorker::Add() {
    // The operation leaves its outcome in ErrCode; the return passes it on unchanged.
    TZWAddOperation(*this).Run();
    return ErrCode;
}

bool TZWWorker::CanWriteFile(const QString& FileName, bool NoRaise) {
    return TZWAddOperation(*this).CanWriteFile(FileName, NoRaise);
}

qint32 TZWWorker::ReadSpan(const QString& SetName, QString& OutputName) {
    return TZWSetJoiner(*this, Archive).ReadSpan(SetName, OutputName);
}

qint32 TZWWorker::Extract() {
    TZWExtractOperation(*this).Run();
    return ErrCode;
}

void TZWWorker::WriteArchiveComment(const QString& Comment) {
    TZWCommentRewrite(*this).Write(Comment);
}

void TZWWorker::Callback(ZipCallbackRec& Rec) {
    TZWCallbackDispatch(*this).Handle(Rec);
}

TZWWorker* TZWWorker::RunningWorker(const void* Caller) {
    // Only bindings whose command is executing at this moment are searched.
    for (TZWDynamicBind* binding : ExecutingBindings()) {
        auto* worker = dynamic_cast<TZWWorker*>(binding);
        // Caller is compared with the pointer after the cast to TZWWorker, so a caller must pass
        // that pointer, not the address of a base-class part.
        if (worker && static_cast<const void*>(worker) == Caller)
            return worker;
    }
    return nullptr;
}

void TZWWorker::SetUpSpanWriter(TZWSpanWriter& Writer, qint32 ReplacedLastDisk) const {
    // Copies the volume options of this call into the writer, so it works from these values rather
    // than from the worker.
    Writer.SpanOptions = SpanOptions;
    Writer.ConfirmErase = ConfirmErase;
    Writer.KeepFreeOnDisk1 = KeepFreeOnDisk1;
    Writer.KeepFreeOnAllDisks = KeepFreeOnAllDisks;
    Writer.MaxVolumeSize = MaxVolumeSize;
    Writer.MinFreeVolumeSize = MinFreeVolumeSize;
    Writer.ReplacedLastDisk = ReplacedLastDisk;
}
