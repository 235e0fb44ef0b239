// The extract operation: the component's Extract call and the worker's run of one unzip
// command. Where each entry lands is settled during the library call, through the
// set-extract-name event.
#include "ZWCmdRec.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"
#include "ZipWrt.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

constexpr int MsgNoZipFile = 10102;
constexpr int MsgUnattendedExtract = 10502;
constexpr int MsgExtractDirMissing = 10504;
constexpr int MsgCannotOpen = 11002;
constexpr int MsgSpanningNotSupported = 11048;

// The extraction folder as a full path ending in "/".
QString FullFolder(const QString& Folder) {
    return SetTrailingDelimiter(QFileInfo(SetTrailingDelimiter(Folder, true)).absoluteFilePath(),
                                true);
}

} // namespace

qint32 TCustomZipWright::Extract() {
    return RunInFrame([](TZWWorker& Worker) { return Worker.Extract(); });
}

qint32 TZWWorker::Extract() {
    RunExtract();
    return ErrCode;
}

void TZWWorker::RunExtract() {
    FilesDone = 0;
    ErrCode = 0;
    LastMsgCode = 0;
    ErrMessage.clear();
    if (ExtractBusy)
        return;
    ExtractBusy = true;
    SetCancel(false);
    try {
        if (ZipFileName().isEmpty())
            throw EZipWright::CreateResDisp(MsgNoZipFile, true);
        if (Count() == 0)
            ReadDirectory();
        if (Count() == 0) {
            ExtractBusy = false;
            // A read that failed has shown its own message already.
            if (ErrCode == 0)
                throw EZipWright::CreateResDisp(MsgCannotOpen, true);
            return;
        }
        SetCancel(false);

        QString folder;
        if (!ExtrBaseDir.isEmpty() && !ExtrOptions.Contains(ExtrTest)) {
            folder = FullFolder(ExtrBaseDir);
            if (ExtrOptions.Contains(ExtrForceDirs))
                CreateFolderPath(folder);
            if (!FolderExists(folder))
                throw EZipWright::CreateResStr(MsgExtractDirMissing, folder);
        }
        // Joining the volumes of a spanned set into one temporary archive comes with writing
        // across volumes; until then such a set is refused here, before the library sees it.
        if (IsSpannedSet())
            throw EZipWright::CreateResDisp(MsgSpanningNotSupported, true);
        const QString archive = ZipFileName();

        if (BeginLibraryUse() <= 0) {
            ExtractBusy = false;
            return;
        }
        const bool noPasswordPrompts =
            Unattended && Password.isEmpty() && !Events().OnPasswordError;
        const auto cleanup = qScopeGuard([this] {
            EndLibraryUse();
            ExtractBusy = false;
            FSpecArgs.clear();
        });
        TZWUnzCommand command(*this, archive);
        command.SetExtractDir(folder);
        command.SetSpecs(FSpecArgs);
        ExceptText.clear();
        if (noPasswordPrompts)
            ReportProgress(TReportKind::rkMessage, 0, LoadZipStr(MsgUnattendedExtract), 0);
        FilesDone = UnzExec(command.Record());
    } catch (const EZipWright& E) {
        ExtractBusy = false;
        ShowExceptionError(ExceptText.isEmpty() ? E : E.WithAppendedText(ExceptText));
        FilesDone = 0;
    }
}

bool TZWWorker::IsSpannedSet() const {
    return Archive.LastDisk > 0;
}
