// The restore from the window, end to end and offscreen: a Linux-style profile is backed up
// through the backup command and restored through the restore command with scripted dialogs,
// the real archive engine and the real compression library.
#include "BackupCommand.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "FullDisk.h"
#include "Judges.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "ReplaceDialog.h"
#include "RestoreCommand.h"
#include "StatusBar.h"
#include "TestFiles.h"
#include "ZWDirEntry.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace {

const QDate BackupDay(2026, 12, 12);
const QString ArchiveOfOpera = "opera_12-12-2026.zip";
// The refusal of an archive that holds two profile folders.
QString twoProfilesRefused(const QString& archive, const QString& first, const QString& second) {
    return "The restore failed: the archive " + archive + " holds two profile folders, \"" + first +
           "\" and \"" + second + "\", so nothing was restored: it must hold one.";
}

// The paths whose bytes differ between two snapshots, or that only one of them holds.
QStringList changedFiles(const QMap<QString, QByteArray>& before,
                         const QMap<QString, QByteArray>& after) {
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value() || !before.contains(it.key()))
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key();
    }
    changed.sort();
    return changed;
}

// The files the archive holds below a stored folder, by their path relative to it, with the
// bytes unzip extracts for them.
QMap<QString, QByteArray> archivedBelow(const QString& archive, const QString& storedFolder) {
    QTemporaryDir out;
    QProcess unzip;
    unzip.start("unzip", {"-qo", archive, "-d", out.path()});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return ProfileTree::contents(out.path() + '/' + storedFolder);
}

// The names the archive stores, as unzip lists them.
QStringList archivedNames(const QString& archive) {
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The paths of `changed` (relative to `root`) that lie below none of the folders.
QStringList outside(const QStringList& changed, const QString& root, const QStringList& folders) {
    QStringList rest;
    for (const QString& path : changed) {
        const auto below = [&](const QString& folder) {
            return path.startsWith(QDir(root).relativeFilePath(folder) + '/');
        };
        if (std::none_of(folders.begin(), folders.end(), below))
            rest << path;
    }
    return rest;
}

// Every path below the root, folders included, with a hash of each file's bytes.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool isFile = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly);
        paths.insert(QDir(root).relativeFilePath(path),
                     isFile ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                            : QByteArray("folder"));
    }
    return paths;
}

// Writes an archive of the entries as another program could: each file holds its own name; a
// name ending in "/" is a folder entry, and one of `links` a symbolic link to "bookmarks.adr".
bool writeArchive(const QString& archive, const QStringList& entries,
                  const QStringList& links = {}) {
    const QString script = QString(R"(
import sys, zipfile
links = set(sys.argv[2].split("\n"))
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[3:]:
        if name in links:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, "bookmarks.adr")
        else:
            z.writestr(name, "" if name.endswith("/") else name + "\n")
)");
    QProcess python;
    python.start("python3", QStringList{"-c", script, archive, links.join('\n')} + entries);
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// Writes an archive as the Windows program would: MS-DOS host, "\\" between the folders. Each
// entry holds the bytes given for it.
bool writeWindowsArchive(const QString& archive, const QMap<QString, QByteArray>& entries) {
    const QString script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, path in zip(sys.argv[2::2], sys.argv[3::2]):
        info = zipfile.ZipInfo(name)
        info.create_system = 0
        z.writestr(info, open(path, "rb").read())
)";
    QTemporaryDir contents;
    QStringList arguments{"-c", script, archive};
    int file = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString path = contents.filePath(QString::number(file++));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size())
            return false;
        arguments << it.key() << path;
    }
    QProcess python;
    python.start("python3", arguments);
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// The same for files that each hold their own name.
bool writeWindowsArchive(const QString& archive, const QStringList& names) {
    QMap<QString, QByteArray> entries;
    for (const QString& name : names)
        entries.insert(name, (name + '\n').toUtf8());
    return writeWindowsArchive(archive, entries);
}

// The files of a profile folder split into those of the local kinds, mail and widgets, and the
// rest.
std::pair<QMap<QString, QByteArray>, QMap<QString, QByteArray>>
splitLocalKinds(const QMap<QString, QByteArray>& profile) {
    QMap<QString, QByteArray> rest, local;
    for (auto it = profile.cbegin(); it != profile.cend(); ++it) {
        const bool isLocal = it.key().startsWith("mail/") || it.key().startsWith("widgets/");
        (isLocal ? local : rest).insert(it.key(), it.value());
    }
    return {rest, local};
}

} // namespace

class RestoreTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void installationSetUpByHandRestoresIntoItself();
    void allOverwritesTheSameInstallation();
    void bookmarksGoToAnotherChannel();
    void filtersRestoreExactlyThreeFiles();
    void allWinsOverOtherTicks();
    void fileCountCoversTheWholeRestore();
    void nothingTickedSaysSo();
    void archiveFoundInSubfolder();
    void chosenOfTwoSameNamedArchivesIsRestored();
    void itemsNotInTheArchiveAreNoFailure();
    void damagedEntryStaysAFailure();
    void damagedArchiveIsReportedOnce();
    void nameOf260BytesRefusesTheArchive_data();
    void nameOf260BytesRefusesTheArchive();
    void rootAsARecordsProgramFolderNamesNoStoredFolder();
    void nothingChosenSaysWhatIsMissing_data();
    void nothingChosenSaysWhatIsMissing();
    void missingArchiveIsReported();
    void archiveTypedIntoTheBox_data();
    void archiveTypedIntoTheBox();
    void refusedItemLeavesNothingForTheNext();
    void entryLeavingTheVolumeIsRefused();
    void widgetsListIsLoadedWhenPresent();
    void widgetsStepReadsTheListItRestored_data();
    void widgetsStepReadsTheListItRestored();
    void missingWidgetsListIsSkipped();
    void opera6ReplacesOnlyInTheBuffer();
    void secondRestoreDuringAnExtractIsRefused();
    void closingTheWindowStopsTheRestore();
    void closingBeforeTheFirstExtractStopsTheRestore_data();
    void closingBeforeTheFirstExtractStopsTheRestore();
    void anotherHomeWithTheProgramElsewhere();
    void archiveNamedOtherwiseIsReadFromItsEntries();
    void namesThatAreNotUtf8ComeBackAsTheirBytes_data();
    void namesThatAreNotUtf8ComeBackAsTheirBytes();
    void archiveOfTwoProfilesWritesNothing();
    void craftedArchiveWritesOnlyIntoTheInstallation_data();
    void craftedArchiveWritesOnlyIntoTheInstallation();
    void archiveChangedDuringTheRestoreWritesNothingOutside();
    void sameNamedInstallationsKeepTheirOwnArchives();
    void cancelledRoamingPickerAfterARestoreKeepsTheName();
    void failedRestoreLeavesNoProgressShowing();

    // A stopped restore and what comes after it.
    void stoppedRestoreLeavesTheNextOperationsWhole_data();
    void stoppedRestoreLeavesTheNextOperationsWhole();

    void backslashesAndColonsAreNameCharacters_data();
    void backslashesAndColonsAreNameCharacters();
    void fullDiskNamesEveryFileNotRestored();
    void entryStoredTwiceIsRestoredOnce();

    void siblingInstallationGetsEveryEntry_data();
    void siblingInstallationGetsEveryEntry();
    void installationWithALocalFolderRestoresIntoItself();
    void profileTypedWithATrailingSlashKeepsACraftedEntryInside_data();
    void profileTypedWithATrailingSlashKeepsACraftedEntryInside();
    void archiveZippedInsideTheProfileRestores();
    void viewerAfterARestoreListsTheArchivesFiles();
    void windowsMadeArchiveRestoresIntoTheInstallation_data();
    void windowsMadeArchiveRestoresIntoTheInstallation();
    void archiveOfAnotherToolRestoresAll_data();
    void archiveOfAnotherToolRestoresAll();
    void handMadeArchiveIsReadByItsMarks_data();
    void handMadeArchiveIsReadByItsMarks();
    void everyLayoutRestoresIntoEveryTarget_data();
    void everyLayoutRestoresIntoEveryTarget();
    void installationWithoutAProgramFolderGetsItsProfile_data();
    void installationWithoutAProgramFolderGetsItsProfile();
    void folderThatIsNotAFullPathIsRefused_data();
    void folderThatIsNotAFullPathIsRefused();
    void installationWithoutAProfileFolderIsRefused_data();
    void installationWithoutAProfileFolderIsRefused();

    // Every entry a restore does not write is named with its reason; one failure is one box.
    void entryNotWrittenIsNamedWithItsReason_data();
    void entryNotWrittenIsNamedWithItsReason();
    void refusedWriteNamesItsReason_data();
    void refusedWriteNamesItsReason();
    void failedExtractIsOneBox();
    void failedWriteIsNamedBesideALeftOutEntryOfItsName();
    void completeOnlyWithEveryEntryAtItsDestination_data();
    void completeOnlyWithEveryEntryAtItsDestination();
    void entriesTheChangedArchiveLacksAreNamed_data();
    void entriesTheChangedArchiveLacksAreNamed();
    void passwordPromptStillReachesTheUser();

private:
    void createForm(const QList<const ProfileTree*>& installations);
    void openForm();
    // Backs the installation up into the backup folder as <name>_12-12-2026.zip.
    void backUp(const ProfileTree& installation);
    void restore(const ProfileTree& into, const QString& archive, const QList<int>& items);
    // As the user does it: the installation and the archive chosen in the Restore box's lists.
    void restoreThroughTheBoxes(int installation, const QString& archive, const QList<int>& items);
    // Backs up the installation chosen in the Backup box's list into the backup folder.
    void backUpThroughTheBox(int installation);
    // Backs the installation up as the only one set up, then opens the window of another
    // machine, where only `into` is set up; the backup folder is carried over.
    void backUpThenMoveTo(const ProfileTree& from, const ProfileTree& into);
    // Makes a private folder below the test root the chosen volume, so that an entry landing
    // anywhere on it can be seen; returns its root.
    QString chooseVolume();
    QString status() const { return m_form->StatusBar1->panelText(3); }
    // What the archive of a layout holds for each of an installation's folders, by the path it
    // must have there, with its bytes.
    struct TArchived {
        QMap<QString, QByteArray> profile, local, program;
    };
    TArchived makeArchive(int layout, const ProfileTree& source, const QString& sourceLocal);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_backups;
    int m_extracts = 0;
};

void RestoreTest::init() {
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    m_backups = m_root->filePath("backups");
    QDir().mkpath(m_backups);
    m_extracts = 0;
}

void RestoreTest::cleanup() {
    endTest();
    m_root.reset();
}

void RestoreTest::createForm(const QList<const ProfileTree*>& installations) {
    QList<SeedInstallation> rows;
    for (const ProfileTree* tree : installations)
        rows << SeedInstallation{tree->name, tree->profile, tree->profile, tree->program};
    seedSettings(rows, {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
}

// Opens the window on the settings as they are, as the program's start does.
void RestoreTest::openForm() {
    openOnStoredSettings(Start::Activated);
    // Every extract ends its batch once; count them beside the window's own progress display.
    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    events.OnProgressDetails = [this, display](TCustomZipWright* sender,
                                               const TProgressDetails& details) {
        if (details.ProgType() == ProgressType::EndOfBatch && m_form->ZipWright1->ExtractBusy())
            ++m_extracts;
        if (display)
            display(sender, details);
    };
}

void RestoreTest::backUp(const ProfileTree& installation) {
    QVERIFY(m_data->tblBackup->locate("Opera_Version", installation.name));
    m_form->BackupCommand->Today = [] { return BackupDay; };
    m_dialogs->folders << m_backups;
    m_form->btnBackupClick();
    QProcess unzip;
    unzip.start("unzip", {"-tqq", m_backups + '/' + installation.name + "_12-12-2026.zip"});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
}

void RestoreTest::restore(const ProfileTree& into, const QString& archive,
                          const QList<int>& items) {
    QVERIFY(m_data->tblRestore->locate("Opera_Version", into.name));
    m_form->ZipComboBox->setEditText(archive);
    for (int item : items)
        m_form->cbRestoreList->item(item)->setCheckState(Qt::Checked);
    m_extracts = 0;
    m_form->btnStartRestoreClick();
}

void RestoreTest::restoreThroughTheBoxes(int installation, const QString& archive,
                                         const QList<int>& items) {
    emit m_form->edtRestoreVersion->activated(installation);
    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    const int found = m_form->ZipComboBox->findText(archive);
    QVERIFY2(found >= 0, qPrintable(archive));
    m_form->ZipComboBox->setCurrentIndex(found);
    for (int item : items)
        m_form->cbRestoreList->item(item)->setCheckState(Qt::Checked);
    m_extracts = 0;
    m_form->btnStartRestore->click();
}

void RestoreTest::backUpThroughTheBox(int installation) {
    emit m_form->edtBackupVersion->activated(installation);
    m_form->BackupCommand->Today = [] { return BackupDay; };
    m_dialogs->folders << m_backups;
    m_form->btnBackup->click();
    QCOMPARE(status(), "Your backup was successful.");
}

void RestoreTest::backUpThenMoveTo(const ProfileTree& from, const ProfileTree& into) {
    createForm({&from});
    backUp(from);
    closeWindow();
    TestHome::clearUserFolders();
    createForm({&into});
}

QString RestoreTest::chooseVolume() {
    const QString volume = m_root->filePath("volume");
    QDir().mkpath(volume);
    m_form->DriveComboBox1->addItem(volume + '/');
    m_form->DriveComboBox1->setCurrentIndex(m_form->DriveComboBox1->count() - 1);
    return volume;
}

void RestoreTest::installationSetUpByHandRestoresIntoItself() {
    // A new user with nothing set up: the installation and the backup folder are chosen with
    // the Setup page's folder pickers.
    const ProfileTree opera(m_root->path(), "opera");
    openForm();
    m_dialogs->folders << opera.profile << opera.profile << opera.program << m_backups;
    m_form->sbOperaLocalFolder->click();
    m_form->sbOperaDocFolder->click();
    m_form->sbOperaProgramFolder->click();
    m_form->sbDefaultBackupDir->click();
    QCOMPARE(m_dialogs->folderRequests.value(0), "Find Directory @ " + QDir::homePath());
    QCOMPARE(m_form->DBEdit1->text(), "opera");
    const QString backups = m_form->DefaultBackupDir;
    QVERIFY2(QFileInfo(backups).isDir(), qPrintable(backups));

    emit m_form->edtBackupVersion->activated(0);
    m_form->BackupCommand->Today = [] { return BackupDay; };
    m_dialogs->folders << backups;
    m_form->btnBackup->click();
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList{ArchiveOfOpera});
    QProcess unzip;
    unzip.start("unzip", {"-tqq", backups + '/' + ArchiveOfOpera});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);

    const auto profile = ProfileTree::contents(opera.profile);
    const auto program = ProfileTree::contents(opera.program);
    for (const char* file : {"operaprefs.ini", "bookmarks.adr", "mail/store/account1/résumé",
                             "widgets/clock/index.html", "toolbar/my toolbar.ini"})
        QFile(opera.profile + '/' + file).resize(2);
    QFile::remove(opera.profile + "/wand.dat");
    QFile(opera.program + "/plugins/libnpdummy.so").resize(0);

    emit m_form->edtRestoreVersion->activated(0);
    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    m_form->ZipComboBox->setCurrentIndex(m_form->ZipComboBox->findText(ArchiveOfOpera));
    m_form->cbRestoreList->item(RestoreItems::All)->setCheckState(Qt::Checked);
    m_form->btnStartRestore->click();
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(changedFiles(profile, ProfileTree::contents(opera.profile)), QStringList());
    QCOMPARE(changedFiles(program, ProfileTree::contents(opera.program)), QStringList());
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(m_dialogs->errors, QStringList());
}

void RestoreTest::allOverwritesTheSameInstallation() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const auto profile = ProfileTree::contents(opera.profile);
    const auto program = ProfileTree::contents(opera.program);
    ProfileTree::write(opera.profile + "/bookmarks.adr"); // the same bytes, written anew
    for (const char* file : {"operaprefs.ini", "Zürich.adr", "mail/store/account1/résumé",
                             ".hidden.ini", "widgets/clock/index.html", "mail/.imap/state"})
        QFile(opera.profile + '/' + file).resize(3);
    QFile::remove(opera.profile + "/wand.dat");
    QFile(opera.program + "/plugins/libnpdummy.so").resize(0);

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    // The profile folder is the local and the roaming folder at once: extracted once.
    QCOMPARE(m_extracts, 2);
    QCOMPARE(changedFiles(profile, ProfileTree::contents(opera.profile)), QStringList());
    QCOMPARE(changedFiles(program, ProfileTree::contents(opera.program)), QStringList());
    QCOMPARE(m_form->RestoreCommand->ArchiveVersion, "opera");
    QVERIFY(m_host->Shown.isEmpty());
}

void RestoreTest::bookmarksGoToAnotherChannel() {
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    createForm({&opera, &next});
    backUp(opera);
    const auto operaBefore = ProfileTree::contents(opera.profile);
    const auto nextBefore = ProfileTree::contents(next.profile);

    restore(next, ArchiveOfOpera, {RestoreItems::Bookmarks});
    QCOMPARE(status(), "Restore is Complete");
    const auto nextAfter = ProfileTree::contents(next.profile);
    QCOMPARE(changedFiles(nextBefore, nextAfter), QStringList{"bookmarks.adr"});
    QCOMPARE(nextAfter.value("bookmarks.adr"), operaBefore.value("bookmarks.adr"));
    QCOMPARE(ProfileTree::contents(opera.profile), operaBefore);
    QCOMPARE(m_form->RestoreCommand->Rel.Roaming, ArchiveForms::WithoutRoot(opera.profile));
    QCOMPARE(m_form->RoamingFolder, next.profile);
}

void RestoreTest::filtersRestoreExactlyThreeFiles() {
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    createForm({&opera, &next});
    backUp(opera);
    const auto before = ProfileTree::contents(next.profile);
    restore(next, ArchiveOfOpera, {RestoreItems::Filters});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_extracts, 1);
    QCOMPARE(changedFiles(before, ProfileTree::contents(next.profile)),
             (QStringList{"override.ini", "override_downloaded.ini", "urlfilter.ini"}));
}

void RestoreTest::allWinsOverOtherTicks() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    restore(
        opera, ArchiveOfOpera,
        {RestoreItems::Mail, RestoreItems::All, RestoreItems::Bookmarks, RestoreItems::Widgets});
    QCOMPARE(m_extracts, 2);
    QCOMPARE(status(), "Restore is Complete");
}

void RestoreTest::fileCountCoversTheWholeRestore() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QProcess listing;
    listing.start("unzip", {"-Z1", m_backups + '/' + ArchiveOfOpera});
    QVERIFY(listing.waitForFinished(30000));
    const QStringList entries =
        QString::fromUtf8(listing.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const qsizetype files = std::count_if(entries.begin(), entries.end(),
                                          [](const QString& e) { return !e.endsWith('/'); });
    QVERIFY(files > 20);

    // "All" extracts the profile and then the program folder, each a batch of its own; the count
    // goes on over both.
    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_extracts, 2);
    QCOMPARE(m_form->StatusBar1->panelText(2), QString("%1 done so far").arg(files));
}

void RestoreTest::nothingTickedSaysSo() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QCOMPARE(m_form->AdvProgressBar1->value(), 100);
    QFile::remove(opera.profile + "/bookmarks.adr");
    const auto before = snapshot(m_root->path());
    QStringList texts;
    connect(m_form->StatusBar1, &TStatusBar::panelTextChanged, this,
            [&texts](int panel, const QString& text) {
                if (panel == 3)
                    texts << text;
            });
    restore(opera, ArchiveOfOpera, {});
    QCOMPARE(texts, QStringList{"Nothing chosen to restore: tick All, or the kinds of data to "
                                "restore, in the Restore box."});
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    QCOMPARE(m_extracts, 0);
    QCOMPARE(m_dialogs->messages, QStringList());
    QVERIFY(m_host->Shown.isEmpty());
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
}

void RestoreTest::archiveFoundInSubfolder() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QDir().mkpath(m_backups + "/2026");
    QVERIFY(QFile::rename(m_backups + '/' + ArchiveOfOpera, m_backups + "/2026/" + ArchiveOfOpera));
    QFile::remove(opera.profile + "/contacts.adr");

    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    QCOMPARE(m_form->ZipComboBox->count(), 1);
    m_form->ZipComboBox->setCurrentIndex(0);
    QVERIFY(m_data->tblRestore->locate("Opera_Version", opera.name));
    m_form->cbRestoreList->item(RestoreItems::Contacts)->setCheckState(Qt::Checked);
    m_form->btnStartRestoreClick();
    QCOMPARE(status(), "Restore is Complete");
    QVERIFY(QFile::exists(opera.profile + "/contacts.adr"));
    QCOMPARE(m_form->ZipWright1->ZipFileName(), m_backups + "/2026/" + ArchiveOfOpera);
}

void RestoreTest::chosenOfTwoSameNamedArchivesIsRestored() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    // A second backup of the same day, with other bookmarks, into a subfolder.
    QVERIFY(ProfileTree::write(opera.profile + "/bookmarks.adr", "second backup"));
    const QByteArray second = ProfileTree::contents(opera.profile).value("bookmarks.adr");
    const QString subfolder = m_backups + "/2026";
    QVERIFY(QDir().mkpath(subfolder));
    m_dialogs->folders << subfolder;
    m_form->btnBackup->click();
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY(ProfileTree::write(opera.profile + "/bookmarks.adr", "changed since"));

    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    QCOMPARE(m_form->ZipComboBox->count(), 2);
    QCOMPARE(m_form->ZipComboBox->itemText(0), ArchiveOfOpera);
    QCOMPARE(m_form->ZipComboBox->itemText(1), ArchiveOfOpera);
    m_form->ZipComboBox->setCurrentIndex(1);
    const QString chosen = m_form->ZipComboBox->itemData(1).toString();
    QCOMPARE(chosen, subfolder + '/' + ArchiveOfOpera);
    QVERIFY(m_data->tblRestore->locate("Opera_Version", opera.name));
    m_form->cbRestoreList->item(RestoreItems::Bookmarks)->setCheckState(Qt::Checked);
    m_form->btnStartRestore->click();
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_form->ZipWright1->ZipFileName(), chosen);
    QCOMPARE(ProfileTree::contents(opera.profile).value("bookmarks.adr"), second);
}

void RestoreTest::itemsNotInTheArchiveAreNoFailure() {
    // The backup never takes sessions or skins; asking for them is no failure.
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QFile::remove(opera.profile + "/bookmarks.adr");
    const auto sessions = ProfileTree::contents(opera.profile + "/sessions");
    restore(opera, ArchiveOfOpera,
            {RestoreItems::Bookmarks, RestoreItems::Sessions, RestoreItems::Skins});
    QCOMPARE(status(), "Restore is Complete. Sessions: not in this archive; Skins: not in this "
                       "archive.");
    QCOMPARE(m_extracts, 1);
    QVERIFY(QFile::exists(opera.profile + "/bookmarks.adr"));
    QCOMPARE(ProfileTree::contents(opera.profile + "/sessions"), sessions);
    QCOMPARE(m_dialogs->messages, QStringList());
    QVERIFY(m_host->Shown.isEmpty());
}

void RestoreTest::damagedEntryStaysAFailure() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    // Every byte of the stored bookmarks inverted; the archive's directory stays whole.
    const QString script = QString(R"(
import sys, zipfile
path, member = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    info = next(i for i in z.infolist() if i.filename.endswith(member))
data = bytearray(open(path, "rb").read())
o = info.header_offset
start = o + 30 + int.from_bytes(data[o+26:o+28], "little") + int.from_bytes(data[o+28:o+30], "little")
for k in range(start, start + info.compress_size):
    data[k] ^= 0xFF
open(path, "wb").write(data)
)");
    QProcess python;
    python.start("python3", {"-c", script, m_backups + '/' + ArchiveOfOpera, "/bookmarks.adr"});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);

    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Sessions});
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
    QVERIFY2(status().contains(opera.profile +
                               "/bookmarks.adr (damaged: its data does not match its checksum)"),
             qPrintable(status()));
    QVERIFY2(status().endsWith("Sessions: not in this archive."), qPrintable(status()));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    QCOMPARE(m_dialogs->details.first().split('\n').join("; "),
             status().mid(QString("The restore failed: ").size()).chopped(1));
}

void RestoreTest::damagedArchiveIsReportedOnce() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QFile file(archive);
    QVERIFY(file.resize(file.size() / 2)); // the directory and the end record are gone
    const auto before = ProfileTree::contents(opera.profile);

    restore(opera, ArchiveOfOpera,
            {RestoreItems::Bookmarks, RestoreItems::Contacts, RestoreItems::Mail});
    QCOMPARE(m_host->Shown.size() + m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QVERIFY2(
        status().startsWith("The restore failed: the archive " + archive + " cannot be read: "),
        qPrintable(status()));
    QCOMPARE(m_extracts, 0);
    QCOMPARE(ProfileTree::contents(opera.profile), before);
}

// Stored names are read up to 259 bytes: an archive that holds a longer one is refused whole,
// before anything is written.
void RestoreTest::nameOf260BytesRefusesTheArchive_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("259 bytes") << 259;
    QTest::newRow("260 bytes") << 260;
}

void RestoreTest::nameOf260BytesRefusesTheArchive() {
    QFETCH(int, bytes);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    const QString longName = QString(bytes - int(form.size()) - 1, 'n');
    QVERIFY(longName.size() < 256);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QVERIFY(writeArchive(archive, {form + "/operaprefs.ini", form + '/' + longName}));
    QFile::remove(opera.profile + "/operaprefs.ini");
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    if (bytes < 260) {
        QCOMPARE(status(), "Restore is Complete");
        QCOMPARE(ProfileTree::contents(opera.profile).value(longName),
                 (form + '/' + longName + '\n').toUtf8());
        return;
    }
    QCOMPARE(status(), "The restore failed: the archive " + archive +
                           " cannot be read: Error while reading a central file name.");
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_extracts, 0);
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
}

// A record kept from before the Setup page refused it, with the root as its program folder,
// tells nothing of another installation's archive: read by its marks, a zip of a home folder has
// no program folder, and the home's other files stay in the archive.
void RestoreTest::rootAsARecordsProgramFolderNamesNoStoredFolder() {
    const ProfileTree opera(m_root->path(), "opera");
    seedSettings({{opera.name, opera.profile, opera.profile, opera.program},
                  {"everything", QString(), QString(), "/"}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    const QString home = QFileInfo(opera.profile).path();
    for (const char* file : {".mozilla/firefox/profiles.ini", "Documents/budget.ini"})
        QVERIFY(ProfileTree::write(home + '/' + file));
    QVERIFY(judges::run("zip", {"-rq", m_backups + "/home.zip", "."}, home).ok);
    QVERIFY(QFile::remove(opera.profile + "/bookmarks.adr"));
    const auto before = snapshot(m_root->path());

    restore(opera, "home.zip", {RestoreItems::All});
    QVERIFY2(status().startsWith("Restore is Complete. 2 entries outside the folders of the "
                                 "installation were not restored: "),
             qPrintable(status()));
    QCOMPARE(changedFiles(before, snapshot(m_root->path())),
             QStringList{QDir(m_root->path()).relativeFilePath(opera.profile + "/bookmarks.adr")});
}

void RestoreTest::nothingChosenSaysWhatIsMissing_data() {
    QTest::addColumn<bool>("installation");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("text");
    QTest::newRow("no installation")
        << false << ArchiveOfOpera
        << "No installation to restore into: set one up on the Setup page.";
    QTest::newRow("no archive") << true << QString()
                                << "No archive chosen: choose a backup in the Restore box.";
}

void RestoreTest::nothingChosenSaysWhatIsMissing() {
    QFETCH(bool, installation);
    QFETCH(QString, archive);
    QFETCH(QString, text);
    const ProfileTree opera(m_root->path(), "opera");
    createForm(installation ? QList<const ProfileTree*>{&opera} : QList<const ProfileTree*>{});
    if (installation)
        backUp(opera);
    m_form->ZipComboBox->setEditText(archive);
    m_form->cbRestoreList->item(RestoreItems::All)->setCheckState(Qt::Checked);
    m_form->btnStartRestore->click();
    QCOMPARE(status(), text);
    QCOMPARE(m_extracts, 0);
    QCOMPARE(m_dialogs->messages, QStringList());
}

void RestoreTest::missingArchiveIsReported() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const auto before = ProfileTree::contents(opera.profile);
    restore(opera, "opera_01-01-2000.zip", {RestoreItems::All});
    QCOMPARE(status(), "The restore failed: the archive " + m_backups +
                           "/opera_01-01-2000.zip was not found.");
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details,
             QStringList{"the archive " + m_backups + "/opera_01-01-2000.zip was not found"});
    QCOMPARE(m_extracts, 0);
    QCOMPARE(ProfileTree::contents(opera.profile), before);
}

// The archive box takes what the user types: a full path is the archive wherever it lies, a
// name alone is one in the backup folder. While the files are written the status says so, not
// that the restore is starting.
void RestoreTest::archiveTypedIntoTheBox_data() {
    QTest::addColumn<QString>("lies");  // where the archive lies, below the test's folder
    QTest::addColumn<QString>("typed"); // "<root>" for the test's folder
    QTest::addColumn<QString>("read");  // the archive read, or empty when none is found
    QTest::newRow("full path outside the backup folder") << "Downloads/opera_12-12-2026.zip"
                                                         << "<root>/Downloads/opera_12-12-2026.zip"
                                                         << "<root>/Downloads/opera_12-12-2026.zip";
    QTest::newRow("full path that goes up and down")
        << "Downloads/opera_12-12-2026.zip"
        << "<root>/backups/../Downloads/opera_12-12-2026.zip"
        << "<root>/Downloads/opera_12-12-2026.zip";
    QTest::newRow("name in the backup folder") << "backups/opera_12-12-2026.zip"
                                               << "opera_12-12-2026.zip"
                                               << "<root>/backups/opera_12-12-2026.zip";
    QTest::newRow("full path of no archive") << "backups/opera_12-12-2026.zip"
                                             << "<root>/Downloads/opera_12-12-2026.zip"
                                             << "";
}

void RestoreTest::archiveTypedIntoTheBox() {
    QFETCH(QString, lies);
    QFETCH(QString, typed);
    QFETCH(QString, read);
    const QString root = m_root->path();
    typed.replace("<root>", root);
    read.replace("<root>", root);
    const ProfileTree opera(root, "opera");
    createForm({&opera});
    backUp(opera);
    const QString archive = root + '/' + lies;
    QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
    if (archive != m_backups + '/' + ArchiveOfOpera)
        QVERIFY(QFile::rename(m_backups + '/' + ArchiveOfOpera, archive));
    const QByteArray backedUp = ProfileTree::contents(opera.profile).value("bookmarks.adr");
    QVERIFY(ProfileTree::write(opera.profile + "/bookmarks.adr", "changed since"));
    const QByteArray changed = ProfileTree::contents(opera.profile).value("bookmarks.adr");
    QStringList texts;
    connect(m_form->StatusBar1, &TStatusBar::panelTextChanged, this,
            [&texts](int panel, const QString& text) {
                if (panel == 3)
                    texts << text;
            });

    QVERIFY(m_data->tblRestore->locate("Opera_Version", opera.name));
    m_form->ZipComboBox->lineEdit()->setFocus();
    QTest::keyClicks(m_form->ZipComboBox->lineEdit(), typed);
    m_form->cbRestoreList->item(RestoreItems::Bookmarks)->setCheckState(Qt::Checked);
    m_form->btnStartRestore->click();

    if (read.isEmpty()) {
        QCOMPARE(status(), "The restore failed: the archive " + typed + " was not found.");
        QCOMPARE(ProfileTree::contents(opera.profile).value("bookmarks.adr"), changed);
        return;
    }
    QCOMPARE(texts, (QStringList{"Starting to restore files....", "Restoring files...",
                                 "Restore is Complete"}));
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(m_form->ZipWright1->ZipFileName(), read);
    QCOMPARE(ProfileTree::contents(opera.profile).value("bookmarks.adr"), backedUp);
}

void RestoreTest::refusedItemLeavesNothingForTheNext() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    // The chosen volume's root is missing at the first extract and there for the second.
    const QString volume = m_root->filePath("volume");
    m_form->DriveComboBox1->addItem(volume + '/');
    m_form->DriveComboBox1->setCurrentIndex(m_form->DriveComboBox1->count() - 1);
    // The engine announces the failure of the first extract; the volume is there from then on.
    TZWEvents& events = m_form->ZipWright1->Events();
    events.OnMessage = [&volume](TCustomZipWright*, qint32, const QString&) {
        QDir().mkpath(volume);
    };

    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Contacts});
    QVERIFY(m_host->Shown.isEmpty());
    const QString restored = volume + '/' + ArchiveForms::WithoutRoot(opera.profile);
    QCOMPARE(ProfileTree::contents(restored).keys(), QStringList{"contacts.adr"});
    QCOMPARE(status(), "The restore failed: 1 of 2 files were restored: the files listed were not "
                       "restored, the others are complete; Bookmarks: Extract directory '" +
                           volume + "/' must exist.");
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
}

void RestoreTest::entryLeavingTheVolumeIsRefused() {
    // The chosen volume is a private folder, so anything landing outside it can be seen.
    const QString volume = m_root->filePath("volume");
    QDir().mkpath(volume);
    const ProfileTree opera(volume, "opera");
    const QString relativeProfile = ArchiveForms::WithoutRoot(opera.profile);
    createForm({&opera});
    m_form->DriveComboBox1->addItem(volume + '/');
    m_form->DriveComboBox1->setCurrentIndex(m_form->DriveComboBox1->count() - 1);
    // An archive whose entries lie below the profile's archive form, one of them climbing out.
    QVERIFY(writeArchive(m_backups + '/' + ArchiveOfOpera,
                         {relativeProfile + "/bookmarks.adr",
                          relativeProfile + "/../../../../../../../../escaped.txt"}));

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete. 1 entry outside the folders of the installation was "
                       "not restored: \"" +
                           relativeProfile + "/../../../../../../../../escaped.txt\".");
    QVERIFY(QFile::exists(volume + '/' + relativeProfile + "/bookmarks.adr"));
    // Where the climbing entry would land if its ".." were followed.
    QVERIFY(!QFile::exists(
        QDir::cleanPath(volume + '/' + relativeProfile + "/../../../../../../../../escaped.txt")));
    QCOMPARE(ProfileTree::contents(m_root->path()).keys().filter("escaped"), QStringList());
}

void RestoreTest::widgetsListIsLoadedWhenPresent() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    restore(opera, ArchiveOfOpera, {RestoreItems::Widgets});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText().toUtf8(),
             ProfileTree::contents(opera.profile).value("widgets/widgets.dat"));
}

void RestoreTest::widgetsStepReadsTheListItRestored_data() {
    QTest::addColumn<bool>("anotherHome");
    QTest::newRow("another installation of this machine") << false;
    QTest::newRow("another home on another machine") << true;
}

void RestoreTest::widgetsStepReadsTheListItRestored() {
    QFETCH(bool, anotherHome);
    const ProfileTree from(m_root->path(), "opera", "alice");
    const ProfileTree into(m_root->path(), anotherHome ? "opera" : "opera-next",
                           anotherHome ? "bob" : "alice");
    if (anotherHome) {
        backUpThenMoveTo(from, into);
    } else {
        createForm({&from, &into});
        backUp(from);
    }
    const QByteArray archived = ProfileTree::contents(from.profile).value("widgets/widgets.dat");
    // The folder the archive stores the list in is here too, with another list by now.
    QVERIFY(ProfileTree::write(from.profile + "/widgets/widgets.dat", "changed since"));

    restore(into, ArchiveOfOpera, {RestoreItems::Widgets});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(ProfileTree::contents(into.profile).value("widgets/widgets.dat"), archived);
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText().toUtf8(), archived);
}

void RestoreTest::missingWidgetsListIsSkipped() {
    const ProfileTree opera(m_root->path(), "opera");
    QFile::remove(opera.profile + "/widgets/widgets.dat");
    createForm({&opera});
    backUp(opera);
    m_form->RestoreCommand->RichEdit1->setPlainText("kept");
    restore(opera, ArchiveOfOpera, {RestoreItems::Widgets});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText(), "kept");
}

void RestoreTest::opera6ReplacesOnlyInTheBuffer() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const auto before = ProfileTree::contents(m_root->path());
    const QString find = opera.profile;
    m_form->RestoreCommand->RichEdit1->setPlainText(find + " and " + find);
    restore(opera, ArchiveOfOpera, {RestoreItems::Opera6});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->modelessShown, QStringList{"Replace"});
    TReplaceDialog& dialog = *m_form->RestoreCommand->ReplaceDialog1;
    QCOMPARE(dialog.findText(), find);
    QCOMPARE(dialog.replaceText(), QString());
    // Shown once: the first occurrence goes; every press of a replace button takes the next.
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText(), " and " + find);
    dialog.replaceButton->click();
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText(), " and ");
    QCOMPARE(ProfileTree::contents(m_root->path()), before);
}

void RestoreTest::secondRestoreDuringAnExtractIsRefused() {
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    createForm({&opera, &next});
    backUp(opera);
    QSignalSpy refused(m_form->OperationGuard, &TOperationGuard::refused);
    TZWEvents& events = m_form->ZipWright1->Events();
    const TSetExtNameEvent rewrite = events.OnSetExtName;
    events.OnSetExtName = [this, &rewrite, &next](TCustomZipWright* sender, QString& name,
                                                  bool& changed) {
        // The user picks another installation and clicks again while the extract runs.
        m_data->tblRestore->locate("Opera_Version", next.name);
        m_form->ZipComboBox->setEditText("other_01-01-2000.zip");
        m_form->btnStartRestoreClick();
        rewrite(sender, name, changed);
    };
    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks});
    QVERIFY(refused.count() >= 1);
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_form->RestoreCommand->ArchiveVersion, "opera");
    QVERIFY(QFile::exists(opera.profile + "/bookmarks.adr"));
    QCOMPARE(ProfileTree::contents(next.profile).value("bookmarks.adr"),
             (next.profile + "/bookmarks.adr\n").toUtf8());
}

void RestoreTest::closingTheWindowStopsTheRestore() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QFile::remove(opera.profile + "/bookmarks.adr");
    QFile::remove(opera.profile + "/contacts.adr");
    TZWEvents& events = m_form->ZipWright1->Events();
    const TSetExtNameEvent rewrite = events.OnSetExtName;
    events.OnSetExtName = [this, &rewrite](TCustomZipWright* sender, QString& name, bool& changed) {
        // What Quit or the window's close asks of a running operation.
        QVERIFY(m_form->OperationGuard->requestCancel());
        rewrite(sender, name, changed);
    };
    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Contacts});
    // A stop the user asked for is no failure: no box waits for a click.
    QCOMPARE(status(), "The restore was stopped before it restored any file; every file is as it "
                       "was.");
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(m_dialogs->messages, QStringList());
    QVERIFY(!QFile::exists(opera.profile + "/contacts.adr"));
    QVERIFY(!m_form->OperationGuard->isRunning());
}

// A close asked for while the reminder is open or while the archive is read stops the restore
// before it writes anything, and says so, as one asked for during an extract does.
void RestoreTest::closingBeforeTheFirstExtractStopsTheRestore_data() {
    QTest::addColumn<bool>("whileTheArchiveIsRead");
    QTest::newRow("while the reminder is open") << false;
    QTest::newRow("while the archive is read") << true;
}

void RestoreTest::closingBeforeTheFirstExtractStopsTheRestore() {
    QFETCH(bool, whileTheArchiveIsRead);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QVERIFY(QFile::remove(opera.profile + "/bookmarks.adr"));
    const auto before = snapshot(m_root->path());
    bool closed = false;
    const auto close = [this, &closed] {
        // What Quit or the window's close asks of a running operation.
        if (!std::exchange(closed, true))
            QVERIFY(m_form->OperationGuard->requestCancel());
    };
    if (whileTheArchiveIsRead) {
        m_form->ZipWright1->Events().OnNewName = [&](TCustomZipWright*, qint32,
                                                     const ZipDirEntry&) { close(); };
    } else {
        m_data->tblDefaults->edit();
        m_data->tblDefaults->setField("ShowOperaOpenDialog", true);
        m_data->tblDefaults->post();
        m_dialogs->onDialog = [&](QDialog&) {
            close();
            return int(QDialog::Accepted);
        };
    }
    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY(closed);
    QCOMPARE(status(), "The restore was stopped before it restored any file; every file is as it "
                       "was.");
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(m_extracts, 0);
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
    QVERIFY(!m_form->OperationGuard->isRunning());
}

void RestoreTest::anotherHomeWithTheProgramElsewhere() {
    // Backed up by alice; restored on another machine by bob, whose program lies in /opt.
    const ProfileTree alice(m_root->path(), "opera", "alice");
    const ProfileTree bob(m_root->path(), "opera", "bob", "opt");
    backUpThenMoveTo(alice, bob);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const auto profileArchived = archivedBelow(archive, ArchiveForms::WithoutRoot(alice.profile));
    const auto programArchived = archivedBelow(archive, ArchiveForms::WithoutRoot(alice.program));
    QVERIFY(profileArchived.contains("mail/store/account1/résumé"));
    QVERIFY(programArchived.contains("plugins/libnpdummy.so"));
    const auto everything = ProfileTree::contents(m_root->path());
    const auto profileBefore = ProfileTree::contents(bob.profile);
    const auto programBefore = ProfileTree::contents(bob.program);

    restoreThroughTheBoxes(0, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_extracts, 2);
    // Every archived file is in bob's folders with the archive's bytes.
    const auto profileAfter = ProfileTree::contents(bob.profile);
    const auto programAfter = ProfileTree::contents(bob.program);
    QCOMPARE(changedFiles(profileBefore, profileAfter), profileArchived.keys());
    QCOMPARE(changedFiles(programBefore, programAfter), programArchived.keys());
    for (auto it = profileArchived.cbegin(); it != profileArchived.cend(); ++it)
        QCOMPARE(profileAfter.value(it.key()), it.value());
    for (auto it = programArchived.cbegin(); it != programArchived.cend(); ++it)
        QCOMPARE(programAfter.value(it.key()), it.value());
    // Nothing is written anywhere else, alice's folders included.
    QCOMPARE(outside(changedFiles(everything, ProfileTree::contents(m_root->path())),
                     m_root->path(), {bob.profile, bob.program}),
             QStringList());
    QCOMPARE(m_dialogs->errors, QStringList());
}

void RestoreTest::archiveNamedOtherwiseIsReadFromItsEntries() {
    // The user renamed the backup: its name no longer names the installation it holds.
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    createForm({&opera, &next});
    backUp(opera);
    const QString renamed = "weekly_12-12-2026.zip";
    QVERIFY(QFile::rename(m_backups + '/' + ArchiveOfOpera, m_backups + '/' + renamed));
    const auto opera6 = ProfileTree::contents(opera.profile);
    const auto plugins = ProfileTree::contents(opera.program);
    const auto profileBefore = ProfileTree::contents(next.profile);
    const auto programBefore = ProfileTree::contents(next.program);

    restoreThroughTheBoxes(1, renamed, {RestoreItems::Bookmarks, RestoreItems::PlugIns});
    QCOMPARE(status(), "Restore is Complete");
    const auto profileAfter = ProfileTree::contents(next.profile);
    const auto programAfter = ProfileTree::contents(next.program);
    QCOMPARE(changedFiles(profileBefore, profileAfter), QStringList{"bookmarks.adr"});
    QCOMPARE(profileAfter.value("bookmarks.adr"), opera6.value("bookmarks.adr"));
    QCOMPARE(changedFiles(programBefore, programAfter),
             (QStringList{"plugins/libnpdummy.so", "plugins/readme", "plugins/sub/extra.ini"}));
    QCOMPARE(programAfter.value("plugins/readme"), plugins.value("plugins/readme"));
    QCOMPARE(ProfileTree::contents(opera.profile), opera6);
}

void RestoreTest::namesThatAreNotUtf8ComeBackAsTheirBytes_data() {
    QTest::addColumn<bool>("homeNotUtf8");
    QTest::newRow("backed up here") << false;
    QTest::newRow("made by zip under a home that is not UTF-8") << true;
}

void RestoreTest::namesThatAreNotUtf8ComeBackAsTheirBytes() {
    QFETCH(bool, homeNotUtf8);
    // A Latin-1 name beside the real "café" in UTF-8, a name of no characters at all, and a
    // folder whose name is not UTF-8, restored into another home: every name is rewritten.
    const ProfileTree alice(m_root->path(), "opera", "alice");
    const ProfileTree bob(m_root->path(), "opera", "bob", "opt");
    const std::string store = alice.profile.toStdString() + "/mail/store/";
    for (const std::string name : {"caf\xE9", "caf\xC3\xA9", "\xFF\xFE", "d\xE8r/inbox.mbs"}) {
        std::filesystem::create_directories(std::filesystem::path(store + name).parent_path());
        std::ofstream(store + name) << name;
    }
    if (homeNotUtf8) {
        // Where the archive was made, the user's home folder was "al\xE9ce": the folders the
        // restore reads from the entries are not UTF-8 either.
        const std::string home = m_root->filePath("home/").toStdString();
        const std::string theirs = home + "al\351ce";
        std::filesystem::rename(home + "alice", theirs);
        QProcess zip;
        zip.setWorkingDirectory("/");
        zip.start("sh",
                  {"-c", "zip -rq \"$0\" \"$(printf \"$1\")\"", m_backups + '/' + ArchiveOfOpera,
                   ArchiveForms::WithoutRoot(m_root->filePath("home/al\\351ce/.opera"))});
        QVERIFY(zip.waitForFinished(30000));
        QCOMPARE(zip.exitCode(), 0);
        std::filesystem::rename(theirs, home + "alice");
        createForm({&bob});
    } else {
        backUpThenMoveTo(alice, bob);
    }

    restoreThroughTheBoxes(0, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(NameBytesBelow(bob.profile + "/mail"), NameBytesBelow(alice.profile + "/mail"));
    QProcess diff;
    diff.start("diff", {"-r", alice.profile + "/mail", bob.profile + "/mail"});
    QVERIFY(diff.waitForFinished(30000));
    QVERIFY2(diff.exitCode() == 0, diff.readAllStandardOutput().constData());
}

void RestoreTest::archiveOfTwoProfilesWritesNothing() {
    // Two installations of one name, as they were once named, backed up into one archive.
    const ProfileTree alice(m_root->path(), "opera", "alice");
    const ProfileTree bob(m_root->path(), "opera", "bob");
    createForm({&alice, &bob});
    backUpThroughTheBox(0);
    backUpThroughTheBox(1);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QVERIFY(archivedNames(archive).contains(ArchiveForms::WithoutRoot(bob.profile) + "/wand.dat"));
    QVERIFY(
        archivedNames(archive).contains(ArchiveForms::WithoutRoot(alice.profile) + "/wand.dat"));
    // On another machine neither profile is the one to restore.
    const ProfileTree carol(m_root->path(), "opera", "carol");
    closeWindow();
    TestHome::clearUserFolders();
    createForm({&carol});
    const auto everything = ProfileTree::contents(m_root->path());

    restoreThroughTheBoxes(0, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), twoProfilesRefused(archive, ArchiveForms::WithoutRoot(alice.profile),
                                          ArchiveForms::WithoutRoot(bob.profile)));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_extracts, 0);
    QCOMPARE(ProfileTree::contents(m_root->path()), everything);
}

void RestoreTest::craftedArchiveWritesOnlyIntoTheInstallation_data() {
    // In the entries, {me} stands for the chosen profile's archive form and {ME} for it in
    // capitals. What the profile folder holds is restored, by whole folders: a "*" or "?" in a
    // folder's name is a character, not a wildcard, and a folder in other capitals is another
    // folder. The files outside it are named as not restored; nothing else may change.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<QStringList>("notRestored");
    const QString crafted = "crafted_12-12-2026.zip";
    const QStringList profile{"mail/inbox.mbs", "operaprefs.ini"};
    QTest::newRow("folder named *")
        << crafted
        << QStringList{"*/operaprefs.ini", "*/mail/inbox.mbs", "home/alice/.bashrc", "etc/cron.d/x",
                       "etc/cron.daily/"}
        << profile << QStringList{"home/alice/.bashrc", "etc/cron.d/x"};
    QTest::newRow("folder named ?")
        << crafted << QStringList{"?/operaprefs.ini", "?/mail/inbox.mbs", "x/cron"} << profile
        << QStringList{"x/cron"};
    QTest::newRow("star beside another user's folder")
        << crafted
        << QStringList{"home/al*ce/.opera/operaprefs.ini", "home/al*ce/.opera/mail/inbox.mbs",
                       "home/alice/.opera/sessions/autosave.win"}
        << profile << QStringList{"home/alice/.opera/sessions/autosave.win"};
    QTest::newRow("star taken literally")
        << crafted
        << QStringList{"home/al*ce/.opera/operaprefs.ini", "home/al*ce/.opera/mail/inbox.mbs"}
        << profile << QStringList();
    QTest::newRow("entries outside the stored folders")
        << crafted
        << QStringList{"home/bob/.opera/operaprefs.ini",
                       "home/bob/.opera/mail/inbox.mbs",
                       "home/bob/.bashrc",
                       "etc/cron.d/x",
                       "etc/cron.daily/",
                       "etc/a",
                       "etc/b"}
        << profile << QStringList{"home/bob/.bashrc", "etc/cron.d/x", "etc/a", "etc/b"};
    QTest::newRow("stored folder in another letter case")
        << crafted
        << QStringList{"home/bob/.opera/operaprefs.ini", "home/bob/.opera/mail/inbox.mbs",
                       "HOME/BOB/.OPERA/sessions/autosave.win"}
        << profile << QStringList{"HOME/BOB/.OPERA/sessions/autosave.win"};
    QTest::newRow("the installation's own folder in another letter case")
        << ArchiveOfOpera
        << QStringList{"{me}/operaprefs.ini", "{me}/mail/inbox.mbs", "{ME}/sessions/autosave.win",
                       "{ME}/cron/"}
        << profile << QStringList{"{ME}/sessions/autosave.win"};
    QTest::newRow("two profiles") << crafted
                                  << QStringList{"home/bob/.opera/wand.dat",
                                                 "home/bob/.opera/x.ini",
                                                 "home/eve/.opera/wand.dat", "etc/cron.d/x"}
                                  << QStringList() << QStringList();
}

void RestoreTest::craftedArchiveWritesOnlyIntoTheInstallation() {
    QFETCH(QString, archive);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, restored);
    QFETCH(QStringList, notRestored);
    const ProfileTree me(m_root->path(), "opera", "me");
    createForm({&me});
    const QString volume = chooseVolume();
    // Another user's profile on the volume, where entries named after it would land.
    const ProfileTree alice(volume, "opera", "alice");
    const QString form = ArchiveForms::WithoutRoot(me.profile);
    for (QStringList* names : {&entries, &notRestored})
        names->replaceInStrings("{me}", form).replaceInStrings("{ME}", form.toUpper());
    QVERIFY(writeArchive(m_backups + '/' + archive, entries));
    // Where the chosen installation's folders lie on the volume.
    const QString profile = volume + '/' + form;
    const QString program = volume + '/' + ArchiveForms::WithoutRoot(me.program);
    QDir().mkpath(profile);
    QDir().mkpath(program);
    const auto before = snapshot(m_root->path());

    restore(me, archive, {RestoreItems::All});
    const auto after = snapshot(m_root->path());
    if (restored.isEmpty()) {
        QCOMPARE(status(), twoProfilesRefused(m_backups + '/' + archive, "home/bob/.opera",
                                              "home/eve/.opera"));
        QCOMPARE(m_extracts, 0);
        QCOMPARE(changedFiles(before, after), QStringList());
        return;
    }
    QStringList named;
    for (const QString& entry : notRestored.mid(0, 3))
        named << '"' + entry + '"';
    QString note;
    if (notRestored.size() == 1)
        note = ". 1 entry outside the folders of the installation was not restored: " + named[0];
    else if (notRestored.size() > 1)
        note =
            QString(". %1 entries outside the folders of the installation were not restored: %2")
                .arg(notRestored.size())
                .arg(named.join(", ") + (notRestored.size() > 3
                                             ? QString(" and %1 more").arg(notRestored.size() - 3)
                                             : QString()));
    QCOMPARE(status(), "Restore is Complete" + note + (note.isEmpty() ? "" : "."));
    QCOMPARE(outside(changedFiles(before, after), m_root->path(), {profile, program}),
             QStringList());
    const auto landed = ProfileTree::contents(profile);
    QCOMPARE(landed.keys(), restored);
    for (const QString& file : restored)
        QCOMPARE(landed.value(file), (entries.filter('/' + file).value(0) + '\n').toUtf8());
}

void RestoreTest::archiveChangedDuringTheRestoreWritesNothingOutside() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString volume = chooseVolume();
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const QString changed = m_backups + "/changed.zip";
    QVERIFY(writeArchive(archive, {form + "/bookmarks.adr", form + "/contacts.adr"}));
    QVERIFY(writeArchive(
        changed, {form + "/bookmarks.adr", form.toUpper() + "/wand.dat", form + "/contacts.adr"}));
    const QString profile = volume + '/' + form;
    QDir().mkpath(profile);
    // Once the restore has read the archive, another program puts a changed one in its place.
    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    bool replaced = false;
    events.OnProgressDetails = [&](TCustomZipWright* sender, const TProgressDetails& details) {
        if (details.ProgType() == ProgressType::EndOfBatch && !replaced) {
            QFile::remove(archive);
            replaced = QFile::rename(changed, archive);
        }
        display(sender, details);
    };
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY(replaced);
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
    QVERIFY2(status().contains(form.toUpper() +
                               "/wand.dat (not in the installation's folders, not restored)"),
             qPrintable(status()));
    QCOMPARE(outside(changedFiles(before, snapshot(m_root->path())), m_root->path(),
                     {profile, m_backups}),
             QStringList());
}

void RestoreTest::sameNamedInstallationsKeepTheirOwnArchives() {
    // Two users' profiles, both in folders named ".opera", set up by hand on the Setup page.
    const ProfileTree alice(m_root->path(), "opera", "alice");
    const ProfileTree bob(m_root->path(), "opera", "bob", "opt");
    seedSettings({}, {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    for (const ProfileTree* tree : {&alice, &bob}) {
        if (tree == &bob)
            m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)->click();
        m_dialogs->folders << tree->profile << tree->profile << tree->program;
        m_form->sbOperaLocalFolder->click();
        m_form->sbOperaDocFolder->click();
        m_form->sbOperaProgramFolder->click();
    }
    QCOMPARE(m_form->DBEdit1->text(), "opera (2)");
    QCOMPARE(m_form->edtRestoreVersion->count(), 2);
    QCOMPARE(m_form->edtRestoreVersion->itemText(0), "opera");
    QCOMPARE(m_form->edtRestoreVersion->itemText(1), "opera (2)");

    backUpThroughTheBox(0);
    backUpThroughTheBox(1);
    const QString bobsArchive = "opera (2)_12-12-2026.zip";
    QCOMPARE(QDir(m_backups).entryList(QDir::Files), (QStringList{bobsArchive, ArchiveOfOpera}));
    const struct {
        const ProfileTree& tree;
        QString archive;
    } archives[] = {{alice, ArchiveOfOpera}, {bob, bobsArchive}};
    for (const auto& [tree, archive] : archives) {
        const QStringList names = archivedNames(m_backups + '/' + archive);
        QVERIFY(names.contains(ArchiveForms::WithoutRoot(tree.profile) + "/bookmarks.adr"));
        QCOMPARE(outside(names, "/", {tree.profile, tree.program}), QStringList());
    }

    const auto aliceBefore = ProfileTree::contents(alice.profile);
    const auto bobBefore = ProfileTree::contents(bob.profile);
    for (const char* file : {"operaprefs.ini", "bookmarks.adr", "mail/store/account1/résumé"})
        QFile(bob.profile + '/' + file).resize(1);
    restoreThroughTheBoxes(1, bobsArchive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(changedFiles(bobBefore, ProfileTree::contents(bob.profile)), QStringList());
    QCOMPARE(ProfileTree::contents(alice.profile), aliceBefore);
}

void RestoreTest::cancelledRoamingPickerAfterARestoreKeepsTheName() {
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree opera12(m_root->path(), "opera12");
    createForm({&opera, &opera12});
    backUp(opera);
    restoreThroughTheBoxes(1, ArchiveOfOpera, {RestoreItems::Bookmarks});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_form->LocalFolder, opera12.profile);

    // On the Setup page, on the "opera" record: the roaming folder's button, then Cancel.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->wwDBNavigator1->button(TDBNavigator::nbFirst)->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera");
    m_form->sbOperaDocFolder->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera");
    QCOMPARE(m_data->tblMain->asString("OperaRoamingFolder"), opera.profile);
    QCOMPARE(m_form->edtBackupVersion->itemText(0), "opera");
    QCOMPARE(m_form->edtBackupVersion->itemText(1), "opera12");
}

// A restore stopped half way, by the entry check or by the user, is the end of that restore
// only: the next restore reads the archive and completes, and the next backup succeeds.
void RestoreTest::stoppedRestoreLeavesTheNextOperationsWhole_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("stoppedStatus");
    QTest::newRow("stopped by the entry check") << "check"
                                                << "The restore failed: ";
    QTest::newRow("cancelled by the user") << "user"
                                           << "The restore was stopped";
    QTest::newRow("cancelled in the component") << "component"
                                                << "The restore failed: ";
}

void RestoreTest::stoppedRestoreLeavesTheNextOperationsWhole() {
    QFETCH(QString, stop);
    QFETCH(QString, stoppedStatus);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const QString kept = m_root->filePath("kept.zip");
    QVERIFY(QFile::copy(archive, kept));
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    const QString changed = m_root->filePath("changed.zip");
    QVERIFY(writeArchive(
        changed, {form + "/bookmarks.adr", form.toUpper() + "/wand.dat", form + "/wand.dat"}));
    const QStringList files = {"bookmarks.adr", "wand.dat"};
    const auto original = ProfileTree::contents(opera.profile);

    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    const TSetExtNameEvent rewrite = events.OnSetExtName;
    bool stopped = false;
    if (stop == "check") {
        // Once the first extract has ended, another program puts a changed archive in place:
        // the next extract meets an entry the restore never checked.
        events.OnProgressDetails = [&](TCustomZipWright* sender, const TProgressDetails& details) {
            if (details.ProgType() == ProgressType::EndOfBatch && !stopped &&
                m_form->ZipWright1->ExtractBusy()) {
                QFile::remove(archive);
                stopped = QFile::rename(changed, archive);
            }
            display(sender, details);
        };
    } else {
        events.OnSetExtName = [&](TCustomZipWright* sender, QString& name, bool& changed) {
            // What Quit or the window's close asks of a running operation, or a cancel of the
            // component alone, which the command did not ask for.
            if (!std::exchange(stopped, true)) {
                if (stop == "user")
                    QVERIFY(m_form->OperationGuard->requestCancel());
                else
                    m_form->ZipWright1->Cancel();
            }
            rewrite(sender, name, changed);
        };
    }
    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Wand});
    QVERIFY(stopped);
    QVERIFY2(status().startsWith(stoppedStatus), qPrintable(status()));
    // Nothing of the stopped restore's progress is left showing.
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());
    events.OnProgressDetails = display;
    events.OnSetExtName = rewrite;

    QFile::remove(archive);
    QVERIFY(QFile::copy(kept, archive));
    for (const QString& file : files)
        QVERIFY(QFile::remove(opera.profile + '/' + file));
    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Wand});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_extracts, 2);
    for (const QString& file : files)
        QCOMPARE(ProfileTree::contents(opera.profile).value(file), original.value(file));

    m_form->BackupCommand->Today = [] { return BackupDay; };
    m_dialogs->folders << m_backups;
    m_form->btnBackupClick();
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

// The full bar and the count of a backup or of the files a failed restore got through would pass
// for a restore that did its work.
void RestoreTest::failedRestoreLeavesNoProgressShowing() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const auto progressShown = [this] {
        return QStringList{QString::number(m_form->AdvProgressBar1->value()),
                           m_form->StatusBar1->panelText(0), m_form->StatusBar1->panelText(1),
                           m_form->StatusBar1->panelText(2)};
    };
    QCOMPARE(progressShown().value(0), "100");
    QVERIFY(progressShown().value(3).endsWith(" done so far"));

    restore(opera, "opera_01-01-2000.zip", {RestoreItems::All});
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
    QCOMPARE(progressShown(), (QStringList{"0", "", "", ""}));

    // A folder where the bookmarks go: every other file is restored, that one is not.
    QVERIFY(QFile::remove(opera.profile + "/bookmarks.adr"));
    QVERIFY(QDir().mkpath(opera.profile + "/bookmarks.adr/kept"));
    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY2(status().startsWith("The restore failed: ") && status().contains("bookmarks.adr"),
             qPrintable(status()));
    QVERIFY(m_extracts > 0);
    QCOMPARE(progressShown(), (QStringList{"0", "", "", ""}));

    // A refusal after a backup: an archive of two profiles.
    QVERIFY(QDir(opera.profile + "/bookmarks.adr").removeRecursively());
    backUp(opera);
    QCOMPARE(progressShown().value(0), "100");
    QVERIFY(writeArchive(m_backups + "/two.zip",
                         {"home/bob/.opera/wand.dat", "home/eve/.opera/wand.dat"}));
    restore(opera, "two.zip", {RestoreItems::All});
    QCOMPARE(status(),
             twoProfilesRefused(m_backups + "/two.zip", "home/bob/.opera", "home/eve/.opera"));
    QCOMPARE(m_extracts, 0);
    QCOMPARE(progressShown(), (QStringList{"0", "", "", ""}));
}

void RestoreTest::backslashesAndColonsAreNameCharacters_data() {
    QTest::addColumn<bool>("intoAnother");
    QTest::newRow("into the installation backed up") << false;
    QTest::newRow("into another installation") << true;
}

// Names a Linux profile may hold beside the usual ones, "mail/x\y" beside "mail/x/y" among
// them: each comes back under its own name with its own bytes, and nothing else changes.
void RestoreTest::backslashesAndColonsAreNameCharacters() {
    QFETCH(bool, intoAnother);
    const QStringList names{"mail/x\\y", "mail/x/y", "a\\b.ini", "c:x.ini", "mail/d:/m"};
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    for (const QString& name : names)
        QVERIFY(ProfileTree::write(opera.profile + '/' + name));
    createForm({&opera, &next});
    backUp(opera);
    const QStringList archived = archivedNames(m_backups + '/' + ArchiveOfOpera);
    for (const QString& name : names)
        QVERIFY2(archived.contains(ArchiveForms::WithoutRoot(opera.profile) + '/' + name),
                 qPrintable(name));
    const auto backedUp = snapshot(opera.profile);
    for (const QString& name : names)
        QVERIFY(QFile::remove(opera.profile + '/' + name));
    const ProfileTree& into = intoAnother ? next : opera;
    const auto before = snapshot(into.profile);

    restore(into, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    const auto after = snapshot(into.profile);
    if (!intoAnother) {
        QCOMPARE(changedFiles(backedUp, after), QStringList());
        return;
    }
    for (const QString& name : names)
        QCOMPARE(after.value(name), backedUp.value(name));
    QCOMPARE(after.keys().filter(QRegularExpression("^mail/")),
             backedUp.keys().filter(QRegularExpression("^mail/")));
    // Only what the archive holds is new there: no folder "a", no file "b.ini" in one.
    QStringList added;
    for (const QString& path : after.keys()) {
        if (!before.contains(path))
            added << path;
    }
    QCOMPARE(added, (QStringList{"a\\b.ini", "c:x.ini", "mail/d:", "mail/d:/m", "mail/x",
                                 "mail/x/y", "mail/x\\y"}));
}

// The disk fills up half way through a restore: the outcome says so first, each file not restored
// is named with the disk as its reason, and every file on the volume is whole: the archive's
// bytes, or the old ones of a file that could not be replaced.
void RestoreTest::fullDiskNamesEveryFileNotRestored() {
    const ProfileTree opera(m_root->path(), "opera");
    const QString big = "mail/store/account1/big.mbs";
    QVERIFY(ProfileTree::write(opera.profile + '/' + big, QByteArray(400000, 'm')));
    createForm({&opera});
    backUp(opera);
    const QString volume = chooseVolume();
    const QString bigThere = volume + '/' + ArchiveForms::WithoutRoot(opera.profile) + '/' + big;
    QVERIFY(ProfileTree::write(bigThere, "the old mail"));
    const QByteArray oldMail = ProfileTree::contents(QFileInfo(bigThere).path()).value("big.mbs");
    {
        const zwtest::FullDisk disk(QFileInfo(volume).canonicalFilePath().toStdString(), 200000);
        restore(opera, ArchiveOfOpera, {RestoreItems::All});
        QVERIFY(zwtest::FullDisk::filled());
    }
    // The disk that holds the folder of the files that did not fit, as the system names it.
    QProcess stat;
    stat.start("stat", {"-c", "%m", QFileInfo(bigThere).path()});
    QVERIFY(stat.waitForFinished(30000));
    const QString mountPoint = QString::fromUtf8(stat.readAllStandardOutput()).trimmed();
    QVERIFY(!mountPoint.isEmpty());
    const QString full = "the disk of " + mountPoint + " is full";
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    const QStringList lines = m_dialogs->details.first().split('\n');
    QCOMPARE(lines.first(), full);
    int notRestored = 0;
    int files = 0;
    for (const QString& entry : archivedNames(m_backups + '/' + ArchiveOfOpera)) {
        if (entry.endsWith('/'))
            continue;
        ++files;
        QFile there(volume + '/' + entry);
        const bool readable = there.open(QIODevice::ReadOnly);
        if (lines.contains(volume + '/' + entry + " (no space left on the device)")) {
            ++notRestored;
            if (entry.endsWith(big))
                QCOMPARE(there.readAll(), oldMail);
            else
                QVERIFY2(!there.exists(), qPrintable(entry));
            continue;
        }
        QFile source('/' + entry);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(readable, qPrintable(entry));
        QVERIFY2(there.readAll() == source.readAll(), qPrintable(entry));
    }
    QVERIFY(lines.contains(volume + opera.profile + '/' + big + " (no space left on the device)"));
    // Then how many of the files were restored, as in every other failure.
    const QString share = QString("%1 of %2 files were restored: the files listed were not "
                                  "restored, the others are complete")
                              .arg(files - notRestored)
                              .arg(files);
    QCOMPARE(lines.value(1), share);
    QVERIFY2(status().startsWith("The restore failed: " + full + "; " + share + "; "),
             qPrintable(status()));
    QCOMPARE(lines.size(), notRestored + 2);
}

// The second entry of one name is left out, and the report says why: the first one wrote it.
void RestoreTest::entryStoredTwiceIsRestoredOnce() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    QVERIFY(
        writeArchive(m_backups + '/' + ArchiveOfOpera,
                     {form + "/bookmarks.adr", form + "/contacts.adr", form + "/bookmarks.adr"}));
    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "The restore failed: 2 of 3 files were restored: the files listed were not "
                       "restored, the others are complete; " +
                           opera.profile + "/bookmarks.adr (an earlier entry took its name).");
    QCOMPARE(ProfileTree::contents(opera.profile).value("bookmarks.adr"),
             (form + "/bookmarks.adr\n").toUtf8());
}

void RestoreTest::siblingInstallationGetsEveryEntry_data() {
    QTest::addColumn<bool>("ownLocalFolder");
    QTest::newRow("with a local folder of its own") << true;
    QTest::newRow("without a local folder") << false;
}

void RestoreTest::siblingInstallationGetsEveryEntry() {
    QFETCH(bool, ownLocalFolder);
    // Two installations in one home, "opera" with its mail and widgets in a local folder of
    // their own; "opera-next" with one too, or with none, keeping them in its profile folder.
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    const QString operaLocal = m_root->filePath("home/anna/.cache/opera");
    const QString nextLocal =
        ownLocalFolder ? m_root->filePath("home/anna/.cache/opera-next") : QString();
    const auto moveLocalKinds = [](const ProfileTree& tree, const QString& local) {
        QDir().mkpath(local);
        for (const char* kind : {"mail", "widgets"})
            QVERIFY(QDir().rename(tree.profile + '/' + kind, local + '/' + kind));
    };
    moveLocalKinds(opera, operaLocal);
    if (ownLocalFolder)
        moveLocalKinds(next, nextLocal);
    seedSettings({{opera.name, operaLocal, opera.profile, opera.program},
                  {next.name, nextLocal, next.profile, next.program}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    backUpThroughTheBox(0);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const auto localArchived = archivedBelow(archive, ArchiveForms::WithoutRoot(operaLocal));
    const auto profileArchived = archivedBelow(archive, ArchiveForms::WithoutRoot(opera.profile));
    QVERIFY(localArchived.contains("mail/store/account1/résumé"));
    QVERIFY(localArchived.contains("widgets/widgets.dat"));
    // Opera's mail changes after the backup.
    QVERIFY(ProfileTree::write(operaLocal + "/mail/store/account1/résumé", "newer mail"));
    const auto everything = snapshot(m_root->path());
    const auto operaFolders = {opera.profile, operaLocal, opera.program};
    QMap<QString, QMap<QString, QByteArray>> operaBefore;
    for (const QString& folder : operaFolders)
        operaBefore.insert(folder, snapshot(folder));

    restoreThroughTheBoxes(1, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    for (const QString& folder : operaFolders)
        QCOMPARE(changedFiles(operaBefore.value(folder), snapshot(folder)), QStringList());
    const QString nextLocalKinds = ownLocalFolder ? nextLocal : next.profile;
    const auto localAfter = ProfileTree::contents(nextLocalKinds);
    for (auto it = localArchived.cbegin(); it != localArchived.cend(); ++it)
        QCOMPARE(localAfter.value(it.key()), it.value());
    const auto profileAfter = ProfileTree::contents(next.profile);
    for (auto it = profileArchived.cbegin(); it != profileArchived.cend(); ++it)
        QCOMPARE(profileAfter.value(it.key()), it.value());
    QCOMPARE(outside(changedFiles(everything, snapshot(m_root->path())), m_root->path(),
                     {next.profile, nextLocalKinds, next.program}),
             QStringList());
}

void RestoreTest::installationWithALocalFolderRestoresIntoItself() {
    const ProfileTree opera(m_root->path(), "opera");
    const QString local = m_root->filePath("home/anna/.cache/opera");
    QDir().mkpath(local);
    for (const char* kind : {"mail", "widgets"})
        QVERIFY(QDir().rename(opera.profile + '/' + kind, local + '/' + kind));
    seedSettings({{opera.name, local, opera.profile, opera.program}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    backUpThroughTheBox(0);
    const auto localBefore = ProfileTree::contents(local);
    const auto profileBefore = ProfileTree::contents(opera.profile);
    for (const char* file : {"mail/store/account1/résumé", "widgets/clock/index.html"})
        QFile(local + '/' + file).resize(1);
    QFile(opera.profile + "/bookmarks.adr").resize(1);

    restoreThroughTheBoxes(0, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_extracts, 3);
    QCOMPARE(changedFiles(localBefore, ProfileTree::contents(local)), QStringList());
    QCOMPARE(changedFiles(profileBefore, ProfileTree::contents(opera.profile)), QStringList());
}

void RestoreTest::profileTypedWithATrailingSlashKeepsACraftedEntryInside_data() {
    QTest::addColumn<bool>("typedNow");
    QTest::newRow("a record stored so before") << false;
    QTest::newRow("typed on the Setup page") << true;
}

void RestoreTest::profileTypedWithATrailingSlashKeepsACraftedEntryInside() {
    QFETCH(bool, typedNow);
    // The profile folder typed on the Setup page with a final "/"; the archive keeps another
    // home's profile, with an entry named after that profile folder inside it.
    const ProfileTree me(m_root->path(), "opera", "me");
    if (typedNow) {
        seedSettings({}, {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
        openForm();
        m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
        m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)->click();
        const QList<std::pair<TDBEdit*, QString>> fields = {
            {m_form->edtOperaLocalFolder, me.profile + '/'},
            {m_form->editOperaRoamingFolder, me.profile + '/'},
            {m_form->editOperaProgramFolder, me.program + '/'}};
        for (const auto& [edit, folder] : fields) {
            edit->setFocus();
            QTest::keyClicks(edit, folder);
        }
        m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
        m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    } else {
        seedSettings({{me.name, me.profile + '/', me.profile + '/', me.program + '/'}},
                     {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
        openForm();
    }
    const QString volume = chooseVolume();
    const QStringList entries = {"home/alice/.opera/operaprefs.ini", "home/alice/.opera/wand.dat",
                                 "home/alice/.opera/mail/inbox.mbs",
                                 "home/alice/.opera/x/home/alice/.opera"};
    QVERIFY(writeArchive(m_backups + '/' + ArchiveOfOpera, entries));
    const QString form = ArchiveForms::WithoutRoot(me.profile);
    const QString profile = volume + '/' + form;
    QDir().mkpath(profile);
    const auto before = snapshot(m_root->path());

    restore(me, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    const auto after = snapshot(m_root->path());
    QCOMPARE(outside(changedFiles(before, after), m_root->path(), {profile}), QStringList());
    QVERIFY(!QFileInfo::exists(volume + "/home"));
    const auto landed = ProfileTree::contents(profile);
    // The rest of the name is kept as stored, the profile folder's name in it too.
    const QString crafted = "x/home/alice/.opera";
    QCOMPARE(landed.keys(), (QStringList{"mail/inbox.mbs", "operaprefs.ini", "wand.dat", crafted}));
    QCOMPARE(landed.value(crafted), "home/alice/.opera/x/home/alice/.opera\n");
}

void RestoreTest::archiveZippedInsideTheProfileRestores() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    // Zipped from inside the profile folder: no entry names the folder itself.
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QProcess zip;
    zip.setWorkingDirectory(opera.profile);
    zip.start("zip", {"-rq", archive, "."});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    QVERIFY(archivedNames(archive).contains("operaprefs.ini"));
    const auto zipped = ProfileTree::contents(opera.profile);
    QVERIFY(ProfileTree::write(opera.profile + "/operaprefs.ini", "changed since"));
    QVERIFY(QFile::remove(opera.profile + "/mail/omailbase.dat"));
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(ProfileTree::contents(opera.profile), zipped);
    QCOMPARE(
        outside(changedFiles(before, snapshot(m_root->path())), m_root->path(), {opera.profile}),
        QStringList());
}

void RestoreTest::viewerAfterARestoreListsTheArchivesFiles() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    // Zipped from the home folder, with an entry for every folder.
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QProcess zip;
    zip.setWorkingDirectory(QFileInfo(opera.profile).path());
    zip.start("zip", {"-rq", archive, ".opera"});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    QStringList files = archivedNames(archive);
    QVERIFY(files.contains(".opera/mail/"));
    files.removeIf([](const QString& name) { return name.endsWith('/'); });
    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks});
    QCOMPARE(status(), "Restore is Complete");

    // The picker cancelled: the viewer lists the archive the restore read, as it stores it.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_form->btnViewZipClick();
    QCOMPARE(status(), QString("There are %1 files in this zip.").arg(files.size()));
    QStringList listed;
    for (int i = 0; i < m_form->ListBox1->topLevelItemCount(); ++i)
        listed << m_form->ListBox1->topLevelItem(i)->text(0);
    QCOMPARE(listed, files);
}

// An archive the Windows program made: MS-DOS host, "\\" between the folders, its local,
// roaming and program folders where Windows keeps them, its plug-ins in "program\\plugins". Each
// file lands in the chosen installation's folder that its stored folder stands for, the plug-ins
// in its program folder's "plugins". A backslash in the installation's own folder is a character
// of that folder's name, not a separator.
void RestoreTest::windowsMadeArchiveRestoresIntoTheInstallation_data() {
    QTest::addColumn<QString>("user"); // the profile lies in home/<user>/.opera
    QTest::newRow("the usual folders") << "anna";
    QTest::newRow("a backslash in the installation's folder") << "anna/we\\ird";
}

void RestoreTest::windowsMadeArchiveRestoresIntoTheInstallation() {
    QFETCH(QString, user);
    const ProfileTree opera(m_root->path(), "opera", user);
    createForm({&opera});
    const QString roaming = "Documents and Settings\\anna\\Application Data\\Opera\\Opera\\profile";
    const QString local =
        "Documents and Settings\\anna\\Local Settings\\Application Data\\Opera\\Opera\\profile";
    const QString program = "Program Files\\Opera";
    const QMap<QString, QString> landing = {
        {roaming + "\\operaprefs.ini", opera.profile + "/operaprefs.ini"},
        {roaming + "\\bookmarks.adr", opera.profile + "/bookmarks.adr"},
        {roaming + "\\wand.dat", opera.profile + "/wand.dat"},
        {local + "\\mail\\omailbase.dat", opera.profile + "/mail/omailbase.dat"},
        {local + "\\mail\\store\\account1\\inbox.mbs",
         opera.profile + "/mail/store/account1/inbox.mbs"},
        {local + "\\widgets\\widgets.dat", opera.profile + "/widgets/widgets.dat"},
        {program + "\\operadef6.ini", opera.program + "/operadef6.ini"},
        {program + "\\program\\plugins\\npdummy.dll", opera.program + "/plugins/npdummy.dll"},
    };
    QVERIFY(writeWindowsArchive(m_backups + '/' + ArchiveOfOpera, landing.keys()));
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QStringList expected;
    for (auto it = landing.cbegin(); it != landing.cend(); ++it) {
        QFile file(it.value());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.value()));
        QCOMPARE(file.readAll(), (it.key() + '\n').toUtf8());
        expected << QDir(m_root->path()).relativeFilePath(it.value());
    }
    expected.sort();
    // Nothing else changes: no file under its stored name, no folder named with a backslash,
    // none where the installation's backslash would have split its folder.
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), expected);
    QVERIFY(!QFileInfo::exists(m_root->filePath("home/anna/we")));
}

// A profile zipped from the home folder by another tool, folder entries and its own host
// byte included: "All" brings back every file it holds, with the archive's bytes.
void RestoreTest::archiveOfAnotherToolRestoresAll_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments"); // the archive and the folder follow
    QTest::newRow("zip") << "zip" << QStringList{"-rq"};
    QTest::newRow("7z") << "7z" << QStringList{"a", "-tzip", "-bd", "-bso0"};
}

void RestoreTest::archiveOfAnotherToolRestoresAll() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    QProcess zip;
    zip.setWorkingDirectory(QFileInfo(opera.profile).path());
    zip.start(tool, arguments + QStringList{archive, ".opera"});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    const auto zipped = ProfileTree::contents(opera.profile);
    for (const char* file : {"bookmarks.adr", "mail/store/account1/résumé", "wand.dat",
                             "widgets/clock/index.html", "Zürich.adr"})
        QVERIFY(QFile::remove(opera.profile + '/' + file));
    QVERIFY(ProfileTree::write(opera.profile + "/mail/omailbase.dat", "changed since"));

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(changedFiles(zipped, ProfileTree::contents(opera.profile)), QStringList());
}

namespace {

// What a user zipped by hand.
enum HandMade {
    HomeWithOtherSettings, // zip -r of a home folder holding other programs' settings too
    HomeWithTwoProfiles,   // zip -r of a home folder holding two Opera profiles
    HomeWithThreeProfiles, // zip -r of a home folder holding three Opera profiles
    HomeWithASourceTree,   // zip -r of a home folder: a profile without mail or widgets, a
                           // mail program's source in "src/opera/mail"
    MailFromInside,        // zip -r . from inside the profile's mail folder
};

} // namespace

// Archives zipped by hand are read by the marks Opera's folders bear: the one profile folder
// comes back, other programs' files are named and left in the archive, two profiles are refused,
// and a mail folder goes to the mail folder. Nothing else changes.
void RestoreTest::handMadeArchiveIsReadByItsMarks_data() {
    QTest::addColumn<int>("handMade");
    QTest::addColumn<int>("item");
    QTest::newRow("home with other settings, All")
        << int(HomeWithOtherSettings) << int(RestoreItems::All);
    QTest::newRow("home with two profiles, All")
        << int(HomeWithTwoProfiles) << int(RestoreItems::All);
    QTest::newRow("home with three profiles, All")
        << int(HomeWithThreeProfiles) << int(RestoreItems::All);
    QTest::newRow("home with a source tree named opera, All")
        << int(HomeWithASourceTree) << int(RestoreItems::All);
    QTest::newRow("home with a source tree named opera, Mail")
        << int(HomeWithASourceTree) << int(RestoreItems::Mail);
    QTest::newRow("mail from inside, All") << int(MailFromInside) << int(RestoreItems::All);
    QTest::newRow("mail from inside, Mail") << int(MailFromInside) << int(RestoreItems::Mail);
}

void RestoreTest::handMadeArchiveIsReadByItsMarks() {
    QFETCH(int, handMade);
    QFETCH(int, item);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString home = QFileInfo(opera.profile).path();
    const QString archive = m_backups + "/home.zip";
    QStringList others;
    if (handMade == HomeWithOtherSettings) {
        others = {".mozilla/firefox/profiles.ini", ".mozilla/firefox/x1.default/prefs.js",
                  ".mozilla/plugins/libflashplayer.so", "Documents/budget.ini",
                  "Documents/mail/old.eml"};
        for (const QString& file : others)
            QVERIFY(ProfileTree::write(home + '/' + file));
    }
    if (handMade == HomeWithASourceTree) {
        QVERIFY(QDir(opera.profile + "/mail").removeRecursively());
        QVERIFY(QDir(opera.profile + "/widgets").removeRecursively());
        others = {"src/opera/mail/Makefile", "src/opera/mail/smtp.c"};
        for (const QString& file : others)
            QVERIFY(ProfileTree::write(home + '/' + file));
    }
    const ProfileTree next(m_root->path(), "opera-next");
    if (handMade != HomeWithTwoProfiles && handMade != HomeWithThreeProfiles)
        QVERIFY(QDir(next.profile).removeRecursively());
    const ProfileTree beta(m_root->path(), "opera-beta");
    if (handMade != HomeWithThreeProfiles)
        QVERIFY(QDir(beta.profile).removeRecursively());
    const QString zipped = handMade == MailFromInside ? opera.profile + "/mail" : home;
    // What the archive holds, as find selects it.
    const judges::ToolRun listed = judges::run("find", {".", "-type", "f"}, zipped);
    QVERIFY(listed.ok);
    const qsizetype files = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts).size();
    QVERIFY(judges::run("zip", {"-rq", archive, "."}, zipped).ok);
    const auto profile = ProfileTree::contents(opera.profile);
    const bool hasMail = handMade != HomeWithASourceTree;
    QVERIFY(QFile::remove(opera.profile + "/bookmarks.adr"));
    if (hasMail) {
        for (const char* file : {"mail/store/account1/résumé", "mail/accounts.ini"})
            QVERIFY(QFile::remove(opera.profile + '/' + file));
    }
    const auto before = snapshot(m_root->path());

    restore(opera, "home.zip", {item});
    if (handMade == HomeWithTwoProfiles || handMade == HomeWithThreeProfiles) {
        // The profiles are named as zip stored them, in its order.
        QStringList named;
        for (const QString& name : archivedNames(archive)) {
            if (name.endsWith("/wand.dat") && name.count('/') == 1)
                named << '"' + QFileInfo(name).path() + '"';
        }
        QCOMPARE(named.size(), handMade == HomeWithTwoProfiles ? 2 : 3);
        QCOMPARE(status(), handMade == HomeWithTwoProfiles
                               ? twoProfilesRefused(archive, named[0].mid(1).chopped(1),
                                                    named[1].mid(1).chopped(1))
                               : "The restore failed: the archive " + archive +
                                     " holds 3 profile folders, " + named[0] + ", " + named[1] +
                                     " and " + named[2] +
                                     ", so nothing was restored: it must hold one.");
        QCOMPARE(m_extracts, 0);
        QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
        return;
    }
    QCOMPARE(m_dialogs->errors, QStringList());
    QStringList restored;
    if (hasMail)
        restored << "mail/accounts.ini"
                 << "mail/store/account1/résumé";
    if (handMade == HomeWithASourceTree) {
        // The source tree is no local folder: it is named, and nothing comes into the profile's
        // mail folder.
        if (item == RestoreItems::All) {
            QVERIFY2(status().startsWith("Restore is Complete. ") &&
                         status().contains("\"src/opera/mail/Makefile\"") &&
                         status().contains("\"src/opera/mail/smtp.c\""),
                     qPrintable(status()));
            restored << "bookmarks.adr";
        } else {
            QCOMPARE(status(), "Restore is Complete. Mail: not in this archive.");
        }
        QVERIFY(!QFileInfo::exists(opera.profile + "/mail"));
    } else if (handMade == HomeWithOtherSettings) {
        // Every file of the home but the profile's is named as not restored, and none of them
        // lands in the program folder.
        QVERIFY2(status().startsWith(
                     QString("Restore is Complete. %1 entries outside the folders of the "
                             "installation were not restored: ")
                         .arg(files - ProfileTree::contents(opera.profile).size())),
                 qPrintable(status()));
        restored << "bookmarks.adr";
    } else {
        QCOMPARE(status(), "Restore is Complete");
    }
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), [&] {
        QStringList paths;
        for (const QString& file : restored)
            paths << QDir(m_root->path()).relativeFilePath(opera.profile + '/' + file);
        paths.sort();
        return paths;
    }());
    const auto after = ProfileTree::contents(opera.profile);
    for (const QString& file : restored)
        QCOMPARE(after.value(file), profile.value(file));
}

namespace {

// How the archive of the installation "opera" was made.
enum Layout {
    BackupOfOneFolder,   // Start Backup, the profile in one folder
    BackupOfTwoFolders,  // Start Backup, the local kinds in a local folder apart
    BackupOfSettings,    // Start Backup of a profile of ".ini" and ".adr" files only
    MadeOnWindows,       // the Windows program's layout
    ZippedWithItsName,   // zip -r opera, from the folder above
    SevenZippedWithName, // 7z a opera, from the folder above
    ZippedFromInside     // zip -r ., from inside the profile
};

// Where the archive is restored into.
enum Target { Itself, Sibling, SiblingWithLocalApart, SiblingWithoutProgram };

} // namespace

RestoreTest::TArchived RestoreTest::makeArchive(int layout, const ProfileTree& source,
                                                const QString& sourceLocal) {
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    TArchived archived;
    if (layout == BackupOfOneFolder || layout == BackupOfTwoFolders || layout == BackupOfSettings) {
        backUpThroughTheBox(0);
        // What the backup took, as unzip reads it back.
        const auto [profile, localInProfile] =
            splitLocalKinds(archivedBelow(archive, ArchiveForms::WithoutRoot(source.profile)));
        archived.profile = profile;
        archived.local = layout == BackupOfTwoFolders
                             ? archivedBelow(archive, ArchiveForms::WithoutRoot(sourceLocal))
                             : localInProfile;
        archived.program = archivedBelow(archive, ArchiveForms::WithoutRoot(source.program));
        return archived;
    }
    const auto [profile, local] = splitLocalKinds(ProfileTree::contents(source.profile));
    if (layout == MadeOnWindows) {
        const QString roaming = "Users\\anna\\AppData\\Roaming\\Opera\\Opera\\";
        const QString localFolder = "Users\\anna\\AppData\\Local\\Opera\\Opera\\";
        const QString program = "Program Files\\Opera\\";
        const auto windows = [](QString path) { return path.replace('/', '\\'); };
        const auto taken = [](const QString& path) {
            return path.endsWith(".ini") || path.endsWith(".adr") || path.endsWith(".dat");
        };
        QMap<QString, QByteArray> entries;
        for (auto it = profile.cbegin(); it != profile.cend(); ++it) {
            if (taken(it.key()) && !it.key().startsWith("cache/") &&
                !it.key().startsWith("opcache/")) {
                entries.insert(roaming + windows(it.key()), it.value());
                archived.profile.insert(it.key(), it.value());
            }
        }
        for (auto it = local.cbegin(); it != local.cend(); ++it)
            entries.insert(localFolder + windows(it.key()), it.value());
        archived.local = local;
        const auto programFiles = ProfileTree::contents(source.program);
        for (auto it = programFiles.cbegin(); it != programFiles.cend(); ++it) {
            const bool plugIn = it.key().startsWith("plugins/");
            if (!plugIn && !(it.key().endsWith(".ini") || it.key().endsWith(".adr")))
                continue;
            entries.insert(program + (plugIn ? "program\\" : "") + windows(it.key()), it.value());
            archived.program.insert(it.key(), it.value());
        }
        [&] { QVERIFY(writeWindowsArchive(archive, entries)); }();
        return archived;
    }
    // By hand: the whole profile folder, whatever it holds.
    archived.profile = profile;
    archived.local = local;
    if (layout == ZippedFromInside) {
        [&] { QVERIFY(judges::run("zip", {"-rq", archive, "."}, source.profile).ok); }();
        return archived;
    }
    // A copy named "opera", as ~/.config/opera is, whose name begins "operaprefs.ini".
    const QString above = m_root->filePath("hand");
    QDir().mkpath(above);
    [&] {
        QVERIFY(judges::run("cp", {"-a", source.profile, "opera"}, above).ok);
        if (layout == ZippedWithItsName)
            QVERIFY(judges::run("zip", {"-rq", archive, "opera"}, above).ok);
        else
            QVERIFY(judges::run("7z", {"a", "-tzip", "-bd", "-bso0", archive, "opera"}, above).ok);
        QVERIFY(QDir(above + "/opera").removeRecursively());
    }();
    return archived;
}

// Every layout a user brings, restored with "All" into the installation it came from and into
// a sibling with one profile folder, with a local folder apart and without a program folder:
// each of the target's folders then holds what the archive holds for it, byte for byte, and
// nothing outside them changes.
void RestoreTest::everyLayoutRestoresIntoEveryTarget_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("target");
    const QList<std::pair<const char*, Layout>> layouts = {
        {"backup", BackupOfOneFolder},
        {"backup of a local folder apart", BackupOfTwoFolders},
        {"backup of settings files only", BackupOfSettings},
        {"made on Windows", MadeOnWindows},
        {"zip of the folder", ZippedWithItsName},
        {"7z of the folder", SevenZippedWithName},
        {"zip from inside the folder", ZippedFromInside}};
    const QList<std::pair<const char*, Target>> targets = {
        {"itself", Itself},
        {"sibling", Sibling},
        {"sibling with a local folder apart", SiblingWithLocalApart},
        {"sibling without a program folder", SiblingWithoutProgram}};
    for (const auto& [layoutName, layout] : layouts) {
        for (const auto& [targetName, target] : targets)
            QTest::addRow("%s into %s", layoutName, targetName) << int(layout) << int(target);
    }
}

void RestoreTest::everyLayoutRestoresIntoEveryTarget() {
    QFETCH(int, layout);
    QFETCH(int, target);
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    QString sourceLocal = opera.profile;
    if (layout == BackupOfTwoFolders) {
        sourceLocal = m_root->filePath("home/anna/.cache/opera");
        QDir().mkpath(sourceLocal);
        for (const char* tree : {"/mail", "/widgets"})
            QVERIFY(QDir().rename(opera.profile + tree, sourceLocal + tree));
    }
    if (layout == BackupOfSettings) {
        for (const QString& file : ProfileTree::contents(opera.profile).keys()) {
            if (!(file == "operaprefs.ini" || (file.endsWith(".adr") && !file.contains('/'))))
                QVERIFY(QFile::remove(opera.profile + '/' + file));
        }
    }
    SeedInstallation into{next.name, next.profile, next.profile, next.program};
    if (target == Itself)
        into = {opera.name, sourceLocal, opera.profile, opera.program};
    if (target == SiblingWithLocalApart)
        into.local = m_root->filePath("home/anna/.cache/opera-next");
    if (target == SiblingWithoutProgram)
        into.program.clear();
    QList<SeedInstallation> records{{opera.name, sourceLocal, opera.profile, opera.program}};
    if (target != Itself)
        records << into;
    seedSettings(records, {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    const TArchived archived = makeArchive(layout, opera, sourceLocal);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!archived.profile.isEmpty());
    // Every file the restore must bring back is stale beforehand.
    const QList<std::pair<QString, const QMap<QString, QByteArray>*>> folders = {
        {into.roaming, &archived.profile},
        {into.local, &archived.local},
        {into.program, &archived.program}};
    for (const auto& [folder, files] : folders) {
        for (const QString& file : files->keys()) {
            if (!folder.isEmpty())
                QVERIFY(ProfileTree::write(folder + '/' + file, "stale"));
        }
    }
    const auto before = snapshot(m_root->path());

    restoreThroughTheBoxes(records.size() - 1, ArchiveOfOpera, {RestoreItems::All});
    const bool programLeftOut = into.program.isEmpty() && !archived.program.isEmpty();
    QCOMPARE(status(), programLeftOut ? "Restore is Complete. All: the program's files not "
                                        "restored, the installation has no program folder."
                                      : "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QStringList written{into.roaming, into.local};
    if (!into.program.isEmpty())
        written << into.program;
    for (const auto& [folder, files] : folders) {
        if (folder.isEmpty())
            continue;
        const auto landed = ProfileTree::contents(folder);
        for (auto it = files->cbegin(); it != files->cend(); ++it)
            QCOMPARE(landed.value(it.key()), it.value());
    }
    QCOMPARE(outside(changedFiles(before, snapshot(m_root->path())), m_root->path(), written),
             QStringList());
}

// An installation set up without a program folder, which backs up its profile alone, gets the
// profile of a backup that holds a program folder too; the program's files stay in the archive,
// and the outcome says why.
void RestoreTest::installationWithoutAProgramFolderGetsItsProfile_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("All") << int(RestoreItems::All)
                         << "Restore is Complete. All: the program's files not restored, the "
                            "installation has no program folder.";
    QTest::newRow("Plug-ins") << int(RestoreItems::PlugIns)
                              << "Restore is Complete. Plug-ins: the program's files not "
                                 "restored, the installation has no program folder.";
    QTest::newRow("Bookmarks") << int(RestoreItems::Bookmarks) << "Restore is Complete";
}

void RestoreTest::installationWithoutAProgramFolderGetsItsProfile() {
    QFETCH(int, item);
    QFETCH(QString, outcome);
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    seedSettings({{opera.name, opera.profile, opera.profile, opera.program},
                  {next.name, next.profile, next.profile, QString()}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    backUpThroughTheBox(0);
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const auto profileArchived = archivedBelow(archive, ArchiveForms::WithoutRoot(opera.profile));
    QVERIFY(!archivedBelow(archive, ArchiveForms::WithoutRoot(opera.program)).isEmpty());
    const auto before = snapshot(m_root->path());

    restoreThroughTheBoxes(1, ArchiveOfOpera, {item});
    QCOMPARE(status(), outcome);
    QCOMPARE(m_dialogs->errors, QStringList());
    const auto landed = ProfileTree::contents(next.profile);
    for (auto it = profileArchived.cbegin(); it != profileArchived.cend(); ++it) {
        const bool taken = item == RestoreItems::All ||
                           (item == RestoreItems::Bookmarks && it.key() == "bookmarks.adr");
        if (taken)
            QCOMPARE(landed.value(it.key()), it.value());
    }
    // Only the profile's files changed, every one of them in the chosen installation's folder.
    QCOMPARE(
        outside(changedFiles(before, snapshot(m_root->path())), m_root->path(), {next.profile}),
        QStringList());
}

// A record whose folder is not a full path, or still holds the "~" it was typed with, would have
// its files written below the chosen volume's root or the working folder, where no installation
// looks. It is refused before anything is read or written.
void RestoreTest::folderThatIsNotAFullPathIsRefused_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("reasons");
    const auto refusal = [](const QString& role, const QString& folder) {
        return "The " + role + " folder \"" + folder +
               "\" is not a full path: set it on the Setup page as a folder that begins with "
               "\"/\", or with \"~\" for the home folder";
    };
    QTest::newRow("profile below ~") << "~/.opera-next"
                                     << "~/.opera-next"
                                     << "" << QStringList{refusal("profile", "~/.opera-next")};
    QTest::newRow("profile relative to the working folder")
        << "home/anna/.opera-next"
        << "home/anna/.opera-next"
        << "/opt/opera-next" << QStringList{refusal("profile", "home/anna/.opera-next")};
    QTest::newRow("program relative")
        << "<next>"
        << "<next>"
        << "usr/lib/opera-next" << QStringList{refusal("program", "usr/lib/opera-next")};
    QTest::newRow("local apart and relative")
        << "local/opera-next"
        << "<next>"
        << "" << QStringList{refusal("local", "local/opera-next")};
}

void RestoreTest::folderThatIsNotAFullPathIsRefused() {
    QFETCH(QString, local);
    QFETCH(QString, roaming);
    QFETCH(QString, program);
    QFETCH(QStringList, reasons);
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    const auto spelled = [&next](QString folder) { return folder.replace("<next>", next.profile); };
    const QString workingFolder = QDir::currentPath();
    const auto backToWork = qScopeGuard([&workingFolder] { QDir::setCurrent(workingFolder); });
    QVERIFY(QDir::setCurrent(m_root->path()));
    seedSettings({{opera.name, opera.profile, opera.profile, opera.program},
                  {next.name, spelled(local), spelled(roaming), spelled(program)}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    backUpThroughTheBox(0);
    chooseVolume();
    const auto before = snapshot(m_root->path());

    restoreThroughTheBoxes(1, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Mail});
    QCOMPARE(status(), "The restore failed: " + reasons.join("; ") + '.');
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details, QStringList{reasons.join('\n')});
    QCOMPARE(m_extracts, 0);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
    QVERIFY(!m_form->OperationGuard->isRunning());
}

void RestoreTest::installationWithoutAProfileFolderIsRefused_data() {
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<bool>("refused");
    QTest::newRow("All") << QList<int>{RestoreItems::All} << true;
    QTest::newRow("Bookmarks") << QList<int>{RestoreItems::Bookmarks} << true;
    QTest::newRow("Plug-ins and Mail")
        << QList<int>{RestoreItems::PlugIns, RestoreItems::Mail} << true;
    // The plug-ins alone go into the program folder, which the installation has.
    QTest::newRow("Plug-ins") << QList<int>{RestoreItems::PlugIns} << false;
}

// Auto Setup found only the program of the installation restored into.
void RestoreTest::installationWithoutAProfileFolderIsRefused() {
    QFETCH(QList<int>, items);
    QFETCH(bool, refused);
    const ProfileTree opera(m_root->path(), "opera");
    const ProfileTree next(m_root->path(), "opera-next");
    seedSettings({{opera.name, opera.profile, opera.profile, opera.program},
                  {next.name, QString(), QString(), next.program}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openForm();
    backUpThroughTheBox(0);
    QVERIFY(QFile::remove(next.program + "/plugins/libnpdummy.so"));
    const auto before = snapshot(m_root->path());

    restoreThroughTheBoxes(1, ArchiveOfOpera, items);
    QCOMPARE(m_dialogs->messages, QStringList());
    QVERIFY(m_host->Shown.isEmpty());
    if (refused) {
        QCOMPARE(status(), "The installation \"opera-next\" has no profile folder set up, so "
                           "nothing was restored: choose its profile folder on the Setup page.");
        QCOMPARE(m_extracts, 0);
        QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
        return;
    }
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(ProfileTree::contents(next.program + "/plugins"),
             ProfileTree::contents(opera.program + "/plugins"));
}

void RestoreTest::entryNotWrittenIsNamedWithItsReason_data() {
    // In the entries and the lines, {me} stands for the profile's archive form and {outside} for
    // a folder of the test's own, outside the installation, by its absolute name. Every entry
    // named holds a file the restore does not write; the others are restored.
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("named");
    const QString link = "it is a symbolic link, and links are never created from an archive";
    QTest::newRow("link") << int(RestoreItems::All)
                          << QStringList{"{me}/bookmarks.adr", "{me}/contacts.adr",
                                         "{me}/notes.adr"}
                          << QStringList{"{me}/contacts.adr"}
                          << QStringList{"{me}/contacts.adr (" + link + ")"};
    // Entries stored with a root are outside every folder of the installation: no failure of
    // what was restored, but named.
    const QString outsideOne = "1 entry outside the folders of the installation was not restored: ";
    QTest::newRow("absolute names, All")
        << int(RestoreItems::All)
        << QStringList{"{me}/bookmarks.adr", "{outside}/x", "{outside}/cron/", "{me}/notes.adr"}
        << QStringList() << QStringList{outsideOne + "\"{outside}/x\""};
    QTest::newRow("absolute names, an item")
        << int(RestoreItems::Bookmarks)
        << QStringList{"{me}/contacts.adr", "/{me}/bookmarks.adr", "/{me}/contacts.adr",
                       "{outside}/x"}
        << QStringList()
        << QStringList{"Bookmarks: not in this archive", outsideOne + "\"/{me}/bookmarks.adr\""};
}

void RestoreTest::entryNotWrittenIsNamedWithItsReason() {
    QFETCH(int, item);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, links);
    QFETCH(QStringList, named);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString volume = chooseVolume();
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    const QString elsewhere = m_root->filePath("outside");
    for (QStringList* texts : {&entries, &links, &named})
        texts->replaceInStrings("{me}", form).replaceInStrings("{outside}", elsewhere);
    QVERIFY(writeArchive(m_backups + '/' + ArchiveOfOpera, entries, links));
    const QString profile = volume + '/' + form;
    QVERIFY(QDir().mkpath(profile));
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {item});
    if (links.isEmpty()) {
        QCOMPARE(status(), "Restore is Complete. " + named.join("; ") + '.');
        QCOMPARE(m_dialogs->errors, QStringList());
    } else {
        // How many were restored, then each file not restored by its path on the volume.
        QStringList lines{QString("%1 of %2 files were restored: the files listed were not "
                                  "restored, the others are complete")
                              .arg(entries.size() - links.size())
                              .arg(entries.size())};
        for (const QString& line : named)
            lines << volume + '/' + line;
        QCOMPARE(status(), "The restore failed: " + lines.join("; ") + '.');
        QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
        QCOMPARE(m_dialogs->details, QStringList{lines.join('\n')});
    }
    QVERIFY(m_host->Shown.isEmpty());
    // Every other file the item takes is restored, and nothing lands anywhere else.
    QStringList restored;
    for (const QString& entry : entries) {
        const bool taken = item == RestoreItems::All || entry.endsWith("/bookmarks.adr");
        if (taken && entry.startsWith(form + '/') && !links.contains(entry))
            restored << entry.mid(form.size() + 1);
    }
    const auto landed = ProfileTree::contents(profile);
    QCOMPARE(landed.keys(), restored);
    QCOMPARE(outside(changedFiles(before, snapshot(m_root->path())), m_root->path(), {profile}),
             QStringList());
}

void RestoreTest::refusedWriteNamesItsReason_data() {
    QTest::addColumn<bool>("readOnly"); // else a folder stands where the plug-in goes
    // The program's files in the plug-ins folder that the restore cannot write.
    QTest::addColumn<QStringList>("refused");
    // The reason; empty where it is the system's, as a tool of the system reports it for the
    // same write.
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only program folder")
        << true << QStringList{"plugins/libnpdummy.so", "plugins/readme"} << QString();
    QTest::newRow("folder in the file's place")
        << false << QStringList{"plugins/libnpdummy.so"} << "a folder of that name is in the way";
}

// Files of a restore that the file system refuses are named, each with its reason.
void RestoreTest::refusedWriteNamesItsReason() {
    QFETCH(bool, readOnly);
    QFETCH(QStringList, refused);
    QFETCH(QString, reason);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const QString plugins = opera.program + "/plugins";
    const QString plugin = plugins + "/libnpdummy.so";
    QVERIFY(QFile::remove(plugin));
    // The superuser writes into any folder its mode forbids; one marked immutable refuses it too.
    const bool superuser = geteuid() == 0;
    if (readOnly) {
        QProcess lock;
        lock.start(superuser ? "chattr" : "chmod", {superuser ? "+i" : "a-w", plugins});
        QVERIFY(lock.waitForFinished(30000));
        QCOMPARE(lock.exitCode(), 0);
    } else {
        QVERIFY(QDir().mkpath(plugin + "/kept"));
    }
    const auto unlock = qScopeGuard([&] {
        if (readOnly)
            QProcess::execute(superuser ? "chattr" : "chmod", {superuser ? "-i" : "u+w", plugins});
    });
    if (reason.isEmpty()) {
        // What the system says to a program that writes the plug-in there.
        QProcess dd;
        dd.start("dd", {"if=/dev/null", "of=" + plugin});
        QVERIFY(dd.waitForFinished(30000));
        QVERIFY(dd.exitCode() != 0);
        const QString said = QString::fromUtf8(dd.readAllStandardError()).trimmed();
        reason = said.mid(said.lastIndexOf(": ") + 2);
        QVERIFY(!reason.isEmpty());
    }

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    const QStringList lines = m_dialogs->details.first().split('\n').mid(1);
    QVERIFY2(m_dialogs->details.first().startsWith(
                 QString("%1 of ").arg(archivedNames(m_backups + '/' + ArchiveOfOpera)
                                           .filter(QRegularExpression("[^/]$"))
                                           .size() -
                                       refused.size())),
             qPrintable(m_dialogs->details.first()));
    QCOMPARE(lines.size(), refused.size());
    for (int i = 0; i < refused.size(); ++i) {
        const QString entry = opera.program + '/' + refused[i];
        // The library may say which step failed before the system's reason.
        const QRegularExpression line("^" + QRegularExpression::escape(entry) + " \\([^()]*" +
                                      QRegularExpression::escape(reason) + "\\)$");
        QVERIFY2(line.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    }
    QVERIFY(m_host->Shown.isEmpty());
}

// The chosen volume's folder is missing: every extract of "All" fails alike in the engine, and
// the user is told once, in the program's box, with the engine's reason.
void RestoreTest::failedExtractIsOneBox() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const QString volume = m_root->filePath("gone");
    m_form->DriveComboBox1->addItem(volume + '/');
    m_form->DriveComboBox1->setCurrentIndex(m_form->DriveComboBox1->count() - 1);
    const auto before = snapshot(m_root->path());

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    const QStringList lines{QString("none of the %1 files was restored")
                                .arg(archivedNames(m_backups + '/' + ArchiveOfOpera)
                                         .filter(QRegularExpression("[^/]$"))
                                         .size()),
                            "All: Extract directory '" + volume + "/' must exist"};
    QCOMPARE(m_host->Shown.size() + m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details, QStringList{lines.join('\n')});
    QCOMPARE(status(), "The restore failed: " + lines.join("; ") + '.');
    QCOMPARE(changedFiles(before, snapshot(m_root->path())), QStringList());
}

// An entry whose write fails is named, even where an entry the restore leaves out is stored
// under the very name at which the failed one was to land.
void RestoreTest::failedWriteIsNamedBesideALeftOutEntryOfItsName() {
    const ProfileTree me(m_root->path(), "opera", "me");
    createForm({&me});
    const QString volume = chooseVolume();
    const QString form = ArchiveForms::WithoutRoot(me.profile);
    // The profile is stored in a folder named "*": the library's match of that folder takes
    // every entry, and the restore leaves out those beyond it, here one stored under the name
    // at which the profile's readme lands.
    const QString archive = "crafted_12-12-2026.zip";
    QVERIFY(writeArchive(m_backups + '/' + archive,
                         {"*/operaprefs.ini", "*/readme.txt", form + "/readme.txt"}));
    const QString profile = volume + '/' + form;
    QVERIFY(QDir().mkpath(profile + "/readme.txt/kept"));
    const auto before = snapshot(m_root->path());

    restore(me, archive, {RestoreItems::All});
    // The left-out entry is named apart, as one outside the installation's folders.
    const QStringList named{
        "1 of 2 files were restored: the files listed were not restored, the others are complete",
        profile + "/readme.txt (a folder of that name is in the way)",
        "1 entry outside the folders of the installation was not restored: \"" + form +
            "/readme.txt\""};
    QCOMPARE(status(), "The restore failed: " + named.join("; ") + '.');
    QCOMPARE(m_dialogs->details, QStringList{named.join('\n')});
    QVERIFY(QFileInfo(profile + "/readme.txt/kept").isDir());
    QCOMPARE(ProfileTree::contents(profile).value("operaprefs.ini"),
             QByteArray("*/operaprefs.ini\n"));
    QCOMPARE(outside(changedFiles(before, snapshot(m_root->path())), m_root->path(), {profile}),
             QStringList());
}

void RestoreTest::completeOnlyWithEveryEntryAtItsDestination_data() {
    // A profile file that the library is made to write somewhere else, saying nothing of it.
    QTest::addColumn<QString>("diverted");
    QTest::newRow("every entry where it belongs") << QString();
    QTest::newRow("one entry written elsewhere") << "bookmarks.adr";
}

// "Restore is Complete" only when every file the archive holds for the installation is there, as
// the archive holds it.
void RestoreTest::completeOnlyWithEveryEntryAtItsDestination() {
    QFETCH(QString, diverted);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    const QString volume = chooseVolume();
    const QString profileForm = ArchiveForms::WithoutRoot(opera.profile);
    const QString programForm = ArchiveForms::WithoutRoot(opera.program);
    TZWEvents& events = m_form->ZipWright1->Events();
    const TSetExtNameEvent answer = events.OnSetExtName;
    events.OnSetExtName = [&](TCustomZipWright* sender, QString& name, bool& changed) {
        answer(sender, name, changed);
        if (!diverted.isEmpty() && name == profileForm + '/' + diverted)
            name = "elsewhere/" + diverted;
    };

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    auto profile = archivedBelow(archive, profileForm);
    const auto program = archivedBelow(archive, programForm);
    QVERIFY(profile.contains("bookmarks.adr") && !program.isEmpty());
    QCOMPARE(ProfileTree::contents(volume + '/' + programForm), program);
    if (diverted.isEmpty()) {
        QCOMPARE(status(), "Restore is Complete");
        QCOMPARE(ProfileTree::contents(volume + '/' + profileForm), profile);
        return;
    }
    const int files = int(profile.size() + program.size());
    QCOMPARE(status(), QString("The restore failed: %1 of %2 files were restored: the files listed "
                               "were not restored, the others are complete; ")
                               .arg(files - 1)
                               .arg(files) +
                           volume + '/' + profileForm + '/' + diverted + " (not written).");
    QCOMPARE(ProfileTree::contents(volume + "/elsewhere").keys(), QStringList{diverted});
    profile.remove(diverted);
    QCOMPARE(ProfileTree::contents(volume + '/' + profileForm), profile);
}

void RestoreTest::entriesTheChangedArchiveLacksAreNamed_data() {
    // What the archive holds when the extracts read it, after the restore read its directory.
    QTest::addColumn<QStringList>("extracted");
    QTest::newRow("its first entry") << QStringList{"bookmarks.adr"};
    QTest::newRow("its last entry, first") << QStringList{"notes.adr"};
}

// The archive is replaced once the restore has read its directory: the entries listed there that
// no extract offers are named, and the restore is not complete.
void RestoreTest::entriesTheChangedArchiveLacksAreNamed() {
    QFETCH(QStringList, extracted);
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QString volume = chooseVolume();
    const QString form = ArchiveForms::WithoutRoot(opera.profile);
    const QStringList listed{"bookmarks.adr", "contacts.adr", "notes.adr"};
    const QString archive = m_backups + '/' + ArchiveOfOpera;
    const QString changed = m_backups + "/changed.zip";
    QVERIFY(writeArchive(
        archive, QStringList(listed).replaceInStrings(QRegularExpression("^"), form + '/')));
    QVERIFY(writeArchive(
        changed, QStringList(extracted).replaceInStrings(QRegularExpression("^"), form + '/')));
    TZWEvents& events = m_form->ZipWright1->Events();
    bool replaced = false;
    events.OnDirUpdate = [&](TCustomZipWright*) {
        if (replaced)
            return;
        QFile::remove(archive);
        replaced = QFile::rename(changed, archive);
    };

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY(replaced);
    QStringList named{QString("%1 of %2 files were restored: the files listed were not restored, "
                              "the others are complete")
                          .arg(extracted.size())
                          .arg(listed.size())};
    for (const QString& file : listed) {
        if (!extracted.contains(file))
            named << volume + '/' + form + '/' + file + " (not written)";
    }
    QCOMPARE(status(), "The restore failed: " + named.join("; ") + '.');
    QCOMPARE(ProfileTree::contents(volume + '/' + form).keys(), extracted);
}

// The engine's boxes that only report are the restore's to show; a question is still the user's.
void RestoreTest::passwordPromptStillReachesTheUser() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const QByteArray bookmarks = ProfileTree::contents(opera.profile).value("bookmarks.adr");
    QProcess zip;
    zip.setWorkingDirectory("/");
    zip.start("zip", {"-q", "-P", "secret", m_backups + '/' + ArchiveOfOpera,
                      ArchiveForms::WithoutRoot(opera.profile) + "/bookmarks.adr"});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    QVERIFY(ProfileTree::write(opera.profile + "/bookmarks.adr", "changed since"));
    m_host->Answer(mrOk, "secret");

    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_host->Shown.size(), 1);
    QCOMPARE(DialogKindOf(m_host->Shown.first().DialogValue), qint32(dkPassword));
    QCOMPARE(ProfileTree::contents(opera.profile).value("bookmarks.adr"), bookmarks);
    QCOMPARE(m_dialogs->messages, QStringList());
}

KESTRUNE_TEST_MAIN(QApplication, RestoreTest)
#include "tst_restore.moc"
