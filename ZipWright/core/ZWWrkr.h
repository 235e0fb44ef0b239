// The engine's worker: the state the operations share. The component copies its options into
// these fields at the start of every public call; each operation (the add, the extract, the
// comment rewrite, the directory read, the callback dispatch) is a class of its own that works
// on them, and the worker's entry points hand the call to it.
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
class TZWSpanWriter;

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

    // Reads the central directory of ZipFileName into Directory (TZWDirectory); while the
    // worker is inactive it only empties the directory and defers the read.
    // Returns ErrCode after a read that opened the archive, otherwise 0.
    qint32 ReadDirectory();
    // Frees every entry of the directory.
    void ClearDirectory();
    // Replaces the comment of ZipFileName in place (TZWCommentRewrite). While the worker is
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
    // the answers back into the record (TZWCallbackDispatch). Lets no exception out.
    void Callback(ZipCallbackRec& Rec);
    // The worker whose command is running with this Caller, or null.
    static TZWWorker* RunningWorker(const void* Caller);

    // The store-suffix text of Suffixes appended to Text: ".gif:.png:...".
    QString StoreSuffixText(AddStoreExts Suffixes, const QString& Text = {}) const;

    // The add (TZWAddOperation): the files FSpecArgs names, less those FSpecArgsExcl names,
    // into ZipFileName. Returns ErrCode: 0 when nothing was recorded, else the id of the
    // failure. FilesDone holds the library's count.
    qint32 Add();
    // The add's write test: whether FileName can be written. It never truncates or deletes
    // an existing file. Raises 11051 unless NoRaise.
    bool CanWriteFile(const QString& FileName, bool NoRaise);
    // Joins the multi-volume set SetName into OutputName (TZWSetJoiner): 0, or -7, -8 or -9
    // after a reported failure, which leaves no output file and an empty OutputName.
    qint32 ReadSpan(const QString& SetName, QString& OutputName);
    // Gives a span writer the volume options of this call and the last disk it replaces.
    void SetUpSpanWriter(TZWSpanWriter& Writer, qint32 ReplacedLastDisk) const;

    // The extract (TZWExtractOperation): the entries FSpecArgs names (every entry for no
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
    QByteArray ExtraFieldBuffer; // a changed extra field handed to the library by address
    // The central-directory position of the entry an extract-name or skipped event concerns,
    // while that event runs; -1 at any other time.
    qint32 EventEntryPosition = -1;
    // The password prompts of one extract: the entry the last password typed was given for,
    // and an entry whose given password the library refused, which the next prompt names.
    QString PasswordGivenFor;
    QString PasswordRefusedFor;

private:
    QString FZipFileName;
    QString FExtStoreText;
    quint32 FPasswordReqCount = MinPasswordReqCount;
};
