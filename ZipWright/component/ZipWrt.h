// The archive component: the one object through which the application reaches
// archives. It holds the options, copies them into its worker at the start of
// every public call (the call frame) and hands the work to the worker.
#pragma once

#include "WrightSFX.h"
#include "ZWEvents.h"
#include "ZWOptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EZipWright;
class TZWWorker;
struct ZipDirEntry;

// How the component is created: ready at once, or loading its stored
// properties until Loaded() is called.
enum class TZWCreation : quint8 { Ready, Loading };

// Codes of a public call that could not start.
inline constexpr qint32 ZWStillLoading = -256;
inline constexpr qint32 ZWNotActiveOrBusy = -255;
inline constexpr qint32 ZWStartFailed = -9;

class TCustomZipWright {
public:
    explicit TCustomZipWright(TZWCreation Creation = TZWCreation::Ready);
    virtual ~TCustomZipWright();
    TCustomZipWright(const TCustomZipWright&) = delete;
    TCustomZipWright& operator=(const TCustomZipWright&) = delete;

    // Ends loading: applies Language and activates the worker.
    void Loaded();
    bool Loading() const { return FLoading; }

    // The call frame. Start answers 0 when the call may run (the frame is then
    // open and Done must follow), else the code the public call returns.
    qint32 Start();
    bool CanStart();
    void Done();
    // Runs Work inside one frame: Start, Work, Done (also when Work raises).
    // A component destroyed by Work itself (from an event handler) skips Done;
    // its worker lives until Work has returned.
    qint32 RunInFrame(const std::function<qint32(TZWWorker&)>& Work);
    void ShowExceptionError(const EZipWright& E);
    bool Busy() const { return FBusy; }
    qint32 ActiveState() const { return FActiveState; }
    TZWWorker& Worker() { return *FWorker; }

    TZWEvents& Events();

    bool Active() const { return FActiveState != 0; }
    void SetActive(bool Value);
    qint32 AddCompLevel() const { return FAddCompLevel; }
    void SetAddCompLevel(qint32 Value) { FAddCompLevel = Value; }
    const QDateTime& AddFrom() const { return FAddFrom; }
    void SetAddFrom(const QDateTime& Value) { FAddFrom = Value; }
    AddOpts AddOptions() const { return FAddOptions; }
    void SetAddOptions(AddOpts Value) { FAddOptions = Value; }
    AddStoreExts AddStoreSuffixes() const { return FAddStoreSuffixes; }
    void SetAddStoreSuffixes(AddStoreExts Value) { FAddStoreSuffixes = Value; }
    CodePageOpts CodePage() const { return FCodePage; }
    void SetCodePage(CodePageOpts Value) { FCodePage = Value; }
    bool ConfirmErase() const { return FConfirmErase; }
    void SetConfirmErase(bool Value) { FConfirmErase = Value; }
    bool Dll_Load() const;
    void SetDll_Load(bool Value);
    const QString& DLLDirectory() const { return FDLLDirectory; }
    void SetDLLDirectory(const QString& Value) { FDLLDirectory = Value; }
    const QString& ExtAddStoreSuffixes() const { return FExtAddStoreSuffixes; }
    void SetExtAddStoreSuffixes(const QString& Value) { FExtAddStoreSuffixes = Value; }
    const QString& ExtrBaseDir() const { return FExtrBaseDir; }
    void SetExtrBaseDir(const QString& Value) { FExtrBaseDir = Value; }
    ExtrOpts ExtrOptions() const { return FExtrOptions; }
    void SetExtrOptions(ExtrOpts Value) { FExtrOptions = Value; }
    QStringList& FSpecArgs() { return FFSpecArgs; }
    void SetFSpecArgs(const QStringList& Value) { FFSpecArgs = Value; }
    QStringList& FSpecArgsExcl() { return FFSpecArgsExcl; }
    void SetFSpecArgsExcl(const QStringList& Value) { FFSpecArgsExcl = Value; }
    TDeleteOpts HowToDelete() const { return FHowToDelete; }
    void SetHowToDelete(TDeleteOpts Value) { FHowToDelete = Value; }
    quint32 KeepFreeOnAllDisks() const { return FKeepFreeOnAllDisks; }
    void SetKeepFreeOnAllDisks(quint32 Value) { FKeepFreeOnAllDisks = Value; }
    quint32 KeepFreeOnDisk1() const { return FKeepFreeOnDisk1; }
    void SetKeepFreeOnDisk1(quint32 Value) { FKeepFreeOnDisk1 = Value; }
    QString Language() const;
    void SetLanguage(const QString& Value);
    qint32 MaxVolumeSize() const { return FMaxVolumeSize; }
    void SetMaxVolumeSize(qint32 Value) { FMaxVolumeSize = Value; }
    qint32 MinFreeVolumeSize() const { return FMinFreeVolumeSize; }
    void SetMinFreeVolumeSize(qint32 Value) { FMinFreeVolumeSize = Value; }
    QString Password() const;
    void SetPassword(const QString& Value);
    quint32 PasswordReqCount() const { return FPasswordReqCount; }
    // Values above 15 are stored as 15.
    void SetPasswordReqCount(quint32 Value);
    const QString& RootDir() const { return FRootDir; }
    void SetRootDir(const QString& Value) { FRootDir = Value; }
    QString SFXCaption() const { return FSFX->DialogTitle; }
    void SetSFXCaption(const QString& Value) { FSFX->DialogTitle = Value; }
    QString SFXCommandLine() const { return FSFX->CommandLine; }
    void SetSFXCommandLine(const QString& Value) { FSFX->CommandLine = Value; }
    QString SFXDefaultDir() const { return FSFX->DefaultExtractPath; }
    void SetSFXDefaultDir(const QString& Value) { FSFX->DefaultExtractPath = Value; }
    const QByteArray& SFXIcon() const { return FSFX->Icon(); }
    void SetSFXIcon(const QByteArray& Value) { FSFX->SetIcon(Value); }
    QString SFXMessage() const { return FSFX->Message; }
    // A leading character 1 or 2 selects the message box style and is dropped.
    void SetSFXMessage(const QString& Value);
    TSFXOptions SFXOptions() const { return FSFX->Options; }
    void SetSFXOptions(TSFXOptions Value) { FSFX->Options = Value; }
    OvrOpts SFXOverWriteMode() const;
    void SetSFXOverWriteMode(OvrOpts Value);
    QString SFXPath() const { return FSFX->SFXPath; }
    void SetSFXPath(const QString& Value) { FSFX->SFXPath = Value; }
    SpanOpts SpanOptions() const { return FSpanOptions; }
    void SetSpanOptions(SpanOpts Value) { FSpanOptions = Value; }
    const QString& TempDir() const { return FTempDir; }
    void SetTempDir(const QString& Value) { FTempDir = Value; }
    bool Trace() const { return FTrace; }
    void SetTrace(bool Value) { FTrace = Value; }
    bool Unattended() const { return FUnattended; }
    void SetUnattended(bool Value) { FUnattended = Value; }
    bool UseDirOnlyEntries() const { return FUseDirOnlyEntries; }
    void SetUseDirOnlyEntries(bool Value) { FUseDirOnlyEntries = Value; }
    bool Verbose() const { return FVerbose; }
    void SetVerbose(bool Value) { FVerbose = Value; }
    static QString Version() { return QStringLiteral("1.79.10.23"); }
    void SetVersion(const QString&) {}
    static QString VersionInfo() { return Version(); }
    void SetVersionInfo(const QString&) {}
    QString ZipFileName() const;
    // Stores the name and reads the archive's directory; refused (the name is
    // not stored) while another call runs.
    void SetZipFileName(const QString& Value);

    TWrightSFX& SFX() { return *FSFX; }

    // The archive comment as the last directory read or comment write left it.
    QString ZipComment() const;
    // Rewrites the comment of ZipFileName in place; 0 or the code of the failure. While the
    // component is not active the comment waits for its activation.
    qint32 SetZipComment(const QString& Value);

    // Adds the files that FSpecArgs names, less those FSpecArgsExcl names, to ZipFileName;
    // 0 on success, else the code of the failure, which the engine has recorded and, unless
    // unattended, shown.
    qint32 Add();

    // Extracts the entries that FSpecArgs names below ExtrBaseDir; 0 on success, else the
    // code of the failure, which the engine has reported itself.
    qint32 Extract();

    // The loaded directory; 0 and null while the component is not active.
    qint32 Count() const;
    // Raises EListError for an index outside 0 to Count() - 1.
    const ZipDirEntry* DirEntry(qint32 Index) const;
    bool AddBusy() const;
    bool ExtractBusy() const;
    // While an OnSetExtName or OnExtractSkipped handler runs: the position of the entry it
    // concerns in the archive's central directory, counted from 0 (the index of DirEntry when
    // the directory is read with its folder-only entries). It tells apart entries that a name
    // cannot: the skip names an entry by its destination once one was answered, which a stored
    // name of another entry may equal. -1 at any other time.
    qint32 EventEntryPosition() const;

    // Asks the running call to stop: the library is told to abort and the call ends early.
    // The stop is the caller's own wish, so for the rest of that call the engine shows no box
    // (it still records its messages and announces them through OnMessage). The cancel ends
    // with that call: the next one runs as if none had been asked for, and a cancel asked for
    // while no call runs does nothing.
    void Cancel();
    // The id and text of the failure or message the last call recorded: 0 and empty when it
    // recorded none; every message the library sent with a code during the call is a line of
    // the text. A call refused before it began leaves those of the call before it.
    qint32 ErrCode() const;
    QString ErrMessage() const;

private:
    void CopyOptionsToWorker();

    std::shared_ptr<bool> FAlive; // watched by running frames
    std::shared_ptr<TZWWorker> FWorker;
    std::unique_ptr<TWrightSFX> FSFX;
    bool FLoading = false;
    qint32 FActiveState = 0;
    qint32 FAddCompLevel = 9;
    AddOpts FAddOptions;
    AddStoreExts FAddStoreSuffixes = DefaultAddStoreSuffixes;
    bool FBusy = false;
    CodePageOpts FCodePage = CodePageOpts::cpAuto;
    bool FConfirmErase = true;
    QString FDLLDirectory;
    bool FDll_Load = false;
    QString FExtAddStoreSuffixes;
    QString FExtrBaseDir;
    ExtrOpts FExtrOptions;
    quint32 FKeepFreeOnAllDisks = 0;
    quint32 FKeepFreeOnDisk1 = 0;
    QDateTime FAddFrom;
    QStringList FFSpecArgs;
    QStringList FFSpecArgsExcl;
    void* FHandle = nullptr;
    TDeleteOpts FHowToDelete = TDeleteOpts::htdAllowUndo;
    QString FLanguage;
    qint32 FMaxVolumeSize = 0;
    qint32 FMinFreeVolumeSize = 65536;
    bool FNotMainThread = false;
    quint32 FPasswordReqCount = 1;
    QString FRootDir;
    SpanOpts FSpanOptions;
    QString FTempDir;
    bool FTrace = false;
    bool FUnattended = false;
    bool FUseDirOnlyEntries = false;
    bool FVerbose = false;
};

class TZipWright : public TCustomZipWright {
public:
    using TCustomZipWright::TCustomZipWright;
};
