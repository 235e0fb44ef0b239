#include "ZWSpanAddOperation.h"

#include "ZWDiskTools.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWNoFollow.h"
#include "ZWSpanWrite.h"
#include "ZWSpannedSFXWriter.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Copies kept after a failed update are numbered; a bound keeps the search short.
constexpr int MaxKeptCopies = 999;

} // namespace

TZWSpanAddOperation::TZWSpanAddOperation(TZWWorker& Worker, bool ChangesSet)
    : Worker(Worker), Existing(ChangesSet) {
}

TZWSpanAddOperation::~TZWSpanAddOperation() {
    if (!FTempName.isEmpty())
        QFile::remove(FTempName);
}

qint32 TZWSpanAddOperation::Prepare() {
    TZWWorker& w = Worker;
    FTempName = w.MakeTempFileName();
    if (FTempName.isEmpty()) {
        w.ShowExceptionError(EZipWright::CreateResDisp(TempFileNotCreated, true));
        return w.ErrCode;
    }
    if (w.Verbose && w.Events().OnMessage)
        w.Events().OnMessage(w.Master, 0, ZipFmtLoadStr(TemporaryZipFile, FTempName));
    if (!Existing)
        return 0;
    const QString name = QFileInfo(w.ZipFileName()).absoluteFilePath();
    w.Archive.ArchiveDrive = ZWDrives().RootOf(name);
    if (ZWDrives().KindOf(w.Archive.ArchiveDrive) == dtOptical && !QFileInfo(name).isWritable()) {
        w.ShowZipFmtMessage(CannotWriteTo, name);
        QFile::remove(std::exchange(FTempName, QString()));
        return w.ErrCode != 0 ? w.ErrCode : CannotWriteTo;
    }
    QString setName = name;
    if (QFileInfo::exists(name) && (ProbeArchive(name) & ~pfCentralFound) == ProbeSelfExtractor)
        setName = WithoutExtension(name) + QStringLiteral(".zip");
    // A failed join has deleted the temporary archive and emptied its name.
    if (w.ReadSpan(setName, FTempName) != 0)
        return w.ErrCode != 0 ? w.ErrCode : -7;
    // The old volumes are overwritten by the new set without asking.
    w.AnswerAll |= AnswerAllOverwrite;
    return 0;
}

void TZWSpanAddOperation::Finish() {
    const QString temporary = std::exchange(FTempName, QString());
    if (Worker.FilesDone > 0)
        WriteVolumes(temporary);
    else
        QFile::remove(temporary);
}

void TZWSpanAddOperation::WriteVolumes(const QString& TempName) {
    TZWWorker& w = Worker;
    bool keep = false;
    // The join of the set being changed found its last volume.
    const qint32 replacedLastDisk = Existing ? w.Archive.LastDisk : -1;
    try {
        if (Existing) {
            w.Archive.ArchiveDrive =
                ZWDrives().RootOf(QFileInfo(w.ZipFileName()).absoluteFilePath());
            w.Archive.GetNewDisk(0);
            w.Archive.CloseArchive();
        }
        if (ExtensionOf(w.ZipFileName()).toUpper() == QStringLiteral(".EXE")) {
            // The old set may be half overwritten: the joined and updated copy is the only
            // complete one left.
            if (TZWSpannedSFXWriter(w).Write(TempName, replacedLastDisk))
                keep = Existing && KeepCompleteCopy(TempName);
        } else {
            if (!Existing)
                w.Archive.VolumeNaming = vnUnknown;
            TZWSpanWriter writer(w, w.Archive);
            w.SetUpSpanWriter(writer, replacedLastDisk);
            if (writer.WriteSpan(TempName, w.ZipFileName()) != 0) {
                w.FilesDone = 0;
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

bool TZWSpanAddOperation::KeepCompleteCopy(const QString& TempName) {
    TZWWorker& w = Worker;
    const QString base = WithoutExtension(QFileInfo(w.ZipFileName()).absoluteFilePath());
    // Beside the archive where possible: moved there when the temporary folder is on the same
    // volume, which needs no room, else copied.
    QString kept = TempName;
    TZWDiskTools tools(w, w.Archive);
    for (int n = 1; n <= MaxKeptCopies; ++n) {
        // A new file under the first free number; any entry there, a link too, is passed by.
        const QString candidate = base + QStringLiteral("_complete%1.zip").arg(n);
        if (ZWEntryExists(candidate))
            continue;
        if (ZWRenameNoReplace(TempName, candidate)) {
            kept = candidate;
            break;
        }
        const qint32 copied = tools.CopyToNewFile(TempName, candidate);
        if (copied == crCannotCreate && ZWEntryExists(candidate))
            continue;
        if (copied == crCopied || copied == crDateNotSet)
            kept = candidate;
        break;
    }
    const qint32 failure = w.ErrCode;
    const QString message = w.ErrMessage;
    w.ShowZipFmtMessage(LastPartLeftAs, QDir::toNativeSeparators(kept));
    w.ErrCode = failure != 0 ? failure : w.ErrCode;
    w.ErrMessage = message + u'\n' + ZipFmtLoadStr(LastPartLeftAs, QDir::toNativeSeparators(kept));
    // Where no copy could be made, the named file stays where it is, also after the program.
    if (kept == TempName)
        w.KeepTempFile(TempName);
    return kept == TempName;
}
