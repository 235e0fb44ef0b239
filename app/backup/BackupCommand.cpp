#include "BackupCommand.h"

#include "ArchiveForms.h"
#include "BackupDescription.h"
#include "DataModule.h"
#include "InstallationRecord.h"
#include "OperationGuard.h"
#include "ProfileSelection.h"
#include "ProgressDisplay.h"
#include "TipDialog.h"
#include "UserDialogs.h"
#include "ZWDirEntry.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <utility>

namespace {

QString inFolder(const QString& folder, const QString& mask) {
    return QDir::cleanPath(folder + '/' + mask);
}

enum class TFolderFault { None, NotSet, Missing, NotAFolder };

TFolderFault faultOf(const QString& folder) {
    if (folder.isEmpty())
        return TFolderFault::NotSet;
    const QFileInfo info(folder);
    if (!info.exists())
        return TFolderFault::Missing;
    return info.isDir() ? TFolderFault::None : TFolderFault::NotAFolder;
}

// `role` names the field of the record: "local", "roaming" or "program", or "profile" where the
// local and roaming fields hold one folder.
QString faultText(TFolderFault fault, const QString& role, const QString& folder) {
    const QString shown = QDir::toNativeSeparators(folder);
    switch (fault) {
    case TFolderFault::NotSet:
        return QString("No %1 folder is set up.").arg(role);
    case TFolderFault::Missing:
        return QString("The %1 folder \"%2\" does not exist.").arg(role, shown);
    case TFolderFault::NotAFolder:
        return QString("The %1 folder \"%2\" is not a folder.").arg(role, shown);
    case TFolderFault::None:
        break;
    }
    return {};
}

// Why the installation cannot be backed up, one line per folder; empty when it can. A folder
// that is not a full path would be read against whatever folder the program started in; a
// profile folder that is the home folder or holds it would sweep every other program's
// ".ini", ".adr" and ".dat" files into the archive, other browsers' profiles too. Without
// its profile the masks would still take the program folder's files, and a backup that holds
// only those would pass for a good one. A record without a local folder has its profile folder
// as its local folder (InstallationRecord), so the local kinds are always looked for somewhere.
// The program folder is not needed: the program can be installed again, the profile cannot.
QStringList installationFaults(const TInstallationFolders& folders) {
    const QStringList unusable = InstallationRecord::UnusableFolders(folders);
    if (!unusable.isEmpty())
        return unusable;
    const TFolderFault local = faultOf(folders.local);
    const TFolderFault roaming = faultOf(folders.roaming);
    const bool oneProfileFolder = folders.local == folders.roaming;
    QStringList faults;
    if (oneProfileFolder && local != TFolderFault::None) {
        faults << faultText(local, "profile", folders.local);
    } else {
        if (local != TFolderFault::None)
            faults << faultText(local, "local", folders.local);
        if (roaming != TFolderFault::None)
            faults << faultText(roaming, "roaming", folders.roaming);
    }
    if (!faults.isEmpty() || ProfileSelection::HoldsFileToBackUp(folders.local, folders.roaming))
        return faults;
    const QString shownLocal = QDir::toNativeSeparators(folders.local);
    if (oneProfileFolder)
        return {QString("The profile folder \"%1\" holds no file to back up.").arg(shownLocal)};
    return {QString("The local folder \"%1\" and the roaming folder \"%2\" hold no file to "
                    "back up.")
                .arg(shownLocal, QDir::toNativeSeparators(folders.roaming))};
}

// What the outcome says when the record's program folder is gone (the program was removed or
// moved): the profile is backed up without the program's files. Empty when the folder is
// there or none is set.
QString programLeftOutNote(const QString& programFolder) {
    const TFolderFault fault = faultOf(programFolder);
    if (fault == TFolderFault::None || fault == TFolderFault::NotSet)
        return {};
    return faultText(fault, "program", programFolder).chopped(1) +
           ", so its files are not in the archive.";
}

// A line of an account, ended as a sentence, so that the lines also read as one text.
QString sentence(const QString& line) {
    return line.endsWith('.') || line.endsWith('!') ? line : line + '.';
}

} // namespace

TBackupCommand::TBackupCommand(const TCommandContext& context,
                               std::function<void()> showBackupPanel)
    : m_context(context), m_showBackupPanel(std::move(showBackupPanel)) {
}

QString TBackupCommand::ArchiveName(const QString& folder, const QString& installation,
                                    const QDate& date) {
    return inFolder(folder, installation + '_' + date.toString("MM-dd-yyyy") + ".zip");
}

TBackupCommand::TMasks TBackupCommand::Masks(const QString& localFolder,
                                             const QString& roamingFolder,
                                             const QString& programFolder) {
    struct TMask {
        const QString& folder;
        const char* mask;
    };
    const TMask exclusions[] = {{localFolder, "cache/*.*"}, {localFolder, "opcache/*.*"}};
    const TMask inclusions[] = {
        {roamingFolder, "*.ini"},  {roamingFolder, "*.adr"},       {roamingFolder, "*.dat"},
        {localFolder, "mail/*.*"}, {localFolder, "widgets/*.*"},   {programFolder, "*.ini"},
        {programFolder, "*.adr"},  {programFolder, "plugins/*.*"},
    };
    TMasks masks;
    for (const TMask& m : exclusions) {
        if (!m.folder.isEmpty())
            masks.exclusions << inFolder(m.folder, m.mask);
    }
    for (const TMask& m : inclusions) {
        if (!m.folder.isEmpty())
            masks.inclusions << inFolder(m.folder, m.mask);
    }
    return masks;
}

void TBackupCommand::Execute() {
    const TOperationGuard::THolder operation = m_context.guard.tryStart();
    if (!operation)
        return; // another operation runs; the status bar says so
    TDataModule1& data = m_context.data;
    TCustomZipWright& zip = m_context.zip;
    TSharedValues& values = m_context.values;
    // Closing the window asks the backup to stop: the engine call under way ends early, and no
    // later step starts. The stop is reported as a cancel, in no box that would hold the closing
    // window until it is clicked.
    m_cancelled = false;
    operation.setCancel(
        [this, &zip] {
            m_cancelled = true;
            zip.Cancel();
        },
        StopQuestion);

    data.tblDefaults->first();
    m_context.reminder.setShowAtStart(data.tblDefaults->asBoolean("ShowOperaOpenDialog"));
    m_context.progress.Restart();
    zip.FSpecArgs().clear();
    zip.FSpecArgsExcl().clear();
    m_context.reminder.execute(m_context.dialogs);
    if (m_cancelled) {
        reportStopped();
        return;
    }
    m_context.setStatus(SelectFolderText);
    // Taken now, so that a dialog confirmed after midnight still names the day the user began.
    const QDate date = Today();
    m_showBackupPanel();

    const TInstallationFolders folders = InstallationRecord::FoldersOf(*data.tblBackup);
    values.localFolder = folders.local;
    values.roamingFolder = folders.roaming;
    values.programFolder = folders.program;
    const QString installation = data.tblBackup->asString("Opera_Version");
    values.defaultBackupDir = data.tblDefaults->asString("default_zip_directory");
    if (Masks(values.localFolder, values.roamingFolder, values.programFolder)
            .inclusions.isEmpty()) {
        m_context.setStatus(NoFoldersText);
        return;
    }
    // Checked before the folder dialog: the user should not pick a folder for a backup that
    // cannot run.
    if (!installationInReach(folders))
        return;

    zip.SetDLLDirectory(QCoreApplication::applicationDirPath() + '/');
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
    // A backup folder typed on the Setup page is made now, as the picker makes the one it is
    // given, so that the folder dialog opens in it and an archive can be written there. One
    // that cannot be made is not reported: the dialog then opens elsewhere.
    if (QDir::isAbsolutePath(values.defaultBackupDir))
        QDir().mkpath(values.defaultBackupDir);
    const auto folder = m_context.dialogs.chooseFolder(FolderDialogTitle, values.defaultBackupDir);
    if (!folder) {
        // Without a confirmed folder there is no archive the user chose for this backup.
        m_context.setStatus(CancelledText);
        return;
    }
    // A close asked for while the dialog was open is meant for this backup; the engine keeps
    // no cancel of its own between its calls.
    if (m_cancelled) {
        reportStopped();
        return;
    }
    // Again, for the profile may have been moved while the dialog was open.
    if (!installationInReach(folders))
        return;
    const QString programNote = programLeftOutNote(folders.program);
    const QString programBackedUp = programNote.isEmpty() ? folders.program : QString();
    const TMasks masks = Masks(folders.local, folders.roaming, programBackedUp);
    const QString archive = ArchiveName(*folder, installation, date);
    const bool archiveExisted = QFileInfo::exists(archive);

    // The engine's own box would be a second one beside the failure this command reports with
    // the engine's message in it: the archive is read and written unattended.
    const bool unattended = zip.Unattended();
    const auto attendAgain = qScopeGuard([&zip, unattended] { zip.SetUnattended(unattended); });
    zip.SetUnattended(true);
    zip.SetZipFileName(archive);
    // A read the user stopped is no unreadable archive, and no add may follow it.
    if (m_cancelled) {
        reportStopped(archive, archiveExisted);
        return;
    }
    // A damaged archive is refused by the add, which says what is wrong with it; a read that
    // dropped the name leaves the add nothing to name, so the read's reason is the one to give.
    if (zip.ZipFileName().isEmpty()) {
        const QString reason =
            zip.ErrMessage().isEmpty() ? QString("error %1").arg(zip.ErrCode()) : zip.ErrMessage();
        reportFailure({QString("The archive \"%1\" cannot be read: %2")
                           .arg(QDir::toNativeSeparators(archive), reason)},
                      {NothingBackedUpText});
        return;
    }

    m_context.setStatus(WorkingText);
    zip.FSpecArgsExcl().append(masks.exclusions);
    zip.FSpecArgs().append(masks.inclusions);
    // The add reads the archive's directory again only when the library wrote it.
    bool archiveWritten = false;
    TZWEvents& events = zip.Events();
    const TNotifyEvent previousDirUpdate = events.OnDirUpdate;
    const auto restoreDirUpdate =
        qScopeGuard([&events, previousDirUpdate] { events.OnDirUpdate = previousDirUpdate; });
    events.OnDirUpdate = [&archiveWritten, previousDirUpdate](TCustomZipWright* sender) {
        archiveWritten = true;
        if (previousDirUpdate)
            previousDirUpdate(sender);
    };
    const qint32 result = zip.Add();
    const QString undescribed =
        archiveWritten ? describe(folders.roaming, folders.local, programBackedUp) : QString();
    if (result == 0 && !undescribed.isEmpty()) {
        reportFailure({undescribed});
        return;
    }
    if (m_cancelled && result != 0) {
        reportStopped(archive, archiveExisted, archiveWritten);
        return;
    }
    reportResult(result, archiveWritten ? archive : QString(), programNote);
}

QString TBackupCommand::describe(const QString& roamingFolder, const QString& localFolder,
                                 const QString& programFolder) {
    TCustomZipWright& zip = m_context.zip;
    // The directory the add read again holds this backup's files and those an earlier one of
    // the day left in the archive.
    QStringList names;
    for (qint32 i = 0; i < zip.Count(); ++i)
        names << ArchiveForms::LibraryEntryName(zip.DirEntry(i)->FileName);
    const QString description =
        BackupDescription::Of(roamingFolder, localFolder, programFolder, names);
    if (zip.ZipComment() == description || zip.SetZipComment(description) == 0)
        return {};
    // A comment the engine could not write may leave the archive's end damaged; the files are
    // in it, but the user must not take it for a good backup.
    const QString reason =
        zip.ErrMessage().isEmpty() ? QString("error %1").arg(zip.ErrCode()) : zip.ErrMessage();
    return QString("The archive \"%1\" holds the files, but the note of which of its folders are "
                   "the profile and the program could not be written: %2")
        .arg(QDir::toNativeSeparators(zip.ZipFileName()), reason);
}

bool TBackupCommand::installationInReach(const TInstallationFolders& folders) {
    const QStringList faults = installationFaults(folders);
    if (!faults.isEmpty())
        reportFailure(faults, {NothingBackedUpText});
    return faults.isEmpty();
}

void TBackupCommand::reportResult(qint32 result, const QString& writtenArchive,
                                  const QString& programNote) {
    if (result == 0) {
        m_context.setStatus(programNote.isEmpty() ? QString(SuccessText)
                                                  : QString(SuccessText) + ' ' + programNote);
        return;
    }
    // A call refused before it began (negative codes) leaves the engine's last message from
    // an earlier call; only the add's own failures have theirs.
    // The engine keeps one line per message, one for each file the library left out.
    const QString message = m_context.zip.ErrMessage();
    QStringList reasons = result > 0 && !message.isEmpty()
                              ? message.split('\n', Qt::SkipEmptyParts)
                              : QStringList{QString("error %1").arg(result)};
    // The library went on past what it could not read; the user must know that the archive
    // is there and holds the rest, and what else it lacks.
    if (!writtenArchive.isEmpty()) {
        if (!programNote.isEmpty())
            reasons << programNote;
        reasons << QString("Everything named here was left out; the archive \"%1\" holds every "
                           "other file.")
                       .arg(QDir::toNativeSeparators(writtenArchive));
    }
    reportFailure(reasons);
}

void TBackupCommand::reportStopped(const QString& archive, bool existedBefore, bool written) {
    m_context.progress.Clear();
    const QString shown = QDir::toNativeSeparators(archive);
    if (archive.isEmpty())
        m_context.setStatus(StoppedText);
    else if (written)
        m_context.setStatus(QString(StoppedWrittenText).arg(shown));
    else if (existedBefore)
        m_context.setStatus(QString(StoppedArchiveKeptText).arg(shown));
    else
        m_context.setStatus(StoppedNoArchiveText);
}

void TBackupCommand::reportFailure(const QStringList& reasons, const QStringList& closing) {
    QStringList lines;
    for (const QString& reason : reasons)
        lines << sentence(reason);
    // The reason on the status panel, which shortens a long text in its middle and so keeps
    // how it ends; the whole account in the one box, where it can be read and copied.
    m_context.progress.Clear();
    m_context.setStatus(FailurePrefix + lines.join(' '));
    m_context.dialogs.showErrorDetails("Kestrune", FailedText, (lines + closing).join('\n'));
}
