/*
 * Runs every public call of the component inside one call frame. Start refuses while loading,
 * inactive or busy; otherwise it copies all options into the worker and marks the component busy,
 * and Done takes back the per-call state. FActiveState and FBusy decide whether a setter acts at
 * once, acts inside a frame, or keeps its value until Loaded or Done.
 */
#include "ZipWrt.h"

#include "ZWMsgStr.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

namespace {
constexpr char16_t SFXMessageOkCancel = 1;
constexpr char16_t SFXMessageYesNo = 2;
// Besides 0 (inactive) and 1 (active), 2 records during loading that the component is to be
// active, and -1 records a deactivation asked for during a running call, which Done applies.
constexpr qint32 ActiveLoading = 2;
constexpr qint32 ActiveDeactivating = -1;
} // namespace

TCustomZipWright::TCustomZipWright(TZWCreation Creation)
    : FAlive(std::make_shared<bool>(true)), FWorker(std::make_shared<TZWWorker>(this)),
      FSFX(std::make_unique<TWrightSFX>()), FLoading(Creation == TZWCreation::Loading) {
    FWorker->SFX = FSFX.get();
    if (FLoading) {
        FActiveState = ActiveLoading;
    } else {
        FActiveState = 1;
        FWorker->SetActive(true);
    }
}

// Resetting FAlive expires the weak pointer that each running RunInFrame holds, so none of them
// calls Done on the destroyed component.
TCustomZipWright::~TCustomZipWright() {
    FWorker->SetActive(false);
    FAlive.reset();
    if (FBusy) {
        // Destroyed from inside one of its own calls: the running frame keeps
        // the worker until its work returns. Nothing may reach back to this
        // component meanwhile, and the library is told to stop.
        FWorker->Closing = true;
        FWorker->Events() = {};
        FWorker->AbortLibrary();
    }
}

TZWEvents& TCustomZipWright::Events() {
    return FWorker->Events();
}

// State 2, left from loading, becomes an active worker inside a frame; an inactive component, or a
// refused frame, leaves the worker switched off.
void TCustomZipWright::Loaded() {
    FLoading = false;
    SetZipMsgLanguage(FLanguage);
    const auto activate = [](TZWWorker& w) {
        w.SetActive(true);
        return 0;
    };
    if (!Active() || RunInFrame(activate) != 0)
        FWorker->SetActive(false);
}

bool TCustomZipWright::CanStart() {
    if (!FBusy)
        return true;
    FWorker->NoteReentry();
    return false;
}

// Zeroing ErrCode makes it describe only this call; a refused Start never gets here, so the
// previous code stays.
void TCustomZipWright::CopyOptionsToWorker() {
    TZWWorker& w = *FWorker;
    w.ErrCode = 0;
    w.SFX = FSFX.get();
    w.KeepFreeOnAllDisks = FKeepFreeOnAllDisks;
    w.KeepFreeOnDisk1 = FKeepFreeOnDisk1;
    w.MaxVolumeSize = FMaxVolumeSize;
    w.MinFreeVolumeSize = FMinFreeVolumeSize;
    w.SpanOptions = FSpanOptions;
    w.ConfirmErase = FConfirmErase;
    w.AddCompLevel = FAddCompLevel;
    w.AddFrom = FAddFrom;
    w.AddOptions = FAddOptions;
    w.AddStoreSuffixes = FAddStoreSuffixes;
    w.SetExtAddStoreSuffixes(FExtAddStoreSuffixes);
    w.CodePage = FCodePage;
    w.ExtrBaseDir = FExtrBaseDir;
    w.ExtrOptions = FExtrOptions;
    w.Unattended = FUnattended;
    w.Verbose = FVerbose;
    w.Trace = FTrace;
    w.NotMainThread = FNotMainThread;
    w.FSpecArgs = FFSpecArgs;
    w.FSpecArgsExcl = FFSpecArgsExcl;
    w.Handle = FHandle;
    w.HowToDelete = FHowToDelete;
    w.SetPasswordReqCount(FPasswordReqCount);
    w.UseDirOnlyEntries = FUseDirOnlyEntries;
    w.RootDir = FRootDir;
    w.SetDLLDirectory(FDLLDirectory);
    w.SetTempDir(FTempDir);
}

// FBusy is set only after the worker started, so a throw before that leaves FBusy false, and a
// throw after it clears FBusy again. Any nonzero answer means the caller must not call Done.
qint32 TCustomZipWright::Start() {
    if (FLoading)
        return ZWStillLoading;
    if (!Active() || !CanStart())
        return ZWNotActiveOrBusy;
    bool setBusy = false;
    try {
        CopyOptionsToWorker();
        FWorker->SetActive(true);
        FWorker->Start();
        FBusy = setBusy = true;
        FWorker->SetDllLoad(FDll_Load);
        return 0;
    } catch (const EZipWright& e) {
        if (setBusy)
            FBusy = false;
        ShowExceptionError(e);
        return e.MessageId();
    } catch (...) {
        if (setBusy)
            FBusy = false;
        return ZWStartFailed;
    }
}

// Unattended is restored because Cancel may have forced it on, and the file-spec lists come back
// because the worker may have changed them. A deactivation asked for during the call (state -1)
// takes effect only here.
void TCustomZipWright::Done() {
    FWorker->Done();
    // A cancel is meant for the call it was made in: the next call reads, asks and shows its
    // boxes as it would have without it.
    FWorker->SetCancel(false);
    FWorker->Unattended = FUnattended;
    FBusy = false;
    FFSpecArgs = FWorker->FSpecArgs;
    FFSpecArgsExcl = FWorker->FSpecArgsExcl;
    if (FActiveState < 0) {
        FActiveState = 0;
        FWorker->SetActive(false);
    }
}

qint32 TCustomZipWright::RunInFrame(const std::function<qint32(TZWWorker&)>& Work) {
    const qint32 started = Start();
    if (started != 0)
        return started;
    // This local shared_ptr keeps the worker alive if Work destroys the component from an event
    // handler; the expired weak pointer then skips Done. An exception from Work still closes the
    // frame before it is rethrown.
    const std::shared_ptr<TZWWorker> worker = FWorker;
    const std::weak_ptr<bool> alive = FAlive;
    qint32 result = 0;
    try {
        result = Work(*worker);
    } catch (...) {
        if (!alive.expired())
            Done();
        throw;
    }
    if (!alive.expired())
        Done();
    return result;
}

void TCustomZipWright::ShowExceptionError(const EZipWright& E) {
    FWorker->ShowExceptionError(E);
}

// While loading, only the wish is recorded; during a call, true sets 1 and false sets -1 for Done.
// Otherwise false switches the worker off at once, and true activates it in a frame only when the
// component was inactive before.
void TCustomZipWright::SetActive(bool Value) {
    const qint32 old = FActiveState;
    FActiveState = 0;
    if (FLoading) {
        FActiveState = Value ? ActiveLoading : 0;
        return;
    }
    if (FBusy) {
        FActiveState = Value ? 1 : ActiveDeactivating;
        return;
    }
    if (!Value) {
        FWorker->SetActive(false);
        return;
    }
    FActiveState = 1;
    if (old == 0)
        RunInFrame([](TZWWorker& w) {
            w.SetActive(true);
            return 0;
        });
}

bool TCustomZipWright::Dll_Load() const {
    return FLoading ? FDll_Load : FWorker->IsLoaded();
}

// Inside a running call the worker switches at once, and FDll_Load keeps what it achieved.
// Otherwise the frame is opened only so that Start applies FDll_Load; when Start refuses,
// FDll_Load keeps the wish for a later Start.
void TCustomZipWright::SetDll_Load(bool Value) {
    if (Value == Dll_Load())
        return;
    FDll_Load = Value;
    if (Active() && FBusy) {
        FWorker->SetDllLoad(Value);
        FDll_Load = FWorker->IsLoaded();
        return;
    }
    // A refused start leaves the caller's lists alone: no Done without a frame.
    if (Start() == 0) {
        FDll_Load = FWorker->IsLoaded();
        Done();
    }
}

QString TCustomZipWright::Language() const {
    return FLoading ? FLanguage : ZipMsgLanguage(0);
}

void TCustomZipWright::SetLanguage(const QString& Value) {
    if (FLoading)
        FLanguage = Value;
    else
        SetZipMsgLanguage(Value);
}

QString TCustomZipWright::Password() const {
    return FWorker->Password;
}

void TCustomZipWright::SetPassword(const QString& Value) {
    FWorker->Password = Value;
}

void TCustomZipWright::SetPasswordReqCount(quint32 Value) {
    if (Value != FPasswordReqCount)
        FPasswordReqCount = qMin(Value, TZWWorker::MaxPasswordReqCount);
}

// Example: a value of the character with code 2 followed by "Install now?" selects the yes/no
// question box and stores "Install now?". Any other first character, or an empty value, gives
// flags 0 and keeps the whole text.
void TCustomZipWright::SetSFXMessage(const QString& Value) {
    TWrightSFX& sfx = *FSFX;
    sfx.MessageFlags = 0;
    QString text = Value;
    if (text.startsWith(QChar(SFXMessageOkCancel))) {
        sfx.MessageFlags = TCustomWrightSFX::MessageOkCancelInfo;
        text.remove(0, 1);
    } else if (text.startsWith(QChar(SFXMessageYesNo))) {
        sfx.MessageFlags = TCustomWrightSFX::MessageYesNoQuestion;
        text.remove(0, 1);
    }
    sfx.Message = text;
}

OvrOpts TCustomZipWright::SFXOverWriteMode() const {
    return OvrOpts(FSFX->OverwriteMode);
}

void TCustomZipWright::SetSFXOverWriteMode(OvrOpts Value) {
    FSFX->OverwriteMode = TSFXOverwriteMode(Value);
}

QString TCustomZipWright::ZipFileName() const {
    return FWorker->ZipFileName();
}

void TCustomZipWright::SetZipFileName(const QString& Value) {
    // This branch is also taken while loading, when Active may already be true: the name goes to a
    // switched-off worker without a frame. When RunInFrame refuses to start, the name is dropped.
    if (!Active() || FLoading) {
        FWorker->SetActive(false);
        FWorker->SetZipFileName(Value);
        return;
    }
    RunInFrame([&Value](TZWWorker& w) {
        w.SetZipFileName(Value);
        return 0;
    });
}

QString TCustomZipWright::ZipComment() const {
    return FWorker->ZipComment;
}

qint32 TCustomZipWright::SetZipComment(const QString& Value) {
    if (!Active() || FLoading) {
        FWorker->SetActive(false);
        FWorker->WriteArchiveComment(Value);
        return 0;
    }
    // CopyOptionsToWorker zeroed ErrCode, so this is 0 unless the write recorded a failure.
    return RunInFrame([&Value](TZWWorker& w) {
        w.WriteArchiveComment(Value);
        return w.ErrCode;
    });
}

qint32 TCustomZipWright::Add() {
    return RunInFrame([](TZWWorker& w) { return w.Add(); });
}

qint32 TCustomZipWright::Extract() {
    return RunInFrame([](TZWWorker& w) { return w.Extract(); });
}

qint32 TCustomZipWright::Count() const {
    return Active() ? FWorker->Count() : 0;
}

const ZipDirEntry* TCustomZipWright::DirEntry(qint32 Index) const {
    return Active() ? FWorker->DirEntry(Index) : nullptr;
}

bool TCustomZipWright::AddBusy() const {
    return FWorker->AddBusy;
}

bool TCustomZipWright::ExtractBusy() const {
    return FWorker->ExtractBusy;
}

qint32 TCustomZipWright::EventEntryPosition() const {
    return FWorker->EventEntryPosition;
}

// Forcing Unattended stops any box for the rest of the call; Done restores the component's own
// setting and clears the cancel.
void TCustomZipWright::Cancel() {
    // With no call running there is nothing to stop, and the next call is none of this one's.
    if (!FBusy)
        return;
    FWorker->Unattended = true;
    FWorker->SetCancel(true);
}

qint32 TCustomZipWright::ErrCode() const {
    return FWorker->ErrCode;
}

QString TCustomZipWright::ErrMessage() const {
    return FWorker->ErrMessage;
}
