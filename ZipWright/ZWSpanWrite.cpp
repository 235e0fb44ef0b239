/*
 * Copies a finished single-file archive into a set of volumes and rewrites its directory to match.
 * WriteSpan resets the archive's disk state and calls Write. Write first reads the end record and
 * every central header's compressed size and name. It then streams the spanning marker, each local
 * header with its data and descriptor, the patched central headers and the end record through
 * WriteSplit. WriteSplit asks MakeRoomFor for space; MakeRoomFor loops on OpenNextVolume, which
 * returns true whenever it must be called again, and NextVolume closes a full volume. At the end
 * the last volume may be renamed to its final name.
 */
#include "ZWSpanWrite.h"

#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDiskTools.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <new>

namespace {

constexpr qint32 OverwriteContext = 0x10271B;
constexpr qint32 LastNameContext = 0x102716;
constexpr qint32 CreateFailedContext = 0x11271C;
constexpr qint32 NoSpaceContext = 0x11271D;

constexpr qint64 CopyBufferSize = 10240;
constexpr int LocalHeaderSize = 30;
// Retries of one volume that the user or a handler may ask for before the write gives up.
constexpr int MaxRetries = 20;

quint16 Get16(const QByteArray& B, int At) {
    return quint16(quint8(B.at(At)) | quint8(B.at(At + 1)) << 8);
}

quint32 Get32(const QByteArray& B, int At) {
    return quint32(Get16(B, At)) | quint32(Get16(B, At + 2)) << 16;
}

void Put16(QByteArray& B, int At, quint16 V) {
    B[At] = char(V & 0xFF);
    B[At + 1] = char(V >> 8);
}

void Put32(QByteArray& B, int At, quint32 V) {
    Put16(B, At, quint16(V & 0xFFFF));
    Put16(B, At + 2, quint16(V >> 16));
}

// Extra blocks are a 2-byte id, a 2-byte length and the data. A block of length 8 moves the walk
// on by 12 bytes. A truncated tail shorter than 4 bytes ends the walk without a match.
bool HasZip64Block(const QByteArray& Extra) {
    qsizetype at = 0;
    while (at + 4 <= Extra.size()) {
        if (Get16(Extra, int(at)) == zwlib::extraField::Zip64)
            return true;
        at += 4 + Get16(Extra, int(at + 2));
    }
    return false;
}

// For example, 1000 becomes 1024, while 512 and 0 stay as they are.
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
    // Each call starts from disk 0 with no open volume. LastDisk is -1 until the write ends, so no
    // volume gets the last volume's name early.
    Core.ErrCode = 0;
    Core.ErrMessage.clear();
    Archive.DiskNr = 0;
    Archive.FreeOnDisk = 0;
    Archive.NewDisk = true;
    Archive.LastDisk = -1;
    Archive.KeepFreeOnAllDisks = KeepFreeOnAllDisks;
    Archive.KeepFreeOnDisk1 = KeepFreeOnDisk1;
    Archive.MaxVolumeSize = MaxVolumeSize;
    VolumeWritten = 0;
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
        // The error codes say where the failure came from. ErrCode is filled in below only if the
        // shown message left it at 0.
        result = -7;
    } catch (const std::bad_alloc&) {
        Core.ShowZipMessage(OutOfMemory);
        result = -8;
    } catch (const std::exception& e) {
        Core.ShowZipMessage(UnknownSpanError, QString::fromLocal8Bit(e.what()));
        result = -9;
    }
    if (result != 0 && Core.ErrCode == 0)
        Core.ErrCode = result == -8 ? OutOfMemory : UnknownSpanError;
    Core.StopWaitCursor();
    // This cleanup runs on success and on failure. The open volume is closed and stamped, and the
    // volumes already written remain on disk.
    Entries.reset();
    CloseVolume();
    Archive.CloseArchive();
    if (result == 0)
        GiveLastVolumeItsName();
    // The number of the final volume written, which GiveLastVolumeItsName and the caller rely on.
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
    DateStamp = QFileInfo(Source).lastModified();
    // This pass must come first. A local header written with a data descriptor may carry 0 as its
    // size, and only the central size tells how many data bytes to copy.
    ReadCentralSizes(endRecord);
    if (Seek64(*Archive.ArchiveHandle, 0, SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);

    const char marker[] = {'P', 'K', '\x07', '\x08'};
    // The four-byte spanning signature opens volume 0. A MinInOne of 0 lets it go wherever space
    // exists.
    WriteSplit(marker, 4, 0);
    Core.ReportProgress(TReportKind::rkNewExtra, esSplitting, LoadZipStr(SplittingLabel),
                        Archive.FileSize);

    for (qsizetype n = 0; n < Entries->Count(); ++n) {
        if (Core.Cancel)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        QByteArray header = ReadSource(LocalHeaderSize, LocalHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::LocalHeader)
            throw EZipWright::CreateResDisp(LocalSignatureWrong, true);
        const quint16 nameLength = Get16(header, 26);
        const quint16 extraLength = Get16(header, 28);
        header += ReadSource(qint64(nameLength) + extraLength, LocalHeaderReadError);
        const QByteArray name = header.mid(LocalHeaderSize, nameLength);
        // The local header is matched to its central record by name rather than by position, so
        // the record that receives the new disk and offset is the one for this name.
        TMDZipData& entry = Entries->Items(Entries->IndexOfUnplaced(name));
        Core.ReportProgress(
            TReportKind::rkMessage, 0,
            LoadZipStr(CopyingPrefix) +
                ConvertSlashes(QString::fromUtf8(name), TZWSlashDirection::ToPlatform),
            0);
        WriteSplit(header.constData(), header.size(), header.size());
        entry.DiskStart = quint16(Archive.DiskNr);
        // WriteSplit kept the header whole on one volume, so subtracting its size from the bytes
        // written to that volume gives its start. For example, 500 written after a 46-byte header
        // gives 454.
        entry.HeaderOffset = VolumeWritten - header.size();
        // A data descriptor's entry may hold 0 in its local header: the central size counts.
        const bool descriptor = (Get16(header, 6) & zwlib::entryFlag::DataDescriptor) != 0;
        const quint32 localSize = Get32(header, 18);
        CopySplit(descriptor || localSize == 0 ? entry.CompressedSize : localSize,
                  ZippedDataReadError);
        if (descriptor) {
            QByteArray bytes = ReadSource(4, DescriptorError);
            const bool signature = bytes == QByteArray("PK\x07\x08", 4);
            // With a signature the descriptor is 4 + 4 + 8 = 16 bytes, or 24 with a Zip64 block,
            // so 12 or 20 more bytes are read. Without a signature the 4 bytes read are the CRC,
            // and 8 or 16 more follow.
            const qint64 length =
                (signature ? 4 : 0) + 4 +
                (HasZip64Block(header.mid(LocalHeaderSize + nameLength)) ? 16 : 8);
            bytes += ReadSource(length - 4, DescriptorError);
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
        QByteArray header = ReadSource(CentralHeaderSize, CentralHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        header += ReadSource(qint64(Get16(header, 28)) + Get16(header, 30) + Get16(header, 32),
                             CentralHeaderReadError);
        const TMDZipData& entry = Entries->Items(i);
        // Offset 34 is the disk the entry starts on and offset 42 is its local header offset
        // within that volume. Both come from the first loop.
        Put16(header, 34, entry.DiskStart);
        Put32(header, 42, quint32(entry.HeaderOffset));
        WriteSplit(header.constData(), header.size(), header.size());
        if (i == 0) {
            centralDisk = Archive.DiskNr;
            centralOffset = VolumeWritten - header.size();
        }
        if (Archive.DiskNr != previousDisk)
            headersHere = 0;
        previousDisk = Archive.DiskNr;
        // headersHere counts only the central headers on the volume that holds the latest one. It
        // restarts whenever a header lands on a new volume.
        ++headersHere;
    }

    // The end record goes whole, with the comment, onto one volume; its counts follow the volume
    // that receives it.
    QByteArray end(endRecord.Bytes.data(), EndRecordSize);
    end += comment;
    // Room is made before the counts are set, because the end record may move to a fresh volume
    // that holds no central header.
    MakeRoomFor(end.size());
    if (Archive.DiskNr != previousDisk)
        headersHere = 0;
    // With no entries, the central directory is empty, so it is placed on the end record's own
    // volume at offset 0.
    if (Entries->Count() == 0)
        centralDisk = Archive.DiskNr;
    Put16(end, 4, quint16(Archive.DiskNr));
    Put16(end, 6, quint16(centralDisk));
    Put16(end, 8, quint16(headersHere));
    Put32(end, 16, quint32(centralOffset));
    WriteSplit(end.constData(), end.size(), end.size());
}

void TZWSpanWriter::ReadCentralSizes(const TZWEndRecord& EndRecord) {
    Entries = std::make_unique<TZWDataList>(EndRecord.TotalEntries());
    if (Seek64(*Archive.ArchiveHandle, EndRecord.CentralOffset(), SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorInInput, true);
    for (qsizetype i = 0; i < Entries->Count(); ++i) {
        const QByteArray header = ReadSource(CentralHeaderSize, CentralHeaderReadError);
        if (Get32(header, 0) != zwlib::signature::CentralHeader)
            throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
        TMDZipData& entry = Entries->Items(i);
        entry.CompressedSize = Get32(header, 20);
        entry.RawName = ReadSource(Get16(header, 28), CentralHeaderReadError);
        // The extra field and the comment are skipped, leaving the source positioned at the next
        // central header.
        ReadSource(qint64(Get16(header, 30)) + Get16(header, 32), CentralHeaderReadError);
    }
}

QByteArray TZWSpanWriter::ReadSource(qint64 Count, qint32 MessageId) {
    const QByteArray bytes = Archive.ArchiveHandle->read(Count);
    // A short read, including one at end of file, raises the caller's message id.
    if (bytes.size() != Count)
        throw EZipWright::CreateResDisp(MessageId, true);
    return bytes;
}

void TZWSpanWriter::CopySplit(qint64 Count, qint32 MessageId) {
    while (Count > 0) {
        // For example, 25000 bytes go as 10240, 10240 and 4520.
        const QByteArray block = ReadSource(std::min(Count, CopyBufferSize), MessageId);
        WriteSplit(block.constData(), block.size(), 0);
        Count -= block.size();
    }
}

void TZWSpanWriter::MakeRoomFor(qint64 MinInOne) {
    for (;;) {
        // OpenNextVolume returns true to be called again after a refused disk or a retry. Only a
        // false return with an open file ends these loops.
        while (!OutFile) {
            while (OpenNextVolume()) {
            }
        }
        // Room is capped at 0x7FFFFFFF. A MinInOne of 0 still needs at least one free byte.
        const qint64 room = std::min<qint64>(Archive.FreeOnDisk, 0x7FFFFFFF);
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
        // Each chunk is limited by the volume's remaining room. After the first chunk MinInOne
        // drops to 0, so the rest may continue on the next volume at any byte.
        const qint64 chunk = std::min(Count, std::min<qint64>(Archive.FreeOnDisk, 0x7FFFFFFF));
        if (OutFile->write(Data, chunk) != chunk)
            throw EZipWright::CreateResDisp(WriteError, true);
        Core.ReportProgress(TReportKind::rkExtraProgress, 0, QString(), chunk);
        VolumeWritten += chunk;
        Archive.FreeOnDisk -= chunk;
        Data += chunk;
        Count -= chunk;
        MinInOne = 0;
        if (Count > 0)
            NextVolume();
    }
}

void TZWSpanWriter::CloseVolume() {
    if (!OutFile)
        return;
    OutFile->flush();
    // Every volume carries the source archive's modification time. OpenNextVolume compares an
    // existing file's time with this stamp.
    OutFile->setFileTime(DateStamp, QFileDevice::FileModificationTime);
    OutFile->close();
    OutFile.reset();
}

void TZWSpanWriter::NextVolume() {
    CloseVolume();
    // Volume numbers 0 to 998 are allowed, so opening a 1000th volume fails instead of reusing a
    // name.
    if (Archive.DiskNr + 1 >= MaxVolumes)
        throw EZipWright::CreateResDisp(OutputNotCreated, true);
    VolumeWritten = 0;
    Archive.FreeOnDisk = 0;
    Archive.NewDisk = true;
    ++Archive.DiskNr;
    Retries = 0;
}

// The handler's choice stays in DiskAction, where the next OpenNextVolume checks it for zdaErase.
// Yes-to-all sets the shared AnswerAll bit so later overwrite questions are skipped. Any action
// other than reject or cancel counts as OK.
qint32 TZWSpanWriter::StatusAnswer(qint32 Disk, const QString& Name, TZipDiskStatus Status) {
    DiskAction = TZipDiskAction::zdaOk;
    Core.Events().OnStatusDisk(Core.Master, Disk, Name, Status, DiskAction);
    switch (DiskAction) {
    case TZipDiskAction::zdaYesToAll:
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
    Archive.DriveIsFixed = Archive.DriveTypeIsFixed(Archive.ArchiveDrive);
    Archive.AskForDisk(true);
    const bool removable = !Archive.DriveIsFixed;
    // A mounted volume cannot be labelled here: removable disks get numbered names too.
    if (Archive.VolumeNaming == vnUnknown)
        Archive.VolumeNaming = SpanOptions.Contains(spCompatName) ? vnExtension : vnNumbered;
    // Only the end decides which volume is the last, so none is named .zip before then.
    const qint32 lastDisk = std::exchange(Archive.LastDisk, -1);
    QString volumeName = OutFileName;
    Archive.MakeVolumeName(volumeName, false, Archive.VolumeNaming == vnExtension);
    Archive.LastDisk = lastDisk;
    const QString mediumRoot = ZWDrives().MediumRoot(Archive.ArchiveDrive);
    // For example, a target under the archive drive root is moved under the mounted medium's root,
    // keeping the rest of the path.
    if (volumeName.startsWith(Archive.ArchiveDrive))
        volumeName = mediumRoot + volumeName.mid(Archive.ArchiveDrive.size());

    // Wiping applies only to removable disks with spWipeFiles set. It also needs either the
    // handler's erase action or no OnGetNextDisk handler at all.
    if (removable && SpanOptions.Contains(spWipeFiles) &&
        (DiskAction == TZipDiskAction::zdaErase || !Core.Events().OnGetNextDisk)) {
        TZWDiskTools tools(Core, Archive);
        tools.SpanOptions = SpanOptions;
        tools.ConfirmErase = ConfirmErase;
        const qint32 rc = tools.PrepareDisk();
        // The codes -1 and -2 both cancel the write. The second argument to CreateResDisp is true
        // for -1 only.
        if (rc == -1 || rc == -2)
            throw EZipWright::CreateResDisp(UserCanceled, rc == -1);
    }

    // prevDisk is the 1-based number given to the handler and shown to the user, so volume 0 is
    // disk 1.
    const qint32 prevDisk = Archive.DiskNr + 1;
    TZipDiskStatus status = 0;
    QString text;
    if (QFileInfo::exists(volumeName)) {
        if (QFileInfo(volumeName).lastModified() == DateStamp && prevDisk - 1 < Archive.DiskNr) {
            text = ZipFmtLoadStr(PreviousDisk, prevDisk);
            status = DiskStatusBit(zdsPreviousDisk);
        } else {
            text = ZipFmtLoadStr(AlreadyAFile, QDir::toNativeSeparators(volumeName));
            status = DiskStatusBit(zdsSameFileName);
        }
    } else if (removable) {
        const bool hasFiles =
            !QDir(mediumRoot)
                 .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        status = DiskStatusBit(hasFiles ? zdsHasFiles : zdsEmpty);
    }
    const bool yesToAll = (Core.AnswerAll & AnswerAllOverwrite) != 0;
    qint32 answer = mrOk;
    // A handler answers whenever it exists. Without a handler, the dialog appears only when an
    // existing file produced text. Unattended, that case cancels.
    if (Core.Events().OnStatusDisk && !yesToAll) {
        answer = StatusAnswer(prevDisk, volumeName, status);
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
    if (answer == 0)
        throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
    // A "no" on a fixed drive cancels, because a retry would meet the same file. Any answer other
    // than OK or no also cancels.
    if (answer == mrCancel || (answer == mrNo && !removable) || (answer != mrOk && answer != mrNo))
        throw EZipWright::CreateResDisp(UserCanceled, false);
    // On a removable drive a "no" means another disk will be inserted, so the volume is asked for
    // again.
    if (answer == mrNo) {
        if (++Retries > MaxRetries)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        VolumeWritten = 0;
        Archive.NewDisk = true;
        return true;
    }

    auto file = std::make_unique<QFile>(volumeName);
    // WriteOnly with Truncate empties any file the user allowed to be overwritten.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString failed = LoadZipStr(OutputNotCreated) + QStringLiteral(" - ") +
                               QDir::toNativeSeparators(volumeName);
        const qint32 retry =
            Core.Unattended
                ? mrCancel
                : Core.ZipMessageDlg(QString(), failed, CreateFailedContext, {mbCancel, mbRetry});
        if (retry == 0)
            throw EZipWright::CreateResDisp(NotEnoughMemoryForBox, true);
        if (retry != mrRetry || ++Retries > MaxRetries)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        VolumeWritten = 0;
        Archive.NewDisk = true;
        return true;
    }

    // The room of this volume.
    Archive.ReadDiskSpace(DiskSpaceFree);
    qint64 free = Archive.FreeOnDisk - KeepFreeOnAllDisks;
    if (MaxVolumeSize > 0 && free > MaxVolumeSize)
        free = MaxVolumeSize;
    // Both reserves are rounded once, at the first volume that needs either one. For example,
    // 70000 becomes 70144.
    if (!SectorsRounded &&
        ((Archive.DiskNr == 0 && KeepFreeOnDisk1 > 0) || KeepFreeOnAllDisks > 0)) {
        KeepFreeOnDisk1 = RoundUpToSector(KeepFreeOnDisk1);
        KeepFreeOnAllDisks = RoundUpToSector(KeepFreeOnAllDisks);
        SectorsRounded = true;
    }
    free -= KeepFreeOnAllDisks;
    if (Archive.DiskNr == 0)
        free -= KeepFreeOnDisk1;
    Archive.FreeOnDisk = free;
    // A volume with less room than MinFreeVolumeSize is not used. Its empty file is deleted before
    // the user or handler is asked for another disk.
    if (free < MinFreeVolumeSize || free <= 0) {
        file->close();
        file->remove();
        qint32 retry = mrRetry;
        if (Core.Events().OnStatusDisk) {
            retry = StatusAnswer(prevDisk, volumeName, DiskStatusBit(zdsNotEnoughSpace)) == mrCancel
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
        return AskAgain(NotEnoughSpace);
    }
    // VolumeName keeps the path of the open volume for the rename at the end. Retries start over
    // for the next volume.
    OutFile = std::move(file);
    VolumeName = volumeName;
    Retries = 0;
    return false;
}

void TZWSpanWriter::GiveLastVolumeItsName() {
    // Extension-numbered sets end in the name given; a numbered set of one volume too.
    const bool extension = Archive.VolumeNaming == vnExtension;
    const bool single = Archive.VolumeNaming == vnNumbered && Archive.DiskNr == 0;
    if (!(extension || single) || VolumeName.isEmpty())
        return;
    QString finalName = OutFileName;
    const QString mediumRoot = ZWDrives().MediumRoot(Archive.ArchiveDrive);
    if (finalName.startsWith(Archive.ArchiveDrive))
        finalName = mediumRoot + finalName.mid(Archive.ArchiveDrive.size());
    // With extension naming, the last volume takes the target's name with a .zip extension. A
    // single numbered volume takes the target name itself.
    if (extension)
        finalName = WithoutExtension(finalName) + QStringLiteral(".zip");
    if (QFileInfo::exists(finalName)) {
        qint32 answer = mrYes;
        // A handler's OK counts as yes. An unattended run without a handler refuses the overwrite.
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
        if (answer == mrYes)
            QFile::remove(finalName);
    }
    // If the final name is still taken or the rename fails, the last volume keeps its numbered
    // name and the message says where it is.
    if (QFileInfo::exists(finalName) || !QFile::rename(VolumeName, finalName))
        Core.ShowZipFmtMessage(LastPartLeftAs, QDir::toNativeSeparators(VolumeName));
}
