// The archive component's events. Each is a plain callable; an empty one is
// not assigned and is skipped. "var" parameters are passed by reference.
#pragma once

#include "ZWDlgTypes.h"
#include "ZWProgress.h"

#include <QByteArray>
#include <QString>
#include <ZWLib179.h>

#include <functional>
#include <utility>

class TCustomZipWright;
struct ZipDirEntry;

// Why an entry was not extracted.
enum class UnZipSkipTypes : quint8 {
    stOnFreshen,
    stNoOverwrite,
    stFileExists,
    stBadPassword,
    stNoEncryptionDLL,
    stCompressionUnknown,
    stUnknownZipHost,
    stZipFileFormatWrong,
    stGeneralExtractError,
};

// The reasons the compression library gives for a skipped entry, as `OnExtractSkipped` passes
// them in ExtError (the library's own message codes); any other value is a failure the library
// names only in its message.
enum ExtractSkipReason : qint32 {
    esrDiskFull = ZL_MSG_DISK_FULL,       // no space left on the device
    esrNameOutside = ZL_MSG_NAME_OUTSIDE, // its name leads out of the extraction folder
    esrNameTaken = ZL_MSG_NAME_TAKEN,     // an earlier entry of the same extract took its name
    esrDamaged = ZL_MSG_DAMAGED,          // its data does not check out
};

// What a volume offered when it was checked (a set: member n is bit n).
enum ZipDiskStatusEnum : quint8 {
    zdsEmpty,
    zdsHasFiles,
    zdsPreviousDisk,
    zdsSameFileName,
    zdsNotEnoughSpace,
};
using TZipDiskStatus = quint8;
inline constexpr TZipDiskStatus DiskStatusBit(ZipDiskStatusEnum s) {
    return quint8(1u << s);
}

enum class TZipDiskAction : quint8 { zdaYesToAll, zdaOk, zdaErase, zdaReject, zdaCancel };

using TCheckTerminateEvent = std::function<void(TCustomZipWright* Sender, bool& abort)>;
using TItemProgressEvent = std::function<void(TCustomZipWright* Sender, const QString& Item,
                                              quint32 TotalSize, qint32 PerCent)>;
using TMessageEvent =
    std::function<void(TCustomZipWright* Sender, qint32 ErrCode, const QString& Message)>;
using TProgressEvent = std::function<void(TCustomZipWright* Sender, ProgressType ProgrType,
                                          const QString& Filename, qint64 FileSize)>;
using TProgressDetailsEvent =
    std::function<void(TCustomZipWright* Sender, const TProgressDetails& details)>;
using TTickEvent = std::function<void(TCustomZipWright* Sender)>;
using TTotalProgressEvent =
    std::function<void(TCustomZipWright* Sender, qint64 TotalSize, qint32 PerCent)>;
using TZipDialogEvent = std::function<void(TCustomZipWright* Sender, const QString& title,
                                           QString& msg, qint32& Result, TMsgDlgButtons btns)>;
using TCopyZipOverwriteEvent =
    std::function<void(TCustomZipWright* Sender, const QString& ForFile, bool& DoOverwrite)>;
using TCRC32ErrorEvent =
    std::function<void(TCustomZipWright* Sender, const QString& ForFile, quint32 FoundCRC,
                       quint32 ExpectedCRC, bool& DoExtract)>;
using TNotifyEvent = std::function<void(TCustomZipWright* Sender)>;
using TExtractOverwriteEvent =
    std::function<void(TCustomZipWright* Sender, const QString& ForFile, bool IsOlder,
                       bool& DoOverwrite, qint32 DirIndex)>;
// Reason: why the entry was not extracted, in the compression library's words; empty when the
// skip type says it all (an existing file kept as the overwrite rules say).
using TExtractSkippedEvent =
    std::function<void(TCustomZipWright* Sender, const QString& ForFile, UnZipSkipTypes SkipType,
                       qint32 ExtError, const QString& Reason)>;
using TFileCommentEvent = std::function<void(TCustomZipWright* Sender, const QString& ForFile,
                                             QString& FileComment, bool& IsChanged)>;
using TFileExtraEvent = std::function<void(TCustomZipWright* Sender, const QString& ForFile,
                                           QByteArray& Data, bool& IsChanged)>;
using TNewNameEvent =
    std::function<void(TCustomZipWright* Sender, qint32 SeqNo, const ZipDirEntry& ZipEntry)>;
using TPasswordErrorEvent =
    std::function<void(TCustomZipWright* Sender, bool IsZipAction, QString& NewPassword,
                       const QString& ForFile, quint32& RepeatCount, TMsgDlgBtn& Action)>;
using TSetAddNameEvent = std::function<void(TCustomZipWright* Sender, QString& FileName,
                                            const QString& ExtName, bool& IsChanged)>;
using TSetExtNameEvent =
    std::function<void(TCustomZipWright* Sender, QString& FileName, bool& IsChanged)>;
using TSetNewNameEvent =
    std::function<void(TCustomZipWright* Sender, QString& OldFileName, bool& IsChanged)>;
using TGetNextDiskEvent =
    std::function<void(TCustomZipWright* Sender, qint32 DiskSeqNo, qint32 DiskTotal,
                       const QString& Drive, bool& AbortAction)>;
using TStatusDiskEvent =
    std::function<void(TCustomZipWright* Sender, qint32 PreviousDisk, const QString& PreviousFile,
                       TZipDiskStatus Status, TZipDiskAction& Action)>;

// The component's event handlers; the component's event properties read and
// write these slots directly.
struct TZWEvents {
    TCheckTerminateEvent OnCheckTerminate;
    TItemProgressEvent OnItemProgress;
    TMessageEvent OnMessage;
    TProgressEvent OnProgress;
    TProgressDetailsEvent OnProgressDetails;
    TTickEvent OnTick;
    TTotalProgressEvent OnTotalProgress;
    TZipDialogEvent OnZipDialog;
    TCopyZipOverwriteEvent OnCopyZipOverwrite;
    TCRC32ErrorEvent OnCRC32Error;
    TNotifyEvent OnDirUpdate;
    TExtractOverwriteEvent OnExtractOverwrite;
    TExtractSkippedEvent OnExtractSkipped;
    TFileCommentEvent OnFileComment;
    TFileExtraEvent OnFileExtra;
    TNewNameEvent OnNewName;
    TPasswordErrorEvent OnPasswordError;
    TSetAddNameEvent OnSetAddName;
    TSetExtNameEvent OnSetExtName;
    TSetNewNameEvent OnSetNewName;
    TGetNextDiskEvent OnGetNextDisk;
    TStatusDiskEvent OnStatusDisk;
};

// Calls the handler in an event slot when one is assigned. It runs from a copy,
// so that it may reassign or clear its own slot while it runs.
template <typename Event, typename... Args> void FireEvent(const Event& Slot, Args&&... Arguments) {
    if (const Event handler = Slot)
        handler(std::forward<Args>(Arguments)...);
}
