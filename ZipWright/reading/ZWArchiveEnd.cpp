// Finding the end record of the open archive file.
#include "ZWArchive.h"

#include "ZWCore.h"
#include "ZWMsgIds.h"
#include "ZWMsgStr.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QFileInfo>
#include <QtEndian>

namespace {

// Disk labels start with this prefix and then three digits, so "PKBACK# 003" yields 3.
const QString LabelPrefix = QStringLiteral("PKBACK# ");

// A decimal number, or 0 for anything that is not one.
qint32 NumberOr0(const QString& Text) {
    // Text such as "12a" fails toInt, so callers treat any result not above 0 as no number.
    bool ok = false;
    const qint32 value = Text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The 1-based disk number, tried in turn from the volume label, from an extension ".Znn", and from
// the last three characters of the bare file name. It is 0 when none gives a number above 0: for
// "backup.zip" on an unlabelled disk, ".ZIP" yields "IP" and "backup" ends in "kup".
qint32 TZWArchiveAccess::DiskNumberOf(const QString& Name) const {
    qint32 d = 0;
    if (VolumeLabel.startsWith(LabelPrefix))
        d = NumberOr0(VolumeLabel.mid(LabelPrefix.size(), 3));
    if (d > 0)
        return d;
    const QString ext = ExtensionOf(Name).toUpper();
    if (ext.startsWith(QStringLiteral(".Z")))
        d = NumberOr0(ext.mid(2));
    if (d > 0)
        return d;
    return NumberOr0(WithoutExtension(QFileInfo(Name).fileName()).right(3));
}

// Always raises. A later volume with a known number names that number; a first volume is told
// apart as disk 1 of a set or as the first file of one.
void TZWArchiveAccess::ExplainMissingEndRecord(bool FirstVolume) const {
    const qint32 d = DiskNumberOf(OpenFileName);
    if (!FirstVolume && d > 0)
        throw EZipWright::CreateResFmt(NthDiskOfSet, d);
    if (!FirstVolume)
        throw EZipWright::CreateResDisp(NotValidZip, true);
    throw EZipWright::CreateResDisp(d == 1 ? FirstDiskOfSet : FirstFileOfSet, true);
}

// ArchiveHandle takes the new file only once it has opened.
bool TZWArchiveAccess::OpenForReading(const QString& Name) {
    CloseArchive();
    auto file = std::make_unique<QFile>(Name);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    ArchiveHandle = std::move(file);
    return true;
}

void TZWArchiveAccess::ReadExact(char* Buffer, qint64 Count, qint32 MessageId) {
    if (Count < 0 || !ArchiveHandle || ArchiveHandle->read(Buffer, Count) != Count)
        throw EZipWright::CreateResDisp(MessageId, true);
}

// The comment, the end record position and TooLarge are cleared first, so a failed call leaves
// none of the previous file's values.
bool TZWArchiveAccess::ReadEndRecord(TZWEndRecord& Record, bool Explain) {
    RawComment.clear();
    EndRecordPos = 0;
    TooLarge = false;
    if (!OpenForReading(OpenFileName)) {
        Core.ShowZipMessage(ZipNotOpened);
        if (Explain)
            throw EZipWright::CreateResDisp(InputFileMissing, true);
        return false;
    }
    // A file that begins with the data descriptor signature followed by a local header signature
    // is the first volume of a spanned set.
    char start[8];
    bool firstVolume = false;
    if (ArchiveHandle->read(start, 4) == 4 &&
        qFromLittleEndian<quint32>(start) == zwlib::signature::DataDescriptor &&
        ArchiveHandle->read(start + 4, 4) == 4 &&
        qFromLittleEndian<quint32>(start + 4) == zwlib::signature::LocalHeader) {
        firstVolume = true;
        IsSpanned = true;
    }

    // A negative position means a file shorter than one end record or a failed seek, and size is
    // then -1. A file of 4294967296 bytes passes the seek but is over the 32-bit limit and sets
    // TooLarge.
    const qint64 position = Seek64(*ArchiveHandle, -EndRecordSize, SeekFromEnd);
    const qint64 size = position < 0 ? -1 : position + EndRecordSize;
    if (size < 0 || size > qint64(0xFFFFFFFF)) {
        CloseArchive();
        TooLarge = size >= 0;
        if (Core.Verbose)
            Core.ReportProgress(
                TReportKind::rkMessage, 0,
                QStringLiteral("Opening EOC seek/size error %1Mb").arg(size / 1048576), 0);
        if (Explain)
            throw EZipWright::CreateResDisp(TooLarge ? FileTooLarge : NotValidZip, true);
        return false;
    }
    FileSize = quint32(size);
    const zwlib::ReadExactAt read = ReadExactAtOf(*ArchiveHandle);
    zwlib::ClassicEndRecord found;
    const zwlib::EndRecordsFault fault = zwlib::findClassicEndRecord(read, quint64(size), found);
    if (fault == zwlib::EndRecordsFault::None &&
        read(found.position, Record.Bytes.data(), EndRecordSize)) {
        EndRecord = found;
        EndRecordPos = quint32(found.position);
        RawComment = QByteArray(found.comment.data(), qsizetype(found.comment.size()));
        // Bytes after the archive's end are reported in verbose mode and left out of FileSize.
        if (found.archiveEnd() < quint64(size)) {
            if (Core.Verbose)
                Core.ReportProgress(TReportKind::rkMessage, 0, LoadZipStr(GarbageAtEnd), 0);
            FileSize = quint32(found.archiveEnd());
        }
        return true;
    }
    CloseArchive();
    // A fault other than a missing end record is a read error; only a missing record gets the
    // volume-specific explanation.
    if (Explain && fault != zwlib::EndRecordsFault::NoEndRecord)
        throw EZipWright::CreateResDisp(EndRecordReadError, true);
    if (Explain)
        ExplainMissingEndRecord(firstVolume);
    return false;
}
