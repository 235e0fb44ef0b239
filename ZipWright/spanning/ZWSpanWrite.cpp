/*
 * Copies a finished single-file archive onto a chain of volume files, record by record, and
 * rewrites the disk numbers and offsets that the central headers and end record carry. WriteSpan
 * resets the shared state in Archive and calls Write, then renames the last volume and removes the
 * replaced set's surplus volumes on success, or removes this run's volumes on failure. Write first
 * reads sizes and names from the central directory, then copies the local headers with their data,
 * then the central headers, then the end record. All output passes through WriteSplit, which
 * relies on MakeRoomFor, which relies on OpenNextVolume to name, confirm, create and size each
 * volume. VolumeWritten, Archive.DiskNr and Archive.FreeOnDisk form the write position that every
 * step reads and updates.
 */
#include "ZWSpanWrite.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDiskTools.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWNoFollow.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

using namespace zwlib;

// Context values passed to ZipMessageDlg, one for each kind of question asked below.
constexpr qint32 OverwriteContext = 0x10271B;
constexpr qint32 LastNameContext = 0x102716;
constexpr qint32 CreateFailedContext = 0x11271C;
constexpr qint32 NoSpaceContext = 0x11271D;

// Size of the signature written at the very start of the first volume.
constexpr qint64 MarkerSize = 4;
constexpr int LocalHeaderLength = int(recordSize::LocalHeader);
constexpr int CentralHeaderLength = int(recordSize::CentralHeader);
// Retries of one volume that the user or a handler may ask for before the write gives up.
constexpr int MaxRetries = 20;

// A field of a record read whole; 0 for one past its end.
quint16 Get16(const QByteArray& Bytes, std::size_t At) {
    return At + 2 <= std::size_t(Bytes.size()) ? readLe16(Bytes.constData() + At) : 0;
}

// Same rule as Get16: 0 when fewer than four bytes remain, e.g. At 28 on a 30-byte array gives 32
// > 30, so 0.
quint32 Get32(const QByteArray& Bytes, std::size_t At) {
    return At + 4 <= std::size_t(Bytes.size()) ? readLe32(Bytes.constData() + At) : 0;
}

// Decides whether a data descriptor carries 8-byte sizes (16 bytes) or 4-byte sizes (8 bytes).
bool HasZip64Block(const QByteArray& Extra) {
    const auto bytes = reinterpret_cast<const uint8_t*>(Extra.constData());
    return findExtraField({bytes, size_t(Extra.size())}, extraField::Zip64).has_value();
}

// E.g. 1000 leaves rest 488, giving 1000 + 512 - 488 = 1024; 1024 itself stays as it is.
qint64 RoundUpToSector(qint64 Value) {
    const qint64 rest = Value % TZWSpanWriter::SectorSize;
    return rest == 0 ? Value : Value + TZWSpanWriter::SectorSize - rest;
}

} // namespace

TZWSpanWriter::TZWSpanWriter(TZWCore& Core, TZWArchiveAccess& Archive)
    : Core(Core), Archive(Archive) {
}

TZWSpanWriter::~TZWSpanWriter() = default;

qint32 TZWSpanWriter::WriteSpan(const QString& Source, const QString& Target) {
    Core.ErrCode = 0;
    Core.ErrMessage.clear();
    // Every run starts at volume 0 with no room, so the first write opens a volume.
    Archive.DiskNr = 0;
    Archive.FreeOnDisk = 0;
    Archive.NewDisk = true;
    Archive.LastDisk = -1;
    Archive.KeepFreeOnAllDisks = KeepFreeOnAllDisks;
    Archive.KeepFreeOnDisk1 = KeepFreeOnDisk1;
    Archive.MaxVolumeSize = MaxVolumeSize;
    VolumeWritten = 0;
    Written.clear();
    // The absolute path is used so that the drive root below and every volume name are built from
    // the same path.
    OutFileName = QFileInfo(Target).absoluteFilePath();
    Archive.CloseArchive();
    OutFile.reset();
    Archive.ArchiveDrive = ZWDrives().RootOf(OutFileName);
    Archive.DriveIsFixed = Archive.DriveTypeIsFixed(Archive.ArchiveDrive);
    Core.StartWaitCursor();
    qint32 result = 0;
    try {
        Write(Source);
    } catch (const EZipWright& e) {
        Core.ShowExceptionError(e);
        result = -7;
    } catch (const std::bad_alloc&) {
        Core.ShowZipMessage(OutOfMemory);
        result = -8;
    } catch (const std::exception& e) {
        Core.ShowZipMessage(UnknownSpanError, QString::fromLocal8Bit(e.what()));
        result = -9;
    }
    // A failure that set no code of its own still leaves one: OutOfMemory for -8, UnknownSpanError
    // otherwise.
    if (result != 0 && Core.ErrCode == 0)
        Core.ErrCode = result == -8 ? OutOfMemory : UnknownSpanError;
    Core.StopWaitCursor();
    // The source and the open volume are closed before the renames and removals below, which act
    // on the files by name.
    Entries.reset();
    CloseVolume();
    Archive.CloseArchive();
    if (result == 0) {
        GiveLastVolumeItsName();
        RemoveReplacedVolumes();
    } else {
        RemoveWrittenVolumes();
    }
    Written.clear();
    // DiskNr now holds the number of the last volume written, which becomes the set's last disk.
    Archive.LastDisk = Archive.DiskNr;
    return result;
}

void TZWSpanWriter::Write(const QString& Source) {
    if (!QFileInfo::exists(Source))
        throw EZipWright::CreateResDisp(InputFileMissing, true);
    if (QFileInfo(OutFileName).fileName().isEmpty())
        throw EZipWright::CreateResDisp(OutputNotCreated, true);
    TZWEndRecord endRecord;
    Archive.OpenFileName = Source;
    Archive.ReadEndRecord(endRecord, true);
    const QByteArray comment = Archive.RawComment;
    // Every volume gets this modification time when closed, and ConfirmVolume compares an existing
    // file's time against it.
    DateStamp = QFileInfo(Source).lastModified();
    ReadCentralSizes(endRecord);
    RefuseTooManyVolumes();
    // ReadCentralSizes left the position inside the central directory; local records are read in
    // sequence from byte 0.
    if (Seek64(*Archive.ArchiveHandle, 0, SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);

    char marker[MarkerSize];
    writeLe32(marker, signature::DataDescriptor);
    // MinInOne 0 lets the four bytes take whatever room the first volume has.
    WriteSplit(marker, MarkerSize, 0);
    Core.ReportProgress(TReportKind::rkNewExtra, esSplitting, LoadZipStr(SplittingLabel),
                        Archive.FileSize);

    for (qsizetype n = 0; n < Entries->Count(); ++n) {
        if (Core.Cancel)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        QByteArray header = ReadSource(LocalHeaderLength, LocalHeaderReadError);
        if (Get32(header, 0) != signature::LocalHeader)
            throw EZipWright::CreateResDisp(LocalSignatureWrong, true);
        const quint16 nameLength = Get16(header, localHeaderField::NameLength);
        const quint16 extraLength = Get16(header, localHeaderField::ExtraLength);
        header += ReadSource(qint64(nameLength) + extraLength, LocalHeaderReadError);
        const QByteArray name = header.mid(LocalHeaderLength, nameLength);
        // The entry is found by name, and its DiskStart and HeaderOffset are filled here for the
        // central pass, which then reads entries by index.
        TMDZipData& entry = Entries->Items(Entries->IndexOfUnplaced(name));
        Core.ReportProgress(
            TReportKind::rkMessage, 0,
            LoadZipStr(CopyingPrefix) +
                ConvertSlashes(QString::fromUtf8(name), TZWSlashDirection::ToPlatform),
            0);
        // MinInOne equal to the size keeps the whole local header on one volume.
        WriteSplit(header.constData(), header.size(), header.size());
        entry.DiskStart = quint16(Archive.DiskNr);
        // The header's start on its volume, e.g. a 38-byte header that brings VolumeWritten to
        // 1038 starts at 1000.
        entry.HeaderOffset = VolumeWritten - header.size();
        // A data descriptor's entry may hold 0 in its local header: the central size counts.
        const bool descriptor =
            (Get16(header, localHeaderField::Flags) & entryFlag::DataDescriptor) != 0;
        const quint32 localSize = Get32(header, localHeaderField::CompressedSize);
        // A local size of 0 also falls back to the central size read earlier.
        CopySplit(descriptor || localSize == 0 ? entry.CompressedSize : localSize,
                  ZippedDataReadError);
        if (descriptor) {
            QByteArray bytes = ReadSource(4, DescriptorError);
            const bool signature = bytes == QByteArray("PK\x07\x08", 4);
            // Optional 4-byte signature, 4-byte CRC, then two sizes of 8 or 4 bytes. With a
            // signature and no Zip64 block: 4 + 4 + 8 = 16, of which 4 are read, so 12 more;
            // without a signature the 4 bytes read were the CRC, so 8 more.
            const qint64 length =
                (signature ? 4 : 0) + 4 +
                (HasZip64Block(header.mid(LocalHeaderLength + nameLength)) ? 16 : 8);
            bytes += ReadSource(length - 4, DescriptorError);
            // A descriptor, like file data, may continue on the next volume.
            WriteSplit(bytes.constData(), bytes.size(), 0);
        }
    }

    Core.ReportProgress(TReportKind::rkMessage, 0,
                        LoadZipStr(CopyingPrefix) + LoadZipStr(CentralDirectoryLabel), 0);
    if (Seek64(*Archive.ArchiveHandle, endRecord.CentralOffset(), SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);
    qint32 centralDisk = 0;
    qint64 centralOffset = 0;
    qint32 headersHere = 0;
    qint32 previousDisk = -1;
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        if (Core.Cancel)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        QByteArray header = ReadSource(CentralHeaderLength, CentralHeaderReadError);
        if (Get32(header, 0) != signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        header += ReadSource(qint64(Get16(header, centralHeaderField::NameLength)) +
                                 Get16(header, centralHeaderField::ExtraLength) +
                                 Get16(header, centralHeaderField::CommentLength),
                             CentralHeaderReadError);
        const TMDZipData& entry = Entries->Items(i);
        // The offset and disk stored in the source are replaced by those recorded during the local
        // pass.
        writeLe16(header.data() + centralHeaderField::DiskStart, entry.DiskStart);
        writeLe32(header.data() + centralHeaderField::LocalHeaderOffset,
                  quint32(entry.HeaderOffset));
        WriteSplit(header.constData(), header.size(), header.size());
        // The first central header marks where the central directory starts.
        if (i == 0) {
            centralDisk = Archive.DiskNr;
            centralOffset = VolumeWritten - header.size();
        }
        // headersHere counts central headers on the volume holding the latest one, as the end
        // record needs.
        if (Archive.DiskNr != previousDisk)
            headersHere = 0;
        previousDisk = Archive.DiskNr;
        ++headersHere;
    }

    // The end record goes whole, with the comment, onto one volume; its counts follow the volume
    // that receives it.
    QByteArray end(endRecord.Bytes.data(), recordSize::EndOfCentralDir);
    end += comment;
    // If the end record does not fit, this moves to a new volume before writing, and the check
    // below then sets the count there to 0.
    MakeRoomFor(end.size());
    if (Archive.DiskNr != previousDisk)
        headersHere = 0;
    // With no entries no central header set centralDisk, so it names the end record's own volume.
    if (Entries->Count() == 0)
        centralDisk = Archive.DiskNr;
    writeLe16(end.data() + endRecordField::ThisDisk, quint16(Archive.DiskNr));
    writeLe16(end.data() + endRecordField::CentralDisk, quint16(centralDisk));
    writeLe16(end.data() + endRecordField::EntriesHere, quint16(headersHere));
    writeLe32(end.data() + endRecordField::CentralOffset, quint32(centralOffset));
    WriteSplit(end.constData(), end.size(), end.size());
}

void TZWSpanWriter::ReadCentralSizes(const TZWEndRecord& EndRecord) {
    // The list is sized from the end record's total, and each slot is filled in central order.
    Entries = std::make_unique<TZWDataList>(EndRecord.TotalEntries());
    if (Seek64(*Archive.ArchiveHandle, EndRecord.CentralOffset(), SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        const QByteArray header = ReadSource(CentralHeaderLength, CentralHeaderReadError);
        if (Get32(header, 0) != signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        TMDZipData& entry = Entries->Items(i);
        entry.CompressedSize = Get32(header, centralHeaderField::CompressedSize);
        entry.RawName =
            ReadSource(Get16(header, centralHeaderField::NameLength), CentralHeaderReadError);
        // Extra field and comment are read only to skip to the next header.
        ReadSource(qint64(Get16(header, centralHeaderField::ExtraLength)) +
                       Get16(header, centralHeaderField::CommentLength),
                   CentralHeaderReadError);
    }
}

void TZWSpanWriter::RefuseTooManyVolumes() const {
    // No volume holds more than the largest size allowed less the reserve on every disk, so a
    // set that needs more volumes than there are names is refused before anything is written.
    const qint64 room = MaxVolumeSize - KeepFreeOnAllDisks;
    // Without a size limit the volume count depends on disk space and is checked volume by volume
    // in NextVolume.
    if (MaxVolumeSize <= 0 || room <= 0)
        return;
    const qint64 needed = MarkerSize + qint64(Archive.FileSize) + KeepFreeOnDisk1;
    // Rounded-up division, e.g. needed 2500 with room 1000 gives (2500 + 999) / 1000 = 3 volumes.
    if ((needed + room - 1) / room > MaxVolumes)
        throw EZipWright::CreateResDisp(OutputNotCreated, true);
}

QByteArray TZWSpanWriter::ReadSource(qint64 Count, qint32 MessageId) {
    // A short read, at the end of the file or on an error, raises MessageId.
    const QByteArray bytes = Archive.ArchiveHandle->read(Count);
    if (bytes.size() != Count)
        throw EZipWright::CreateResDisp(MessageId, true);
    return bytes;
}

void TZWSpanWriter::CopySplit(qint64 Count, qint32 MessageId) {
    while (Count > 0) {
        // Blocks of at most CopyBlockSize bytes, each free to split at any byte.
        const QByteArray block = ReadSource(std::min(Count, CopyBlockSize), MessageId);
        WriteSplit(block.constData(), block.size(), 0);
        Count -= block.size();
    }
}

void TZWSpanWriter::MakeRoomFor(qint64 MinInOne) {
    for (;;) {
        // OpenNextVolume returns true until a volume is open, so this loop repeats it through
        // retries.
        while (!OutFile) {
            while (OpenNextVolume()) {
            }
        }
        // Room is capped at the largest signed 32-bit value.
        const qint64 room = std::min<qint64>(Archive.FreeOnDisk, 0x7FFFFFFF);
        // E.g. a 46-byte header with 40 bytes free on a volume that already holds data moves on to
        // the next volume.
        if (room > 0 && MinInOne <= room)
            return;
        // Nothing more fits here; on a volume that holds nothing yet, nothing ever will.
        if (VolumeWritten == 0)
            throw EZipWright::CreateResDisp(NotEnoughSpace, true);
        NextVolume();
    }
}

void TZWSpanWriter::WriteSplit(const char* Data, qint64 Count, qint64 MinInOne) {
    Core.ReportProgress(TReportKind::rkTick, 0, QString(), 0);
    if (Core.Cancel)
        throw EZipWright::CreateResDisp(UserCanceled, false);
    while (Count > 0) {
        MakeRoomFor(MinInOne);
        // E.g. 100000 bytes with 60000 free: 60000 go here, NextVolume, and the other 40000 go on
        // the next volume.
        const qint64 chunk = std::min(Count, std::min<qint64>(Archive.FreeOnDisk, 0x7FFFFFFF));
        if (OutFile->write(Data, chunk) != chunk)
            throw EZipWright::CreateResDisp(WriteError, true);
        Core.ReportProgress(TReportKind::rkExtraProgress, 0, QString(), chunk);
        VolumeWritten += chunk;
        Archive.FreeOnDisk -= chunk;
        Data += chunk;
        Count -= chunk;
        // Only the first chunk must meet MinInOne; callers that need a record whole pass its full
        // size, so it fits in that first chunk.
        MinInOne = 0;
        // A volume filled exactly stays open; the next write's MakeRoomFor finds no room and moves
        // on.
        if (Count > 0)
            NextVolume();
    }
}

void TZWSpanWriter::CloseVolume() {
    if (!OutFile)
        return;
    OutFile->flush();
    // The modification time is set before closing so every volume carries the source's stamp.
    OutFile->setFileTime(DateStamp, QFileDevice::FileModificationTime);
    OutFile->close();
    OutFile.reset();
}

void TZWSpanWriter::NextVolume() {
    CloseVolume();
    // Volumes are numbered 0 to 998; asking for a 999th raises before the count goes up.
    if (Archive.DiskNr + 1 >= MaxVolumes)
        throw EZipWright::CreateResDisp(OutputNotCreated, true);
    VolumeWritten = 0;
    Archive.FreeOnDisk = 0;
    Archive.NewDisk = true;
    ++Archive.DiskNr;
    Retries = 0;
}

qint32 TZWSpanWriter::StatusAnswer(qint32 Disk, const QString& Name, TZipDiskStatus Status) {
    // The handler may change DiskAction; it also stays set for PrepareMedium to read on the next
    // volume.
    DiskAction = TZipDiskAction::zdaOk;
    Core.Events().OnStatusDisk(Core.Master, Disk, Name, Status, DiskAction);
    switch (DiskAction) {
    case TZipDiskAction::zdaYesToAll:
        // Yes to all also skips later overwrite questions and the last-name question.
        Core.AnswerAll |= AnswerAllOverwrite;
        return mrOk;
    case TZipDiskAction::zdaReject:
        return mrNo;
    case TZipDiskAction::zdaCancel:
        return mrCancel;
    default:
        return mrOk;
    }
}

bool TZWSpanWriter::AskAgain(qint32 MessageId) {
    // Another disk may help on a removable drive; on a fixed one a retry meets the same file.
    if (Archive.DriveIsFixed || ++Retries > MaxRetries)
        throw EZipWright::CreateResDisp(MessageId, true);
    VolumeWritten = 0;
    Archive.NewDisk = true;
    return true;
}

bool TZWSpanWriter::OpenNextVolume() {
    // The drive type is read again because another medium may now be in the drive.
    Archive.DriveIsFixed = Archive.DriveTypeIsFixed(Archive.ArchiveDrive);
    Archive.AskForDisk(true);
    // A mounted volume cannot be labelled here: removable disks get numbered names too.
    if (Archive.VolumeNaming == vnUnknown)
        Archive.VolumeNaming = SpanOptions.Contains(spCompatName) ? vnExtension : vnNumbered;
    const QString volumeName = NameVolume(Archive.DiskNr);
    PrepareMedium();
    // Disk number shown to the user and the handler, counted from 1.
    const qint32 prevDisk = Archive.DiskNr + 1;
    if (!ConfirmVolume(volumeName, prevDisk))
        return AskAgainForDisk();
    std::unique_ptr<QFile> file = CreateVolume(volumeName);
    if (!file)
        return AskAgainForDisk();
    if (!SizeVolume(volumeName, prevDisk, *file))
        return AskAgain(NotEnoughSpace);
    // The file's identity is recorded so RemoveWrittenVolumes removes only this very file.
    Written.push_back({volumeName, ZWFileIdentity(*file)});
    OutFile = std::move(file);
    VolumeName = volumeName;
    Retries = 0;
    return false;
}

QString TZWSpanWriter::OnMedium(const QString& Name) const {
    if (!Name.startsWith(Archive.ArchiveDrive))
        return Name;
    // The drive prefix is replaced by the root of the medium now mounted in that drive.
    return ZWDrives().MediumRoot(Archive.ArchiveDrive) + Name.mid(Archive.ArchiveDrive.size());
}

QString TZWSpanWriter::NameVolume(qint32 Disk) {
    // Only the end decides which volume is the last, so none is named .zip before then.
    const qint32 lastDisk = std::exchange(Archive.LastDisk, -1);
    // MakeVolumeName reads DiskNr and LastDisk, so both are set for the call and restored
    // afterwards.
    const qint32 diskNr = std::exchange(Archive.DiskNr, Disk);
    QString name = OutFileName;
    Archive.MakeVolumeName(name, false, Archive.VolumeNaming == vnExtension);
    Archive.LastDisk = lastDisk;
    Archive.DiskNr = diskNr;
    name = OnMedium(name);
    // A set copied from FAT media may carry its names in upper case; its volumes are replaced
    // under the names they have.
    const QString existing = FindVolumeIgnoringCase(name);
    return existing.isEmpty() ? name : existing;
}

void TZWSpanWriter::PrepareMedium() {
    // Erasing happens only on a removable drive with spWipeFiles, and only when the handler
    // answered erase or no next-disk handler exists.
    if (Archive.DriveIsFixed || !SpanOptions.Contains(spWipeFiles) ||
        !(DiskAction == TZipDiskAction::zdaErase || !Core.Events().OnGetNextDisk))
        return;
    TZWDiskTools tools(Core, Archive);
    tools.SpanOptions = SpanOptions;
    tools.ConfirmErase = ConfirmErase;
    const qint32 rc = tools.PrepareDisk();
    // Both codes end the write as a cancel; only -1 passes true.
    if (rc == -1 || rc == -2)
        throw EZipWright::CreateResDisp(UserCanceled, rc == -1);
}

bool TZWSpanWriter::ConfirmVolume(const QString& VolumeName, qint32 PrevDisk) {
    TZipDiskStatus status = 0;
    QString text;
    // A link where the volume goes counts as a file of that name: it is never written through.
    if (ZWEntryExists(VolumeName)) {
        const QFileInfo info(VolumeName);
        if (!info.isSymLink() && info.lastModified() == DateStamp &&
            PrevDisk - 1 < Archive.DiskNr) {
            text = ZipFmtLoadStr(PreviousDisk, PrevDisk);
            status = DiskStatusBit(zdsPreviousDisk);
        } else {
            text = ZipFmtLoadStr(AlreadyAFile, QDir::toNativeSeparators(VolumeName));
            status = DiskStatusBit(zdsSameFileName);
        }
    } else if (!Archive.DriveIsFixed) {
        const bool hasFiles =
            !QDir(ZWDrives().MediumRoot(Archive.ArchiveDrive))
                 .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        status = DiskStatusBit(hasFiles ? zdsHasFiles : zdsEmpty);
    }
    const bool yesToAll = (Core.AnswerAll & AnswerAllOverwrite) != 0;
    qint32 answer = mrOk;
    // A status handler, when present, answers instead of the dialog; yes to all skips both.
    if (Core.Events().OnStatusDisk && !yesToAll) {
        answer = StatusAnswer(PrevDisk, VolumeName, status);
    } else if (!text.isEmpty() && !yesToAll) {
        // Nobody can allow an overwrite in an unattended write.
        answer = Core.Unattended
                     ? mrCancel
                     : Core.ZipMessageDlg(LoadZipStr(ConfirmTitle), text, OverwriteContext,
                                          {mbYes, mbNo, mbCancel, mbYesToAll});
        if (answer == mrYesToAll) {
            Core.AnswerAll |= AnswerAllOverwrite;
            answer = mrOk;
        }
    }
    if (answer == mrYes)
        answer = mrOk;
    // A 0 answer raises NotEnoughMemoryForBox.
    if (answer == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    // No on a fixed drive cancels, since another disk cannot help there; No on a removable drive
    // returns false and another disk is asked for.
    if (answer == mrCancel || (answer == mrNo && Archive.DriveIsFixed) ||
        (answer != mrOk && answer != mrNo))
        throw EZipWright::CreateResDisp(UserCanceled, false);
    return answer == mrOk;
}

bool TZWSpanWriter::AskAgainForDisk() {
    // Like AskAgain, but it applies on fixed drives too, and going past MaxRetries counts as a
    // cancel, not a failure.
    if (++Retries > MaxRetries)
        throw EZipWright::CreateResDisp(UserCanceled, false);
    VolumeWritten = 0;
    Archive.NewDisk = true;
    return true;
}

std::unique_ptr<QFile> TZWSpanWriter::CreateVolume(const QString& VolumeName) {
    // Replacing takes the old entry away, a link itself rather than what it points to; the new
    // file is made only where no entry is.
    auto file = std::make_unique<QFile>(VolumeName);
    if ((!ZWEntryExists(VolumeName) || QFile::remove(VolumeName)) &&
        ZWCreatePrivateFile(*file, VolumeName))
        return file;
    const QString failed =
        LoadZipStr(OutputNotCreated) + QStringLiteral(" - ") + QDir::toNativeSeparators(VolumeName);
    // Unattended writes cancel; Retry returns nothing so OpenNextVolume asks for the disk again.
    const qint32 retry =
        Core.Unattended
            ? mrCancel
            : Core.ZipMessageDlg(QString(), failed, CreateFailedContext, {mbCancel, mbRetry});
    if (retry == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    if (retry != mrRetry)
        throw EZipWright::CreateResDisp(UserCanceled, false);
    return nullptr;
}

bool TZWSpanWriter::SizeVolume(const QString& VolumeName, qint32 PrevDisk, QFile& File) {
    Archive.ReadDiskSpace(DiskSpaceFree);
    // The space cap uses MaxVolumeSize when it is set, e.g. 500000 free with a limit of 100000
    // leaves 100000.
    qint64 free = Archive.FreeOnDisk - KeepFreeOnAllDisks;
    if (MaxVolumeSize > 0 && free > MaxVolumeSize)
        free = MaxVolumeSize;
    // The reserves are rounded to whole sectors once per writer, the first time one of them
    // applies.
    if (!SectorsRounded &&
        ((Archive.DiskNr == 0 && KeepFreeOnDisk1 > 0) || KeepFreeOnAllDisks > 0)) {
        KeepFreeOnDisk1 = RoundUpToSector(KeepFreeOnDisk1);
        KeepFreeOnAllDisks = RoundUpToSector(KeepFreeOnAllDisks);
        SectorsRounded = true;
    }
    free -= KeepFreeOnAllDisks;
    // The first volume also keeps KeepFreeOnDisk1 free.
    if (Archive.DiskNr == 0)
        free -= KeepFreeOnDisk1;
    Archive.FreeOnDisk = free;
    // A volume must offer at least MinFreeVolumeSize bytes, and always more than 0.
    if (free >= MinFreeVolumeSize && free > 0)
        return true;
    // The too-small file is removed, so a retry starts over with a new file.
    File.close();
    QFile::remove(VolumeName);
    qint32 retry = mrRetry;
    if (Core.Events().OnStatusDisk) {
        retry = StatusAnswer(PrevDisk, VolumeName, DiskStatusBit(zdsNotEnoughSpace)) == mrCancel
                    ? mrCancel
                    : mrRetry;
    } else {
        retry = Core.Unattended ? mrCancel
                                : Core.ZipMessageDlg(QString(), LoadZipStr(NotEnoughSpace),
                                                     NoSpaceContext, {mbCancel, mbRetry});
    }
    if (retry == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    if (retry != mrRetry)
        throw EZipWright::CreateResDisp(UserCanceled, false);
    return false;
}

void TZWSpanWriter::RemoveWrittenVolumes() {
    // Only the files this write made: a disk swapped in since holds other files of those names.
    for (const TWrittenVolume& volume : Written) {
        if (ZWEntryIdentity(volume.Name) == volume.Identity)
            QFile::remove(volume.Name);
    }
    Written.clear();
}

void TZWSpanWriter::RemoveReplacedVolumes() {
    // The disks of a replaced set are gone from a removable drive; on a fixed one its volumes
    // beyond the new last one would be taken for parts of the new set.
    if (!Archive.DriveIsFixed)
        return;
    // Names follow the numbered scheme from the volume after the new last one up to the replaced
    // set's last one.
    for (qint32 disk = Archive.DiskNr + 1; disk <= ReplacedLastDisk; ++disk) {
        const QString name = NameVolume(disk);
        if (ZWEntryExists(name))
            QFile::remove(name);
    }
}

void TZWSpanWriter::GiveLastVolumeItsName() {
    // Extension-numbered sets end in the name given; a numbered set of one volume too.
    const bool extension = Archive.VolumeNaming == vnExtension;
    const bool single = Archive.VolumeNaming == vnNumbered && Archive.DiskNr == 0;
    if (!(extension || single) || VolumeName.isEmpty())
        return;
    QString finalName = OnMedium(OutFileName);
    // E.g. an extension-named set targeting archive.dat ends as archive.zip.
    if (extension && !SameIgnoringAsciiCase(ExtensionOf(finalName), QStringLiteral(".zip")))
        finalName = WithoutExtension(finalName) + QStringLiteral(".zip");
    // Any entry of that name is asked about, a link too; yes takes the entry itself away.
    if (ZWEntryExists(finalName)) {
        qint32 answer = mrYes;
        if (!(Core.AnswerAll & AnswerAllOverwrite)) {
            if (Core.Events().OnStatusDisk)
                answer =
                    StatusAnswer(Archive.DiskNr, finalName, DiskStatusBit(zdsSameFileName)) == mrOk
                        ? mrYes
                        : mrNo;
            else
                answer = Core.Unattended
                             ? mrNo
                             : Core.ZipMessageDlg(
                                   LoadZipStr(ConfirmTitle),
                                   ZipFmtLoadStr(AlreadyAFile, QDir::toNativeSeparators(finalName)),
                                   LastNameContext, {mbYes, mbNo});
        }
        // No keeps the entry; the rename below then fails, and the message says where the last
        // part stayed.
        if (answer == mrYes)
            QFile::remove(finalName);
    }
    // The rename never replaces an entry, so a kept file of that name leaves the volume under its
    // numbered name.
    if (!ZWRenameNoReplace(VolumeName, finalName))
        Core.ShowZipFmtMessage(LastPartLeftAs, QDir::toNativeSeparators(VolumeName));
}
