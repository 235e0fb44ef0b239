// The extract operation: the component's Extract call and the worker's run of one unzip
// command. Where each entry lands is settled during the library call, through the
// set-extract-name event.
#include "ZWCmdRec.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"
#include "ZipWrt.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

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
        // A read that failed emptied the name; its reason, not a missing name, is the news.
        if (ZipFileName().isEmpty())
            throw Directory.ReadFailure().value_or(EZipWright::CreateResDisp(NoZipFileSpecified, true));
        if (Count() == 0)
            ReadDirectory();
        if (Count() == 0) {
            ExtractBusy = false;
            // A read that failed has shown its own message already.
            if (ErrCode == 0)
                throw EZipWright::CreateResDisp(ZipNotOpened, true);
            return;
        }
        SetCancel(false);

        QString folder;
        if (!ExtrBaseDir.isEmpty() && !ExtrOptions.Contains(ExtrTest)) {
            folder = FullFolder(ExtrBaseDir);
            if (ExtrOptions.Contains(ExtrForceDirs))
                CreateFolderPath(folder);
            if (!FolderExists(folder))
                throw EZipWright::CreateResStr(ExtractDirMissing, folder);
        }
        // The library reads single files: a set is first joined into a private temporary
        // archive, which goes again whichever way the extract ends.
        QString archive = ZipFileName();
        QString joined;
        const auto removeJoined = qScopeGuard([&joined] {
            if (!joined.isEmpty())
                QFile::remove(joined);
        });
        if (IsSpannedSet()) {
            joined = MakeTempFileName();
            if (joined.isEmpty())
                throw EZipWright::CreateResDisp(TempFileNotCreated, true);
            // A failed join has reported itself and left no file.
            if (ReadSpan(ZipFileName(), joined) != 0) {
                ExtractBusy = false;
                return;
            }
            archive = joined;
        }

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
            ReportProgress(TReportKind::rkMessage, 0, LoadZipStr(UnattendedExtract), 0);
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
