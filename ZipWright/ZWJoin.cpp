/*
 * Joins a spanned set of volumes into one archive file. ReadSpan resets the archive state and runs
 * Join. On any failure it removes the partial output and clears OutputName. Join reads the central
 * directory once from the last volume to list the entries and total the bytes for progress. It
 * then starts at disk 0, copies each local header, its data and its descriptor across volume ends,
 * and reads the central directory again right after the last entry. Each header's offset and disk
 * are rewritten for a single file. Buffer, Entries and OutFile are shared by these passes and
 * released in ReadSpan.
 */
#include "ZWJoin.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <new>

namespace {

// Also the bound on name length in ReadName.
constexpr qint64 CopyBufferSize = 10240;
constexpr int LocalHeaderSize = 30;
constexpr int DescriptorSignatureSize = 4;

quint16 Get16(const char* Bytes, int Offset) {
    return qFromLittleEndian<quint16>(Bytes + Offset);
}

quint32 Get32(const char* Bytes, int Offset) {
    return qFromLittleEndian<quint32>(Bytes + Offset);
}

void Put16(char* Bytes, int Offset, quint16 Value) {
    qToLittleEndian<quint16>(Value, Bytes + Offset);
}

void Put32(char* Bytes, int Offset, quint32 Value) {
    qToLittleEndian<quint32>(Value, Bytes + Offset);
}

// Field offsets of the fixed parts.
namespace local {
constexpr int Flags = 6;
constexpr int CompressedSize = 18;
constexpr int NameLength = 26;
constexpr int ExtraLength = 28;
} // namespace local

namespace central {
constexpr int Flags = 8;
constexpr int CompressedSize = 20;
constexpr int UncompressedSize = 24;
constexpr int NameLength = 28;
constexpr int ExtraLength = 30;
constexpr int CommentLength = 32;
constexpr int DiskStart = 34;
constexpr int HeaderOffset = 42;
} // namespace central

namespace endrec {
constexpr int ThisDisk = 4;
constexpr int CentralDisk = 6;
constexpr int EntriesHere = 8;
constexpr int CentralOffset = 16;
} // namespace endrec

// Tests the data-descriptor bit of the general-purpose flags at FlagsOffset.
bool HasDescriptor(const char* Header, int FlagsOffset) {
    return (Get16(Header, FlagsOffset) & zwlib::entryFlag::DataDescriptor) != 0;
}

// Whether an extra field holds a ZIP64 block: the entry's data descriptor then carries 8-byte
// sizes.
quint16 ByteAt(const QByteArray& Bytes, qsizetype At) {
    return quint8(Bytes.at(At));
}

bool HasZip64Block(const QByteArray& Extra) {
    qsizetype at = 0;
    // Walks records of a 4-byte tag and size followed by size bytes; a record whose 4-byte head
    // would pass the end stops the walk, so a truncated extra field gives false.
    while (at + 4 <= Extra.size()) {
        const quint16 tag = quint16(ByteAt(Extra, at) | ByteAt(Extra, at + 1) << 8);
        const quint16 size = quint16(ByteAt(Extra, at + 2) | ByteAt(Extra, at + 3) << 8);
        if (tag == zwlib::extraField::Zip64)
            return true;
        at += 4 + size;
    }
    return false;
}

// ZIP64 archives are not joined: their values do not fit the fields rewritten here.
bool IsZip64EndRecord(const TZWEndRecord& Record) {
    // All-ones values mean the real value lives in ZIP64 records.
    return Record.TotalEntries() == 0xFFFF || Record.CentralOffset() == 0xFFFFFFFF ||
           Record.CentralSize() == 0xFFFFFFFF || Record.ThisDisk() == 0xFFFF;
}

bool IsZip64CentralHeader(const char* Header) {
    return Get32(Header, central::CompressedSize) == 0xFFFFFFFF ||
           Get32(Header, central::UncompressedSize) == 0xFFFFFFFF ||
           Get32(Header, central::HeaderOffset) == 0xFFFFFFFF ||
           Get16(Header, central::DiskStart) == 0xFFFF;
}

} // namespace

TZWSetJoiner::TZWSetJoiner(TZWCore& Core, TZWArchiveAccess& Archive)
    : Core(Core), Archive(Archive) {
}

TZWSetJoiner::~TZWSetJoiner() = default;

qint32 TZWWorker::ReadSpan(const QString& SetName, QString& OutputName) {
    return TZWSetJoiner(*this, Archive).ReadSpan(SetName, OutputName);
}

qint32 TZWSetJoiner::ReadSpan(const QString& SetName, QString& OutputName) {
    Core.ErrCode = 0;
    // -1 makes NextVolume refuse until Join sets the disk number.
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
    // Released here, not in Join, so every way out frees the copy buffer and entry list.
    Buffer = {};
    Entries.reset();
    Archive.CloseArchive();
    // A failed join leaves no output file and an empty OutputName for the caller to test.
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
    Buffer.resize(size_t(CopyBufferSize));
    TZWEndRecord endRecord;
    // Leaves the last volume open, and RawComment and the file time below are read from it.
    if (Archive.FindLastVolume(Archive.OpenFileName, endRecord, false) != lvOpen)
        return false;
    const QByteArray comment = Archive.RawComment;
    const QDateTime dateStamp = Archive.ArchiveHandle->fileTime(QFileDevice::FileModificationTime);
    if (IsZip64EndRecord(endRecord))
        throw EZipWright::CreateResDisp(NotValidZip, true);
    // Opened only after the ZIP64 check, so a refused set creates no file.
    OpenOutput(OutputName);
    // NextVolume bounds every read across volumes by this last disk number.
    Archive.LastDisk = endRecord.ThisDisk();
    Archive.DiskNr = Archive.LastDisk;

    // The central directory may start on an earlier volume than the end record.
    if (endRecord.CentralDisk() != endRecord.ThisDisk())
        Archive.GetNewDisk(endRecord.CentralDisk());
    if (Seek64(*Archive.ArchiveHandle, endRecord.CentralOffset(), SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);
    ReadCentralEntries(endRecord);

    Archive.GetNewDisk(0);
    // The set's first four bytes are the spanning marker, which has the data-descriptor signature.
    // It is checked but not written, so the joined file begins with the first local header.
    char marker[DescriptorSignatureSize];
    if (Archive.ArchiveHandle->read(marker, sizeof marker) != qint64(sizeof marker) ||
        Get32(marker, 0) != zwlib::signature::DataDescriptor)
        throw EZipWright::CreateResDisp(MarkerReadError, true);
    CopyLocalEntries();
    // The central directory follows the last entry's data.
    CopyCentralDirectory(endRecord, comment);
    OutFile->flush();
    OutFile->setFileTime(dateStamp, QFileDevice::FileModificationTime);
    return true;
}

void TZWSetJoiner::OpenOutput(QString& OutputName) {
    // No file name, or a folder ending in "/", gets a temporary name, returned through OutputName.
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
    // A short read with bytes left in this volume is an error; only at the volume's end is the
    // header read whole from the next volume.
    if (in.pos() < in.size())
        throw EZipWright::CreateResDisp(MessageId, true);
    NextVolume(MessageId);
    Archive.ReadExact(Header, Size, MessageId);
}

QByteArray TZWSetJoiner::ReadAcross(qint64 Count, qint32 MessageId) {
    QByteArray bytes;
    bytes.reserve(Count);
    // Gathers bytes from successive volumes; for example, 10 bytes with 4 left in this volume
    // reads 4, moves on, then reads 6.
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
    if (Length > CopyBufferSize)
        throw EZipWright::CreateResDisp(MessageId, true);
    return ReadAcross(Length, MessageId);
}

void TZWSetJoiner::CopyJoined(qint64 Count, qint32 MessageId) {
    while (Count > 0) {
        QFile& in = *Archive.ArchiveHandle;
        const qint64 got = in.read(Buffer.data(), std::min(Count, CopyBufferSize));
        if (got < 0)
            throw EZipWright::CreateResDisp(MessageId, true);
        if (got > 0) {
            WriteJoined(Buffer.data(), got, MessageId);
            Count -= got;
        }
        // At a volume's end the copy moves on; a zero read before the end is an error, since
        // looping would never advance.
        if (Count > 0 && in.pos() >= in.size())
            NextVolume(MessageId);
        else if (Count > 0 && got == 0)
            throw EZipWright::CreateResDisp(MessageId, true);
    }
}

void TZWSetJoiner::WriteJoined(const char* Data, qint64 Count, qint32 MessageId) {
    if (OutFile->write(Data, Count) != Count)
        throw EZipWright::CreateResDisp(MessageId, true);
    // Each write advances the joining step whose total ReadCentralEntries announced.
    Core.ReportProgress(TReportKind::rkExtraProgress, 0, QString(), Count);
}

void TZWSetJoiner::WriteJoined(const QByteArray& Data, qint32 MessageId) {
    WriteJoined(Data.constData(), Data.size(), MessageId);
}

void TZWSetJoiner::ReadCentralEntries(const TZWEndRecord& EndRecord) {
    Entries = std::make_unique<TZWDataList>(EndRecord.TotalEntries());
    // Estimate of the joined size, counting each entry's local extra as its central extra length.
    // For one entry with an 8-byte name, no extra, 100 compressed bytes, no comment and no
    // descriptor: 0 + 54 + 22 + 30 + 8 + 0 + 100 = 214.
    qint64 total = qint64(EndRecord.CommentLength()) + EndRecord.CentralSize() + EndRecordSize;
    char header[CentralHeaderSize];
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        CheckCancel();
        ReadHeader(header, CentralHeaderSize, CentralHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        if (IsZip64CentralHeader(header))
            throw EZipWright::CreateResDisp(CentralHeaderReadError, true);
        TMDZipData& entry = Entries->Items(i);
        entry.RawName = ReadName(Get16(header, central::NameLength), CentralNameReadError);
        entry.CompressedSize = Get32(header, central::CompressedSize);
        entry.HasDescriptor = HasDescriptor(header, central::Flags);
        total += LocalHeaderSize + entry.RawName.size() + Get16(header, central::ExtraLength) +
                 entry.CompressedSize;
        if (entry.HasDescriptor)
            total += 16;
        // Skips the entry's extra field and comment to reach the next header.
        ReadAcross(qint64(Get16(header, central::ExtraLength)) +
                       Get16(header, central::CommentLength),
                   CentralExtraReadError);
    }
    Core.ReportProgress(TReportKind::rkNewExtra, esJoining, LoadZipStr(JoiningLabel), total);
}

void TZWSetJoiner::CopyLocalEntries() {
    char header[LocalHeaderSize];
    for (qsizetype n = 0; n < Entries->Count(); ++n) {
        CheckCancel();
        ReadHeader(header, LocalHeaderSize, LocalHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::LocalHeader)
            throw EZipWright::CreateResDisp(LocalSignatureWrong, true);
        const QByteArray name = ReadName(Get16(header, local::NameLength), LocalNameReadError);
        // The list entry chosen for this name keeps the output offset, which the second central
        // pass writes into its header.
        TMDZipData& entry = Entries->Items(Entries->IndexOfUnplaced(name));
        entry.DiskStart = 0;
        // Taken before the header is written, so it is the header's own offset in the joined file.
        entry.HeaderOffset = OutFile->pos();
        Core.ReportProgress(
            TReportKind::rkMessage, 0,
            LoadZipStr(CopyingPrefix) +
                ConvertSlashes(QString::fromUtf8(name), TZWSlashDirection::ToPlatform),
            0);
        WriteJoined(header, LocalHeaderSize, LocalHeaderWriteError);
        WriteJoined(name, LocalHeaderWriteError);
        const QByteArray extra = ReadAcross(Get16(header, local::ExtraLength), LocalExtraReadError);
        WriteJoined(extra, LocalExtraReadError);

        // With a data descriptor the local header's size may be a placeholder; the central
        // directory's is the one that counts.
        const bool descriptor = HasDescriptor(header, local::Flags);
        const quint32 localSize = Get32(header, local::CompressedSize);
        // A zero local size is also taken as a placeholder.
        CopyJoined(descriptor || localSize == 0 ? entry.CompressedSize : localSize,
                   ZippedDataReadError);
        if (descriptor) {
            // Signature (optional), CRC-32, and the two sizes in 4 or, for ZIP64 data, 8 bytes.
            QByteArray bytes = ReadAcross(DescriptorSignatureSize, DescriptorError);
            const bool signature = bytes == QByteArray("PK\x07\x08", DescriptorSignatureSize);
            // With a signature and 4-byte sizes: 4 + 4 + 8 = 16, so 12 more bytes are read.
            // Without one, the 4 bytes already read are the CRC, so 0 + 4 + 8 = 12 and 8 more are
            // read.
            const qint64 length =
                (signature ? DescriptorSignatureSize : 0) + 4 + (HasZip64Block(extra) ? 16 : 8);
            bytes += ReadAcross(length - DescriptorSignatureSize, DescriptorError);
            WriteJoined(bytes, DescriptorError);
        }
    }
}

void TZWSetJoiner::CopyCentralDirectory(const TZWEndRecord& EndRecord, const QByteArray& Comment) {
    char header[CentralHeaderSize];
    // The central directory starts right after the last copied entry.
    const qint64 centralStart = OutFile->pos();
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        CheckCancel();
        ReadHeader(header, CentralHeaderSize, CentralHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        const QByteArray name = ReadName(Get16(header, central::NameLength), CentralNameReadError);
        // The central directory is read in the same order as in the first pass.
        TMDZipData& entry = Entries->Items(i);
        // Pairs headers with the first pass by position; any name out of step stops the join.
        if (entry.RawName != name)
            throw EZipWright::CreateResDisp(LocalHeaderNotFound, true);
        Put32(header, central::HeaderOffset, quint32(entry.HeaderOffset));
        // Every entry now starts on the single disk 0.
        Put16(header, central::DiskStart, 0);
        WriteJoined(header, CentralHeaderSize, CentralHeaderWriteError);
        WriteJoined(name, CentralHeaderWriteError);
        // Extra field and comment are copied unchanged, so each header keeps its size and the
        // central size in the end record stays right.
        CopyJoined(Get16(header, central::ExtraLength), CentralExtraReadError);
        CopyJoined(Get16(header, central::CommentLength), FileCommentReadError);
    }
    TZWEndRecord joined = EndRecord;
    Put16(joined.Bytes.data(), endrec::ThisDisk, 0);
    Put16(joined.Bytes.data(), endrec::CentralDisk, 0);
    // All entries are now on this one disk.
    Put16(joined.Bytes.data(), endrec::EntriesHere, EndRecord.TotalEntries());
    Put32(joined.Bytes.data(), endrec::CentralOffset, quint32(centralStart));
    WriteJoined(joined.Bytes.data(), EndRecordSize, EndRecordWriteError);
    // The comment read from the last volume.
    WriteJoined(Comment, EndRecordWriteError);
}
