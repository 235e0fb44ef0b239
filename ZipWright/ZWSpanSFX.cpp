// A spanning add under an ".exe" name: the set is written under the ".zip" name, and the ".exe"
// becomes a detached self-extractor that finds the set's last volume.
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

// Help contexts for the overwrite question and for the failure message shown at the end of
// WriteSelfExtractingSet.
constexpr qint32 OverwriteContext = 0x102716;
constexpr quint16 SpanSFXContext = 10007;

// The self-extractor's settings as the caller left them: the working conversions change them.
class TSFXSettingsGuard {
public:
    explicit TSFXSettingsGuard(TWrightSFX& SFX)
        : FSFX(SFX), FSource(SFX.SourceFile), FTarget(SFX.TargetFile), FOptions(SFX.Options) {}
    // This runs on every way out of WriteSelfExtractingSet, including the early return after a
    // failed span and the catch paths. The caller's source, target and options therefore come back
    // even when Convert raised midway.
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

bool TZWWorker::WriteSelfExtractingSet(const QString& TempName, qint32 ReplacedLastDisk) {
    // Without a self-extractor nothing is written. The result is false, since no volume was
    // replaced.
    if (!SFX) {
        ShowExceptionError(EZipWright::CreateResDisp(SFXNotSupported, true));
        FilesDone = 0;
        return false;
    }
    const TSFXSettingsGuard guard(*SFX);
    QString exeName;
    QString text;
    qint32 failure = 0;
    try {
        // The name is taken before any conversion so that the failure path below can delete a
        // half-written stub under it.
        exeName = WorkingSFXName();
        SFX->SourceFile = TempName;
        SFX->TargetFile = exeName;
        SFX->Options.Include(soDetached);
        // This first conversion of the still unspanned temporary archive only measures the
        // detached stub. Its file is removed right after.
        SFX->Convert();
        // The first volume keeps room for the self-extractor, which is as large for the set.
        const qint64 sfxSize = QFileInfo(exeName).size();
        if (!QFileInfo::exists(exeName))
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        QFile::remove(exeName);

        const QString setName = WithoutExtension(ZipFileName()) + QStringLiteral(".zip");
        TZWSpanWriter writer(*this, Archive);
        writer.SpanOptions = SpanOptions;
        writer.ConfirmErase = ConfirmErase;
        // The worker's reserve is a quint32, so the measured size is clamped to that range before
        // it becomes the first volume's reserve.
        writer.KeepFreeOnDisk1 = quint32(qMin<qint64>(sfxSize, UINT32_MAX));
        writer.KeepFreeOnAllDisks = KeepFreeOnAllDisks;
        writer.MaxVolumeSize = MaxVolumeSize;
        writer.MinFreeVolumeSize = MinFreeVolumeSize;
        writer.ReplacedLastDisk = ReplacedLastDisk;
        // The writer has already shown its failure. Returning true, not false, tells the caller
        // that volumes of the set were replaced.
        if (writer.WriteSpan(TempName, setName) != 0) {
            FilesDone = 0;
            return true;
        }
        TZWEndRecord record;
        // The second conversion takes its source from Archive.OpenFileName as this search leaves
        // it, so the stub is built against the set's last volume.
        if (Archive.FindLastVolume(setName, record, false) != lvOpen)
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        Archive.CloseArchive();

        SFX->SourceFile = Archive.OpenFileName;
        SFX->TargetFile = exeName;
        SFX->Convert();
        Archive.ArchiveDrive = ZWDrives().RootOf(QFileInfo(ZipFileName()).absoluteFilePath());
        Archive.GetNewDisk(0);
        Archive.CloseArchive();

        if (!IsSameFile(exeName, ZipFileName())) {
            TZWDiskTools tools(*this, Archive);
            // crDateNotSet still counts as a finished copy. Only then is the working stub deleted.
            const qint32 copied = tools.CopyWholeFile(exeName, ZipFileName());
            if (copied != crCopied && copied != crDateNotSet)
                throw EZipWright::CreateResDisp(CopySFXFailed, true);
            QFile::remove(exeName);
        }
        return false;
    } catch (const EZipWright& E) {
        // A message id of 0 becomes UnknownError, so ErrCode never stays 0 after a failure.
        failure = E.MessageId() != 0 ? E.MessageId() : UnknownError;
        text = E.Message();
    } catch (const std::exception& E) {
        failure = UnknownError;
        text = QString::fromLocal8Bit(E.what());
    }
    // The working stub may exist half written. The temporary archive itself is left to the caller.
    if (!exeName.isEmpty())
        QFile::remove(exeName);
    ErrCode = failure;
    ErrMessage = text;
    // Unattended, the message is not shown, but an OnMessage handler still receives it.
    if (!Unattended)
        ShowMsg(text, MakeDialogValue(dkError, SpanSFXContext));
    if (Events().OnMessage)
        Events().OnMessage(Master, 0, text);
    FilesDone = 0;
    return false;
}

QString TZWWorker::WorkingSFXName() {
    // Inside the private temporary folder; a prefix of its own keeps the ".zip" beside it apart
    // from the temporary archive.
    const QString exeName = MakeTempFileName(QStringLiteral("sfx"), QStringLiteral(".exe"));
    if (exeName.isEmpty())
        throw EZipWright::CreateResDisp(TempFileNotCreated, true);
    // Only the name is wanted: the conversion writes the file whole.
    QFile::remove(exeName);
    // The ".zip" twin of the working name is cleared now, with the user's consent, so that nothing
    // stands in its place later.
    const QString zipName = WithoutExtension(exeName) + QStringLiteral(".zip");
    if (QFileInfo::exists(zipName)) {
        if (!ConfirmOverwrite(zipName))
            throw EZipWright::CreateResDisp(OutputNotCreated, true);
        QFile::remove(zipName);
    }
    return exeName;
}

bool TZWWorker::ConfirmOverwrite(const QString& FileName) {
    const QString text = ZipFmtLoadStr(AlreadyAFile, QDir::toNativeSeparators(FileName));
    qint32 answer = mrNo;
    if (Events().OnStatusDisk) {
        // Starting at zdaOk means a handler that sets no action allows the overwrite. Only zdaOk
        // and zdaYesToAll count as yes.
        TZipDiskAction action = TZipDiskAction::zdaOk;
        Events().OnStatusDisk(Master, Archive.DiskNr, FileName, DiskStatusBit(zdsSameFileName),
                              action);
        answer =
            action == TZipDiskAction::zdaOk || action == TZipDiskAction::zdaYesToAll ? mrYes : mrNo;
    } else if (!Unattended) {
        // Nobody can allow an overwrite in an unattended add.
        answer = ZipMessageDlg(LoadZipStr(ConfirmTitle), text, OverwriteContext, {mbYes, mbNo});
    }
    // Only ZipMessageDlg can give 0 here, which is reported as NotEnoughMemoryForBox. An
    // unattended run with no handler keeps mrNo.
    if (answer == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    return answer == mrYes;
}
