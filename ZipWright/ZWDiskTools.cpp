/*
 * Supports spanning to removable media: preparing a disk, and copying files with progress ticks.
 * PrepareDisk tries a format, then erases the drive's medium after confirmation; it returns 0
 * after erasing or DiskNotFormatted when it declined. CopyWholeFile returns a cr code. Both report
 * through Core, and both read Archive.ArchiveDrive, which must be set beforehand.
 */
#include "ZWDiskTools.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWMsgStr.h"
#include "ZWUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr qint32 EraseContext = 0x10271F;

} // namespace

TZWDiskTools::TZWDiskTools(TZWCore& Core, TZWArchiveAccess& Archive)
    : Core(Core), Archive(Archive) {
}

// Never formats. The result makes PrepareDisk go on to erasing.
qint32 TZWDiskTools::FormatFloppy(const QString&) {
    return DiskNotFormatted;
}

qint32 TZWDiskTools::PrepareDisk() {
    TZWDrives& drives = ZWDrives();
    qint32 rc = DiskNotFormatted;
    const bool removable = drives.KindOf(Archive.ArchiveDrive) == dtRemovable;
    if (SpanOptions.Contains(spTryFormat) && removable)
        rc = FormatFloppy(Archive.ArchiveDrive);
    // rc differs from DiskNotFormatted only when a format was tried and gave another result.
    if (rc != DiskNotFormatted)
        return rc;
    // Only the medium of a removable drive is ever erased, never the system's root.
    const QString root = drives.MediumRoot(Archive.ArchiveDrive);
    if (!removable || root.isEmpty() || QDir(root).isRoot())
        return DiskNotFormatted;
    // With ConfirmErase off, a removable medium is erased without asking.
    if (ConfirmErase) {
        // Nobody can say yes to an unattended erase.
        if (Core.Unattended)
            return DiskNotFormatted;
        const qint32 answer = Core.ZipMessageDlg(
            LoadZipStr(ConfirmTitle), ZipFmtLoadStr(EraseQuestion, QDir::toNativeSeparators(root)),
            EraseContext, {mbYes, mbNo});
        if (answer != mrYes)
            return DiskNotFormatted;
    }
    // Root is passed down so that folders on other mounted volumes are recognised and skipped.
    EraseFloppy(root, root);
    return 0;
}

void TZWDiskTools::EraseFloppy(const QString& Folder, const QString& Root) {
    const QFileInfoList entries = QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link to a folder counts as a file: it is removed, not followed.
        const bool folder = entry.isDir() && !entry.isSymLink();
        // A folder where another volume is mounted is not part of this disk.
        if (folder && ZWDrives().RootOf(path + u'/') != Root)
            continue;
        // Depth first, so the folder is empty when rmdir runs below.
        if (folder)
            EraseFloppy(path, Root);
        if (Core.Trace)
            Core.ReportProgress(TReportKind::rkMessage, 0,
                                ZipFmtLoadStr(folder ? TraceRemoving : TraceDeleting,
                                              QDir::toNativeSeparators(path)),
                                0);
        else
            Core.ReportProgress(TReportKind::rkTick, 0, QString(), 0);
        if (folder)
            QDir().rmdir(path);
        else
            QFile::remove(path); // a link goes itself; what it points to stays
    }
}

// A negative Count copies to the end of Source; otherwise at most Count bytes. A short read ends
// the loop with crCopied: Count 100 with 60 bytes left copies 60.
qint32 TZWDiskTools::CopyFileData(QIODevice& Source, QIODevice& Destination, qint64 Count) {
    char block[CopyBlockSize];
    while (Count != 0) {
        const qint64 want = Count < 0 ? CopyBlockSize : std::min(Count, CopyBlockSize);
        const qint64 got = Source.read(block, want);
        if (got < 0 || Destination.write(block, got) != got)
            return crReadWriteError;
        if (Count > 0)
            Count -= got;
        Core.ReportProgress(TReportKind::rkTick, 0, QString(), 0);
        if (got < want)
            break;
    }
    return crCopied;
}

qint32 TZWDiskTools::CopyWholeFile(const QString& Source, const QString& Destination) {
    QFile source(Source);
    if (!QFileInfo(Source).isFile() || !source.open(QIODevice::ReadOnly))
        return crNoSource;
    // crCannotCreate is returned before anything is written.
    if (QFileInfo::exists(Destination)) {
        // Opened without truncating: the test leaves a destination it cannot write unchanged.
        QFile probe(Destination);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return crCannotCreate;
    }
    Core.StartWaitCursor();
    // The copy is written beside the destination and takes its place only when complete.
    QSaveFile copy(Destination);
    qint32 result = crCopied;
    if (!copy.open(QIODevice::WriteOnly)) {
        result = crCannotCreate;
    } else {
        result = CopyFileData(source, copy, -1);
        // An uncommitted copy is discarded, leaving the destination as it was.
        if (result == crCopied && !copy.commit())
            result = crReadWriteError;
        else if (result != crCopied)
            copy.cancelWriting();
    }
    if (result == crCopied) {
        QFile written(Destination);
        if (!written.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
            !written.setFileTime(source.fileTime(QFileDevice::FileModificationTime),
                                 QFileDevice::FileModificationTime))
            result = crDateNotSet;
        // Checked even after a failed time set, so crSizesDiffer overrides crDateNotSet.
        if (written.size() != source.size())
            result = crSizesDiffer;
    }
    // The destination is kept when only the time failed or nothing was created. After a read/write
    // error or a size mismatch it is removed.
    if (result != crCopied && result != crDateNotSet && result != crCannotCreate)
        QFile::remove(Destination);
    Core.StopWaitCursor();
    return result;
}
