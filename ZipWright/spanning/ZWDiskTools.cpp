/*
 * Prepares the medium for a spanned volume and copies files. PrepareDisk first tries formatting,
 * which reports nothing done, then erases a removable medium through EraseFloppy, asking first
 * unless ConfirmErase is off. CopyWholeFile copies through CopyToNewFile into a randomly named
 * working file beside the destination, then swaps it into place. CopyToNewFile streams the data
 * with CopyFileData, stamps the source's date and compares the sizes. Core receives a progress
 * report for each block and each erased entry.
 */
#include "ZWDiskTools.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWMsgStr.h"
#include "ZWUtils.h"
#include "ZWNoFollow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

constexpr qint32 EraseContext = 0x10271F;

// Random names tried for the working copy beside a destination before the copy gives up.
constexpr int MaxWorkingNames = 16;

} // namespace

TZWDiskTools::TZWDiskTools(TZWCore& Core, TZWArchiveAccess& Archive)
    : Core(Core), Archive(Archive) {
}

qint32 TZWDiskTools::FormatFloppy(const QString&) {
    return DiskNotFormatted;
}

qint32 TZWDiskTools::PrepareDisk() {
    TZWDrives& drives = ZWDrives();
    qint32 rc = DiskNotFormatted;
    // Formatting is tried only with spTryFormat on a removable drive; FormatFloppy returns
    // DiskNotFormatted, so control always goes on to erasing.
    const bool removable = drives.KindOf(Archive.ArchiveDrive) == dtRemovable;
    if (SpanOptions.Contains(spTryFormat) && removable)
        rc = FormatFloppy(Archive.ArchiveDrive);
    if (rc != DiskNotFormatted)
        return rc;
    // Only the medium of a removable drive is ever erased, never the system's root.
    const QString root = drives.MediumRoot(Archive.ArchiveDrive);
    if (!removable || root.isEmpty() || QDir(root).isRoot())
        return DiskNotFormatted;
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
    // The erase starts at the medium root, and that same root is the volume every subfolder must
    // lie on.
    EraseFloppy(root, root);
    return 0;
}

void TZWDiskTools::EraseFloppy(const QString& Folder, const QString& Root) {
    const QFileInfoList entries = QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link to a folder counts as a file: it is removed by QFile::remove and never recursed
        // into.
        const bool folder = entry.isDir() && !entry.isSymLink();
        // A folder where another volume is mounted is not part of this disk.
        if (folder && ZWDrives().RootOf(path + u'/') != Root)
            continue;
        // Depth-first: a folder's contents go before rmdir, which removes only an empty folder.
        if (folder)
            EraseFloppy(path, Root);
        // With Trace on, each path is reported; otherwise a bare tick keeps the progress moving.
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

qint32 TZWDiskTools::CopyFileData(QIODevice& Source, QIODevice& Destination, qint64 Count) {
    char block[CopyBlockSize];
    while (Count != 0) {
        // With Count -1, whole blocks are read until a short read. A positive Count asks for at
        // most what remains: 25000 bytes in blocks of 10240 gives 10240, 10240, then 4520.
        const qint64 want = Count < 0 ? CopyBlockSize : std::min(Count, CopyBlockSize);
        const qint64 got = Source.read(block, want);
        if (got < 0 || Destination.write(block, got) != got)
            return crReadWriteError;
        if (Count > 0)
            Count -= got;
        Core.ReportProgress(TReportKind::rkTick, 0, QString(), 0);
        // A short read means the source ended; the loop stops with crCopied even when a positive
        // Count was not reached.
        if (got < want)
            break;
    }
    return crCopied;
}

qint32 TZWDiskTools::CopyWholeFile(const QString& Source, const QString& Destination) {
    if (!QFileInfo(Source).isFile())
        return crNoSource;
    const QFileInfo target(Destination);
    if (!target.isSymLink() && (target.isDir() || (target.exists() && !target.isWritable())))
        return crCannotCreate;
    // The copy is written beside the destination and takes its place only when complete.
    const QString folder = target.absolutePath() + u'/';
    // Each try uses a fresh 8-hex-digit random suffix, such as ".data.zip.0a3f91c2.tmp" for
    // data.zip. Only a crCannotCreate caused by an existing entry under that name moves on to the
    // next try.
    for (int attempt = 0; attempt < MaxWorkingNames; ++attempt) {
        const QString working =
            folder + QStringLiteral(".%1.%2.tmp")
                         .arg(target.fileName())
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        qint32 result = CopyToNewFile(Source, working);
        if (result == crCannotCreate && ZWEntryExists(working))
            continue;
        // crDateNotSet still counts as a complete copy and is swapped in. When the replace fails,
        // the working file is deleted, so the destination stays as it was.
        if ((result == crCopied || result == crDateNotSet) &&
            !ZWReplaceEntry(working, Destination)) {
            QFile::remove(working);
            result = crCannotCreate;
        }
        return result;
    }
    return crCannotCreate;
}

qint32 TZWDiskTools::CopyToNewFile(const QString& Source, const QString& Destination) {
    QFile source(Source);
    if (!QFileInfo(Source).isFile() || !source.open(QIODevice::ReadOnly))
        return crNoSource;
    QFile copy(Destination);
    if (!ZWCreatePrivateFile(copy, Destination))
        return crCannotCreate;
    Core.StartWaitCursor();
    qint32 result = CopyFileData(source, copy, -1);
    // Buffered data is flushed before the date is set, so no later write can change the stamped
    // time.
    if (result == crCopied && !copy.flush())
        result = crReadWriteError;
    if (result == crCopied && !copy.setFileTime(source.fileTime(QFileDevice::FileModificationTime),
                                                QFileDevice::FileModificationTime))
        result = crDateNotSet;
    copy.close();
    // The size is compared after close, on the file as it stands, against the source's size.
    if ((result == crCopied || result == crDateNotSet) &&
        QFileInfo(Destination).size() != source.size())
        result = crSizesDiffer;
    // Any result other than a complete copy deletes the new file. Creation failures returned
    // earlier, before any file existed.
    if (result != crCopied && result != crDateNotSet)
        QFile::remove(Destination);
    Core.StopWaitCursor();
    return result;
}
