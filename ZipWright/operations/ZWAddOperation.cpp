#include "ZWAddOperation.h"

#include "SFXStreams.h"
#include "WrightSFX.h"
#include "ZWCmdRec.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWSpanAddOperation.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

constexpr quint16 SFXDialogContext = 10016;
const QString LinkToNothingText = QStringLiteral(": it is a symbolic link that leads to no file");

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

TZWAddOperation::TZWAddOperation(TZWWorker& Worker) : Worker(Worker) {
}

TZWAddOperation::~TZWAddOperation() = default;

bool TZWAddOperation::ChangesSet() const {
    return Worker.AddOptions.Contains(AddFreshen) || Worker.AddOptions.Contains(AddUpdate);
}

void TZWAddOperation::Run() {
    TZWWorker& w = Worker;
    if (w.AddBusy)
        return;
    w.FilesDone = 0;
    w.ErrCode = 0;
    w.LastMsgCode = 0;
    w.ErrMessage.clear();
    if (!Prepare())
        return;

    w.AddBusy = true;
    w.SetCancel(false);
    w.StartWaitCursor();
    try {
        TZWZipCommand command(w, SpanAdd ? SpanAdd->TempName() : w.ZipFileName());
        if (!w.RootDir.isEmpty())
            command.SetRootDir(w.RootDir);
        command.SetSpecs(w.FSpecArgs);
        w.ExceptText.clear();
        w.FilesDone = w.ZipExec(command.Record());
        if (SpanAdd)
            SpanAdd->Finish();
    } catch (const EZipWright& E) {
        w.ShowExceptionError(E.WithAppendedText(FailureDetail()));
    } catch (const std::exception&) {
        ReportFatalDllError();
    }
    SpanAdd.reset();
    w.FSpecArgs.clear();
    w.FSpecArgsExcl.clear();
    w.StopWaitCursor();
    w.EndLibraryUse();
    w.ExtraFieldBuffer.clear();
    w.SetCancel(false);
    w.AddBusy = false;

    if (w.FilesDone > 0)
        RereadDirectory();
}

bool TZWAddOperation::Prepare() {
    TZWWorker& w = Worker;
    try {
        if (w.FSpecArgs.isEmpty()) {
            if (!w.AddOptions.Contains(AddFreshen) && !w.AddOptions.Contains(AddUpdate))
                throw EZipWright::CreateResDisp(NoFilesToZip, true);
            // Nothing named: freshen every entry the archive holds.
            w.AddOptions.Exclude(AddUpdate);
            w.AddOptions.Include(AddFreshen);
            w.FSpecArgs.append(QStringLiteral("*.*"));
        }
        if (w.AddOptions.Contains(AddDiskSpanErase)) {
            w.AddOptions.Include(AddDiskSpan);
            w.SpanOptions.Include(spWipeFiles);
        }
        if (w.Unattended && w.AddOptions.Contains(AddEncrypt) && w.Password.isEmpty() &&
            !w.Events().OnPasswordError)
            throw EZipWright::CreateResDisp(UnattendedWithoutPassword, true);
        if (w.ZipFileName().isEmpty())
            throw EZipWright::CreateResDisp(NoZipFileSpecified, true);
        const bool spanning = w.AddOptions.Contains(AddDiskSpan);
        NoteArchiveDrive(w.ZipFileName());
        // Whether the drive is fixed was found by the directory read of ZipFileName.
        if (w.Unattended && !w.Archive.DriveIsFixed && spanning)
            throw EZipWright::CreateResDisp(UnattendedSpanning, true);
        if (w.Archive.DriveIsFixed || !spanning) {
            const QString folder = FolderOf(w.ZipFileName());
            if (w.AddOptions.Contains(AddForceDest))
                CreateFolderPath(folder);
            if (!FolderExists(folder))
                throw EZipWright::CreateResStr(DestinationMustExist, folder);
            CanWriteFile(w.ZipFileName(), false);
        }
        if (w.BeginLibraryUse() <= 0)
            return false;
        if (spanning) {
            SpanAdd = std::make_unique<TZWSpanAddOperation>(w, ChangesSet());
            if (SpanAdd->Prepare() == 0)
                return true;
            SpanAdd.reset();
            w.EndLibraryUse();
            return false;
        }
        // A self-extractor that could not be written stops the add: the library would write a
        // plain archive under the ".exe" name.
        if (IsNewSelfExtractor(w.ZipFileName()) && CreateSelfExtractor(w.ZipFileName()) != 0) {
            w.EndLibraryUse();
            return false;
        }
        return true;
    } catch (const EZipWright& E) {
        w.ShowExceptionError(E);
    } catch (const std::exception&) {
        // Not the engine's own failure, but a failure all the same: the caller must not take
        // the add for a success.
        ReportFatalDllError();
    }
    return false;
}

QString TZWAddOperation::FailureDetail() const {
    const TZWWorker& w = Worker;
    if (!w.ExceptText.isEmpty())
        return w.ExceptText;
    // The library gives its reason as a message before its result; the result's own text
    // ("DLL Error - Aborting") would leave the user guessing.
    if (w.LastMsgCode != 0 && !w.ErrMessage.isEmpty())
        return QStringLiteral(": ") + w.ErrMessage;
    return {};
}

void TZWAddOperation::ReportFatalDllError() {
    TZWWorker& w = Worker;
    w.ShowZipMessage(FatalDllError);
    // w.Unattended without an OnMessage handler the message is neither shown nor recorded;
    // the add's result must still say that it failed.
    if (w.ErrCode == 0) {
        w.ErrCode = FatalDllError;
        w.ErrMessage = LoadZipStr(FatalDllError);
    }
}

void TZWAddOperation::RereadDirectory() {
    TZWWorker& w = Worker;
    // The read starts by clearing the error state; a file the library had to leave out is
    // still a failure of this add.
    const qint32 addError = w.ErrCode;
    const QString addMessage = w.ErrMessage;
    if ((ProbeArchive(w.ZipFileName()) & ~pfCentralFound) != ProbeSelfExtractor)
        w.ReadDirectory();
    if (w.ErrCode == 0 && addError != 0) {
        w.ErrCode = addError;
        w.ErrMessage = addMessage;
    }
}

void TZWAddOperation::NoteArchiveDrive(const QString& FileName) {
    TZWWorker& w = Worker;
    const QString name = QFileInfo(FileName).absoluteFilePath();
    w.Archive.ArchiveDrive = ZWDrives().RootOf(name);
    if (w.Archive.ArchiveDrive.isEmpty())
        throw EZipWright::CreateResStr(DriveNotDefined, name);
    w.Archive.ReadDriveInfo();
}

bool TZWAddOperation::CanWriteFile(const QString& FileName, bool NoRaise) {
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
    } else if (info.isSymLink()) {
        // A link that leads to no file: nothing is made where it points, and the system's
        // reason ("File exists") would not tell the user what stands in the way.
        if (NoRaise)
            return false;
        throw EZipWright::CreateResStr(CannotWriteTo, name).WithAppendedText(LinkToNothingText);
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

qint32 TZWAddOperation::CreateSelfExtractor(const QString& FileName) {
    TZWWorker& w = Worker;
    if (!w.SFX) {
        w.ShowExceptionError(EZipWright::CreateResDisp(SFXNotSupported, true));
        return w.ErrCode;
    }
    QString text;
    qint32 announced = 0;
    try {
        w.SFX->SourceFile = w.ZipFileName();
        w.SFX->TargetFile = FileName;
        w.SFX->CreateNewSFX();
        return 0;
    } catch (const EZipWright& E) {
        w.ErrCode = announced = E.MessageId();
        text = E.Message();
    } catch (const std::exception& E) {
        w.ErrCode = UnknownError;
        text = QString::fromLocal8Bit(E.what());
    }
    // The add stops here, so its result must carry the reason.
    w.ErrMessage = text;
    if (!w.Unattended)
        w.ShowMsg(text, MakeDialogValue(dkError, SFXDialogContext));
    FireEvent(w.Events().OnMessage, w.Master, announced, text);
    return w.ErrCode;
}
