#include "BackupCommand.h"

#include "DataModule.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "TipDialog.h"
#include "UserDialogs.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QDir>
#include <QProgressBar>
#include <QStackedWidget>

namespace {

constexpr int MessagePanel = 3;

QString inFolder(const QString& folder, const QString& mask) {
    return QDir::cleanPath(folder + '/' + mask);
}

} // namespace

TBackupCommand::TBackupCommand(TMainForm& form) : m_form(form) {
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

void TBackupCommand::setStatus(const QString& text) {
    m_form.StatusBar1->setPanelText(MessagePanel, text);
}

void TBackupCommand::Execute() {
    const TOperationGuard::THolder operation = m_form.OperationGuard->tryStart();
    if (!operation)
        return; // another operation runs; the status bar says so
    TDataModule1& data = m_form.DataModule1;
    TZipWright& zip = *m_form.ZipWright1;
    // Closing the window asks the running add to stop. The engine would report that stop as
    // a failure in its own box, which would hold the closing window until it is clicked.
    m_cancelled = false;
    operation.setCancel([this, &zip] {
        m_cancelled = true;
        zip.Worker().Unattended = true;
        zip.Worker().SetCancel(true);
    });

    data.tblDefaults->first();
    m_form.LMDTipDlg2->setShowAtStart(data.tblDefaults->asBoolean("ShowOperaOpenDialog"));
    m_form.AdvProgressBar1->setValue(0);
    zip.FSpecArgs().clear();
    zip.FSpecArgsExcl().clear();
    m_form.LMDTipDlg2->execute(m_form.Dialogs);
    setStatus(SelectFolderText);
    // Taken now, so that a dialog confirmed after midnight still names the day the user began.
    const QDate date = Today();
    m_form.panels->setCurrentWidget(m_form.pnlBackup);

    m_form.LocalFolder = data.tblBackup->asString("OperaLocalFolder");
    m_form.RoamingFolder = data.tblBackup->asString("OperaRoamingFolder");
    m_form.ProgramFolder = data.tblBackup->asString("OperaProgramFolder");
    const QString installation = data.tblBackup->asString("Opera_Version");
    m_form.DefaultBackupDir = data.tblDefaults->asString("default_zip_directory");
    const TMasks masks = Masks(m_form.LocalFolder, m_form.RoamingFolder, m_form.ProgramFolder);
    if (masks.inclusions.isEmpty()) {
        setStatus(NoFoldersText);
        return;
    }

    zip.SetDLLDirectory(QCoreApplication::applicationDirPath() + '/');
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
    const auto folder = m_form.Dialogs.chooseFolder(FolderDialogTitle, m_form.DefaultBackupDir);
    if (!folder) {
        // Without a confirmed folder there is no archive the user chose for this backup.
        setStatus(CancelledText);
        return;
    }
    zip.SetZipFileName(ArchiveName(*folder, installation, date));

    setStatus(WorkingText);
    zip.FSpecArgsExcl().append(masks.exclusions);
    zip.FSpecArgs().append(masks.inclusions);
    reportResult(zip.Add());
}

void TBackupCommand::reportResult(qint32 result) {
    if (result == 0) {
        setStatus(SuccessText);
        return;
    }
    if (m_cancelled) {
        setStatus(CancelledText);
        return;
    }
    // A call refused before it began (negative codes) leaves the engine's last message from
    // an earlier call; only the add's own failures have theirs.
    const QString& message = m_form.ZipWright1->Worker().ErrMessage;
    const QString reason =
        result > 0 && !message.isEmpty() ? message : QString("error %1").arg(result);
    setStatus(FailurePrefix + reason);
    // The status panel may show it shortened; here it can be read whole.
    m_form.Dialogs.showErrorDetails("Kestrune", FailedText, reason);
}
