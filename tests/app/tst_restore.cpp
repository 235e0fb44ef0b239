// The restore from the window, end to end and offscreen: a Linux-style profile is backed up
// through the backup command and restored through the restore command with scripted dialogs,
// the real archive engine and the real compression library.
#include "BackupCommand.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "ReplaceDialog.h"
#include "RestoreCommand.h"
#include "StatusBar.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"
#include "support/ProfileTree.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsSeed.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <utility>

namespace {

const QDate BackupDay(2026, 12, 12);
const QString ArchiveOfOpera = "opera_12-12-2026.zip";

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

// An engine host that runs a step when the engine shows its first dialog.
class TFirstDialogHost : public TZWScriptedHost {
public:
    TZWDialogAnswer ShowDialog(const QString& Title, const QString& Text, TMsgDlgButtons Buttons,
                               qint32 DialogValue) override {
        const TZWDialogAnswer answer =
            TZWScriptedHost::ShowDialog(Title, Text, Buttons, DialogValue);
        if (const std::function<void()> step = std::exchange(onFirstDialog, nullptr))
            step();
        return answer;
    }

    std::function<void()> onFirstDialog;
};

} // namespace

class RestoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void allOverwritesTheSameInstallation();
    void bookmarksGoToAnotherChannel();
    void filtersRestoreExactlyThreeFiles();
    void allWinsOverOtherTicks();
    void nothingTickedOnlyReports();
    void archiveFoundInSubfolder();
    void missingArchiveIsReported();
    void refusedItemLeavesNothingForTheNext();
    void entryLeavingTheVolumeIsRefused();
    void widgetsListIsLoadedWhenPresent();
    void missingWidgetsListIsSkipped();
    void opera6ReplacesOnlyInTheBuffer();
    void secondRestoreDuringAnExtractIsRefused();
    void closingTheWindowStopsTheRestore();

private:
    void createForm(const QList<const ProfileTree*>& installations);
    // Backs the installation up into the backup folder as <name>_12-12-2026.zip.
    void backUp(const ProfileTree& installation);
    void restore(const ProfileTree& into, const QString& archive, const QList<int>& items);
    QString status() const { return m_form->StatusBar1->panelText(3); }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_backups;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TZWScriptedHost> m_host;
    std::unique_ptr<TZWHostGuard> m_hostGuard;
    std::unique_ptr<TDataModule1> m_data;
    std::unique_ptr<TMainForm> m_form;
    int m_extracts = 0;
};

void RestoreTest::init() {
    TestHome::clearUserFolders();
    m_root = std::make_unique<QTemporaryDir>();
    m_backups = m_root->filePath("backups");
    QDir().mkpath(m_backups);
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_host = std::make_unique<TZWScriptedHost>();
    m_hostGuard = std::make_unique<TZWHostGuard>(*m_host);
    m_extracts = 0;
}

void RestoreTest::cleanup() {
    if (m_form)
        m_form->FormDestroy();
    m_form.reset();
    m_data.reset();
    m_hostGuard.reset();
    m_host.reset();
    m_dialogs.reset();
    m_root.reset();
}

void RestoreTest::createForm(const QList<const ProfileTree*>& installations) {
    QList<SeedInstallation> rows;
    for (const ProfileTree* tree : installations)
        rows << SeedInstallation{tree->name, tree->profile, tree->profile, tree->program};
    seedSettings(rows, {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}});
    m_data = std::make_unique<TDataModule1>();
    m_form = std::make_unique<TMainForm>(*m_data, *m_dialogs);
    m_form->FormCreate();
    m_form->FormActivate();
    // Every extract ends its batch once; count them beside the window's own progress display.
    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    events.OnProgressDetails = [this, display](TCustomZipWright* sender,
                                               const TProgressDetails& details) {
        if (details.ProgType() == ProgressType::EndOfBatch &&
            m_form->ZipWright1->Worker().ExtractBusy)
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
    QCOMPARE(m_extracts, 3);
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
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
    QCOMPARE(m_extracts, 3);
    QCOMPARE(status(), TRestoreCommand::CompleteText);
}

void RestoreTest::nothingTickedOnlyReports() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    QFile::remove(opera.profile + "/bookmarks.adr");
    const auto before = ProfileTree::contents(opera.profile);
    QStringList texts;
    connect(m_form->StatusBar1, &TStatusBar::panelTextChanged, this,
            [&texts](int panel, const QString& text) {
                if (panel == 3)
                    texts << text;
            });
    restore(opera, ArchiveOfOpera, {});
    QCOMPARE(texts, (QStringList{TRestoreCommand::StartingText, TRestoreCommand::CompleteText}));
    QCOMPARE(m_extracts, 0);
    QCOMPARE(ProfileTree::contents(opera.profile), before);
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
    QVERIFY(QFile::exists(opera.profile + "/contacts.adr"));
    QCOMPARE(m_form->ZipWright1->ZipFileName(), m_backups + "/2026/" + ArchiveOfOpera);
}

void RestoreTest::missingArchiveIsReported() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    const auto before = ProfileTree::contents(opera.profile);
    restore(opera, "opera_01-01-2000.zip", {RestoreItems::All});
    QVERIFY(status().startsWith(TRestoreCommand::FailurePrefix));
    QVERIFY(status().contains(m_backups + "/opera_01-01-2000.zip"));
    QCOMPARE(m_extracts, 0);
    QCOMPARE(ProfileTree::contents(opera.profile), before);
}

void RestoreTest::refusedItemLeavesNothingForTheNext() {
    const ProfileTree opera(m_root->path(), "opera");
    createForm({&opera});
    backUp(opera);
    // The chosen volume's root is missing at the first extract and there for the second.
    const QString volume = m_root->filePath("volume");
    m_form->DriveComboBox1->addItem(volume + '/');
    m_form->DriveComboBox1->setCurrentIndex(m_form->DriveComboBox1->count() - 1);
    TFirstDialogHost host;
    host.onFirstDialog = [&volume] { QDir().mkpath(volume); };
    const TZWHostGuard guard(host);

    restore(opera, ArchiveOfOpera, {RestoreItems::Bookmarks, RestoreItems::Contacts});
    QCOMPARE(host.Shown.size(), 1);
    const QString restored = volume + '/' + ArchiveForms::WithoutRoot(opera.profile);
    QCOMPARE(ProfileTree::contents(restored).keys(), QStringList{"contacts.adr"});
    QVERIFY2(status().startsWith(QString(TRestoreCommand::FailurePrefix) +
                                 "Bookmarks: Extract "
                                 "directory '" +
                                 volume + "/' must exist"),
             qPrintable(status()));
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
    const QString script = QString(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2] + "/bookmarks.adr", "restored\n")
    z.writestr(sys.argv[2] + "/../../../../../../../../escaped.txt", "out\n")
)");
    QProcess python;
    python.start("python3", {"-c", script, m_backups + '/' + ArchiveOfOpera, relativeProfile});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);

    restore(opera, ArchiveOfOpera, {RestoreItems::All});
    QVERIFY(status().startsWith(TRestoreCommand::FailurePrefix));
    QVERIFY2(status().contains("escaped.txt (refused or not written)"), qPrintable(status()));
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
    QCOMPARE(m_form->RestoreCommand->RichEdit1->toPlainText().toUtf8(),
             ProfileTree::contents(opera.profile).value("widgets/widgets.dat"));
}

void RestoreTest::missingWidgetsListIsSkipped() {
    const ProfileTree opera(m_root->path(), "opera");
    QFile::remove(opera.profile + "/widgets/widgets.dat");
    createForm({&opera});
    backUp(opera);
    m_form->RestoreCommand->RichEdit1->setPlainText("kept");
    restore(opera, ArchiveOfOpera, {RestoreItems::Widgets});
    QCOMPARE(status(), TRestoreCommand::CompleteText);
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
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
    QCOMPARE(status(), TRestoreCommand::CompleteText);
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
    QVERIFY2(status().startsWith(TRestoreCommand::FailurePrefix), qPrintable(status()));
    QVERIFY(status().contains("cancelled"));
    QVERIFY(!QFile::exists(opera.profile + "/contacts.adr"));
    QVERIFY(!m_form->OperationGuard->isRunning());
}

KESTRUNE_TEST_MAIN(QApplication, RestoreTest)
#include "tst_restore.moc"
