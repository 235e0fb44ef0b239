/*
 * Reads an archive's central directory into a list of owned entries and a name hash. Read probes
 * the file, turns a self-extractor into the archive with the same base name and ".zip", and has
 * the archive access open the last volume. ReadEntries then takes the end records through the
 * shared reading, seeks to the directory, moves to later volumes with GetNewDisk where needed, and
 * decodes each central header into an entry. Finish runs on every path once a volume is open: it
 * closes the file, settles the host and comment on success, and fires OnDirUpdate.
 */
#include "ZWDirectory.h"

#include "Cp437.h"
#include "EntryName.h"
#include "NameComponents.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWEndRecord.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"
#include "ZipFormat.h"

#include <QtEndian>

#include <algorithm>
#include <new>

namespace {

// Stored names from this long on are refused.
constexpr int MaxNameLength = 260;

// cpNone and cpOEM map to their own pages; every other option, cpAuto included, leaves the choice
// to the library.
zwlib::NameCodePage NameCodePageOf(CodePageOpts CodePage) {
    switch (CodePage) {
    case CodePageOpts::cpNone:
        return zwlib::NameCodePage::None;
    case CodePageOpts::cpOEM:
        return zwlib::NameCodePage::Oem;
    default:
        return zwlib::NameCodePage::Auto;
    }
}

// These views borrow the array's bytes and are valid only while the array lives unchanged.
std::string_view View(const QByteArray& Bytes) {
    return {Bytes.constData(), size_t(Bytes.size())};
}

std::span<const uint8_t> Span(const QByteArray& Bytes) {
    return {reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size())};
}

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

} // namespace

// Core, Archive and the comment string are held by reference and must outlive the directory.
TZWDirectory::TZWDirectory(TZWCore& Core, TZWArchiveAccess& Archive, QString& ArchiveComment)
    : ArchiveComment(ArchiveComment), Core(Core), Archive(Archive) {
}

// The pointer is taken before the move. The entry keeps its heap address as the vector grows, so
// the hash list may hold it.
void TZWDirectory::Append(std::unique_ptr<ZipDirEntry> Entry) {
    ZipDirEntry* entry = Entry.get();
    FEntries.push_back(std::move(Entry));
    FDirHash.AddEntry(entry);
}

// Null for any index outside 0..Count()-1.
ZipDirEntry* TZWDirectory::Entry(qint32 Index) const {
    return Index >= 0 && Index < Count() ? FEntries[size_t(Index)].get() : nullptr;
}

void TZWDirectory::ClearDirectory() {
    FEntries.clear();
    FDirHash.Clear();
    FReadFailure.reset();
}

// Host and version return to 0 and 20, the values a successful read leaves when no entry names a
// host other than 0.
void TZWDirectory::Reset() {
    ClearDirectory();
    ArchiveComment.clear();
    Archive.IsSpanned = false;
    DroppedDirs = 0;
    Core.ErrCode = 0;
    FRememberedHost = 0;
    FRememberedVersion = 20;
}

// The host system goes into the high byte and its version into the low one, as in the made-by
// field: host 3 with version 63 gives 0x033F.
QString TZWDirectory::DecodeByHost(const QByteArray& Raw) const {
    return FromUtf8(zwlib::decodeEntryText(View(Raw), false, quint16(HostSystem << 8 | HostVersion),
                                           NameCodePageOf(CodePage)));
}

QByteArray TZWDirectory::EncodeByHost(const QString& Text) const {
    const QByteArray utf8 = Text.toUtf8();
    // A text with a character that code page 437 lacks gets no conversion and is stored as UTF-8.
    if (zwlib::hostUsesOemNames(HostSystem, HostVersion, NameCodePageOf(CodePage))) {
        if (const auto oem = zwlib::utf8ToCp437(View(utf8)))
            return QByteArray(oem->data(), qsizetype(oem->size()));
    }
    return utf8;
}

void TZWDirectory::TraceText(const QString& Text) {
    if (Core.Trace)
        Core.ReportProgress(TReportKind::rkMessage, 0, Text, 0);
}

qint32 TZWDirectory::Read(QString& ZipFileName) {
    TZWEndRecord endRecord;
    // No name is no archive; a search for set parts of "" would look in the current folder.
    if (ZipFileName.isEmpty()) {
        FireEvent(Core.Events().OnDirUpdate, Core.Master);
        return 0;
    }
    try {
        // A self-extractor is read through its companion archive: "setup.exe" becomes "setup.zip"
        // when its flags, pfCentralFound aside, are exactly ProbeSelfExtractor. A failed probe
        // leaves the name as given.
        const qint32 probe = ProbeArchive(ZipFileName);
        Archive.OpenFileName = probe >= 0 && (probe & ~pfCentralFound) == ProbeSelfExtractor
                                   ? WithoutExtension(ZipFileName) + QStringLiteral(".zip")
                                   : ZipFileName;
        // Errors here are shown, not raised; whether a volume was opened is judged from
        // ArchiveHandle alone.
        Archive.FindLastVolume(Archive.OpenFileName, endRecord, true);
    } catch (const EZipWright& e) {
        Core.ShowExceptionError(e);
    }
    if (!Archive.ArchiveHandle) {
        FireEvent(Core.Events().OnDirUpdate, Core.Master);
        return 0;
    }

    Core.StartWaitCursor();
    bool succeeded = false;
    try {
        ReadEntries();
        succeeded = true;
    } catch (const EZipWright& e) {
        FReadFailure = e;
        Core.ShowExceptionError(e);
    } catch (const std::bad_alloc&) {
        FReadFailure = EZipWright::CreateResDisp(OutOfMemory, true);
        Core.ShowZipMessage(OutOfMemory);
    } catch (const std::exception& e) {
        const QString detail = QString::fromLocal8Bit(e.what());
        FReadFailure = EZipWright::CreateResDisp(UnknownListError, true).WithAppendedText(detail);
        Core.ShowZipMessage(UnknownListError, detail);
    } catch (...) {
        Finish(false, ZipFileName);
        throw;
    }
    Finish(succeeded, ZipFileName);
    return Core.ErrCode;
}

void TZWDirectory::Finish(bool Succeeded, QString& ZipFileName) {
    Core.ReportProgress(TReportKind::rkEndOfBatch, esLoadingDirectory, QString(), 0);
    Core.StopWaitCursor();
    Archive.CloseArchive();
    // The host of the last entry not written by host 0 decodes the archive comment.
    if (Succeeded) {
        HostSystem = FRememberedHost;
        HostVersion = FRememberedVersion;
        ArchiveComment = DecodeByHost(Archive.RawComment);
    } else {
        ZipFileName.clear();
    }
    FireEvent(Core.Events().OnDirUpdate, Core.Master);
}

void TZWDirectory::ReadEntries() {
    zwlib::EndRecords records;
    switch (
        zwlib::readEndRecords(ReadExactAtOf(*Archive.ArchiveHandle), Archive.EndRecord, records)) {
    case zwlib::EndRecordsFault::None:
        break;
    case zwlib::EndRecordsFault::CountPastDirectory:
        // What reading the headers the count promises would come to.
        throw EZipWright::CreateResDisp(CentralHeaderReadError, true);
    default:
        throw EZipWright::CreateResDisp(EndRecordReadError, true);
    }
    // A set's directory may lie on earlier volumes, which the shared reading does not see; the
    // engine's disk numbers are 16 bits, its offsets 32.
    if (records.thisDisk > zwlib::Zip64Marker16 || records.centralDisk > zwlib::Zip64Marker16 ||
        records.centralSize > zwlib::Zip64Marker32 || records.centralOffset > zwlib::Zip64Marker32)
        throw EZipWright::CreateResDisp(EndRecordReadError, true);
    Archive.LastDisk = qint32(records.thisDisk);
    // The open file is the volume that holds the end record: a directory cut short in a plain
    // archive is an error, not a reason to ask for a next disk.
    Archive.DiskNr = qint32(records.thisDisk);
    if (Archive.LastDisk > 0)
        Archive.IsSpanned = true;

    const qint64 stated = qint64(records.centralOffset);
    qint64 offset = stated;
    if (!records.directoryOnThisDisk()) {
        Archive.GetNewDisk(qint32(records.centralDisk));
        // FileSize is capped at the largest value its 32 bits hold.
        Archive.FileSize = quint32(std::min<qint64>(Archive.ArchiveHandle->size(), 0xFFFFFFFF));
    } else {
        // From the end of the file, so that data in front of the archive does not matter.
        offset = qint64(records.directoryStartFromEnd());
    }
    // A difference, as when bytes stand in front of the archive, is only a warning; reading goes
    // on from the computed offset.
    if (offset != stated)
        Core.ShowZipMessage(ZipStructureWarning);
    if (Seek64(*Archive.ArchiveHandle, offset, SeekFromStart) < 0)
        throw EZipWright::CreateResDisp(SeekErrorReadingZip, true);

    const qint32 total = qint32(records.totalEntries);
    Core.ReportProgress(TReportKind::rkNewExtra, esLoadingDirectory, QString(), total);
    TraceText(QStringLiteral("List - expecting %1 files").arg(total));
    // The count fits the directory's size, but the size was checked against this file only where
    // the directory lies on this disk: nothing is reserved beyond what the open file holds from
    // the directory's start on.
    const qint64 room =
        std::min<qint64>(qint64(records.centralSize), Archive.ArchiveHandle->size() - offset);
    // With a 4600-byte directory, 46-byte headers and 200 entries promised, 100 are reserved. A
    // directory start past the file's end gives 0.
    const qint32 capacity = qint32(std::clamp<qint64>(room / CentralHeaderSize, 0, qint64(total)));
    FEntries.reserve(size_t(capacity));
    // PrepareFor empties the hash list and sizes its table for the expected entries.
    FDirHash.PrepareFor(capacity);
    const qint32 lastDisk = qint32(records.thisDisk);
    for (qint32 i = 0; i < total; ++i) {
        ReadEntry(i, lastDisk);
        Core.ReportProgress(TReportKind::rkExtraProgress, esLoadingDirectory, QString(), 1);
        // Cancel is checked after each entry; Finish leaves the entries read so far in the list.
        if (Core.Cancel)
            throw EZipWright::CreateResDisp(UserCanceled, true);
    }

    // On the volume of the end record, records.zip64Length bytes between the directory and the
    // classic end record are skipped.
    if (records.zip64Length > 0 && Archive.DiskNr == lastDisk &&
        Seek64(*Archive.ArchiveHandle, qint64(records.zip64Length), SeekFromCurrent) < 0)
        throw EZipWright::CreateResDisp(EndRecordReadError, true);
    TZWEndRecord closing;
    // The end record must follow the last header, on a later volume when this one is used up. A
    // short read at the last volume, or a wrong signature, fails the read.
    for (;;) {
        if (Archive.ArchiveHandle->read(closing.Bytes.data(), EndRecordSize) == EndRecordSize)
            break;
        if (Archive.DiskNr >= lastDisk)
            throw EZipWright::CreateResDisp(CentralHeaderReadError, true);
        Archive.GetNewDisk(Archive.DiskNr + 1);
    }
    if (!closing.HasSignature())
        throw EZipWright::CreateResDisp(EndRecordReadError, true);
}

void TZWDirectory::ReadCentralHeader(char* Fixed, qint32 LastDisk) {
    // A short read moves on to the next volume, but never past LastDisk.
    while (Archive.ArchiveHandle->read(Fixed, CentralHeaderSize) != CentralHeaderSize) {
        if (Archive.DiskNr >= LastDisk)
            throw EZipWright::CreateResDisp(CentralHeaderReadError, true);
        Archive.GetNewDisk(Archive.DiskNr + 1);
    }
    if (qFromLittleEndian<quint32>(Fixed) != zwlib::signature::CentralHeader)
        throw EZipWright::CreateResDisp(CentralSignatureWrong, true);
}

void TZWDirectory::ReadEntry(qint32 Index, qint32 LastDisk) {
    char fixed[CentralHeaderSize];
    ReadCentralHeader(fixed, LastDisk);
    auto entry = std::make_unique<ZipDirEntry>();
    // fixed + 4 skips the signature that ReadCentralHeader checked.
    ReadDirEntryFixedFields(*entry, fixed + 4);
    // Names of 260 bytes or more are refused before their bytes are read.
    if (entry->FileNameLength >= MaxNameLength)
        throw EZipWright::CreateResDisp(CentralNameReadError, true);
    QByteArray rawName(entry->FileNameLength, Qt::Uninitialized);
    Archive.ReadExact(rawName.data(), rawName.size(), CentralNameReadError);
    // Each entry sets the current host; only a host above 0 is remembered for Finish.
    HostVersion = entry->VersionMadeBy;
    HostSystem = entry->HostSystem;
    if (HostSystem > 0) {
        FRememberedHost = HostSystem;
        FRememberedVersion = HostVersion;
    }
    // The extra field is read before the name is decoded, because decodeEntryName takes it as
    // well.
    if (entry->ExtraFieldLength > 0) {
        entry->ExtraData.resize(entry->ExtraFieldLength);
        Archive.ReadExact(entry->ExtraData.data(), entry->ExtraData.size(), SeekErrorReadingZip);
    }
    const quint16 versionMadeBy = quint16(entry->HostSystem << 8 | entry->VersionMadeBy);
    const zwlib::NameCodePage codePage = NameCodePageOf(CodePage);
    const std::string name = zwlib::decodeEntryName(View(rawName), entry->Flag, versionMadeBy,
                                                    Span(entry->ExtraData), codePage);
    TraceText(QStringLiteral("List - [%1] \"%2\"").arg(Index).arg(NameText(name)));
    // The name the library gives the entry too: "/" separates folders, and so does "\" where
    // the entry's host writes it as a separator; "." and empty parts go.
    entry->FileName =
        NameText(zwlib::normalizeEntryName(name, zwlib::separatorsOf(entry->HostSystem)));
    if (entry->FileCommentLength > 0) {
        QByteArray rawComment(entry->FileCommentLength, Qt::Uninitialized);
        Archive.ReadExact(rawComment.data(), rawComment.size(), FileCommentReadError);
        entry->FileComment = FromUtf8(zwlib::decodeEntryText(
            View(rawComment), (entry->Flag & zwlib::entryFlag::Utf8Text) != 0, versionMadeBy,
            codePage));
    }
    // Without UseDirOnlyEntries, an empty name or one ending in "/", such as "docs/", is dropped
    // and only counted.
    if (UseDirOnlyEntries || !(entry->FileName.isEmpty() || entry->FileName.endsWith(u'/'))) {
        TraceText(
            QStringLiteral("List - adding \"%1\" [%2]").arg(entry->FileName, entry->FileComment));
        // The copy is taken before Append moves the entry. OnNewName gets it with its 1-based
        // position in the directory, which counts dropped entries too.
        const ZipDirEntry copy = *entry;
        Append(std::move(entry));
        FireEvent(Core.Events().OnNewName, Core.Master, Index + 1, copy);
    } else {
        ++DroppedDirs;
        TraceText(QStringLiteral("List - dropped dir [%1]").arg(DroppedDirs));
    }
}
