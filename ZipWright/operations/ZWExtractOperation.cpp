#include "ZWExtractOperation.h"

#include "ZWCmdRec.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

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

TZWExtractOperation::TZWExtractOperation(TZWWorker& Worker) : Worker(Worker) {
}

void TZWExtractOperation::Run() {
    TZWWorker& w = Worker;
    w.FilesDone = 0;
    w.ErrCode = 0;
    w.LastMsgCode = 0;
    w.ErrMessage.clear();
    if (w.ExtractBusy)
        return;
    w.ExtractBusy = true;
    w.SetCancel(false);
    try {
        // A read that failed emptied the name; its reason, not a missing name, is the news.
        if (w.ZipFileName().isEmpty())
            throw w.Directory.ReadFailure().value_or(
                EZipWright::CreateResDisp(NoZipFileSpecified, true));
        if (w.Count() == 0)
            w.ReadDirectory();
        if (w.Count() == 0) {
            w.ExtractBusy = false;
            // A read that failed has shown its own message already.
            if (w.ErrCode == 0)
                throw EZipWright::CreateResDisp(ZipNotOpened, true);
            return;
        }
        w.SetCancel(false);

        QString folder;
        if (!w.ExtrBaseDir.isEmpty() && !w.ExtrOptions.Contains(ExtrTest)) {
            folder = FullFolder(w.ExtrBaseDir);
            if (w.ExtrOptions.Contains(ExtrForceDirs))
                CreateFolderPath(folder);
            if (!FolderExists(folder))
                throw EZipWright::CreateResStr(ExtractDirMissing, folder);
        }
        // The library reads single files: a set is first joined into a private temporary
        // archive, which goes again whichever way the extract ends.
        QString archive = w.ZipFileName();
        QString joined;
        const auto removeJoined = qScopeGuard([&joined] {
            if (!joined.isEmpty())
                QFile::remove(joined);
        });
        if (IsSpannedSet()) {
            joined = w.MakeTempFileName();
            if (joined.isEmpty())
                throw EZipWright::CreateResDisp(TempFileNotCreated, true);
            // A failed join has reported itself and left no file.
            if (w.ReadSpan(w.ZipFileName(), joined) != 0) {
                w.ExtractBusy = false;
                return;
            }
            archive = joined;
        }

        if (w.BeginLibraryUse() <= 0) {
            w.ExtractBusy = false;
            return;
        }
        const bool noPasswordPrompts =
            w.Unattended && w.Password.isEmpty() && !w.Events().OnPasswordError;
        const auto cleanup = qScopeGuard([&w] {
            w.EndLibraryUse();
            w.ExtractBusy = false;
            w.FSpecArgs.clear();
        });
        TZWUnzCommand command(w, archive);
        command.SetExtractDir(folder);
        command.SetSpecs(w.FSpecArgs);
        w.ExceptText.clear();
        w.PasswordGivenFor.clear();
        w.PasswordRefusedFor.clear();
        if (noPasswordPrompts)
            w.ReportProgress(TReportKind::rkMessage, 0, LoadZipStr(UnattendedExtract), 0);
        w.FilesDone = w.UnzExec(command.Record());
    } catch (const EZipWright& E) {
        w.ExtractBusy = false;
        w.ShowExceptionError(w.ExceptText.isEmpty() ? E : E.WithAppendedText(w.ExceptText));
        w.FilesDone = 0;
    }
}

bool TZWExtractOperation::IsSpannedSet() const {
    return Worker.Archive.LastDisk > 0;
}
