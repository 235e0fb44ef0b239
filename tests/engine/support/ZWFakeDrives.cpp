/*
 * Keeps a list of fake drives, each a folder below the base, and answers the engine's drive
 * queries through the TZWDrives overrides. Lookups by root go through Find, which matches either a
 * drive's first root or the folder its medium is mounted at now, so both the old root and the one
 * MoveMedium returns keep working. AnswerPrompts routes dialogs that offer Cancel to AnswerPrompt,
 * which logs them, enforces PromptLimit and swaps the next staged disk into the drive the text
 * names. Paths outside every present drive fall back to "/", which is reported as fixed and ready.
 */
#include "ZWFakeDrives.h"

#include "ZWDlgTypes.h"
#include "ZWEvents.h"

#include <QDir>
#include <QFile>

namespace {

// Empties the folder first so that no file of the previous disk survives the swap; each key is
// appended to Root, which ends in "/", and files that cannot be opened are skipped.
void FillFolder(const QString& Root, const TZWFakeDisk& Disk) {
    QDir(Root).removeRecursively();
    QDir().mkpath(Root);
    for (auto it = Disk.Files.begin(); it != Disk.Files.end(); ++it) {
        QFile file(Root + it.key());
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
}

} // namespace

TZWFakeDrives::TZWFakeDrives(const QString& Base) : FBase(Base) {
}

QString TZWFakeDrives::AddDrive(const QString& Name, TZWDriveType Kind, const QString& Label) {
    TDrive drive;
    // The trailing "/" keeps RootOf's prefix test inside this folder: with base "/t" and name "A"
    // the root is "/t/A/", which "/t/AB/x" does not start with.
    drive.Root = FBase + u'/' + Name + u'/';
    drive.MediumAt = drive.Root;
    drive.Kind = Kind;
    drive.Facts.Ready = true;
    drive.Facts.Label = Label;
    // New drives are ready and labelled, with 1 GiB free, until SetSpace or SetReady change them.
    drive.Facts.FreeBytes = 1 << 30;
    drive.Facts.TotalBytes = 2 << 30;
    QDir().mkpath(drive.Root);
    FDrives.append(drive);
    return drive.Root;
}

// Exact string match, trailing "/" included, against the first root or the current medium folder;
// the first match in the order drives were added wins, and nullptr means no drive.
TZWFakeDrives::TDrive* TZWFakeDrives::Find(const QString& Root) {
    for (TDrive& drive : FDrives) {
        if (drive.Root == Root || drive.MediumAt == Root)
            return &drive;
    }
    return nullptr;
}

// Like the other setters, Root must match a drive as Find does.
void TZWFakeDrives::SetReady(const QString& Root, bool Ready) {
    Find(Root)->Facts.Ready = Ready;
}

void TZWFakeDrives::SetNetwork(const QString& Root, bool Network) {
    Find(Root)->Facts.Network = Network;
}

void TZWFakeDrives::SetSpace(const QString& Root, qint64 FreeBytes, qint64 TotalBytes) {
    Find(Root)->Facts.FreeBytes = FreeBytes;
    Find(Root)->Facts.TotalBytes = TotalBytes;
}

// Only Present is cleared: the folder, facts and staged disks stay, and InsertDisk makes the drive
// present again.
void TZWFakeDrives::Vanish(const QString& Root) {
    Find(Root)->Present = false;
}

void TZWFakeDrives::InsertDisk(const QString& Root, const TZWFakeDisk& Disk) {
    TDrive* drive = Find(Root);
    // Files go where the medium is mounted now, which differs from Root after MoveMedium.
    FillFolder(drive->MediumAt, Disk);
    drive->Facts.Label = Disk.Label;
    drive->Facts.Ready = true;
    drive->Present = true;
}

void TZWFakeDrives::StageDisk(const QString& Root, const TZWFakeDisk& Disk) {
    Find(Root)->Staged.append(Disk);
}

// Root is left as it was, so Find still reaches the drive by either folder; the new folder is made
// but not emptied.
QString TZWFakeDrives::MoveMedium(const QString& Root, const QString& NewName) {
    TDrive* drive = Find(Root);
    drive->MediumAt = FBase + u'/' + NewName + u'/';
    QDir().mkpath(drive->MediumAt);
    return drive->MediumAt;
}

// Drives are tried in the order added, Root before MediumAt, and absent drives are skipped so
// their paths fall back to "/". The second test accepts a root given without its slash: "/t/A"
// matches "/t/A/".
QString TZWFakeDrives::RootOf(const QString& Path) {
    for (const TDrive& drive : FDrives) {
        for (const QString& root : {drive.Root, drive.MediumAt}) {
            if (drive.Present && (Path.startsWith(root) || Path + u'/' == root))
                return root;
        }
    }
    return QStringLiteral("/");
}

// Absent drives, and unknown roots other than "/", report dtNoRootDir.
TZWDriveType TZWFakeDrives::KindOf(const QString& Root) {
    const TDrive* drive = Find(Root);
    if (!drive)
        return Root == QStringLiteral("/") ? dtFixed : dtNoRootDir;
    return drive->Present ? drive->Kind : dtNoRootDir;
}

// An unknown root gets default facts, ready only for "/"; an absent drive gets default facts with
// nothing set.
TZWVolumeFacts TZWFakeDrives::Facts(const QString& Root) {
    const TDrive* drive = Find(Root);
    if (!drive) {
        TZWVolumeFacts system;
        system.Ready = Root == QStringLiteral("/");
        return system;
    }
    if (!drive->Present)
        return {};
    return drive->Facts;
}

// Unknown roots come back unchanged.
QString TZWFakeDrives::MediumRoot(const QString& Root) {
    const TDrive* drive = Find(Root);
    return drive ? drive->MediumAt : Root;
}

// The prompt is logged before the limit is checked, so with PromptLimit 10 the eleventh prompt and
// every later one get Cancel.
qint32 TZWFakeDrives::AnswerPrompt(const QString& Text) {
    Prompts.append(Text);
    if (Prompts.size() > PromptLimit) {
        PromptLimitHit = true;
        return mrCancel;
    }
    // When the text names several drives, the last one added wins; a prompt that names no drive,
    // or one with nothing staged, still gets OK with nothing changed.
    TDrive* target = nullptr;
    for (TDrive& drive : FDrives) {
        if (Text.contains(drive.Root) || Text.contains(drive.MediumAt))
            target = &drive;
    }
    if (target && !target->Staged.isEmpty())
        InsertDisk(target->Root, target->Staged.takeFirst());
    return mrOk;
}

void TZWFakeDrives::AnswerPrompts(TZWEvents& Events) {
    // The handler captures this, so the fake drives must outlive every use of Events.
    Events.OnZipDialog = [this](TCustomZipWright*, const QString&, QString& Text, qint32& Result,
                                TMsgDlgButtons Buttons) {
        // A Cancel button is what marks the dialog as a disk prompt.
        if (Buttons.Contains(mbCancel)) {
            Result = AnswerPrompt(Text);
        } else {
            Messages.append(Text);
            Result = mrOk;
        }
    };
}
