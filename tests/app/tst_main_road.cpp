// A new user's main road through the window, in one go, offscreen: a home with two
// installations, Auto Setup from its button, a backup of one of them chosen in the Backup box,
// restores of "All" into it and of "All" and "Mail" into the other, and an installation typed
// by hand on the Setup page, backed up and restored. Archives are judged by find, unzip and
// Python's zipfile; every restored file by the archive's own bytes.
#include "BackupCommand.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "MainForm.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "TableCursor.h"
#include "ZipComboBox.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/StatusChecks.h"
#include "support/WindowRoad.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <map>

namespace {

const QDate BackupDay(2026, 12, 12);

// Stored name -> hash of the files below the folders, named as the backup stores them.
std::map<QString, QByteArray> onDisk(const QStringList& folders) {
    std::map<QString, QByteArray> files;
    for (const QString& folder : folders) {
        const auto contents = ProfileTree::contents(folder);
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            files[(folder + '/' + it.key()).mid(1)] =
                QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex();
    }
    return files;
}

// The stored names of `files` below the folder `from`, moved below `to`.
std::map<QString, QByteArray> movedTo(const std::map<QString, QByteArray>& files,
                                      const QString& from, const QString& to) {
    std::map<QString, QByteArray> moved;
    const QString prefix = from.mid(1) + '/';
    for (const auto& [name, hash] : files) {
        if (name.startsWith(prefix))
            moved[to.mid(1) + '/' + name.mid(prefix.size())] = hash;
    }
    return moved;
}

// The sibling's folders once the archive's files of `from` are restored into them: what they hold
// now, with the archive's file written over each of its place.
std::map<QString, QByteArray> restoredInto(const std::map<QString, QByteArray>& archived,
                                           const ProfileTree& from, const ProfileTree& into) {
    std::map<QString, QByteArray> expected = onDisk({into.profile, into.program});
    for (const auto& moved : {movedTo(archived, from.profile, into.profile),
                              movedTo(archived, from.program, into.program)})
        for (const auto& [name, hash] : moved)
            expected[name] = hash;
    return expected;
}

bool makeExecutable(const QString& path) {
    return ProfileTree::write(path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class MainRoadTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void autoSetupBackupAndRestoresThroughTheWindow();
    void profileWithoutMailIntoASiblingWithItsOwnLocalFolder();
    void handMadeArchiveAfterAutoSetup_data();
    void handMadeArchiveAfterAutoSetup();
    void folderThatHoldsTheHomeIsRefusedAndTheRoadGoesOn_data();
    void folderThatHoldsTheHomeIsRefusedAndTheRoadGoesOn();

private:
    // A realistic installation: the usual profile, a mail store of several messages and a
    // program folder whose program is executable.
    std::unique_ptr<ProfileTree> installation(const QString& name);
    // Backs up the installation chosen by its name in the Backup box; the archive's name.
    QString backUpThroughTheBox(const QString& name);
    void restoreThroughTheBox(const QString& name, const QString& archive, const QList<int>& items);
    // Runs Auto Setup from its button on the test's volume and picks the backup folder with its
    // button, as a new user does.
    void setUpAsANewUser();
    // Checks the archive against find's selection and unzip's test.
    void checkArchive(const QString& archive, const ProfileTree& tree);
    // Views the archive with the Backup Viewer: its files, and only they, as Python reads them.
    void viewInTheViewer(const QString& archive);
    QString status() const { return m_form->StatusBar1->panelText(3); }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_backups;
};

void MainRoadTest::init() {
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_backups = m_root->filePath("backups");
    QVERIFY(QDir().mkpath(m_backups));
}

void MainRoadTest::cleanup() {
    endTest();
    m_root.reset();
}

std::unique_ptr<ProfileTree> MainRoadTest::installation(const QString& name) {
    auto tree = std::make_unique<ProfileTree>(m_root->path(), name);
    for (int message = 1; message <= 5; ++message)
        ProfileTree::write(
            QString("%1/mail/store/account2/2026/12/%2.mbs").arg(tree->profile).arg(message),
            QByteArray(message * 700, char('a' + message)));
    makeExecutable(tree->program + "/opera");
    return tree;
}

QString MainRoadTest::backUpThroughTheBox(const QString& name) {
    return WindowRoad::BackUp(*m_form, *m_dialogs, name, BackupDay);
}

void MainRoadTest::restoreThroughTheBox(const QString& name, const QString& archive,
                                        const QList<int>& items) {
    WindowRoad::Restore(*m_form, name, archive, items);
}

void MainRoadTest::checkArchive(const QString& archive, const ProfileTree& tree) {
    const ArchiveListing listing = listArchive(archive);
    const std::map<QString, QByteArray> expected = selectedByFind(tree.profile, tree.program);
    QVERIFY(expected.count(tree.profile.mid(1) + "/mail/store/account2/2026/12/3.mbs"));
    QVERIFY(expected.count(tree.profile.mid(1) + "/widgets/widgets.dat"));
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
    QCOMPARE(listing.entries, int(expected.size()));
    const judges::ToolRun test = judges::run("unzip", {"-tqq", archive});
    QVERIFY2(test.ok, test.all.constData());
}

void MainRoadTest::viewInTheViewer(const QString& archive) {
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_dialogs->files << archive;
    m_form->btnViewZip->click();
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QStringList expected;
    for (const auto& file : listing.files)
        expected << file.first;
    QStringList shown;
    for (int i = 0; i < m_form->ListBox1->topLevelItemCount(); ++i)
        shown << m_form->ListBox1->topLevelItem(i)->text(0);
    shown.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(status(), QString("There are %1 files in this zip.").arg(expected.size()));
    // The figures of the last backup or restore stay on its page.
    QCOMPARE(m_form->StatusBar1->panelText(2), QString());
}

void MainRoadTest::autoSetupBackupAndRestoresThroughTheWindow() {
    // The home of the installations' profiles is where Auto Setup looks for them.
    const QByteArray home = qgetenv("HOME");
    const auto homeAgain = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(m_root->filePath("home/anna")));
    const auto opera = installation("opera");
    const auto next = installation("opera-next");
    QCOMPARE(QDir::homePath() + "/.opera", opera->profile);
    QCOMPARE(QDir::homePath() + "/.opera-next", next->profile);

    openOnStoredSettings(Start::Activated);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->DriveComboBox2->addItem(m_root->path() + '/');
    m_form->DriveComboBox2->setCurrentIndex(m_form->DriveComboBox2->count() - 1);
    m_form->BitBtn1->click();
    QCOMPARE(status(), "Now just select a folder for your \"Default Backup Directory\" and your "
                       "done...");
    QVERIFY(notShownWhole(*m_form->StatusBar1, 3).isEmpty());
    QCOMPARE(m_form->edtBackupVersion->count(), 2);
    QVERIFY(m_form->edtBackupVersion->findText("opera") >= 0);
    QVERIFY(m_form->edtBackupVersion->findText("opera-next") >= 0);
    m_dialogs->folders << m_backups;
    m_form->sbDefaultBackupDir->click();
    QCOMPARE(m_form->DefaultBackupDir, m_backups + "/Kestrunes");

    // The backup of "opera" holds what the masks select, and nothing else.
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(m_dialogs->errors, QStringList());
    checkArchive(archive, *opera);
    const std::map<QString, QByteArray> backedUp = listArchive(archive).files;

    // "All" into "opera" itself, after files changed and went: it is the backup again.
    const auto operaAtBackup = onDisk({opera->profile, opera->program});
    QVERIFY(ProfileTree::write(opera->profile + "/bookmarks.adr", "changed since"));
    QVERIFY(ProfileTree::write(opera->profile + "/mail/store/account2/2026/12/2.mbs", "newer"));
    QVERIFY(QFile::remove(opera->profile + "/wand.dat"));
    QVERIFY(QFile::remove(opera->profile + "/widgets/clock/index.html"));
    QVERIFY(ProfileTree::write(opera->program + "/operadef6.ini", "changed since"));
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({opera->profile, opera->program}), operaAtBackup);

    // "All" into "opera-next": its folders hold the archive's files, opera's stay as they are.
    const auto operaBefore = onDisk({opera->profile, opera->program});
    auto nextExpected = restoredInto(backedUp, *opera, *next);
    restoreThroughTheBox("opera-next", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({opera->profile, opera->program}), operaBefore);
    QCOMPARE(onDisk({next->profile, next->program}), nextExpected);

    // "Mail" into "opera-next": its mail is the archive's again, nothing else changes.
    QVERIFY(ProfileTree::write(next->profile + "/mail/store/account2/2026/12/4.mbs", "newer"));
    QVERIFY(QFile::remove(next->profile + "/mail/omailbase.dat"));
    QVERIFY(ProfileTree::write(next->profile + "/bookmarks.adr", "kept"));
    nextExpected = onDisk({next->profile, next->program});
    for (const auto& [name, hash] :
         movedTo(backedUp, opera->profile + "/mail", next->profile + "/mail"))
        nextExpected[name] = hash;
    restoreThroughTheBox("opera-next", archive, {RestoreItems::Mail});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({opera->profile, opera->program}), operaBefore);
    QCOMPARE(onDisk({next->profile, next->program}), nextExpected);

    // An installation set up by hand: "+", its three folders typed with a final "/", ✓.
    const auto beta = installation("opera-beta");
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)->click();
    for (const auto& [edit, folder] : {std::pair{m_form->edtOperaLocalFolder, beta->profile},
                                       std::pair{m_form->editOperaRoamingFolder, beta->profile},
                                       std::pair{m_form->editOperaProgramFolder, beta->program}}) {
        edit->setFocus();
        QTest::keyClicks(edit, folder + '/');
    }
    m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera-beta");
    QCOMPARE(m_form->edtRestoreVersion->findText("opera-beta"), 2);

    const QString betaArchive = backUpThroughTheBox("opera-beta");
    QCOMPARE(status(), "Your backup was successful.");
    checkArchive(betaArchive, *beta);
    const auto betaAtBackup = onDisk({beta->profile, beta->program});
    QVERIFY(ProfileTree::write(beta->profile + "/contacts.adr", "changed since"));
    QVERIFY(QFile::remove(beta->profile + "/mail/store/account2/2026/12/5.mbs"));
    restoreThroughTheBox("opera-beta", betaArchive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({beta->profile, beta->program}), betaAtBackup);
    QCOMPARE(onDisk({opera->profile, opera->program}), operaBefore);

    // Both archives in the Backup Viewer, one after the other: each shows its own files.
    viewInTheViewer(archive);
    viewInTheViewer(betaArchive);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

void MainRoadTest::setUpAsANewUser() {
    openOnStoredSettings(Start::Activated);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->DriveComboBox2->addItem(m_root->path() + '/');
    m_form->DriveComboBox2->setCurrentIndex(m_form->DriveComboBox2->count() - 1);
    m_form->BitBtn1->click();
    m_dialogs->folders << m_backups;
    m_form->sbDefaultBackupDir->click();
    QCOMPARE(m_form->DefaultBackupDir, m_backups + "/Kestrunes");
}

// A profile that has no mail yet, backed up after Auto Setup, and restored into itself and into
// a sibling whose local folder the user moved out of its profile on the Setup page: the
// sibling's local kinds land in that local folder, its settings in its profile, and the
// installation backed up is left as it was.
void MainRoadTest::profileWithoutMailIntoASiblingWithItsOwnLocalFolder() {
    const QByteArray home = qgetenv("HOME");
    const auto homeAgain = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(m_root->filePath("home/anna")));
    const auto opera = installation("opera");
    QVERIFY(QDir(opera->profile + "/mail").removeRecursively());
    const auto next = installation("opera-next");
    const QString nextLocal = m_root->filePath("home/anna/.cache/opera-next");
    QVERIFY(ProfileTree::write(nextLocal + "/mail/store/account9/1.mbs", "the sibling's own"));
    setUpAsANewUser();
    QCOMPARE(m_form->edtBackupVersion->count(), 2);

    // On the Setup page, "opera-next" gets its own local folder, typed into its field.
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->wwDBNavigator1->button(TDBNavigator::nbFirst)->click();
    while (m_form->DBEdit1->text() != "opera-next" && !m_data->tblMain->eof())
        m_form->wwDBNavigator1->button(TDBNavigator::nbNext)->click();
    QCOMPARE(m_form->DBEdit1->text(), "opera-next");
    m_form->edtOperaLocalFolder->setFocus();
    m_form->edtOperaLocalFolder->selectAll();
    QTest::keyClicks(m_form->edtOperaLocalFolder, nextLocal);
    m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
    QCOMPARE(m_data->tblMain->asString("OperaLocalFolder"), nextLocal);
    QCOMPARE(m_form->DBEdit1->text(), "opera-next");

    // The first backup: everything the masks select, and no mail, for there is none.
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(m_dialogs->errors, QStringList());
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    const std::map<QString, QByteArray> expected = selectedByFind(opera->profile, opera->program);
    QVERIFY(expected.count(opera->profile.mid(1) + "/widgets/widgets.dat"));
    QCOMPARE(listing.files, expected);
    QCOMPARE(listing.entries, int(expected.size()));
    QVERIFY(judges::run("unzip", {"-tqq", archive}).ok);

    // "All" into "opera" itself, after files changed and went: it is the backup again.
    const auto operaAtBackup = onDisk({opera->profile, opera->program});
    QVERIFY(ProfileTree::write(opera->profile + "/bookmarks.adr", "changed since"));
    QVERIFY(QFile::remove(opera->profile + "/widgets/clock/index.html"));
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(onDisk({opera->profile, opera->program}), operaAtBackup);

    // "All" into "opera-next": the widgets in its local folder, beside its own mail; the
    // settings in its profile; the program's files in its program folder.
    std::map<QString, QByteArray> nextExpected = onDisk({next->profile, next->program, nextLocal});
    const std::map<QString, QByteArray> backedUp = listing.files;
    for (const auto& moved :
         {movedTo(backedUp, opera->profile + "/widgets", nextLocal + "/widgets"),
          movedTo(backedUp, opera->program, next->program)})
        for (const auto& [name, hash] : moved)
            nextExpected[name] = hash;
    for (const auto& [name, hash] : movedTo(backedUp, opera->profile, next->profile)) {
        if (!name.startsWith(next->profile.mid(1) + "/widgets/"))
            nextExpected[name] = hash;
    }
    restoreThroughTheBox("opera-next", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({opera->profile, opera->program}), operaAtBackup);
    QCOMPARE(onDisk({next->profile, next->program, nextLocal}), nextExpected);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

// A profile the user zipped by hand, as people do, put in the backup folder after Auto Setup and
// restored with "All" into the installation it was made from and into its sibling: each profile
// then holds the archive's files, byte for byte, and nothing else of the home changes.
void MainRoadTest::handMadeArchiveAfterAutoSetup_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments"); // run in the folder the name is relative to
    QTest::addColumn<QString>("zippedFrom");    // "above" the profile, or "inside" it
    QTest::newRow("zip -r of the folder")
        << "zip" << QStringList{"-rq", "{archive}", "opera"} << "above";
    QTest::newRow("7z a of the folder")
        << "7z" << QStringList{"a", "-tzip", "-bd", "-bso0", "{archive}", "opera"} << "above";
    QTest::newRow("zip -r from inside the folder")
        << "zip" << QStringList{"-rq", "{archive}", "."} << "inside";
}

void MainRoadTest::handMadeArchiveAfterAutoSetup() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, zippedFrom);
    const QByteArray home = qgetenv("HOME");
    const auto homeAgain = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(m_root->filePath("home/anna")));
    const auto opera = installation("opera");
    const auto next = installation("opera-next");
    setUpAsANewUser();
    QCOMPARE(m_form->edtBackupVersion->count(), 2);

    // Zipped from a copy named "opera", as ~/.config/opera is: its name begins "operaprefs.ini".
    const QString archive = m_form->DefaultBackupDir + "/opera_12-12-2026.zip";
    const QString copies = m_root->filePath("copies");
    QVERIFY(QDir().mkpath(copies));
    QVERIFY(judges::run("cp", {"-a", opera->profile, copies + "/opera"}).ok);
    arguments.replaceInStrings("{archive}", archive);
    const QString folder = zippedFrom == "above" ? copies : copies + "/opera";
    QVERIFY(judges::run(tool, arguments, folder).ok);
    const auto zipped = ProfileTree::contents(opera->profile);

    for (const ProfileTree* into : {opera.get(), next.get()}) {
        QVERIFY(ProfileTree::write(into->profile + "/operaprefs.ini", "changed since"));
        QVERIFY(QFile::remove(into->profile + "/mail/store/account2/2026/12/3.mbs"));
        const auto others = onDisk(
            {into == opera.get() ? next->profile : opera->profile, opera->program, next->program});
        restoreThroughTheBox(into->name, archive, {RestoreItems::All});
        QCOMPARE(status(), "Restore is Complete");
        QCOMPARE(m_dialogs->errors, QStringList());
        const auto restored = ProfileTree::contents(into->profile);
        for (auto it = zipped.cbegin(); it != zipped.cend(); ++it)
            QCOMPARE(restored.value(it.key()), it.value());
        QCOMPARE(onDisk({into == opera.get() ? next->profile : opera->profile, opera->program,
                         next->program}),
                 others);
    }
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

// A record stored before the Setup page refused such folders, with the home folder, or the
// folder above it, as its profile, or the root or the folder above the home as its program
// folder: its backup would sweep in every file of the home or of the disk, other browsers'
// profiles too, and its restore would spread an archive over them. Both are refused with the
// reason, the record stays as it is, and nothing is read or written. The road of the other
// installations goes on as before: a backup, a restore into itself and into its sibling.
void MainRoadTest::folderThatHoldsTheHomeIsRefusedAndTheRoadGoesOn_data() {
    QTest::addColumn<QString>("role");   // "profile" or "program"
    QTest::addColumn<QString>("folder"); // "<home>", "<above>" the home, or "/"
    QTest::addColumn<QString>("kind");
    QTest::newRow("the home as the profile") << "profile"
                                             << "<home>"
                                             << "your home folder";
    QTest::newRow("the folder above the home as the profile") << "profile"
                                                              << "<above>"
                                                              << "a folder above your home folder";
    QTest::newRow("the root as the program") << "program"
                                             << "/"
                                             << "the root folder";
    QTest::newRow("the folder above the home as the program") << "program"
                                                              << "<above>"
                                                              << "a folder above your home folder";
}

void MainRoadTest::folderThatHoldsTheHomeIsRefusedAndTheRoadGoesOn() {
    QFETCH(QString, role);
    QFETCH(QString, folder);
    QFETCH(QString, kind);
    const QByteArray home = qgetenv("HOME");
    const auto homeAgain = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", QFile::encodeName(m_root->filePath("home/anna")));
    const auto opera = installation("opera");
    const auto next = installation("opera-next");
    const auto beta = installation("opera-beta");
    folder = folder == "<home>"    ? QDir::homePath()
             : folder == "<above>" ? m_root->filePath("home")
                                   : folder;
    const bool program = role == "program";
    seedSettings({{"opera", opera->profile, opera->profile, opera->program},
                  {"opera-next", next->profile, next->profile, next->program},
                  {"everything", program ? beta->profile : folder, program ? beta->profile : folder,
                   program ? folder : QString()}},
                 {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    openOnStoredSettings(Start::Activated);
    const QString reason =
        program ? "The program folder \"" + folder + "\" is " + kind +
                      ", which holds far more than one browser's program: set it on the Setup "
                      "page to the program folder itself, such as \"/usr/lib/opera\"."
                : "The profile folder \"" + folder + "\" is " + kind +
                      ", which holds far more than one browser's profile: set it on the Setup "
                      "page to the profile folder itself, such as \"~/.opera\".";
    const auto disk = [this] { return onDisk({m_root->path()}); };
    const auto storedFolder = [this, program] {
        TTableCursor* installations = m_data->tblMain;
        return installations->locate("Opera_Version", "everything")
                   ? installations->asString(program ? "OperaProgramFolder" : "OperaLocalFolder")
                   : QString();
    };

    // The backup is refused before it asks for a folder; no archive is made.
    const auto beforeBackup = disk();
    backUpThroughTheBox("everything");
    QCOMPARE(status(), "The backup failed: " + reason);
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details, QStringList{reason + "\nNothing was backed up."});
    QCOMPARE(m_dialogs->folderRequests, QStringList());
    QCOMPARE(disk(), beforeBackup);
    QCOMPARE(storedFolder(), folder);
    m_dialogs->folders.clear();
    m_dialogs->errors.clear();
    m_dialogs->details.clear();

    // A good installation's backup, then its restore into the record: refused, nothing written.
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    checkArchive(archive, *opera);
    const auto beforeRestore = disk();
    restoreThroughTheBox("everything", archive, {RestoreItems::All});
    QCOMPARE(status(), "The restore failed: " + reason);
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details, QStringList{reason.chopped(1)});
    QCOMPARE(disk(), beforeRestore);
    QCOMPARE(storedFolder(), folder);
    m_dialogs->errors.clear();

    // The road goes on: "All" into "opera" itself, after a file changed, and into its sibling.
    const auto operaAtBackup = onDisk({opera->profile, opera->program});
    QVERIFY(ProfileTree::write(opera->profile + "/bookmarks.adr", "changed since"));
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(onDisk({opera->profile, opera->program}), operaAtBackup);
    const auto nextExpected = restoredInto(listArchive(archive).files, *opera, *next);
    restoreThroughTheBox("opera-next", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(onDisk({opera->profile, opera->program}), operaAtBackup);
    QCOMPARE(onDisk({next->profile, next->program}), nextExpected);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

KESTRUNE_TEST_MAIN(QApplication, MainRoadTest)
#include "tst_main_road.moc"
