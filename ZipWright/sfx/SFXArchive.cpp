// The archive part of a self-extractor: finding its records and copying it with its offsets
// moved to count from the first byte of another file.
#include "SFXStreams.h"

#include "ZWLittleEndian.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QIODevice>
#include <QtEndian>

#include <limits>
#include <vector>

namespace {

constexpr int DiskStartField = int(zwlib::centralHeaderField::DiskStart);
constexpr int LocalOffsetField = int(zwlib::centralHeaderField::LocalHeaderOffset);
constexpr int NameLengthField = int(zwlib::centralHeaderField::NameLength);
constexpr int ExtraLengthField = int(zwlib::centralHeaderField::ExtraLength);
constexpr int CommentLengthField = int(zwlib::centralHeaderField::CommentLength);
constexpr int EndDiskField = int(zwlib::endRecordField::ThisDisk);
constexpr int EndOffsetField = int(zwlib::endRecordField::CentralOffset);
constexpr int EndSizeField = int(zwlib::endRecordField::CentralSize);
constexpr int EndCommentField = int(zwlib::endRecordField::CommentLength);

[[noreturn]] void Fail(qint32 Id) {
    throw EZipWright::CreateResDisp(Id, true);
}

// Offset + Shift as a 32-bit field; an offset past 4 GiB cannot be stored.
quint32 Shifted(quint32 Offset, qint64 Shift) {
    // Example: Offset 1000 with Shift 4000 gives 5000. With Shift -1500 it gives -500, which
    // cannot be a position, so it is reported as a damaged header.
    const qint64 value = qint64(Offset) + Shift;
    if (value > qint64(std::numeric_limits<quint32>::max()))
        Fail(FileTooLarge);
    if (value < 0)
        Fail(CentralHeaderReadError);
    return quint32(value);
}

// Reads Count bytes at the current position and checks the first four against Signature. A short
// read and a wrong signature fail alike, with Id.
void ReadFixed(QIODevice& Source, char* Buffer, qint64 Count, quint32 Signature, qint32 Id) {
    if (Source.read(Buffer, Count) != Count || Get32(Buffer) != Signature)
        Fail(Id);
}

void WriteAll(QIODevice& Target, const char* Buffer, qint64 Count, qint32 Id) {
    if (Target.write(Buffer, Count) != Count)
        Fail(Id);
}

void CopyBytes(QIODevice& Source, QIODevice& Target, qint64 Count, qint32 ReadId, qint32 WriteId) {
    // The buffer holds at most CopyBlockSize bytes and is reused for each block. A Count of 0
    // copies nothing.
    std::vector<char> buffer(size_t(std::min(Count, CopyBlockSize)));
    while (Count > 0) {
        const qint64 block = std::min<qint64>(Count, qint64(buffer.size()));
        if (Source.read(buffer.data(), block) != block)
            Fail(ReadId);
        WriteAll(Target, buffer.data(), block, WriteId);
        Count -= block;
    }
}

// Local data: a short read or write is a failing stream, not a damaged record.
void CopyData(QIODevice& Source, QIODevice& Target, qint64 Count) {
    std::vector<char> buffer(size_t(std::min(Count, CopyBlockSize)));
    while (Count > 0) {
        const qint64 block = std::min<qint64>(Count, qint64(buffer.size()));
        if (Source.read(buffer.data(), block) != block ||
            Target.write(buffer.data(), block) != block)
            throw ESFXStreamError("Stream copy failed: " + Source.errorString().toStdString() +
                                  " " + Target.errorString().toStdString());
        Count -= block;
    }
}

// The end record after the central directory, with its disk and offset changed.
void CopyEndRecord(QIODevice& Source, QIODevice& Target, quint16 Disk, qint64 Shift, qint64 Removed,
                   bool KeepComment) {
    // Source must stand at the end record, which lies right after the last central header that was
    // copied.
    char record[EndRecordSize];
    ReadFixed(Source, record, EndRecordSize, zwlib::signature::EndOfCentralDir, EndRecordReadError);
    qToLittleEndian<quint16>(Disk, record + EndDiskField);
    // The directory start moves by Shift less Removed. Removed is also taken off the directory
    // size, matching the bytes the stripped copy left out.
    qToLittleEndian<quint32>(Shifted(Get32(record + EndOffsetField), Shift - Removed),
                             record + EndOffsetField);
    const quint16 comment = Get16(record + EndCommentField);
    if (Removed > 0)
        qToLittleEndian<quint32>(quint32(Get32(record + EndSizeField) - Removed),
                                 record + EndSizeField);
    // Without KeepComment the comment bytes are neither written nor read, so Source stays just
    // past the fixed record.
    if (!KeepComment)
        qToLittleEndian<quint16>(0, record + EndCommentField);
    WriteAll(Target, record, EndRecordSize, EndRecordWriteError);
    if (KeepComment && comment > 0)
        CopyBytes(Source, Target, comment, ArchiveCommentReadError, CommentCopyError);
}

} // namespace

// Source must stand at the first of Count central headers. Only entries starting on Disk have
// their local offset moved; the others keep theirs. Name, extra field and comment follow each
// header and are copied unchanged, so the directory keeps its size and only moves.
void CopyCentralShifted(QIODevice& Source, QIODevice& Target, quint16 Count, quint16 Disk,
                        qint64 Shift) {
    char header[CentralHeaderSize];
    for (quint16 i = 0; i < Count; ++i) {
        ReadFixed(Source, header, CentralHeaderSize, zwlib::signature::CentralHeader,
                  CentralHeaderReadError);
        if (Get16(header + DiskStartField) == Disk)
            qToLittleEndian<quint32>(Shifted(Get32(header + LocalOffsetField), Shift),
                                     header + LocalOffsetField);
        WriteAll(Target, header, CentralHeaderSize, CentralHeaderWriteError);
        const qint64 rest = qint64(Get16(header + NameLengthField)) +
                            Get16(header + ExtraLengthField) + Get16(header + CommentLengthField);
        CopyBytes(Source, Target, rest, CentralExtraReadError, CentralHeaderWriteError);
    }
    CopyEndRecord(Source, Target, Disk, Shift, 0, true);
}

void CopyCentralStripped(QIODevice& Source, QIODevice& Target, quint16 Count, quint16 Disk,
                         qint64 Shift) {
    char header[CentralHeaderSize];
    qint64 removed = 0;
    for (quint16 i = 0; i < Count; ++i) {
        ReadFixed(Source, header, CentralHeaderSize, zwlib::signature::CentralHeader,
                  CentralHeaderReadError);
        if (Get16(header + DiskStartField) == Disk)
            qToLittleEndian<quint32>(Shifted(Get32(header + LocalOffsetField), Shift),
                                     header + LocalOffsetField);
        // Example: a 10-byte name, a 24-byte extra field and a 6-byte comment write the fixed
        // header and 10 bytes, skip 30 bytes in Source and add 30 to removed.
        const quint16 nameLength = Get16(header + NameLengthField);
        const qint64 skipped =
            qint64(Get16(header + ExtraLengthField)) + Get16(header + CommentLengthField);
        removed += skipped;
        qToLittleEndian<quint16>(0, header + ExtraLengthField);
        qToLittleEndian<quint16>(0, header + CommentLengthField);
        WriteAll(Target, header, CentralHeaderSize, CentralHeaderWriteError);
        CopyBytes(Source, Target, nameLength, CentralExtraReadError, CentralHeaderWriteError);
        // The dropped bytes are passed over by seeking, so Source must be seekable.
        if (skipped > 0 && !Source.seek(Source.pos() + skipped))
            Fail(CentralExtraReadError);
    }
    CopyEndRecord(Source, Target, Disk, Shift, removed, false);
}

TZipArchiveStream::TZipArchiveStream() {
    // Without a file the stream stands for an empty archive: a zeroed end record that carries only
    // its signature.
    EndOfCentral = {};
    qToLittleEndian<quint32>(zwlib::signature::EndOfCentralDir, EndOfCentral.Bytes.data());
}

TZipArchiveStream::TZipArchiveStream(const QString& FileName)
    : FFile(std::make_unique<QFile>(FileName)), FFileName(FileName) {
    if (!FFile->open(QIODevice::ReadOnly))
        throw ESFXStreamError("Cannot open file \"" + FileName.toStdString() + "\". " +
                              FFile->errorString().toStdString());
}

// Dereferences FFile, so it needs a stream that was opened from a file name.
QIODevice& TZipArchiveStream::Device() {
    return *FFile;
}

// Reads the last MaxEndRecordTail bytes, or the whole file when it is smaller. It stores the
// record that FindFirstEndRecordIn picks and returns that record's position in the file, leaving
// the file position at the end of the file. Without a file it returns 0 and reads no record.
qint64 TZipArchiveStream::FindEndOfCentral() {
    if (!FFile)
        return 0;
    const qint64 size = FFile->size();
    const qint64 n = std::min<qint64>(size, MaxEndRecordTail);
    std::vector<char> tail(size_t(std::max<qint64>(n, 0)));
    if (n < EndRecordSize || !FFile->seek(size - n) || FFile->read(tail.data(), n) != n)
        Fail(EndRecordReadError);
    const qint64 i = FindFirstEndRecordIn(tail.data(), n);
    if (i < 0)
        Fail(EndRecordReadError);
    std::copy_n(&tail[size_t(i)], EndRecordSize, EndOfCentral.Bytes.data());
    return size - n + i;
}

// How far the archive sits from where its records say it is. Example: a record that claims a
// 200-byte directory at 1000, found at 5200, gives 4000, the bytes in front of the archive. A
// stored offset plus this value gives a file position.
qint64 TZipArchiveStream::Delta(qint64 EndPosition) const {
    return EndPosition - (qint64(EndOfCentral.CentralOffset()) + EndOfCentral.CentralSize());
}

qint64 TZipArchiveStream::FindZipStart() {
    if (!FFile)
        return 0;
    const qint64 saved = FFile->pos();
    const qint64 end = FindEndOfCentral();
    const qint64 delta = Delta(end);
    qint64 result = -1;
    // With no entries, the archive starts at its end record.
    if (EndOfCentral.EntriesHere() == 0) {
        result = end;
    } else {
        if (!FFile->seek(qint64(EndOfCentral.CentralOffset()) + delta))
            Fail(CentralHeaderReadError);
        char header[CentralHeaderSize];
        for (quint16 i = 0; i < EndOfCentral.EntriesHere(); ++i) {
            ReadFixed(*FFile, header, CentralHeaderSize, zwlib::signature::CentralHeader,
                      CentralHeaderReadError);
            const qint64 rest = qint64(Get16(header + NameLengthField)) +
                                Get16(header + ExtraLengthField) +
                                Get16(header + CommentLengthField);
            if (!FFile->seek(FFile->pos() + rest))
                Fail(CentralHeaderReadError);
            // Only entries starting on this disk have local headers in this file.
            if (Get16(header + DiskStartField) != EndOfCentral.ThisDisk())
                continue;
            const qint64 local = qint64(Get32(header + LocalOffsetField)) + delta;
            // The lowest local header wins. Example: delta 4000 with local offsets 300 and 0 gives
            // 4000.
            if (result < 0 || local < result)
                result = local;
        }
        // When all entries lie on other disks, the archive starts at its central directory.
        if (result < 0)
            result = delta + EndOfCentral.CentralOffset();
    }
    // Puts back the caller's position. A result past the end record cannot be a start.
    FFile->seek(saved);
    if (result < 0 || result > end)
        Fail(CentralHeaderReadError);
    return result;
}

// FindZipStart restores the position, so this seek is what leaves the file at the start.
void TZipArchiveStream::SeekZipStart() {
    if (FFile)
        FFile->seek(FindZipStart());
}

void TZipArchiveStream::CopyArchive(QIODevice& Target) {
    const qint64 t = Target.pos();
    if (!FFile) {
        TZWEndRecord record = EndOfCentral;
        // An empty archive: its directory begins where the record is written, at Target's position
        // t.
        qToLittleEndian<quint32>(Shifted(0, t), record.Bytes.data() + EndOffsetField);
        WriteAll(Target, record.Bytes.data(), EndRecordSize, EndRecordWriteError);
        return;
    }
    // Copies from the current position s, normally the zip start set by SeekZipStart.
    const qint64 s = FFile->pos();
    const qint64 delta = Delta(FindEndOfCentral());
    const qint64 centralStart = qint64(EndOfCentral.CentralOffset()) + delta;
    if (!FFile->seek(s))
        Fail(CentralHeaderReadError);
    // Local data from s up to the directory is copied as it is. When s is already at or past the
    // directory, only the directory is copied.
    if (centralStart > s)
        CopyData(*FFile, Target, centralStart - s);
    else if (!FFile->seek(centralStart))
        Fail(CentralHeaderReadError);
    // A byte at file position P lands at t + P - s, and P is a stored offset plus delta, which
    // gives this shift. Example: delta 4000, s 4000 and t 10000 move offset 0 to 10000.
    CopyCentralShifted(*FFile, Target, EndOfCentral.EntriesHere(), EndOfCentral.ThisDisk(),
                       delta + t - s);
}

void TZipArchiveStream::CopyDirectory(QIODevice& Target) {
    if (!FFile) {
        CopyArchive(Target);
        return;
    }
    const qint64 delta = Delta(FindEndOfCentral());
    if (!FFile->seek(qint64(EndOfCentral.CentralOffset()) + delta))
        Fail(CentralHeaderReadError);
    // With a Shift of 0 the offsets stay as they are, so the result is the directory alone, with
    // its extra fields and comments dropped.
    CopyCentralStripped(*FFile, Target, EndOfCentral.EntriesHere(), 0xFFFF, 0);
}

// Leaves the archive at its zip start, because both header readers put the position back after
// looking.
bool ReadSFXSettings(TZipArchiveStream& Archive, TCustomWrightSFX& SFX) {
    Archive.SeekZipStart();
    QIODevice& file = Archive.Device();
    const qint64 start = file.pos();
    // An archive that starts within the first 26 bytes is taken to carry no settings.
    if (start <= 26)
        return false;
    // The current header form is tried first; the legacy scan runs only when that form is not
    // found.
    return ReadSFXHeader(file, start, SFX) || ReadLegacySFXHeader(file, start, SFX);
}
