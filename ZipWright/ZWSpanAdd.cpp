// A spanning add: the library writes into a private temporary archive (an existing set joined
// into it first when the add changes that set), which is then written across volumes.
#include "ZWDiskTools.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWNoFollow.h"
#include "ZWSpanWrite.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Copies kept after a failed update are numbered; a bound keeps the search short.
constexpr int MaxKeptCopies = 999;

} // namespace

qint32 TZWWorker::PrepareSpanAdd(QString& TempName, bool Existing) {
    TempName = MakeTempFileName();
    if (TempName.isEmpty()) {
        ShowExceptionError(EZipWright::CreateResDisp(TempFileNotCreated, true));
        return ErrCode;
    }
    if (Verbose && Events().OnMessage)
        Events().OnMessage(Master, 0, ZipFmtLoadStr(TemporaryZipFile, TempName));
    if (!Existing)
        return 0;
    const QString name = QFileInfo(ZipFileName()).absoluteFilePath();
    Archive.ArchiveDrive = ZWDrives().RootOf(name);
    if (ZWDrives().KindOf(Archive.ArchiveDrive) == dtOptical && !QFileInfo(name).isWritable()) {
        ShowZipFmtMessage(CannotWriteTo, name);
        QFile::remove(TempName);
        return ErrCode != 0 ? ErrCode : CannotWriteTo;
    }
    QString setName = name;
    if (QFileInfo::exists(name) && (ProbeArchive(name) & ~pfCentralFound) == ProbeSelfExtractor)
        setName = WithoutExtension(name) + QStringLiteral(".zip");
    if (ReadSpan(setName, TempName) != 0)
        return ErrCode != 0 ? ErrCode : -7;
    // The old volumes are overwritten by the new set without asking.
    AnswerAll |= AnswerAllOverwrite;
    return 0;
}

void TZWWorker::FinishSpanAdd(const QString& TempName, bool Existing) {
    bool keep = false;
    // The join of the set being changed found its last volume.
    const qint32 replacedLastDisk = Existing ? Archive.LastDisk : -1;
    try {
        if (Existing) {
            Archive.ArchiveDrive = ZWDrives().RootOf(QFileInfo(ZipFileName()).absoluteFilePath());
            Archive.GetNewDisk(0);
            Archive.CloseArchive();
        }
        if (ExtensionOf(ZipFileName()).toUpper() == QStringLiteral(".EXE")) {
            // The old set may be half overwritten: the joined and updated copy is the only
            // complete one left.
            if (WriteSelfExtractingSet(TempName, replacedLastDisk))
                keep = Existing && KeepCompleteCopy(TempName);
        } else {
            if (!Existing)
                Archive.VolumeNaming = vnUnknown;
            TZWSpanWriter writer(*this, Archive);
            writer.SpanOptions = SpanOptions;
            writer.ConfirmErase = ConfirmErase;
            writer.KeepFreeOnDisk1 = KeepFreeOnDisk1;
            writer.KeepFreeOnAllDisks = KeepFreeOnAllDisks;
            writer.MaxVolumeSize = MaxVolumeSize;
            writer.MinFreeVolumeSize = MinFreeVolumeSize;
            writer.ReplacedLastDisk = replacedLastDisk;
            if (writer.WriteSpan(TempName, ZipFileName()) != 0) {
                FilesDone = 0;
                // The old set may be half overwritten: the joined and updated copy is the only
                // complete one left.
                keep = Existing && KeepCompleteCopy(TempName);
            }
        }
    } catch (...) {
        QFile::remove(TempName);
        throw;
    }
    if (!keep)
        QFile::remove(TempName);
}

bool TZWWorker::KeepCompleteCopy(const QString& TempName) {
    const QString base = WithoutExtension(QFileInfo(ZipFileName()).absoluteFilePath());
    // Beside the archive where possible: the private temporary folder goes with the component.
    QString kept = TempName;
    TZWDiskTools tools(*this, Archive);
    for (int n = 1; n <= MaxKeptCopies; ++n) {
        // A new file under the first free number; any entry there, a link too, is passed by.
        const QString candidate = base + QStringLiteral("_complete%1.zip").arg(n);
        const qint32 copied = tools.CopyToNewFile(TempName, candidate);
        if (copied == crCannotCreate && ZWEntryExists(candidate))
            continue;
        if (copied == crCopied || copied == crDateNotSet)
            kept = candidate;
        break;
    }
    const qint32 failure = ErrCode;
    const QString message = ErrMessage;
    ShowZipFmtMessage(LastPartLeftAs, QDir::toNativeSeparators(kept));
    ErrCode = failure != 0 ? failure : ErrCode;
    ErrMessage = message + u'\n' + ZipFmtLoadStr(LastPartLeftAs, QDir::toNativeSeparators(kept));
    return kept == TempName;
}
