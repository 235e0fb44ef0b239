// Volume naming, the search for the last volume of a set, and the disk prompts.
#include "ZWArchive.h"

#include "ZWCore.h"
#include "ZWDrives.h"
#include "ZWMsgIds.h"
#include "ZWMsgStr.h"
#include "ZWNoFollow.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint32 AskDiskContext = 0x102719;     // warning, context 10009
constexpr qint32 AskLastDiskContext = 0x11271A; // error, context 10010

// Numbered names run from 001 to 999.
constexpr qint32 LastNumberedVolume = 998;
// ".zip" among extension-numbered parts: the last one.
constexpr qint32 ZipExtensionNumber = 99999;

// A label made of this prefix and a three-digit volume number, e.g. the prefix then "003" for disk
// 2, marks a disk of a set.
const QString LabelPrefix = QStringLiteral("PKBACK# ");

// 0 means no number: numbered parts start at 1.
qint32 NumberOr0(const QString& Text) {
    bool ok = false;
    const qint32 value = Text.toInt(&ok);
    return ok ? value : 0;
}

QString FolderOf(const QString& Name) {
    // Keeps the trailing slash; empty for a bare name.
    return Name.left(Name.lastIndexOf(u'/') + 1);
}

// The number of a file found by the set-part search; 0 when it is none.
qint32 SetPartNumber(const QString& FileName, bool ExtensionStyle) {
    // Extension style: ".Z01" gives "01", which is 1, and ".ZIP" gives "IP", which is 99999, so
    // the ".zip" part counts too. Numbered style reads the stem's last three characters:
    // "SET003.ZIP" gives 3.
    const QString ext = ExtensionOf(FileName).toUpper();
    if (ExtensionStyle) {
        const QString rest = ext.mid(2);
        return rest == QStringLiteral("IP") ? ZipExtensionNumber : NumberOr0(rest);
    }
    return NumberOr0(WithoutExtension(FileName).right(3));
}

} // namespace

QString ExtensionOf(const QString& Name) {
    // A dot counts only after the last slash, so "dir.v2/file" has no extension. The result
    // includes the dot: "a.zip" gives ".zip".
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot > Name.lastIndexOf(u'/') ? Name.mid(dot) : QString();
}

QString WithoutExtension(const QString& Name) {
    return Name.left(Name.size() - ExtensionOf(Name).size());
}

QString VolumeNumberText(qint32 Volume) {
    // Adding 1001 and keeping the last three digits pads to width three: volume 0 gives "001" and
    // volume 41 gives "042".
    return QString::number(qint64(Volume) + 1001).right(3);
}

QString FindVolumeIgnoringCase(const QString& Name) {
    // The exact name wins when any entry has it, a link included. Otherwise the first folder entry
    // that matches apart from ASCII case is returned in the folder's own spelling; the result is
    // empty when none matches.
    if (ZWEntryExists(Name))
        return Name;
    const QFileInfo info(Name);
    const QDir folder = info.dir();
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (SameIgnoringAsciiCase(entry, info.fileName()))
            return folder.filePath(entry);
    }
    return {};
}

TZWArchiveAccess::TZWArchiveAccess(TZWCore& Core) : Core(Core) {
}

TZWDrives& TZWArchiveAccess::Drives() const {
    return ZWDrives();
}

void TZWArchiveAccess::CloseArchive() {
    CloseAndInvalidate(ArchiveHandle);
}

void TZWArchiveAccess::MakeVolumeName(QString& Name, bool StripNumber, bool ExtensionStyle) const {
    const QString ext = ExtensionOf(Name);
    if (ExtensionStyle) {
        QString newExt;
        // Extension style: the last disk is ".zip", disks 0 to 8 are ".z01" to ".z09", and later
        // disks are ".z10" and up. For example DiskNr 2 with LastDisk 5 turns "set.zip" into
        // "set.z03".
        if (DiskNr == LastDisk)
            newExt = QStringLiteral(".zip");
        else if (DiskNr < 9)
            newExt = QStringLiteral(".z0%1").arg(DiskNr + 1);
        else
            newExt = QStringLiteral(".z%1").arg(DiskNr + 1);
        Name = WithoutExtension(Name) + newExt;
        return;
    }
    // Numbered style: StripNumber drops three characters before the extension, so "set001.zip"
    // becomes "set004.zip" for DiskNr 3. Without it the number is appended: "set.zip" becomes
    // "set001.zip".
    const qsizetype keep = std::max<qsizetype>(0, Name.size() - ext.size() - (StripNumber ? 3 : 0));
    Name = Name.left(keep) + VolumeNumberText(DiskNr) + ext;
}

QString TZWArchiveAccess::FindSetPart(const QString& Base, bool ExtensionStyle) const {
    const QFileInfo base(Base);
    const QString mask =
        base.fileName() + (ExtensionStyle ? QStringLiteral(".z??*") : QStringLiteral("???.zip"));
    // The mask ignores case: copies from FAT media arrive as "SET.Z01".
    QDir folder(base.path());
    folder.setNameFilters({mask});
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    // The result is a bare name, the first listed with a nonzero part number; callers put the
    // folder in front.
    for (const QString& name : folder.entryList()) {
        if (SetPartNumber(name, ExtensionStyle) > 0)
            return name;
    }
    return {};
}

QString TZWArchiveAccess::FindAnySetPart(const QString& Base) const {
    // Numbered names are looked for before extension-numbered ones.
    const QString numbered = FindSetPart(Base, false);
    return numbered.isEmpty() ? FindSetPart(Base, true) : numbered;
}

bool TZWArchiveAccess::LooksLikeSetPart(const QString& Name) const {
    if (IsSpanned || VolumeLabel.startsWith(LabelPrefix))
        return true;
    // Only ".z01"-style names: a dated "backup_12-31-2024.zip" ends in digits too.
    const QString ext = ExtensionOf(Name).toUpper();
    // ".Z01" passes. ".ZIP" fails, because "IP" is no number, and so does a bare ".Z".
    return ext.size() > 2 && ext.startsWith(QStringLiteral(".Z")) && NumberOr0(ext.mid(2)) > 0;
}

// Probes base001.zip, base002.zip and so on, each ignoring case. The first volume with an end
// record decides: its index is returned only if the record names that same disk. A missing volume
// before that, or no record up to "999", gives -1. The archive is left closed.
qint32 TZWArchiveAccess::WalkNumberedNames(const QString& Base, TZWEndRecord& Record) {
    qint32 d = -1;
    for (qint32 volume = 0; volume <= LastNumberedVolume; ++volume) {
        const QString candidate =
            FindVolumeIgnoringCase(Base + VolumeNumberText(volume) + QStringLiteral(".zip"));
        if (candidate.isEmpty()) {
            d = -1;
            break;
        }
        d = volume;
        OpenFileName = candidate;
        const bool found = ReadEndRecord(Record, false);
        CloseArchive();
        if (found) {
            if (Record.ThisDisk() != d)
                d = -1;
            break;
        }
        if (volume == LastNumberedVolume)
            d = -1;
    }
    return d;
}

// Gives lvOpen with Record filled and OpenFileName naming the volume that holds the end record;
// lvNothing only when Quiet and nothing is found; otherwise lvFailed. The flag shown keeps an
// error that was already displayed from being shown again in the catch.
qint32 TZWArchiveAccess::FindLastVolume(const QString& Name, TZWEndRecord& Record, bool Quiet) {
    bool shown = false;
    try {
        CloseArchive();
        const QString fullName = QFileInfo(Name).absoluteFilePath();
        ArchiveDrive = Drives().RootOf(fullName);
        MediumDrive = ArchiveDrive;
        const QString path = FolderOf(fullName);
        const QString base = WithoutExtension(fullName);
        const QString ext = ExtensionOf(fullName).toUpper();
        VolumeNaming = vnUnknown;
        bool derived = false;
        qint32 d = -1;
        QString name = fullName;

        if (ArchiveDrive.isEmpty())
            throw EZipWright::CreateResStr(DriveNotDefined, fullName);
        DriveIsFixed = DriveTypeIsFixed(ArchiveDrive);
        // Read before any test: LooksLikeSetPart needs the volume label it sets.
        ReadDriveInfo();
        // The named file is missing, so the name of the set's last volume is derived from it.
        if (!QFileInfo::exists(name)) {
            derived = true;
            if (DriveIsFixed) {
                // On a fixed drive only a ".zip" name leads to numbered volumes; other names end
                // with d still -1.
                if (ext == QStringLiteral(".ZIP"))
                    d = WalkNumberedNames(base, Record);
                if (d < 0) {
                    if (Quiet)
                        return lvNothing;
                    throw EZipWright::CreateResDisp(ZipNotOpened, true);
                }
                name = FindVolumeIgnoringCase(base + VolumeNumberText(d) + QStringLiteral(".zip"));
                // If the found volume also has a ".z01" companion, the archive is refused as not
                // opened.
                if (!FindVolumeIgnoringCase(base + VolumeNumberText(d) + QStringLiteral(".z01"))
                         .isEmpty())
                    throw EZipWright::CreateResDisp(ZipNotOpened, true);
            } else {
                // On removable media any part on the inserted disk will do; its bare name gets the
                // folder in front.
                const QString found = FindAnySetPart(base);
                if (found.isEmpty()) {
                    if (Quiet)
                        return lvNothing;
                    throw EZipWright::CreateResDisp(ZipNotOpened, true);
                }
                name = path + found;
            }
        }
        OpenFileName = name;
        // Each round without an end record asks for another disk and tries again.
        while (!ReadEndRecord(Record, false)) {
            CloseArchive();
            // Its offsets would not fit the engine's: no other disk makes it readable.
            if (TooLarge) {
                const EZipWright tooLarge = EZipWright::CreateResDisp(FileTooLarge, true);
                Core.ShowExceptionError(tooLarge);
                shown = true;
                throw tooLarge;
            }
            // A named archive without an end record that does not look like a part of a set is
            // damaged: asking for another disk would only ask again and again.
            if (DriveIsFixed || (!derived && !LooksLikeSetPart(OpenFileName))) {
                if (derived)
                    throw EZipWright::CreateResDisp(ZipNotOpened, true);
                const EZipWright notValid = EZipWright::CreateResDisp(NotValidZip, true);
                Core.ShowExceptionError(notValid);
                shown = true;
                throw notValid;
            }
            NewDisk = true;
            // DiskNr -1 makes PromptText ask for the last disk.
            DiskNr = -1;
            AskForDisk(false);
            if (derived) {
                // After the prompt the medium may be mounted elsewhere, so the search moves base
                // onto the current mount.
                const QString found = FindAnySetPart(OnMedium(base));
                if (found.isEmpty()) {
                    Core.ShowZipMessage(ZipNotOpened, QString());
                    OpenFileName.clear();
                    return lvFailed;
                }
                OpenFileName = OnMedium(path) + found;
            }
        }
        if (derived) {
            // Checks on a derived name. A set found by walking numbered names must be spanned,
            // unless its record says disk 0. On a fixed drive the record must name the disk the
            // walk stopped at.
            if (!IsSpanned && Record.ThisDisk() == 0 && d >= 0)
                throw EZipWright::CreateResDisp(ZipNotOpened, true);
            if (DriveIsFixed && d != Record.ThisDisk())
                throw EZipWright::CreateResDisp(NotValidZip, true);
        }
        return lvOpen;
    } catch (const EZipWright& e) {
        if (!Quiet && !shown)
            Core.ShowExceptionError(e);
        OpenFileName.clear();
        CloseArchive();
        return lvFailed;
    }
}

void TZWArchiveAccess::GetNewDisk(qint32 N) {
    CloseArchive();
    DiskNr = N;
    // On a fixed drive AskForDisk asks nothing and only checks for cancel. On removable media a
    // disk whose volume does not match is asked for again, and a matching one that will not open
    // is reported before the next prompt.
    for (;;) {
        NewDisk = true;
        CloseArchive();
        AskForDisk(false);
        if (!VolumeMatches()) {
            // Nothing is asked on a fixed drive, so asking again would change nothing.
            if (DriveIsFixed)
                throw EZipWright::CreateResDisp(InputFileMissing, true);
            continue;
        }
        if (Core.Verbose)
            Core.ReportProgress(TReportKind::rkMessage, 0,
                                ZipFmtLoadStr(TraceGetNewDisk, OpenFileName), 0);
        if (OpenForReading(OpenFileName))
            return;
        if (DriveIsFixed)
            throw EZipWright::CreateResDisp(InputFileMissing, true);
        Core.ShowZipMessage(InputFileMissing);
    }
}

QString TZWArchiveAccess::PromptText(bool Writing, qint32& DialogValue) {
    QString text;
    // DiskNr below 0 asks for the last disk; reading asks for "volume N of M", both 1-based.
    if (DiskNr < 0) {
        text = LoadZipStr(InsertLastDisk);
        DialogValue = AskLastDiskContext;
    } else if (!Writing) {
        text = ZipFmtLoadStr(InsertVolumeOf, DiskNr + 1, LastDisk + 1);
    } else {
        // Writing: the disk count is estimated from the free room per disk, or from MaxVolumeSize
        // when that is smaller. For example avail 1,000,000 and FileSize 2,500,000 give needed
        // 2,500,004 and estimate 2. LastDisk becomes 2 for DiskNr 0, and the prompt says volume 1
        // of 3.
        qint64 avail = DiskSize - KeepFreeOnAllDisks;
        if (MaxVolumeSize != 0 && MaxVolumeSize < DiskSize)
            avail = MaxVolumeSize;
        LastDisk = DiskNr;
        if (avail > 0) {
            const qint64 needed = qint64(FileSize) + 4 + KeepFreeOnDisk1;
            const qint64 estimate = qint64(double(needed) / double(avail));
            if (estimate > LastDisk)
                LastDisk = qint32(std::min<qint64>(estimate, 0x7FFFFFFF));
            text = ZipFmtLoadStr(InsertVolumeOf, DiskNr + 1, LastDisk + 1);
        } else {
            // Room unknown or none left: the prompt names the volume without a count.
            text = ZipFmtLoadStr(InsertVolume, DiskNr + 1);
        }
    }
    return text + ZipFmtLoadStr(InDrive, QDir::toNativeSeparators(MediumDrive));
}

qint32 TZWArchiveAccess::PromptFor(const QString& Text, qint32 DialogValue) {
    // A handler, when set, replaces the dialog; the numbers it gets are 1-based, and its abort
    // flag becomes mrAbort.
    if (const TGetNextDiskEvent handler = Core.Events().OnGetNextDisk) {
        bool abort = false;
        handler(Core.Master, DiskNr + 1, LastDisk + 1, ArchiveDrive, abort);
        return abort ? mrAbort : mrOk;
    }
    return Core.ZipMessageDlg(QString(), Text, DialogValue, {mbOK, mbCancel});
}

void TZWArchiveAccess::AskForDisk(bool Writing) {
    // A fixed drive is never prompted: only a cancel request stops the caller here.
    if (DriveIsFixed) {
        NewDisk = false;
        if (Core.Cancel)
            throw EZipWright::CreateResDisp(UserCanceled, false);
        return;
    }
    Core.ReportProgress(TReportKind::rkTick, 0, QString(), 0);
    qint32 answer = mrOk;
    qint32 dialogValue = AskDiskContext;
    // NewDisk forces at least one prompt; after that it keeps asking while the answer is OK and
    // the drive has no readable medium. Unattended runs throw instead of waiting.
    while (NewDisk || (answer == mrOk && !ReadDriveInfo())) {
        if (Core.Unattended)
            throw EZipWright::CreateResDisp(UnattendedSpanning, true);
        const QString text = PromptText(Writing, dialogValue);
        // When writing the first disk with a readable medium in place, nothing is asked.
        if (!(DiskNr == 0 && Writing && ReadDriveInfo())) {
            answer = PromptFor(text, dialogValue);
            FollowMedium();
        }
        NewDisk = false;
    }
    // Any answer other than OK cancels the operation.
    if (answer != mrOk)
        throw EZipWright::CreateResDisp(UserCanceled, false);
}

void TZWArchiveAccess::FollowMedium() {
    const QString now = Drives().MediumRoot(ArchiveDrive);
    if (now == MediumDrive)
        return;
    // Moves the file onto the new mount, e.g. "/media/u/A/set.z01" becomes "/media/u/A1/set.z01"
    // when now is "/media/u/A1/".
    if (OpenFileName.startsWith(MediumDrive))
        OpenFileName = now + OpenFileName.mid(MediumDrive.size());
    MediumDrive = now;
}

QString TZWArchiveAccess::OnMedium(const QString& Path) const {
    // Maps a path on the first-seen root to where the medium is now mounted; other paths are
    // unchanged.
    return Path.startsWith(ArchiveDrive) ? MediumDrive + Path.mid(ArchiveDrive.size()) : Path;
}

bool TZWArchiveAccess::VolumeMatches() {
    const qint32 n = DiskNr;
    // On removable media, while the naming is still vnUnknown or vnLabelled, a label of the prefix
    // plus this disk's number, with the file present, settles labelled naming and keeps the file
    // name as it is.
    if (VolumeNaming < vnNumbered && !DriveIsFixed) {
        if (VolumeLabel == LabelPrefix + VolumeNumberText(n) && QFileInfo::exists(OpenFileName)) {
            VolumeNaming = vnLabelled;
            return true;
        }
    }
    // TakeVolumeName rewrites OpenFileName even when the file is not found, so the name is
    // restored before another try or a false return.
    const QString saved = OpenFileName;
    if (VolumeNaming == vnUnknown) {
        if (TakeVolumeName(true)) {
            VolumeNaming = vnExtension;
            return true;
        }
        OpenFileName = saved;
        if (TakeVolumeName(false)) {
            VolumeNaming = vnNumbered;
            return true;
        }
        // On a fixed drive the disk counts as matching even when no name was found; opening it
        // then fails in GetNewDisk.
        if (DriveIsFixed)
            return true;
        OpenFileName = saved;
        return false;
    }
    // Once the naming is labelled, a disk whose label does not match is the wrong disk.
    if (VolumeNaming == vnLabelled)
        return false;
    if (TakeVolumeName(VolumeNaming == vnExtension) || DriveIsFixed)
        return true;
    OpenFileName = saved;
    return false;
}

bool TZWArchiveAccess::TakeVolumeName(bool ExtensionStyle) {
    // Renames OpenFileName for DiskNr first; the search then uses the folder's own spelling.
    MakeVolumeName(OpenFileName, true, ExtensionStyle);
    const QString found = FindVolumeIgnoringCase(OpenFileName);
    if (found.isEmpty())
        return false;
    OpenFileName = found;
    return true;
}

bool TZWArchiveAccess::DriveTypeIsFixed(const QString& Root) const {
    const TZWDriveType kind = Drives().KindOf(Root);
    // RAM disks count as fixed, so they are never prompted for.
    return kind == dtFixed || kind == dtRamDisk;
}

void TZWArchiveAccess::ReadDiskSpace(int What) {
    // Reads the current mount when one is known; each field stays -1 when the volume is not ready
    // or cannot be found.
    const TZWVolumeFacts facts = Drives().Facts(MediumDrive.isEmpty() ? ArchiveDrive : MediumDrive);
    if (What & DiskSpaceFree)
        FreeOnDisk = facts.FreeBytes;
    if (What & DiskSpaceSize)
        DiskSize = facts.TotalBytes;
}

bool TZWArchiveAccess::ReadDriveInfo() {
    // Cleared first, so a failed read leaves no stale label that VolumeMatches could match.
    DiskSize = 0;
    VolumeLabel.clear();
    if (ArchiveDrive.isEmpty())
        throw EZipWright::CreateResStr(DriveNotDefined, ArchiveDrive);
    if (MediumDrive.isEmpty())
        MediumDrive = ArchiveDrive;
    const TZWVolumeFacts facts = Drives().Facts(MediumDrive);
    if (!facts.Ready)
        return false;
    VolumeLabel = facts.Label;
    ReadDiskSpace(DiskSpaceFree | DiskSpaceSize);
    // Ready is not enough: the size must be known as well, unless the volume is a network one.
    return facts.Network || DiskSize != -1;
}
