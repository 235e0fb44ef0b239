/*
 * Writes a multi-volume archive whose first part is a self-extractor. First, a detached
 * self-extractor is built from the temporary archive only to learn its size, and is then deleted.
 * Next, the span writer splits the temporary archive into volumes and keeps that much room free on
 * the first disk. Then a second self-extractor is built from the opened volume, disk 0 is
 * requested, and the executable is copied over the archive's name. Any failure becomes ErrCode and
 * ErrMessage, while a guard restores the SFX object's source, target and options.
 */
#include "ZWSpannedSFXWriter.h"

#include "SFXStreams.h"
#include "WrightSFX.h"
#include "ZWDiskTools.h"
#include "ZWDrive.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWSpanWrite.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint32 OverwriteContext = 0x102716;
constexpr quint16 SpanSFXContext = 10007;

// The self-extractor's settings as the caller left them: the working conversions change them.
class TSFXSettingsGuard {
public:
    // Copies the three settings that the conversions overwrite. The destructor writes them back on
    // every exit from Write, including a throw or the early return after WriteSpan.
    explicit TSFXSettingsGuard(TWrightSFX& SFX)
        : FSFX(SFX), FSource(SFX.SourceFile), FTarget(SFX.TargetFile), FOptions(SFX.Options) {}
    ~TSFXSettingsGuard() {
        FSFX.SourceFile = FSource;
        FSFX.TargetFile = FTarget;
        FSFX.Options = FOptions;
    }
    TSFXSettingsGuard(const TSFXSettingsGuard&) = delete;
    TSFXSettingsGuard& operator=(const TSFXSettingsGuard&) = delete;

private:
    TWrightSFX& FSFX;
    QString FSource;
    QString FTarget;
    TSFXOptions FOptions;
};

} // namespace

TZWSpannedSFXWriter::TZWSpannedSFXWriter(TZWWorker& Worker) : Worker(Worker) {
}

bool TZWSpannedSFXWriter::Write(const QString& TempName, qint32 ReplacedLastDisk) {
    TZWWorker& w = Worker;
    if (!w.SFX) {
        w.ShowExceptionError(EZipWright::CreateResDisp(SFXNotSupported, true));
        w.FilesDone = 0;
        return false;
    }
    const TSFXSettingsGuard guard(*w.SFX);
    QString exeName;
    QString text;
    qint32 failure = 0;
    try {
        exeName = WorkingSFXName();
        w.SFX->SourceFile = TempName;
        w.SFX->TargetFile = exeName;
        // soDetached stays set for the second conversion too, so both executables hold only a
        // directory.
        w.SFX->Options.Include(soDetached);
        w.SFX->Convert();
        // The first volume keeps room for the self-extractor, which is as large for the set.
        const qint64 sfxSize = QFileInfo(exeName).size();
        if (!QFileInfo::exists(exeName))
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        // The measuring executable is removed; only its size is kept.
        QFile::remove(exeName);

        const QString setName = WithoutExtension(w.ZipFileName()) + QStringLiteral(".zip");
        TZWSpanWriter writer(w, w.Archive);
        w.SetUpSpanWriter(writer, ReplacedLastDisk);
        // Clamped so that a size above 4 GiB, which cannot fit the 32-bit field, saturates instead
        // of wrapping.
        writer.KeepFreeOnDisk1 = quint32(qMin<qint64>(sfxSize, UINT32_MAX));
        // A nonzero result from WriteSpan ends the write with true and no error recorded.
        if (writer.WriteSpan(TempName, setName) != 0) {
            w.FilesDone = 0;
            return true;
        }
        TZWEndRecord record;
        // Only an open last volume lets OpenFileName below name a volume of the set.
        if (w.Archive.FindLastVolume(setName, record, false) != lvOpen)
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        w.Archive.CloseArchive();

        w.SFX->SourceFile = w.Archive.OpenFileName;
        w.SFX->TargetFile = exeName;
        w.SFX->Convert();
        // The drive is taken from the archive's own name, and disk 0 is requested there before the
        // executable is copied.
        w.Archive.ArchiveDrive = ZWDrives().RootOf(QFileInfo(w.ZipFileName()).absoluteFilePath());
        w.Archive.GetNewDisk(0);
        w.Archive.CloseArchive();

        if (!IsSameFile(exeName, w.ZipFileName())) {
            TZWDiskTools tools(w, w.Archive);
            const qint32 copied = tools.CopyWholeFile(exeName, w.ZipFileName());
            // crDateNotSet still counts as a copy. Any other result raises CopySFXFailed, and the
            // handler below removes the executable.
            if (copied != crCopied && copied != crDateNotSet)
                throw EZipWright::CreateResDisp(CopySFXFailed, true);
            QFile::remove(exeName);
        }
        return false;
    } catch (const EZipWright& E) {
        // An EZipWright with message id 0 is reported as UnknownError. Any other exception,
        // ESFXStreamError among them, becomes UnknownError with its what() text.
        failure = E.MessageId() != 0 ? E.MessageId() : UnknownError;
        text = E.Message();
    } catch (const std::exception& E) {
        failure = UnknownError;
        text = QString::fromLocal8Bit(E.what());
    }
    if (!exeName.isEmpty())
        QFile::remove(exeName);
    w.ErrCode = failure;
    w.ErrMessage = text;
    if (!w.Unattended)
        w.ShowMsg(text, MakeDialogValue(dkError, SpanSFXContext));
    if (w.Events().OnMessage)
        w.Events().OnMessage(w.Master, 0, text);
    w.FilesDone = 0;
    return false;
}

QString TZWSpannedSFXWriter::WorkingSFXName() {
    TZWWorker& w = Worker;
    // Inside the private temporary folder; a prefix of its own keeps the ".zip" beside it apart
    // from the temporary archive.
    const QString exeName = w.MakeTempFileName(QStringLiteral("sfx"), QStringLiteral(".exe"));
    if (exeName.isEmpty())
        throw EZipWright::CreateResDisp(TempFileNotCreated, true);
    // Only the name is wanted: the conversion writes the file whole.
    QFile::remove(exeName);
    // The same base name with ".zip" must be free. An existing file of that name is removed only
    // after the overwrite is allowed.
    const QString zipName = WithoutExtension(exeName) + QStringLiteral(".zip");
    if (QFileInfo::exists(zipName)) {
        if (!ConfirmOverwrite(zipName))
            throw EZipWright::CreateResDisp(OutputNotCreated, true);
        QFile::remove(zipName);
    }
    return exeName;
}

bool TZWSpannedSFXWriter::ConfirmOverwrite(const QString& FileName) {
    TZWWorker& w = Worker;
    const QString text = ZipFmtLoadStr(AlreadyAFile, QDir::toNativeSeparators(FileName));
    qint32 answer = mrNo;
    if (w.Events().OnStatusDisk) {
        TZipDiskAction action = TZipDiskAction::zdaOk;
        w.Events().OnStatusDisk(w.Master, w.Archive.DiskNr, FileName,
                                DiskStatusBit(zdsSameFileName), action);
        // The handler's zdaOk or zdaYesToAll allow the overwrite; any other action refuses it.
        answer =
            action == TZipDiskAction::zdaOk || action == TZipDiskAction::zdaYesToAll ? mrYes : mrNo;
    } else if (!w.Unattended) {
        // Nobody can allow an overwrite in an unattended add.
        answer = w.ZipMessageDlg(LoadZipStr(ConfirmTitle), text, OverwriteContext, {mbYes, mbNo});
    }
    // A dialog answer of 0 raises NotEnoughMemoryForBox instead of counting as a refusal. When the
    // add is unattended and there is no handler, the answer stays mrNo.
    if (answer == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    return answer == mrYes;
}
