#include "BackupCommand.h"

#include "DataModule.h"
#include "InstallationRecord.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "TipDialog.h"
#include "UserDialogs.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// `role` names the field of the record: "local", "roaming", or both when they hold one folder.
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

// Why the profile cannot be backed up, one line per folder; empty when it can. Without its
// profile folders the masks would still take the program folder's files, and a backup that
// holds only those would pass for a good one.
QStringList profileFaults(const QString& localFolder, const QString& roamingFolder) {
    const TFolderFault local = faultOf(localFolder);
    const TFolderFault roaming = faultOf(roamingFolder);
    // On Linux both fields usually hold the one profile folder: one line says it.
    if (local != TFolderFault::None && local == roaming &&
        QDir::cleanPath(localFolder) == QDir::cleanPath(roamingFolder))
        return {faultText(local,
                          local == TFolderFault::NotSet ? "local or roaming" : "local and roaming",
                          localFolder)};
    QStringList faults;
    if (local != TFolderFault::None)
        faults << faultText(local, "local", localFolder);
    if (roaming != TFolderFault::None)
        faults << faultText(roaming, "roaming", roamingFolder);
    return faults;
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
    // Closing the window asks the running add to stop. The engine would report that stop as
    // a failure in its own box, which would hold the closing window until it is clicked.
    m_cancelled = false;
    operation.setCancel([this, &zip] {
        m_cancelled = true;
        zip.Cancel();
    });

    data.tblDefaults->first();
    m_context.reminder.setShowAtStart(data.tblDefaults->asBoolean("ShowOperaOpenDialog"));
    m_context.progress.Restart();
    zip.FSpecArgs().clear();
    zip.FSpecArgsExcl().clear();
    m_context.reminder.execute(m_context.dialogs);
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
    const TMasks masks = Masks(values.localFolder, values.roamingFolder, values.programFolder);
    if (masks.inclusions.isEmpty()) {
        m_context.setStatus(NoFoldersText);
        return;
    }
    // Checked before the folder dialog: the user should not pick a folder for a backup that
    // cannot run.
    if (!profileInReach(values.localFolder, values.roamingFolder))
        return;

    zip.SetDLLDirectory(QCoreApplication::applicationDirPath() + '/');
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
    const auto folder = m_context.dialogs.chooseFolder(FolderDialogTitle, values.defaultBackupDir);
    if (!folder) {
        // Without a confirmed folder there is no archive the user chose for this backup.
        m_context.setStatus(CancelledText);
        return;
    }
    // Again, for the profile may have been moved while the dialog was open.
    if (!profileInReach(values.localFolder, values.roamingFolder))
        return;
    zip.SetZipFileName(ArchiveName(*folder, installation, date));

    m_context.setStatus(WorkingText);
    zip.FSpecArgsExcl().append(masks.exclusions);
    zip.FSpecArgs().append(masks.inclusions);
    reportResult(zip.Add());
}

bool TBackupCommand::profileInReach(const QString& localFolder, const QString& roamingFolder) {
    const QStringList faults = profileFaults(localFolder, roamingFolder);
    if (!faults.isEmpty())
        reportFailure(faults + QStringList{NothingBackedUpText});
    return faults.isEmpty();
}

void TBackupCommand::reportResult(qint32 result) {
    if (result == 0) {
        m_context.setStatus(SuccessText);
        return;
    }
    if (m_cancelled) {
        m_context.setStatus(CancelledText);
        return;
    }
    // A call refused before it began (negative codes) leaves the engine's last message from
    // an earlier call; only the add's own failures have theirs.
    // The engine keeps one line per message, one for each file the library left out.
    const QString message = m_context.zip.ErrMessage();
    reportFailure(result > 0 && !message.isEmpty() ? message.split('\n', Qt::SkipEmptyParts)
                                                   : QStringList{QString("error %1").arg(result)});
}

void TBackupCommand::reportFailure(const QStringList& reasons) {
    m_context.setStatus(FailurePrefix + reasons.join(' '));
    // The status panel may show it shortened; here it can be read whole.
    m_context.dialogs.showErrorDetails("Kestrune", FailedText, reasons.join('\n'));
}
