// The engine's worker: the live state of every operation. The component copies
// its options into these fields at the start of every public call; the add,
// the extract and the directory reader work on them.
#pragma once

#include "ZWArchive.h"
#include "ZWDBind.h"
#include "ZWDirEntry.h"
#include "ZWDirectory.h"
#include "ZWOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TWrightSFX;

// Work that waits for the worker's activation.
enum TZWPendingWork : quint8 { pwDirectory, pwComment };
using TZWPendingWorkSet = TZWSet<TZWPendingWork, quint8>;

// A list index outside the list: "List index out of bounds (%d)".
class EListError : public std::out_of_range {
public:
    explicit EListError(qint32 Index);
};

class TZWWorker : public TZWDynamicBind {
public:
    static constexpr quint32 MinPasswordReqCount = 1;
    static constexpr quint32 MaxPasswordReqCount = 15;

    explicit TZWWorker(TCustomZipWright* Master);
    ~TZWWorker() override;

    void Done() override;
    void SetCancel(bool Value) override;
    void Start() override;
    void Reset() override;

    // Switches the worker's activity; activation runs the work that waited.
    void SetActive(bool Value);
    // Stores the archive name, then reads its directory.
    void SetZipFileName(const QString& Value);
    const QString& ZipFileName() const { return FZipFileName; }

    // Reads the central directory of ZipFileName into Directory; while the
    // worker is inactive it only empties the directory and defers the read.
    // Returns ErrCode after a read that opened the archive, otherwise 0.
    qint32 ReadDirectory();
    // Frees every entry of the directory.
    void ClearDirectory();
    // Replaces the comment of ZipFileName in place (ZWComment.cpp). While the worker is
    // inactive the comment waits for its activation; without an archive file it waits for the
    // next add. Failures are shown and leave ZipComment empty.
    void WriteArchiveComment(const QString& Comment);

    qint32 Count() const;
    // Raises EListError for an index outside the directory.
    const ZipDirEntry* DirEntry(qint32 Index) const;

    // Parses the extra store suffixes ("GIF;.Bmp" gives ".gif:.bmp:") and
    // includes assEXT exactly when there are any.
    void SetExtAddStoreSuffixes(const QString& Value);
    const QString& ExtStoreText() const { return FExtStoreText; }
    // Clamped to 1..15.
    void SetPasswordReqCount(quint32 Value);
    quint32 PasswordReqCount() const { return FPasswordReqCount; }

    // Turns one library callback into progress reports and events and writes
    // the answers back into the record. Lets no exception out.
    void Callback(ZipCallbackRec& Rec);
    // The worker whose command is running with this Caller, or null.
    static TZWWorker* RunningWorker(const void* Caller);

    // The store-suffix text of Suffixes appended to Text: ".gif:.png:...".
    QString StoreSuffixText(AddStoreExts Suffixes, const QString& Text = {}) const;

    // The add operation (ZWAdd.cpp): the files FSpecArgs names, less those FSpecArgsExcl
    // names, into ZipFileName. Returns ErrCode: 0 when nothing was recorded, else the id of
    // the failure. FilesDone holds the library's count.
    qint32 Add();
    // The add's write test: whether FileName can be written. It never truncates or deletes
    // an existing file. Raises 11051 unless NoRaise.
    bool CanWriteFile(const QString& FileName, bool NoRaise);
    // Joins the multi-volume set SetName into OutputName (ZWJoin.cpp): 0, or -7, -8 or -9
    // after a reported failure, which leaves no output file and an empty OutputName.
    qint32 ReadSpan(const QString& SetName, QString& OutputName);
    // A spanning add (ZWSpanAdd.cpp): the private temporary archive the library writes into,
    // with the existing set joined into it first when Existing; 0 to go on, else the reported
    // failure's code.
    qint32 PrepareSpanAdd(QString& TempName, bool Existing);
    // Writes the temporary archive across volumes and deletes it; a failed update of an existing
    // set keeps the complete copy and says where.
    void FinishSpanAdd(const QString& TempName, bool Existing);

    // The extract operation (ZWExtract.cpp): the entries FSpecArgs names (every entry for no
    // line or a first line "*.*") below ExtrBaseDir. Returns ErrCode: 0 when nothing was
    // reported, else the id of the message shown. FilesDone holds the library's count.
    qint32 Extract();
    bool ExtractBusy = false;
    qint32 FilesDone = 0;

    qint32 AddCompLevel = 9;
    AddOpts AddOptions;
    AddStoreExts AddStoreSuffixes = DefaultAddStoreSuffixes;
    CodePageOpts CodePage = CodePageOpts::cpAuto;
    bool ConfirmErase = true;
    TZWPendingWorkSet PendingWork;
    QString ExtrBaseDir;
    ExtrOpts ExtrOptions;
    quint32 KeepFreeOnAllDisks = 0;
    quint32 KeepFreeOnDisk1 = 0;
    QDateTime AddFrom; // invalid: no date
    QStringList FSpecArgs;
    QStringList FSpecArgsExcl;
    void* Handle = nullptr; // no parent window on this platform
    TDeleteOpts HowToDelete = TDeleteOpts::htdAllowUndo;
    qint32 MaxVolumeSize = 0;
    qint32 MinFreeVolumeSize = 65536;
    QString Password;
    QString RootDir;
    TWrightSFX* SFX = nullptr; // owned by the component
    SpanOpts SpanOptions;
    bool UseDirOnlyEntries = false;
    bool AddBusy = false;
    QString ZipComment; // the archive comment, decoded
    TZWArchiveAccess Archive{*this};
    TZWDirectory Directory{*this, Archive, ZipComment};
    QByteArray ZipStream;
    QByteArray ExtraFieldBuffer; // a changed extra field handed to the library by address

private:
    void DispatchAction(qint32 Code, bool IsZip, ZipCallbackRec& Rec);
    void ReportLibraryProgress(qint32 Code, bool IsZip, ZipCallbackRec& Rec);
    void AddNameAction(ZipCallbackRec& Rec);
    void PasswordAction(bool IsZip, ZipCallbackRec& Rec);
    void CrcErrorAction(ZipCallbackRec& Rec);
    void OverwriteAction(ZipCallbackRec& Rec);
    void SkippedAction(ZipCallbackRec& Rec);
    void CommentAction(ZipCallbackRec& Rec);
    void ExtraFieldAction(ZipCallbackRec& Rec);
    void ExtractNameAction(ZipCallbackRec& Rec);
    void RunAdd();
    // The checks before the library call; false when the add ends there.
    bool PrepareAdd();
    void ReportFatalDllError();
    // The drive that holds FileName and its facts; raises 11004 when no drive holds it.
    void NoteArchiveDrive(const QString& FileName);
    // What to add to the text of a failed library call: an event handler's exception, else
    // the reason the library reported.
    QString FailureDetail() const;
    void RereadDirectoryAfterAdd();
    // Writes a new self-extracting archive for the add to fill (ZWSFXMaker.cpp).
    qint32 CreateSFX(const QString& FileName);
    TMsgDlgBtn PromptAddPassword(QString& Password);
    TMsgDlgBtn PromptExtractPassword(QString& Password);
    void RunExtract();
    // A multi-volume set, which the extract first joins into a private temporary archive.
    bool IsSpannedSet() const;
    TMsgDlgBtn PasswordDialog(qint32 TitleId, qint32 PromptId, quint16 Context,
                              TMsgDlgButtons Buttons, QString& Password);

    // Keeps the complete copy of a failed update beside the archive, or where it is; true when
    // it stayed in the temporary folder.
    bool KeepCompleteCopy(const QString& TempName);
    // The set under the archive's ".zip" name with a detached self-extractor under its ".exe"
    // name (ZWSpanSFX.cpp); the SFX settings are as they were afterwards. True when writing the
    // volumes failed, so that the set may be half overwritten. ReplacedLastDisk: the last volume
    // of the set this write replaces, or -1.
    bool WriteSelfExtractingSet(const QString& TempName, qint32 ReplacedLastDisk);
    // A name for the working self-extractor in the private temporary folder; raises 11009 when a
    // ".zip" of that name is in the way and may not be overwritten.
    QString WorkingSFXName();
    // The "There is already a file" question: true to overwrite. Unattended, nobody allows it.
    bool ConfirmOverwrite(const QString& FileName);
    // A spanning add that changes the existing set, which is then joined first.
    bool SpanAddChangesSet() const;
    QString FSpanTempName;     // the spanning add's temporary archive; empty for other adds
    QString FCallbackFileName; // the entry's name in the callback being handled
    QString FZipFileName;
    QString FExtStoreText;
    quint32 FPasswordReqCount = MinPasswordReqCount;
};
