#include "AutoSetup.h"

#include "ArchiveForms.h"
#include "CaselessPath.h"
#include "DKFileFinder.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "TableCursor.h"
#include "UserDialogs.h"

#include <QDir>
#include <QFileInfo>

const QStringList TAutoSetup::ProgramFolders = {"usr/lib", "usr/local/lib", "opt"};

namespace {

// A program the browser can be started from: a regular, executable file reached without a
// link (a link could name any file anywhere, and a launcher is not the installation).
bool IsInstalledProgram(const QString& path) {
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.isExecutable();
}

bool HasFile(const QString& folder, const QString& relativePath) {
    const QString path = CaselessPath::Find(folder, relativePath);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

TAutoSetup::TAutoSetup(TTableCursor& installations, TUserDialogs& dialogs, TOperationGuard& guard,
                       TStatusBar& statusBar, QString& localFolder, QString& roamingFolder,
                       QObject* parent)
    : QObject(parent), SetupFileFinder(new TDKFileFinder(this)), m_installations(installations),
      m_dialogs(dialogs), m_guard(guard), m_statusBar(statusBar), m_localFolder(localFolder),
      m_roamingFolder(roamingFolder) {
    SetupFileFinder->setObjectName("SetupFileFinder");
    SetupFileFinder->SetStayOnVolume(true);
}

QString TAutoSetup::InstallationName(const QString& executable) {
    return ArchiveForms::InstallationNameOf(executable.left(executable.lastIndexOf('/')));
}

QString TAutoSetup::ProfileFolder(const QString& name) {
    return QDir::homePath() + "/." + name;
}

void TAutoSetup::Execute(const QString& volumeRoot) {
    const TOperationGuard::THolder operation = m_guard.tryStart();
    if (!operation)
        return;
    if (m_installations.recordCount() > 0 && !m_dialogs.askYesNo(QuestionCaption, QuestionText))
        return;
    DeleteAllRecords();
    ShowStatus(SearchingText);
    m_hits.clear();
    FindExecutables(volumeRoot);
    ShowStatus(StillWorkingText);
    for (int num = 0; num < m_hits.size(); ++num)
        RecordInstallation(num, m_hits[num]);
    // Nothing found leaves no installation to set a backup folder for: the user must set one up.
    ShowStatus(m_hits.isEmpty() ? NothingFoundMessage(volumeRoot) : QString(DoneText));
}

QString TAutoSetup::NothingFoundMessage(const QString& volumeRoot) {
    QStringList searched;
    for (const QString& folder : ProgramFolders)
        searched << QDir::toNativeSeparators(QDir(volumeRoot).filePath(folder));
    const QString last = searched.takeLast();
    return QString(NothingFoundText).arg(searched.join(", ") + " or " + last);
}

void TAutoSetup::ShowStatus(const QString& text) {
    m_statusBar.setPanelText(3, text);
}

void TAutoSetup::DeleteAllRecords() {
    // A record still being edited on the Setup page goes too, posted or not: its folders may
    // be ones the store refuses, and the new records must not be written into it.
    m_installations.cancel();
    while (m_installations.recordCount() > 0) {
        m_installations.first();
        m_installations.deleteRecord();
    }
}

void TAutoSetup::FindExecutables(const QString& volumeRoot) {
    const QDir root(volumeRoot);
    SetupFileFinder->SetFileMask(ExecutableName);
    for (const QString& folder : ProgramFolders) {
        SetupFileFinder->SetPath(root.filePath(folder) + '/');
        SetupFileFinder->FindFiles();
        for (const QString& found : SetupFileFinder->FilesFound()) {
            if (IsInstalledProgram(found))
                m_hits.append(found);
        }
    }
}

void TAutoSetup::RecordInstallation(int num, const QString& executable) {
    const QString name = InstallationName(executable);
    // Two programs in folders of one name (a copy, another prefix) are two installations.
    const QStringList recorded = m_installations.columnValues("Opera_Version");
    m_installations.insert();
    m_installations.setField("Opera_Version",
                             ArchiveForms::DistinctInstallationName(name, QString(), recorded));
    m_installations.setField("OperaProgramFolder", executable.left(executable.lastIndexOf('/')));
    m_installations.setField("num", num);
    m_installations.post();

    m_localFolder = ProfileFolder(name);
    m_roamingFolder = ProfileFolder(name);
    const bool profileFound = HasFile(m_roamingFolder, RoamingMarker);
    if (profileFound)
        SetFolderOfRecord(num, "OperaRoamingFolder", m_roamingFolder);
    // The one profile folder keeps the local kinds too, mail or not: a profile that has no mail
    // yet must still have its widgets backed up, and gets its mail back into it on a restore.
    if (profileFound || HasFile(m_localFolder, LocalMarker))
        SetFolderOfRecord(num, "OperaLocalFolder", m_localFolder);
}

void TAutoSetup::SetFolderOfRecord(int num, const QString& fieldName, const QString& folder) {
    if (!m_installations.locate("num", num))
        return;
    m_installations.edit();
    m_installations.setField(fieldName, folder);
    m_installations.post();
}
