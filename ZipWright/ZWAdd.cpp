// The add: the worker side of TZipWright::Add. Checks its state and arguments in a fixed
// order, binds the library, hands it one zip command and always cleans up after it.
#include "ZWWrkr.h"

#include "ZWCmdRec.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

namespace {

// Raised when the write test cannot remove the file it made; not an engine failure.
class EDeleteFailed : public std::runtime_error {
public:
    EDeleteFailed(int osError, const QString& Name)
        : std::runtime_error(
              QStringLiteral("Delete failed [%1] for: %2").arg(osError).arg(Name).toStdString()) {}
};

// The folder part of a file name with its trailing delimiter; empty for a bare name.
QString FolderOf(const QString& FileName) {
    const qsizetype slash = FileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

// An archive name ending ".exe" (in any case) that names no file yet.
bool IsNewSelfExtractor(const QString& FileName) {
    return QFileInfo(FileName).suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive) == 0 &&
           !QFileInfo::exists(FileName);
}

} // namespace

bool TZWWorker::SpanAddChangesSet() const {
    return AddOptions.Contains(AddFreshen) || AddOptions.Contains(AddUpdate);
}

qint32 TZWWorker::Add() {
    RunAdd();
    return ErrCode;
}

void TZWWorker::RunAdd() {
    if (AddBusy)
        return;
    FilesDone = 0;
    ErrCode = 0;
    LastMsgCode = 0;
    ErrMessage.clear();
    if (!PrepareAdd())
        return;

    AddBusy = true;
    SetCancel(false);
    StartWaitCursor();
    try {
        const bool spanning = !FSpanTempName.isEmpty();
        TZWZipCommand command(*this, spanning ? FSpanTempName : ZipFileName());
        if (!RootDir.isEmpty())
            command.SetRootDir(RootDir);
        command.SetSpecs(FSpecArgs);
        ExceptText.clear();
        FilesDone = ZipExec(command.Record());
        if (spanning) {
            const QString temporary = std::exchange(FSpanTempName, QString());
            if (FilesDone > 0)
                FinishSpanAdd(temporary, SpanAddChangesSet());
            else
                QFile::remove(temporary);
        }
    } catch (const EZipWright& E) {
        ShowExceptionError(E.WithAppendedText(FailureDetail()));
    } catch (const std::exception&) {
        ReportFatalDllError();
    }
    if (!FSpanTempName.isEmpty())
        QFile::remove(std::exchange(FSpanTempName, QString()));
    FSpecArgs.clear();
    FSpecArgsExcl.clear();
    StopWaitCursor();
    EndLibraryUse();
    ExtraFieldBuffer.clear();
    SetCancel(false);
    AddBusy = false;

    if (FilesDone > 0)
        RereadDirectoryAfterAdd();
}

bool TZWWorker::PrepareAdd() {
    try {
        if (FSpecArgs.isEmpty()) {
            if (!AddOptions.Contains(AddFreshen) && !AddOptions.Contains(AddUpdate))
                throw EZipWright::CreateResDisp(NoFilesToZip, true);
            // Nothing named: freshen every entry the archive holds.
            AddOptions.Exclude(AddUpdate);
            AddOptions.Include(AddFreshen);
            FSpecArgs.append(QStringLiteral("*.*"));
        }
        if (AddOptions.Contains(AddDiskSpanErase)) {
            AddOptions.Include(AddDiskSpan);
            SpanOptions.Include(spWipeFiles);
        }
        if (Unattended && AddOptions.Contains(AddEncrypt) && Password.isEmpty() &&
            !Events().OnPasswordError)
            throw EZipWright::CreateResDisp(UnattendedWithoutPassword, true);
        if (ZipFileName().isEmpty())
            throw EZipWright::CreateResDisp(NoZipFileSpecified, true);
        const bool spanning = AddOptions.Contains(AddDiskSpan);
        NoteArchiveDrive(ZipFileName());
        // Whether the drive is fixed was found by the directory read of ZipFileName.
        if (Unattended && !Archive.DriveIsFixed && spanning)
            throw EZipWright::CreateResDisp(UnattendedSpanning, true);
        if (Archive.DriveIsFixed || !spanning) {
            const QString folder = FolderOf(ZipFileName());
            if (AddOptions.Contains(AddForceDest))
                CreateFolderPath(folder);
            if (!FolderExists(folder))
                throw EZipWright::CreateResStr(DestinationMustExist, folder);
            CanWriteFile(ZipFileName(), false);
        }
        if (BeginLibraryUse() <= 0)
            return false;
        if (spanning && PrepareSpanAdd(FSpanTempName, SpanAddChangesSet()) != 0) {
            FSpanTempName.clear();
            EndLibraryUse();
            return false;
        }
        if (spanning)
            return true;
        // A self-extractor that could not be written stops the add: the library would write a
        // plain archive under the ".exe" name.
        if (IsNewSelfExtractor(ZipFileName()) && CreateSFX(ZipFileName()) != 0) {
            EndLibraryUse();
            return false;
        }
        return true;
    } catch (const EZipWright& E) {
        ShowExceptionError(E);
    } catch (const std::exception&) {
        // Not the engine's own failure, but a failure all the same: the caller must not take
        // the add for a success.
        ReportFatalDllError();
    }
    return false;
}

QString TZWWorker::FailureDetail() const {
    if (!ExceptText.isEmpty())
        return ExceptText;
    // The library gives its reason as a message before its result; the result's own text
    // ("DLL Error - Aborting") would leave the user guessing.
    if (LastMsgCode != 0 && !ErrMessage.isEmpty())
        return QStringLiteral(": ") + ErrMessage;
    return {};
}

void TZWWorker::ReportFatalDllError() {
    ShowZipMessage(FatalDllError);
    // Unattended without an OnMessage handler the message is neither shown nor recorded;
    // the add's result must still say that it failed.
    if (ErrCode == 0) {
        ErrCode = FatalDllError;
        ErrMessage = LoadZipStr(FatalDllError);
    }
}

void TZWWorker::RereadDirectoryAfterAdd() {
    // The read starts by clearing the error state; a file the library had to leave out is
    // still a failure of this add.
    const qint32 addError = ErrCode;
    const QString addMessage = ErrMessage;
    if ((ProbeArchive(ZipFileName()) & ~pfCentralFound) != ProbeSelfExtractor)
        ReadDirectory();
    if (ErrCode == 0 && addError != 0) {
        ErrCode = addError;
        ErrMessage = addMessage;
    }
}

void TZWWorker::NoteArchiveDrive(const QString& FileName) {
    const QString name = QFileInfo(FileName).absoluteFilePath();
    Archive.ArchiveDrive = ZWDrives().RootOf(name);
    if (Archive.ArchiveDrive.isEmpty())
        throw EZipWright::CreateResStr(DriveNotDefined, name);
    Archive.ReadDriveInfo();
}

bool TZWWorker::CanWriteFile(const QString& FileName, bool NoRaise) {
    const QString name = QFileInfo(FileName).absoluteFilePath();
    NoteArchiveDrive(name);
    bool result = false;
    int osError = 0;
    QFile file(name);
    const QFileInfo info(name);
    errno = 0;
    if (info.exists()) {
        // Opened for reading and writing, so that nothing of it is truncated.
        result = info.isWritable() && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
        osError = result ? 0 : (errno != 0 ? errno : EACCES);
    } else {
        // Created exclusively: a file that appears meanwhile is never ours to delete.
        result = file.open(QIODevice::ReadWrite | QIODevice::NewOnly);
        osError = result ? 0 : errno;
        if (result) {
            file.close();
            if (!file.remove())
                throw EDeleteFailed(errno, name);
        }
    }
    file.close();
    if (!result && !NoRaise)
        throw EZipWright::CreateResStrErr(CannotWriteTo, name, osError);
    return result;
}
