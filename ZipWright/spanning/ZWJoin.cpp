/*
 * Joins a multi-volume set into one file in three passes. Join finds the last volume and its end
 * record, then reads the central directory into Entries to learn each entry's name, size and
 * descriptor flag, along with the progress total. It then goes back to volume 0, checks its
 * leading marker and copies every local entry, recording each output offset. Finally it rereads
 * the central directory, rewriting offsets and disk numbers, and writes a new end record. Reads
 * that run off a volume carry on through NextVolume. ReadSpan turns exceptions into a result code
 * and deletes the output on failure.
 */
#include "ZWJoin.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

using namespace zwlib;

constexpr int LocalHeaderSize = int(recordSize::LocalHeader);
constexpr int CentralHeaderLength = int(recordSize::CentralHeader);
constexpr int EndRecordLength = int(recordSize::EndOfCentralDir);
constexpr int DescriptorSignatureSize = 4;

quint16 Get16(const char* Bytes, std::size_t Offset) {
    return readLe16(Bytes + Offset);
}

quint32 Get32(const char* Bytes, std::size_t Offset) {
    return readLe32(Bytes + Offset);
}

bool HasDescriptor(const char* Header, std::size_t FlagsOffset) {
    return (Get16(Header, FlagsOffset) & entryFlag::DataDescriptor) != 0;
}

// Whether an extra field holds a ZIP64 block: the entry's data descriptor then carries 8-byte
// sizes.
bool HasZip64Block(const QByteArray& Extra) {
    const auto bytes = reinterpret_cast<const uint8_t*>(Extra.constData());
    return findExtraField({bytes, size_t(Extra.size())}, extraField::Zip64).has_value();
}

// ZIP64 archives are not joined: their values do not fit the fields rewritten here.
bool IsZip64EndRecord(const TZWEndRecord& Record) {
    // A 16- or 32-bit marker in any field means the real value is kept in a ZIP64 record, which
    // this code does not read.
    return Record.TotalEntries() == Zip64Marker16 || Record.CentralOffset() == Zip64Marker32 ||
           Record.CentralSize() == Zip64Marker32 || Record.ThisDisk() == Zip64Marker16;
}

bool IsZip64CentralHeader(const char* Header) {
    return Get32(Header, centralHeaderField::CompressedSize) == Zip64Marker32 ||
           Get32(Header, centralHeaderField::UncompressedSize) == Zip64Marker32 ||
           Get32(Header, centralHeaderField::LocalHeaderOffset) == Zip64Marker32 ||
           Get16(Header, centralHeaderField::DiskStart) == Zip64Marker16;
}

} // namespace

TZWSetJoiner::TZWSetJoiner(TZWCore& Core, TZWArchiveAccess& Archive)
    : Core(Core), Archive(Archive) {
}

TZWSetJoiner::~TZWSetJoiner() = default;

qint32 TZWSetJoiner::ReadSpan(const QString& SetName, QString& OutputName) {
    // State from an earlier join is cleared first: DiskNr -1 means no volume is open, and any
    // earlier output handle is dropped.
    Core.ErrCode = 0;
    Archive.DiskNr = -1;
    Archive.NewDisk = false;
    Archive.OpenFileName = SetName;
    Archive.CloseArchive();
    OutFile.reset();
    Core.StartWaitCursor();
    qint32 result = jrJoined;
    try {
        // A set whose last volume is not found was reported by the search; nothing was made.
        if (!Join(OutputName))
            result = jrOtherError;
    } catch (const EZipWright& e) {
        Core.ShowExceptionError(e);
        result = jrEngineError;
    } catch (const std::bad_alloc&) {
        Core.ShowZipMessage(OutOfMemory);
        if (Core.ErrCode == 0)
            Core.ErrCode = OutOfMemory;
        result = jrOutOfMemory;
    } catch (const std::exception& e) {
        Core.ShowZipMessage(UnknownSpanError, QString::fromLocal8Bit(e.what()));
        if (Core.ErrCode == 0)
            Core.ErrCode = UnknownSpanError;
        result = jrOtherError;
    }
    // This cleanup runs on every path. The output is closed before it is removed on failure.
    Buffer = {};
    Entries.reset();
    Archive.CloseArchive();
    if (OutFile) {
        OutFile->close();
        if (result != jrJoined) {
            OutFile->remove();
            OutputName.clear();
        }
        OutFile.reset();
    } else if (result != jrJoined) {
        OutputName.clear();
    }
    Core.StopWaitCursor();
    return result;
}

bool TZWSetJoiner::Join(QString& OutputName) {
    Buffer.resize(size_t(CopyBlockSize));
    TZWEndRecord endRecord;
    if (Archive.FindLastVolume(Archive.OpenFileName, endRecord, false) != lvOpen)
        return false;
    // The comment and the date are taken while the last volume is the open one, before GetNewDisk
    // switches ArchiveHandle to other volumes.
    const QByteArray comment = Archive.RawComment;
    const QDateTime dateStamp = Archive.ArchiveHandle->fileTime(QFileDevice::FileModificationTime);
    if (IsZip64EndRecord(endRecord))
        throw EZipWright::CreateResDisp(Zip64NotSupported, true);
    OpenOutput(OutputName);
    // LastDisk bounds NextVolume, so a read past the last volume raises an error instead of asking
    // for another disk.
    Archive.LastDisk = endRecord.ThisDisk();
    Archive.DiskNr = Archive.LastDisk;

    // The central directory may start on an earlier volume than the one holding the end record.
    if (endRecord.CentralDisk() != endRecord.ThisDisk())
        Archive.GetNewDisk(endRecord.CentralDisk());
    if (Seek64(*Archive.ArchiveHandle, endRecord.CentralOffset(), SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);
    ReadCentralEntries(endRecord);

    // Volume 0 must open with the data-descriptor signature that starts a split archive. Reading
    // it leaves the handle at the first local header.
    Archive.GetNewDisk(0);
    char marker[DescriptorSignatureSize];
    if (Archive.ArchiveHandle->read(marker, sizeof marker) != qint64(sizeof marker) ||
        Get32(marker, 0) != signature::DataDescriptor)
        throw EZipWright::CreateResDisp(MarkerReadError, true);
    CopyLocalEntries();
    // The central directory follows the last entry's data.
    CopyCentralDirectory(endRecord, comment);
    // The joined file takes the last volume's modification date.
    OutFile->flush();
    OutFile->setFileTime(dateStamp, QFileDevice::FileModificationTime);
    return true;
}

void TZWSetJoiner::OpenOutput(QString& OutputName) {
    // A name with no file part, such as "/tmp/", gets a fresh temporary ".zip".
    if (QFileInfo(OutputName).fileName().isEmpty() || OutputName.endsWith(u'/')) {
        OutputName = Core.MakeTempFileName(QStringLiteral("zip"), QStringLiteral(".zip"));
        if (OutputName.isEmpty())
            throw EZipWright::CreateResDisp(TempFileNotCreated, true);
    }
    // The file is reused as it stands: a private temporary file keeps its place and rights.
    auto file = std::make_unique<QFile>(OutputName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw EZipWright::CreateResDisp(OutputNotCreated, true);
    OutFile = std::move(file);
}

void TZWSetJoiner::CheckCancel() const {
    if (Core.Cancel)
        throw EZipWright::CreateResDisp(UserCanceled, false);
}

void TZWSetJoiner::NextVolume(qint32 MessageId) {
    // A set never continues past its last volume: asking for one would only ask forever.
    if (Archive.DiskNr < 0 || Archive.DiskNr >= Archive.LastDisk)
        throw EZipWright::CreateResDisp(MessageId, true);
    Archive.GetNewDisk(Archive.DiskNr + 1);
}

void TZWSetJoiner::ReadHeader(char* Header, qint64 Size, qint32 MessageId) {
    QFile& in = *Archive.ArchiveHandle;
    if (in.read(Header, Size) == Size)
        return;
    // A short read before the file's end is an error. A short read at the end drops the partial
    // bytes, and the whole header is read again from the start of the next volume.
    if (in.pos() < in.size())
        throw EZipWright::CreateResDisp(MessageId, true);
    NextVolume(MessageId);
    Archive.ReadExact(Header, Size, MessageId);
}

QByteArray TZWSetJoiner::ReadAcross(qint64 Count, qint32 MessageId) {
    QByteArray bytes;
    // Bytes are appended across as many volumes as needed. For Count 30 with 12 bytes left on this
    // volume, 12 are read, the next volume is opened, then 18 more are read.
    bytes.reserve(Count);
    while (bytes.size() < Count) {
        QFile& in = *Archive.ArchiveHandle;
        const QByteArray part = in.read(Count - bytes.size());
        bytes += part;
        if (bytes.size() == Count)
            break;
        if (in.pos() < in.size())
            throw EZipWright::CreateResDisp(MessageId, true);
        NextVolume(MessageId);
    }
    return bytes;
}

QByteArray TZWSetJoiner::ReadName(quint16 Length, qint32 MessageId) {
    // The copy buffer holds every name; a longer one is refused, never overrun.
    if (Length > CopyBlockSize)
        throw EZipWright::CreateResDisp(MessageId, true);
    return ReadAcross(Length, MessageId);
}

void TZWSetJoiner::CopyJoined(qint64 Count, qint32 MessageId) {
    while (Count > 0) {
        QFile& in = *Archive.ArchiveHandle;
        // Copies through Buffer in blocks of at most CopyBlockSize. At a volume's end the copy
        // moves on to the next volume, and a zero-byte read before the end raises an error instead
        // of looping.
        const qint64 got = in.read(Buffer.data(), std::min(Count, CopyBlockSize));
        if (got < 0)
            throw EZipWright::CreateResDisp(MessageId, true);
        if (got > 0) {
            WriteJoined(Buffer.data(), got, MessageId);
            Count -= got;
        }
        if (Count > 0 && in.pos() >= in.size())
            NextVolume(MessageId);
        else if (Count > 0 && got == 0)
            throw EZipWright::CreateResDisp(MessageId, true);
    }
}

void TZWSetJoiner::WriteJoined(const char* Data, qint64 Count, qint32 MessageId) {
    if (OutFile->write(Data, Count) != Count)
        throw EZipWright::CreateResDisp(MessageId, true);
    Core.ReportProgress(TReportKind::rkExtraProgress, 0, QString(), Count);
}

void TZWSetJoiner::WriteJoined(const QByteArray& Data, qint32 MessageId) {
    WriteJoined(Data.constData(), Data.size(), MessageId);
}

void TZWSetJoiner::ReadCentralEntries(const TZWEndRecord& EndRecord) {
    Entries = std::make_unique<TZWDataList>(EndRecord.TotalEntries());
    // The total starts with the end record, its comment and the central directory, since all of
    // them are written again. An entry with a 10-byte name, 4 extra bytes, 500 compressed bytes
    // and a descriptor adds LocalHeaderSize + 514 + 16.
    qint64 total = qint64(EndRecord.CommentLength()) + EndRecord.CentralSize() + EndRecordLength;
    char header[CentralHeaderLength];
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        CheckCancel();
        ReadHeader(header, CentralHeaderLength, CentralHeaderReadError);
        if (Get32(header, 0) != signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        if (IsZip64CentralHeader(header))
            throw EZipWright::CreateResDisp(Zip64NotSupported, true);
        TMDZipData& entry = Entries->Items(i);
        entry.RawName =
            ReadName(Get16(header, centralHeaderField::NameLength), CentralNameReadError);
        entry.CompressedSize = Get32(header, centralHeaderField::CompressedSize);
        entry.HasDescriptor = HasDescriptor(header, centralHeaderField::Flags);
        total += LocalHeaderSize + entry.RawName.size() +
                 Get16(header, centralHeaderField::ExtraLength) + entry.CompressedSize;
        if (entry.HasDescriptor)
            total += 16;
        // The central extra field and comment are not needed in this pass, but reading past them
        // leaves the handle at the next header.
        ReadAcross(qint64(Get16(header, centralHeaderField::ExtraLength)) +
                       Get16(header, centralHeaderField::CommentLength),
                   CentralExtraReadError);
    }
    Core.ReportProgress(TReportKind::rkNewExtra, esJoining, LoadZipStr(JoiningLabel), total);
}

void TZWSetJoiner::CopyLocalEntries() {
    char header[LocalHeaderSize];
    for (qsizetype n = 0; n < Entries->Count(); ++n) {
        CheckCancel();
        ReadHeader(header, LocalHeaderSize, LocalHeaderReadError);
        if (Get32(header, 0) != signature::LocalHeader)
            throw EZipWright::CreateResDisp(LocalSignatureWrong, true);
        const QByteArray name =
            ReadName(Get16(header, localHeaderField::NameLength), LocalNameReadError);
        // A local header is matched to its record by name rather than by position. HeaderOffset
        // records where it lands in the output.
        TMDZipData& entry = Entries->Items(Entries->IndexOfUnplaced(name));
        // Everything now sits in one file, so every entry starts on disk 0.
        entry.DiskStart = 0;
        entry.HeaderOffset = OutFile->pos();
        Core.ReportProgress(
            TReportKind::rkMessage, 0,
            LoadZipStr(CopyingPrefix) +
                ConvertSlashes(QString::fromUtf8(name), TZWSlashDirection::ToPlatform),
            0);
        WriteJoined(header, LocalHeaderSize, LocalHeaderWriteError);
        WriteJoined(name, LocalHeaderWriteError);
        const QByteArray extra =
            ReadAcross(Get16(header, localHeaderField::ExtraLength), LocalExtraReadError);
        WriteJoined(extra, LocalExtraReadError);

        // With a data descriptor the local header's size may be a placeholder; the central
        // directory's is the one that counts.
        const bool descriptor = HasDescriptor(header, localHeaderField::Flags);
        const quint32 localSize = Get32(header, localHeaderField::CompressedSize);
        // With a descriptor, or a local size of 0, the central directory's size counts: a local 0
        // with a central 4096 copies 4096 bytes.
        CopyJoined(descriptor || localSize == 0 ? entry.CompressedSize : localSize,
                   ZippedDataReadError);
        if (descriptor) {
            // Signature (optional), CRC-32, and the two sizes in 4 or, for ZIP64 data, 8 bytes.
            QByteArray bytes = ReadAcross(DescriptorSignatureSize, DescriptorError);
            // The descriptor's signature is optional, so the first 4 bytes are either the
            // signature or the CRC. With the signature and no ZIP64 block, the length is 4+4+8 =
            // 16, so 12 more bytes are read. Without it, the length is 12, so 8 more are read.
            const bool signature = bytes == QByteArray("PK\x07\x08", DescriptorSignatureSize);
            const qint64 length =
                (signature ? DescriptorSignatureSize : 0) + 4 + (HasZip64Block(extra) ? 16 : 8);
            bytes += ReadAcross(length - DescriptorSignatureSize, DescriptorError);
            WriteJoined(bytes, DescriptorError);
        }
    }
}

void TZWSetJoiner::CopyCentralDirectory(const TZWEndRecord& EndRecord, const QByteArray& Comment) {
    char header[CentralHeaderLength];
    // The directory's new offset is wherever the local entries ended in the output.
    const qint64 centralStart = OutFile->pos();
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        CheckCancel();
        ReadHeader(header, CentralHeaderLength, CentralHeaderReadError);
        if (Get32(header, 0) != signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        const QByteArray name =
            ReadName(Get16(header, centralHeaderField::NameLength), CentralNameReadError);
        // The central directory is read in the same order as in the first pass.
        TMDZipData& entry = Entries->Items(i);
        // A different name means the two passes disagree; it is reported as a missing local
        // header.
        if (entry.RawName != name)
            throw EZipWright::CreateResDisp(LocalHeaderNotFound, true);
        // The offset recorded while copying replaces the one relative to the volume.
        writeLe32(header + centralHeaderField::LocalHeaderOffset, quint32(entry.HeaderOffset));
        writeLe16(header + centralHeaderField::DiskStart, 0);
        WriteJoined(header, CentralHeaderLength, CentralHeaderWriteError);
        WriteJoined(name, CentralHeaderWriteError);
        // The extra field and the comment are copied straight through after the rewritten header,
        // without being held in memory.
        CopyJoined(Get16(header, centralHeaderField::ExtraLength), CentralExtraReadError);
        CopyJoined(Get16(header, centralHeaderField::CommentLength), FileCommentReadError);
    }
    TZWEndRecord joined = EndRecord;
    // The end record describes what was copied: a header whose lengths ran past the directory
    // the set's end record names made the copy longer than that.
    char* end = joined.Bytes.data();
    writeLe16(end + endRecordField::ThisDisk, 0);
    writeLe16(end + endRecordField::CentralDisk, 0);
    // The one file holds every entry, so the count on this disk is the total.
    writeLe16(end + endRecordField::EntriesHere, EndRecord.TotalEntries());
    // The size and offset come from what was written, not from the set's end record.
    writeLe32(end + endRecordField::CentralSize, quint32(OutFile->pos() - centralStart));
    writeLe32(end + endRecordField::CentralOffset, quint32(centralStart));
    WriteJoined(end, EndRecordLength, EndRecordWriteError);
    WriteJoined(Comment, EndRecordWriteError);
}
