// "Start Backup" driven offscreen over a profile laid out as on Linux, with scripted dialogs
// and a scripted engine host: the archive's name and contents judged by find, Python's zipfile
// and unzip -t; the masks, the progress display and the outcomes of failed, cancelled and
// overlapping backups.
#include "AutoSetup.h"
#include "BackupCommand.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "FullDisk.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "StatusBar.h"
#include "ZWDirEntry.h"
#include "ZWProgress.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/StatusChecks.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed day for every backup here, so archive names are known in advance: formatted MM-dd-yyyy it
// gives 03-03-2009, which archivePath puts between the record's name and ".zip".
const QDate BackupDay(2009, 3, 3);

// Counts the events of one kind that reach the objects it watches.
class TEventCounter : public QObject {
public:
    // Keeps a reference to the caller's counter, so that counter has to outlive every object this
    // filter is installed on.
    TEventCounter(QEvent::Type type, int& count) : m_type(type), m_count(count) {}

protected:
    // Counts, then returns what the base filter returns, which is false, so the watched object
    // still gets the event and still paints.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

} // namespace

// The members m_form, m_data, m_dialogs and m_host, and the calls beginTest, endTest and
// openOnStoredSettings, come from the privately inherited MainWindowFixture. Each test seeds the
// settings first and only then opens the window, because the window reads them when it opens.
class BackupCommandTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typedBackupFolderIsMadeForTheBackup();
    void archiveNameFollowsTheRule_data();
    void archiveNameFollowsTheRule();
    void masksInTheirOrder();
    void unsetFolderTakesNoMasks_data();
    void unsetFolderTakesNoMasks();
    void progressDisplay_data();
    void progressDisplay();
    void progressDisplayShowsFilesWhenTheWindowRuns();
    void progressDisplayPaintsWithTheWindow();

    void backupWritesExactlyTheMaskedFiles();
    void secondBackupOnTheSameDayReplacesEntries();
    void failedAddKeepsTheOldArchive_data();
    void failedAddKeepsTheOldArchive();
    void fileLeftOutIsAFailure_data();
    void fileLeftOutIsAFailure();
    void cancelledFolderDialogWritesNothing();
    void installationWithoutFoldersIsRefused();
    void profileFolderOutOfReachIsRefused_data();
    void profileFolderOutOfReachIsRefused();
    void profileMovedWhileTheFolderDialogIsOpenIsRefused();
    void programFolderGoneLeavesTheProfileBackedUp_data();
    void programFolderGoneLeavesTheProfileBackedUp();
    void folderThatIsNotAFullPathIsRefused_data();
    void folderThatIsNotAFullPathIsRefused();
    void symlinkLoopDoesNotHang();
    void secondClickDuringABackupIsRefused();
    void closingStopsTheBackup_data();
    void closingStopsTheBackup();

    void autoSetupThenBackup_data();
    void autoSetupThenBackup();
    void recordNamingOneProfileFolderBacksItUp_data();
    void recordNamingOneProfileFolderBacksItUp();
    void profileWithNothingToBackUpIsRefused_data();
    void profileWithNothingToBackUpIsRefused();
    void profileHoldingOneKindOnlyIsBackedUp_data();
    void profileHoldingOneKindOnlyIsBackedUp();
    void folderPastThePathLimitIsNamedAndTheRestKept();
    void installationSetUpOnTheSetupPageIsNamed_data();
    void installationSetUpOnTheSetupPageIsNamed();
    void typedBackupFolderCountsOnceTheFieldIsLeft();

private:
    // Every test that does not need a particular start state opens the window through here, so all
    // backups are dated BackupDay.
    void createForm();
    // Holds only for a record named as the seeded one and a backup into m_out, and the tests
    // compare against it only in that case.
    QString archivePath() const {
        return m_out + "/opera_" + BackupDay.toString("MM-dd-yyyy") + ".zip";
    }
    // Panel 3 carries each command's outcome. Panels 0 to 2 carry size, file count and files done,
    // which the tests expect to be empty after a failure.
    QString status() const { return m_form->StatusBar1->panelText(3); }
    // The backup folder is queued before the click because the scripted folder dialog answers each
    // request with the next queued folder.
    void backup(const QString& folder);

    // A fresh temporary tree for every test, so that no archive or changed profile file carries
    // over into the next one.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ProfileTree> m_tree;
    // The default backup folder given to most seeded records. It is made in init, so backups into
    // it never need to create it.
    QString m_out;
};

void BackupCommandTest::init() {
    // The fixture's setup runs before the tree is made, and cleanup undoes the two in reverse
    // order.
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_tree = std::make_unique<ProfileTree>(m_root->path());
    m_out = m_root->path() + "/backups/Kestrunes";
    QVERIFY(QDir().mkpath(m_out));
}

void BackupCommandTest::cleanup() {
    // The fixture ends first, while the tree and its folders still exist, and the tree is dropped
    // before the temporary folder that holds it.
    endTest();
    m_tree.reset();
    m_root.reset();
}

// Opens the window on the stored settings, with the backup's day fixed.
void BackupCommandTest::createForm() {
    openOnStoredSettings();
    // Replaced after the window opens, so it overrides whatever date source the command had when
    // it was built.
    m_form->BackupCommand->Today = [] { return BackupDay; };
}

void BackupCommandTest::backup(const QString& folder) {
    m_dialogs->folders << folder;
    m_form->btnBackup->click();
}

// A backup folder typed on the Setup page that does not exist yet is made when the backup
// needs it: the folder dialog opens in it, and the archive is written there.
void BackupCommandTest::typedBackupFolderIsMadeForTheBackup() {
    // The show-dialog default is false here. In backupWritesExactlyTheMaskedFiles it is true and
    // one extra dialog runs, so here the folder dialog is the only request the test checks.
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}, {"ShowOperaOpenDialog", false}});
    openOnStoredSettings(Start::Activated);
    m_form->BackupCommand->Today = [] { return BackupDay; };
    // Three levels that do not exist yet; the check below proves that typing alone creates none of
    // them.
    const QString typed = m_root->path() + "/not/yet/there";
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    TDBEdit* edit = m_form->editDefaultBackupDir;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Return commits the field, so DefaultBackupDir already holds the typed folder before any
    // backup has asked for it.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_form->DefaultBackupDir, typed);
    QVERIFY(!QFileInfo::exists(m_root->path() + "/not"));

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    backup(typed);
    // The scripted dialog records each request as the prompt, " @ " and the folder it starts in,
    // so this shows the dialog opened in the typed folder.
    QCOMPARE(m_dialogs->folderRequests, QStringList{"Kestrune directory to save to: @ " + typed});
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY(QFileInfo(typed).isDir());
    const QString archive = typed + "/opera_" + BackupDay.toString("MM-dd-yyyy") + ".zip";
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    // selectedByFind maps each stored name to its content, so this compares the names and the
    // bytes of every file.
    QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
}

void BackupCommandTest::archiveNameFollowsTheRule_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("installation");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("archive");
    QTest::newRow("two-digit month and day")
        << "/backup/Kestrunes"
        << "Opera 9" << QDate(2009, 3, 3) << "/backup/Kestrunes/Opera 9_03-03-2009.zip";
    // The folder's trailing slash is not doubled: "/backup/" gives "/backup/opera_12-31-2026.zip".
    QTest::newRow("folder with a trailing slash")
        << "/backup/"
        << "opera" << QDate(2026, 12, 31) << "/backup/opera_12-31-2026.zip";
    // The root folder works the same way: "/" followed by the name, with no second slash.
    QTest::newRow("root folder") << "/"
                                 << "opera-next" << QDate(2010, 10, 1)
                                 << "/opera-next_10-01-2010.zip";
}

void BackupCommandTest::archiveNameFollowsTheRule() {
    QFETCH(QString, folder);
    QFETCH(QString, installation);
    QFETCH(QDate, date);
    QFETCH(QString, archive);
    // A static function, checked without a window: folder, one slash, installation name, "_", date
    // as MM-dd-yyyy, ".zip".
    QCOMPARE(TBackupCommand::ArchiveName(folder, installation, date), archive);
}

void BackupCommandTest::masksInTheirOrder() {
    // The local folder is given without a trailing slash and the roaming folder with one; every
    // mask below has exactly one slash between the folder and its pattern either way.
    const auto masks =
        TBackupCommand::Masks("/home/anna/.opera", "/home/anna/.opera/", "/usr/lib/opera");
    QCOMPARE(masks.exclusions,
             (QStringList{"/home/anna/.opera/cache/*.*", "/home/anna/.opera/opcache/*.*"}));
    // The list order is fixed: profile patterns first, then the program folder's three.
    QCOMPARE(masks.inclusions, (QStringList{"/home/anna/.opera/*.ini", "/home/anna/.opera/*.adr",
                                            "/home/anna/.opera/*.dat", "/home/anna/.opera/mail/*.*",
                                            "/home/anna/.opera/widgets/*.*", "/usr/lib/opera/*.ini",
                                            "/usr/lib/opera/*.adr", "/usr/lib/opera/plugins/*.*"}));
}

void BackupCommandTest::unsetFolderTakesNoMasks_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("exclusions");
    QTest::addColumn<int>("inclusions");
    // The counts show each folder's share. Without local, 0 exclusions and 6 inclusions leave
    // roaming and program 3 each. Without roaming, 5 inclusions leave local 2. So local gives 2
    // exclusions and 2 inclusions, and all three folders together give 2 and 8, as
    // masksInTheirOrder lists.
    QTest::newRow("no local folder") << ""
                                     << "/r"
                                     << "/p" << 0 << 6;
    QTest::newRow("no roaming folder") << "/l"
                                       << ""
                                       << "/p" << 2 << 5;
    QTest::newRow("no program folder") << "/l"
                                       << "/r"
                                       << "" << 2 << 5;
    QTest::newRow("none at all") << ""
                                 << ""
                                 << "" << 0 << 0;
}

void BackupCommandTest::unsetFolderTakesNoMasks() {
    QFETCH(QString, local);
    QFETCH(QString, roaming);
    QFETCH(QString, program);
    QFETCH(int, exclusions);
    QFETCH(int, inclusions);
    const auto masks = TBackupCommand::Masks(local, roaming, program);
    QCOMPARE(masks.exclusions.size(), exclusions);
    QCOMPARE(masks.inclusions.size(), inclusions);
    for (const QString& mask : masks.exclusions + masks.inclusions)
        QVERIFY2(mask.count('/') > 1, qPrintable(mask)); // never a mask on the root
}

// Each report is a word and an optional number applied to one TProgDetails, followed by a Show;
// "restart" and "clear" go to the display instead. The expected values are read after one run of
// the event loop.
void BackupCommandTest::progressDisplay_data() {
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QStringList>("panels");
    // 1023 bytes shows as 0 Kb and 1048576 bytes as 1024 Kb, so the size is shown as whole
    // kilobytes rounded down.
    QTest::newRow("size below 1 Kb")
        << QStringList{"size 1023"} << 1 << QStringList{"Total size: 0 Kb", "", ""};
    QTest::newRow("size of 1 MiB")
        << QStringList{"size 1048576"} << 1 << QStringList{"Total size: 1024 Kb", "", ""};
    // No size was reported, so the bar stays at 0 and panel 0 stays empty. Two NewItem calls make
    // "2 done so far", so each item counts once, whatever its number.
    QTest::newRow("first file after the count")
        << QStringList{"count 12", "item 10", "item 10"} << 0
        << QStringList{"", "12 files", "2 done so far"};
    // 100 advanced of 400 bytes in total is 25 per cent. One item makes "1 done so far".
    QTest::newRow("progress") << QStringList{"size 400", "item 200", "advance 100"} << 25
                              << QStringList{"Total size: 0 Kb", "", "1 done so far"};
    // Advancing 300 of 100 would be 300 per cent; the bar stops at its maximum of 100.
    QTest::newRow("progress past the total is capped")
        << QStringList{"size 100", "item 300", "advance 300"} << 100
        << QStringList{"Total size: 0 Kb", "", "1 done so far"};
    // EndItems empties the size and count panels but keeps the number done.
    QTest::newRow("end of batch") << QStringList{"size 4096", "count 3", "item 1", "end"} << 1
                                  << QStringList{"", "", "1 done so far"};
    QTest::newRow("extra step") << QStringList{"extra"} << 100 << QStringList{"", "", ""};
    QTest::newRow("extra step progress changes nothing")
        << QStringList{"extra", "extra-update 5"} << 100 << QStringList{"", "", ""};
    // A restore runs one extract per folder; its files are counted over all of them.
    QTest::newRow("files of a later batch count on")
        << QStringList{"count 3", "item 1", "item 1", "item 1", "end",
                       "count 2", "item 1", "item 1", "end"}
        << 0 << QStringList{"", "", "5 done so far"};
    // After restart the number done starts again at 1; 5 advanced of the new size of 10 is 50 per
    // cent.
    QTest::newRow("a new command counts from the first again")
        << QStringList{"count 3", "item 1",  "item 1", "end",      "restart",
                       "count 2", "size 10", "item 1", "advance 5"}
        << 50 << QStringList{"Total size: 0 Kb", "2 files", "1 done so far"};
    QTest::newRow("a new command starts with empty panels")
        << QStringList{"size 4096", "count 3", "item 1", "item 1", "end", "extra", "restart"} << 0
        << QStringList{"", "", ""};
    // A number and a position still waiting for their tick must not show after it either.
    QTest::newRow("a failure leaves nothing showing")
        << QStringList{"count 3", "size 400", "item 1", "item 1", "advance 400", "clear"} << 0
        << QStringList{"", "", ""};
}

void BackupCommandTest::progressDisplay() {
    QFETCH(QStringList, reports);
    QFETCH(int, bar);
    QFETCH(QStringList, panels);
    QProgressBar progressBar;
    progressBar.setRange(0, 100);
    progressBar.setValue(0);
    TStatusBar statusBar;
    TProgressDisplay display(progressBar, statusBar);
    TProgDetails details;
    for (const QString& report : reports) {
        const QStringList words = report.split(' ');
        // Reports without a number leave words.value(1) empty, which toLongLong reads as 0.
        const qint64 n = words.value(1).toLongLong();
        if (words[0] == "size")
            details.SetSize(n);
        else if (words[0] == "count")
            details.SetCount(qint32(n));
        else if (words[0] == "item")
            details.NewItem("file", quint32(n));
        else if (words[0] == "advance")
            details.Advance(quint32(n));
        else if (words[0] == "end")
            details.EndItems();
        else if (words[0] == "extra")
            details.NewExtraItem("step", 10);
        else if (words[0] == "extra-update")
            details.AdvanceExtra(quint32(n));
        // "restart" and "clear" match none of the branches above, so they change no details, and
        // they are sent to the display instead of a Show.
        if (words[0] == "restart")
            display.Restart();
        else if (words[0] == "clear")
            display.Clear();
        else
            display.Show(details);
    }
    // What the window shows once its messages ran.
    QCoreApplication::processEvents();
    QCOMPARE(progressBar.value(), bar);
    for (int i = 0; i < panels.size(); ++i)
        QCOMPARE(statusBar.panelText(i), panels[i]);
}

void BackupCommandTest::progressDisplayShowsFilesWhenTheWindowRuns() {
    // A batch large enough that showing every report at once would be visible in the lists below.
    // Its size is 3000 bytes, so Total size is 3000 / 1024 = 2 Kb, rounded down.
    constexpr int Files = 3000;
    QProgressBar progressBar;
    progressBar.setRange(0, 100);
    TStatusBar statusBar;
    TProgressDisplay display(progressBar, statusBar);
    QStringList shown;
    connect(&statusBar, &TStatusBar::panelTextChanged, [&](int panel, const QString& text) {
        shown << QString("%1: %2").arg(panel).arg(text);
    });
    connect(&progressBar, &QProgressBar::valueChanged,
            [&](int value) { shown << QString("bar %1").arg(value); });
    TProgDetails details;
    details.SetCount(Files);
    display.Show(details);
    details.SetSize(Files);
    display.Show(details);
    // Each file is one NewItem and one Advance of 1 byte, with a Show after each, as the engine
    // reports them.
    const auto fileReports = [&](int files) {
        for (int i = 0; i < files; ++i) {
            details.NewItem("file", 1);
            display.Show(details);
            details.Advance(1);
            display.Show(details);
        }
    };
    fileReports(Files / 2);
    // The reports of a batch's files wait for the window's messages; those of its start do not.
    QCOMPARE(shown, QStringList({"1: 3000 files", "0: Total size: 2 Kb", "bar 1"}));
    shown.clear();
    QCoreApplication::processEvents();
    // One run of the event loop shows only the latest state: 1500 done, and 1500 of 3000 bytes,
    // which is 50 per cent.
    QCOMPARE(shown, QStringList({"2: 1500 done so far", "bar 50"}));
    shown.clear();
    QCoreApplication::processEvents();
    // A second run shows nothing, so each waiting state is shown once.
    QCOMPARE(shown, QStringList());
    fileReports(Files / 2);

    // The end of the batch shows the last number and position first, then clears its panels.
    details.EndItems();
    display.Show(details);
    QCOMPARE(shown, QStringList({"2: 3000 done so far", "bar 100", "0: ", "1: "}));

    // Without a report after them, the last ones show once the window's messages run.
    details.SetCount(2);
    display.Show(details);
    for (int i = 0; i < 2; ++i) {
        details.NewItem("file", 1);
        display.Show(details);
    }
    QCoreApplication::processEvents();
    QCOMPARE(statusBar.panelText(2), "3002 done so far");
}

void BackupCommandTest::progressDisplayPaintsWithTheWindow() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* progressBar = new QProgressBar(&window);
    progressBar->setRange(0, 100);
    auto* statusBar = new TStatusBar(&window);
    layout->addWidget(progressBar);
    layout->addWidget(statusBar);
    window.show();
    // The window is exposed and its events are run before the counter goes in, so that the first
    // paints are not counted.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    TProgressDisplay display(*progressBar, *statusBar);
    int barPaints = 0;
    TEventCounter counter(QEvent::Paint, barPaints);
    progressBar->installEventFilter(&counter);

    // Every report that moves the bar, those shown at once among them: nothing is painted
    // until the window paints.
    TProgDetails details;
    details.SetCount(4);
    display.Show(details);
    details.SetSize(400);
    display.Show(details);
    for (int i = 0; i < 4; ++i) {
        details.NewItem("file", 100);
        display.Show(details);
        details.Advance(100);
        display.Show(details);
    }
    details.EndItems();
    display.Show(details);
    details.NewExtraItem("step", 10);
    display.Show(details);
    // The bar already holds 100, but nothing has repainted it: the display's updates wait for the
    // window's own paint.
    QCOMPARE(barPaints, 0);
    QCOMPARE(progressBar->value(), 100);
    // QTRY_VERIFY runs the event loop until a paint arrives, so the bar does get painted in the
    // end.
    QTRY_VERIFY(barPaints > 0);
    QCOMPARE(progressBar->value(), 100);
    // The display does not leave the bar with its updates switched off after the last report.
    QVERIFY(progressBar->updatesEnabled());
}

void BackupCommandTest::backupWritesExactlyTheMaskedFiles() {
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}, {"ShowOperaOpenDialog", true}});
    createForm();
    bool datedBeforeTheDialog = false;
    // Records whether the date was asked for before any folder request, which the check below
    // requires.
    m_form->BackupCommand->Today = [&] {
        datedBeforeTheDialog = m_dialogs->folderRequests.isEmpty();
        return BackupDay;
    };
    backup(m_out);

    QVERIFY(datedBeforeTheDialog);
    // The show-dialog default is true in this test, so one dialog with that title runs before the
    // folder dialog.
    QCOMPARE(m_dialogs->dialogsRun, QStringList{"Important!"});
    QCOMPARE(m_dialogs->folderRequests,
             QStringList{QString("Kestrune directory to save to:") + " @ " + m_out});
    QCOMPARE(status(), "Your backup was successful.");
    // value(0) gives a default entry on an empty list, so the message argument is valid whether
    // the check passes or fails.
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QVERIFY(QFile::exists(archivePath()));

    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    // Over 25 files, a name that is not ASCII and a file from the program's plugins: enough that a
    // mask or an encoding gone wrong shows in the comparison.
    QVERIFY(expected.size() > 25);
    QVERIFY(expected.count(m_tree->profile.mid(1) + "/mail/store/account1/résumé"));
    QVERIFY(expected.count(m_tree->program.mid(1) + "/plugins/readme"));
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    // The number of entries equals the number of expected files, so the archive holds no extra
    // entry that a comparison by name would miss.
    QCOMPARE(listing.entries, int(expected.size()));
    QCOMPARE(listing.files, expected);
    // An external unzip -t checks every entry's data and checksum independently of the listing
    // above.
    const judges::ToolRun test = judges::run("unzip", {"-t", archivePath()});
    QVERIFY2(test.ok, test.all.constData());

    // The directory was read again: the engine and the display both know the new archive.
    QCOMPARE(m_form->ZipWright1->Count(), int(expected.size()));
    QCOMPARE(m_form->AdvProgressBar1->value(), 100);
    // After a success the size and count panels are empty and only the number done stays, equal to
    // the number of files in the archive.
    QCOMPARE(m_form->StatusBar1->panelText(0), QString());
    QCOMPARE(m_form->StatusBar1->panelText(1), QString());
    QCOMPARE(m_form->StatusBar1->panelText(2), QString::number(expected.size()) + " done so far");
    // The engine's include and exclude specs are emptied once the backup ends, so nothing of this
    // run carries into the next command.
    QVERIFY(m_form->ZipWright1->FSpecArgs().isEmpty());
    QVERIFY(m_form->ZipWright1->FSpecArgsExcl().isEmpty());
    QCOMPARE(m_form->ZipWright1->AddOptions(),
             AddOpts({AddDirNames, AddRecurseDirs, AddHiddenFiles}));
    // The guard is released at the end of the run, so the next command can start.
    QVERIFY(!m_form->OperationGuard->isRunning());
}

void BackupCommandTest::secondBackupOnTheSameDayReplacesEntries() {
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    // Changes one file after the first backup. The second archive has to hold the new content
    // under the same name, once only, as the entry count below shows.
    QVERIFY(ProfileTree::write(m_tree->profile + "/operaprefs.ini", "[User Prefs]\n"));

    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.entries, int(expected.size()));
    QCOMPARE(listing.files, expected);
}

void BackupCommandTest::failedAddKeepsTheOldArchive_data() {
    // What goes wrong: "damaged" plants a file that is not an archive where the day's archive
    // goes; the others fail the writing of a real one.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason"); // the engine's text
    QTest::addColumn<QString>("why");    // and the reason the system or the reader gave
    QTest::newRow("existing archive damaged") << "damaged"
                                              << "not a ZIP archive"
                                              << "no end of central directory record";
    // /proc takes no new file, so the engine's text names the day's archive inside it.
    QTest::newRow("archive path is not writable") << "not writable"
                                                  << "Cannot write to /proc/opera_03-03-2009.zip"
                                                  << "No such file or directory";
    // RLIMIT_FSIZE makes writes fail with EFBIG, whose text is "File too large".
    QTest::newRow("disk full") << "full"
                               << "could not be written"
                               << "File too large";
    QTest::newRow("backup folder on a full disk") << "no space"
                                                  << "could not be written"
                                                  << "No space left on device";
}

void BackupCommandTest::failedAddKeepsTheOldArchive() {
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    QFETCH(QString, why);
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    if (failure == "damaged") {
        // 4096 bytes of 'x' with no archive structure stand in the day's archive, so the command
        // meets an existing file that it cannot read.
        QVERIFY(ProfileTree::write(archivePath(), QByteArray(4096, 'x')));
    } else {
        // Any other failure needs an earlier good archive of the same day, which has to survive
        // the failed rewrite byte for byte.
        backup(m_out);
        QCOMPARE(status(), "Your backup was successful.");
        // Enough data that cannot be compressed that the archive cannot be rewritten within
        // the limit below.
        QByteArray noise(2 << 20, 0);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()),
                                              noise.size() / int(sizeof(quint32)));
        QVERIFY(ProfileTree::write(m_tree->profile + "/mail/big.mbs", noise));
    }
    // Taken before the failing backup, so the comparison at the end proves the failure did not
    // touch the old archive.
    const QByteArray before = judges::bytesOf(archivePath());

    rlimit saved{};
    // Saved so that the limit set below can be put back straight after the backup.
    getrlimit(RLIMIT_FSIZE, &saved);
    if (failure == "not writable") {
        // A folder in which nobody, not even the superuser, can create a file.
        m_dialogs->folders << "/proc";
        // The folder is queued directly, since backup() would queue m_out.
        m_form->btnBackup->click();
    } else if (failure == "full") {
        // Past the limit a write fails as on a full disk, instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // The cap is the old archive's size plus 64 KiB, less than a rewrite with the 2 MiB of
        // random data needs.
        limited.rlim_cur = before.size() + 64 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        backup(m_out);
        // Restored at once, so the checks and everything after them can write files of any size
        // again.
        setrlimit(RLIMIT_FSIZE, &saved);
    } else if (failure == "no space") {
        const zwtest::FullDisk disk(QFileInfo(m_out).canonicalFilePath().toStdString(),
                                    before.size() + 64 * 1024);
        backup(m_out);
        // Confirms that the disk really filled up, so the failure came from lack of space and not
        // from something else.
        QVERIFY(zwtest::FullDisk::filled());
    } else {
        backup(m_out);
    }

    QVERIFY2(status().startsWith("The backup failed: "), qPrintable(status()));
    QVERIFY2(status().contains(reason), qPrintable(status()));
    // The status reads the prefix, the engine's reason, and then the system's or reader's reason
    // after it.
    QVERIFY2(status().indexOf(why) > status().indexOf(reason), qPrintable(status()));
    // One failure, one box: the engine's own box does not come before it.
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    // The whole account, which the status panel may show shortened, in that box.
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    // The details have to start with the status after its prefix; the panel may show the status
    // shortened, but not the details.
    QVERIFY2(
        m_dialogs->details.first().startsWith(status().mid(QString("The backup failed: ").size())),
        qPrintable(m_dialogs->details.first()));
    // Nothing of the last backup's progress passes for this one's.
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());
    QCOMPARE(judges::bytesOf(archivePath()), before);
    // Hidden files are listed too, so a temporary file left behind by the failed rewrite would
    // show here.
    QVERIFY(QDir(m_out).entryList(QDir::Files | QDir::Hidden) ==
            QStringList{QFileInfo(archivePath()).fileName()});
    QVERIFY(!m_form->OperationGuard->isRunning());
}

void BackupCommandTest::fileLeftOutIsAFailure_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("unreadable") << QStringList{"unreadable"};
    // One byte short of 4 GiB: the size field's value that means "see the ZIP64 field".
    QTest::newRow("4,294,967,295 bytes") << QStringList{"huge"};
    // The file's own name is 230 characters plus ".mbs"; the test expects the folders in front of
    // it to carry the stored name past 259 bytes.
    QTest::newRow("stored name over 259 bytes") << QStringList{"long name"};
    // A file whose whole path is longer than the system takes, in a folder whose path is not.
    QTest::newRow("path past the system's limit") << QStringList{"deep"};
    // The box with the details names every one of them, a line each.
    QTest::newRow("all four") << QStringList{"unreadable", "huge", "long name", "deep"};
}

namespace {

// Folders below `folder` whose path stays within the system's limit (4,096 bytes), so that the
// file of 250 bytes' name made inside them lies past it; the file's path relative to `folder`.
// Such a file is made and removed only through its folder.
QString deepFileBelow(const QString& folder) {
    QString relative;
    // Adds components of 200 'd' and a slash until the folder and relative part reach 3900. For a
    // folder of 100 characters that takes 19 components: 100 + 19 × 201 = 3919. The 250-character
    // file name then makes 4169, past 4096, while its folder stays below it.
    while (folder.size() + relative.size() < 3900)
        relative +=
            QString(std::min<qsizetype>(200, 4000 - folder.size() - relative.size()), 'd') + '/';
    return relative + QString(250, 'f');
}

bool writeThroughFolder(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.path()))
        return false;
    // The file's full path is too long for open, so its folder is opened first and the file is
    // made by its short name relative to the folder.
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_DIRECTORY);
    const int file = folder < 0 ? -1
                                : ::openat(folder, QFile::encodeName(info.fileName()).constData(),
                                           O_CREAT | O_WRONLY, 0600);
    // Succeeds only if the file opened and all 4 bytes were written. Both descriptors are closed
    // in every case.
    const bool written = file >= 0 && ::write(file, "mail", 4) == 4;
    if (file >= 0)
        ::close(file);
    if (folder >= 0)
        ::close(folder);
    return written;
}

void removeThroughFolder(const QString& path) {
    const QFileInfo info(path);
    // The same route as the write: the full path is too long to unlink by name.
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_DIRECTORY);
    if (folder >= 0) {
        ::unlinkat(folder, QFile::encodeName(info.fileName()).constData(), 0);
        ::close(folder);
    }
}

} // namespace

void BackupCommandTest::fileLeftOutIsAFailure() {
    QFETCH(QStringList, kinds);
    // Taken before the problem files exist, so it holds exactly the files the archive still has to
    // keep.
    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    const std::map<QString, QString> names{{"unreadable", "unreadable"},
                                           {"huge", "huge.mbs"},
                                           {"long name", QString(230, 'n') + ".mbs"},
                                           {"deep", deepFileBelow(m_tree->profile + "/mail/")}};
    const QString deep = m_tree->profile + "/mail/" + names.at("deep");
    // Set up before any file is made, so the deep file is removed even when a check below fails.
    const auto removeDeep = qScopeGuard([&deep] { removeThroughFolder(deep); });
    for (const QString& kind : kinds) {
        const QString path = m_tree->profile + "/mail/" + names.at(kind);
        if (kind == "deep") {
            // Checked in UTF-8 bytes, which is what the system's limit counts.
            QVERIFY(path.toUtf8().size() > 4096 && QFileInfo(path).path().toUtf8().size() < 4096);
            QVERIFY(writeThroughFolder(path));
        } else if (kind == "unreadable") {
            // A file that even the superuser cannot read: the library leaves it out and warns.
            QVERIFY(QFile::link("/proc/self/mem", path));
        } else {
            // Sparse, so that it costs no disk; it is left out on its size before it is read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) &&
                    file.resize(kind == "huge" ? qint64(0xFFFFFFFF) : 10));
        }
    }
    // No default backup folder is seeded; the folder comes from the scripted dialog.
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    backup(m_out);
    QVERIFY2(status().startsWith("The backup failed: "), qPrintable(status()));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    const QStringList lines = m_dialogs->details.first().split('\n');
    // One line for each left-out file, plus the closing line.
    QCOMPARE(lines.size(), kinds.size() + 1);
    QCOMPARE(lines.last(), "Everything named here was left out; the archive \"" +
                               QDir::toNativeSeparators(archivePath()) +
                               "\" holds every other file.");
    QVERIFY2(status().endsWith(lines.last()), qPrintable(status()));
    for (const QString& kind : kinds) {
        const QString path = QDir::toNativeSeparators(m_tree->profile + "/mail/" + names.at(kind));
        QVERIFY2(status().contains(names.at(kind)), qPrintable(status()));
        // Each file's line has to quote its path in native form and end with the same sentence, so
        // the lines can be matched in any order.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains("\"" + path + "\"") && l.endsWith("It was left out.");
        });
        QVERIFY2(line != lines.end(), qPrintable(m_dialogs->details.first()));
    }
    // The rest went into the archive all the same.
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
    // With -tqq the external test prints nothing unless something is wrong, so a failure shows
    // only its problems.
    const judges::ToolRun test = judges::run("unzip", {"-tqq", archivePath()});
    QVERIFY2(test.ok, test.all.constData());
}

void BackupCommandTest::cancelledFolderDialogWritesNothing() {
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    m_form->btnBackup->click(); // the scripted folder dialog is cancelled
    QCOMPARE(m_dialogs->folderRequests.size(), 1);
    QCOMPARE(status(), "The backup was cancelled.");
    // No archive was made and the engine never received a file name or spec.
    QVERIFY(QDir(m_out).isEmpty());
    QVERIFY(m_form->ZipWright1->ZipFileName().isEmpty());
    QVERIFY(m_form->ZipWright1->FSpecArgs().isEmpty());
    QVERIFY(m_host->Shown.isEmpty());
}

void BackupCommandTest::installationWithoutFoldersIsRefused() {
    // All three folders of the record are empty, so the backup is refused before the folder dialog
    // is shown.
    seedSettings({{"empty", "", "", ""}}, {{"default_zip_directory", m_out}});
    createForm();
    backup(m_out);
    QCOMPARE(status(), "The installation has no folders set up, so nothing was backed up.");
    QVERIFY(m_dialogs->folderRequests.isEmpty());
    QVERIFY(QDir(m_out).isEmpty());
    QVERIFY(m_form->ZipWright1->FSpecArgs().isEmpty());
}

void BackupCommandTest::profileFolderOutOfReachIsRefused_data() {
    // The changes made after a first backup: "move" renames the folder away, "file" leaves a
    // file in its place, "clear" empties its field on the Setup page. <local>, <roaming> and
    // <program> stand for the folders' paths as shown.
    QTest::addColumn<bool>("ownRoamingFolder");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("profile folder renamed")
        << false << QStringList{"move local"}
        << QStringList{"The profile folder \"<local>\" does not exist."};
    QTest::newRow("profile folder replaced by a file")
        << false << QStringList{"file local"}
        << QStringList{"The profile folder \"<local>\" is not a folder."};
    QTest::newRow("roaming folder renamed")
        << true << QStringList{"move roaming"}
        << QStringList{"The roaming folder \"<roaming>\" does not exist."};
    QTest::newRow("local folder renamed, roaming folder a file")
        << true << QStringList{"move local", "file roaming"}
        << QStringList{"The local folder \"<local>\" does not exist.",
                       "The roaming folder \"<roaming>\" is not a folder."};
    // When both fields are cleared there is no path left to name, so the reason names none.
    QTest::newRow("both folders cleared") << false << QStringList{"clear roaming", "clear local"}
                                          << QStringList{"No profile folder is set up."};
    // The profile is what a backup is for: a program folder gone too changes nothing.
    QTest::newRow("profile and program folders renamed")
        << false << QStringList{"move local", "move program"}
        << QStringList{"The profile folder \"<local>\" does not exist."};
}

void BackupCommandTest::profileFolderOutOfReachIsRefused() {
    QFETCH(bool, ownRoamingFolder);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, reasons);
    const QString local = m_tree->profile;
    // A roaming folder of its own stays empty unless a file is written into it, which the next
    // line does.
    const QString roaming = ownRoamingFolder ? m_root->path() + "/home/anna/.opera-roaming" : local;
    const QString program = m_tree->program;
    // A bookmarks file gives the roaming folder something the masks take.
    QVERIFY(ProfileTree::write(roaming + "/bookmarks.adr"));
    seedSettings({{"opera", local, roaming, program}}, {{"default_zip_directory", m_out}});
    createForm();
    backup(m_out);
    // A first good backup leaves an archive and a full bar that the refused backup must leave as
    // they were.
    QCOMPARE(status(), "Your backup was successful.");
    const QByteArray before = judges::bytesOf(archivePath());
    QVERIFY(!before.isEmpty());
    QCOMPARE(m_form->AdvProgressBar1->value(), 100);

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    for (const QString& change : changes) {
        const QString which = change.section(' ', 1);
        const QString folder = which == "local" ? local : which == "roaming" ? roaming : program;
        // Cleared by selecting all and pressing Delete, as a user would, then saved below with the
        // navigator's post.
        if (change.startsWith("clear")) {
            TDBEdit* edit =
                which == "local" ? m_form->edtOperaLocalFolder : m_form->editOperaRoamingFolder;
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QCOMPARE(edit->text(), QString());
            continue;
        }
        // Moved aside under a new name; for "file", a plain file then takes the old name.
        QVERIFY(QDir().rename(folder, folder + ".moved"));
        if (change.startsWith("file"))
            QVERIFY(ProfileTree::write(folder));
    }
    m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);

    backup(m_out);
    QStringList shown;
    // The placeholders are filled with the native form of each path, as the status spells them.
    for (const QString& reason : reasons) {
        shown << QString(reason)
                     .replace("<local>", QDir::toNativeSeparators(local))
                     .replace("<roaming>", QDir::toNativeSeparators(roaming))
                     .replace("<program>", QDir::toNativeSeparators(program));
    }
    // On the status bar the reasons are joined with blanks; in the details below they are joined
    // with line breaks.
    QCOMPARE(status(), "The backup failed: " + shown.join(' '));
    // Which folder, and what is wrong with it, is read on the status bar itself.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QString problem = notShownWhole(*m_form->StatusBar1, 3);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details,
             QStringList{(shown + QStringList{"Nothing was backed up."}).join('\n')});
    // Refused before the user picks a folder for it, and before the engine was asked.
    QCOMPARE(m_dialogs->folderRequests.size(), 1);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QVERIFY(m_form->ZipWright1->FSpecArgs().isEmpty());
    QCOMPARE(judges::bytesOf(archivePath()), before);
    // The old archive is the only file there, so the refused backup left no partial file beside
    // it.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(archivePath()).fileName()});
    // The first backup's full bar and counts do not stand for this one.
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());
    QVERIFY(!m_form->OperationGuard->isRunning());
}

void BackupCommandTest::profileMovedWhileTheFolderDialogIsOpenIsRefused() {
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    const QString profile = m_tree->profile;
    // Runs while the dialog is open, so the profile exists when the backup starts and is gone by
    // the time the folder is chosen.
    m_dialogs->whileChoosingFolder = [&profile] {
        QVERIFY(QDir().rename(profile, profile + ".moved"));
    };
    backup(m_out);
    const QString reason =
        QString("The profile folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(profile));
    QCOMPARE(status(), "The backup failed: " + reason);
    QCOMPARE(m_dialogs->details, QStringList{reason + "\nNothing was backed up."});
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    // Nothing is left in the folder, not even a partial archive; none existed before either.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!m_form->OperationGuard->isRunning());
}

// The program can be installed again, the profile cannot: a record whose program folder is gone
// (the program removed or moved) still has its profile backed up, and the outcome says that the
// program's files are not in the archive.
void BackupCommandTest::programFolderGoneLeavesTheProfileBackedUp_data() {
    QTest::addColumn<QString>("change"); // what became of the program folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("renamed") << "move"
                             << "does not exist";
    QTest::newRow("replaced by a file") << "file"
                                        << "is not a folder";
    QTest::newRow("removed while the folder dialog is open") << "move while choosing"
                                                             << "does not exist";
}

void BackupCommandTest::programFolderGoneLeavesTheProfileBackedUp() {
    QFETCH(QString, change);
    QFETCH(QString, reason);
    const QString program = m_tree->program;
    seedSettings({{"opera", m_tree->profile, m_tree->profile, program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, program);
    // Stored names have no leading slash, hence mid(1). The program's files are removed from what
    // is expected.
    const auto programFiles = std::erase_if(expected, [&program](const auto& file) {
        return file.first.startsWith(program.mid(1) + '/');
    });
    // There have to be program files in the first place, or their absence from the archive would
    // prove nothing.
    QVERIFY(programFiles > 0);
    QVERIFY(expected.count(m_tree->profile.mid(1) + "/mail/store/account1/résumé"));
    // Moves the program folder aside, and for "file" puts a plain file in its place.
    const auto removeProgram = [&program, &change] {
        QVERIFY(QDir().rename(program, program + ".moved"));
        if (change == "file")
            QVERIFY(ProfileTree::write(program));
    };
    if (change.endsWith("while choosing"))
        m_dialogs->whileChoosingFolder = removeProgram;
    else
        removeProgram();
    // Shown now, so the status panel can be measured against the window below.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    backup(m_out);

    // Still a success, with a sentence naming the program folder, the reason and that its files
    // are missing.
    QCOMPARE(status(), "Your backup was successful. The program folder \"" +
                           QDir::toNativeSeparators(program) + "\" " + reason +
                           ", so its files are not in the archive.");
    // Which folder, and why, is read on the status bar itself.
    const QString problem = notShownWhole(*m_form->StatusBar1, 3);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // No error box is shown: this counts as a success, so the note reaches the user on the status
    // bar alone.
    QCOMPARE(m_dialogs->errors, QStringList());
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
    const judges::ToolRun test = judges::run("unzip", {"-t", archivePath()});
    QVERIFY2(test.ok, test.all.constData());
    QVERIFY(!m_form->OperationGuard->isRunning());
}

// A folder stored so that it is not a full path would be read against the folder the program
// happened to start in; "~" stored before it was read as the home folder means nothing to the
// file system. Such a record is refused before the folder dialog, and nothing is written, also
// where the working folder holds a profile by that name.
void BackupCommandTest::folderThatIsNotAFullPathIsRefused_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("program"); // "<program>" stands for the program folder
    QTest::addColumn<QStringList>("reasons");
    // Builds the exact refusal sentence for one folder role, so every row states its reasons in
    // the same form.
    const auto refusal = [](const QString& role, const QString& folder) {
        return "The " + role + " folder \"" + folder +
               "\" is not a full path: set it on the Setup page as a folder that begins with "
               "\"/\", or with \"~\" for the home folder.";
    };
    // Local and roaming are the same folder here, so a single refusal names it the profile folder.
    QTest::newRow("profile relative to the working folder")
        << "home/anna/.opera"
        << "home/anna/.opera"
        << "<program>" << QStringList{refusal("profile", "home/anna/.opera")};
    QTest::newRow("profile below ~") << "~/.opera"
                                     << ""
                                     << "<program>" << QStringList{refusal("profile", "~/.opera")};
    QTest::newRow("program relative")
        << "<profile>"
        << "<profile>"
        << "usr/lib/opera" << QStringList{refusal("program", "usr/lib/opera")};
    // The refusal shows the roaming folder as "home/anna/.opera": the leading "./" is dropped. A
    // lone "~" is refused as well.
    QTest::newRow("local ~, roaming and program relative")
        << "~"
        << "./home/anna/.opera"
        << "usr/lib/opera"
        << QStringList{refusal("local", "~"), refusal("roaming", "home/anna/.opera"),
                       refusal("program", "usr/lib/opera")};
}

void BackupCommandTest::folderThatIsNotAFullPathIsRefused() {
    QFETCH(QString, local);
    QFETCH(QString, roaming);
    QFETCH(QString, program);
    QFETCH(QStringList, reasons);
    const auto spelled = [this](QString folder) {
        return folder.replace("<profile>", m_tree->profile).replace("<program>", m_tree->program);
    };
    const QString workingFolder = QDir::currentPath();
    // Restores the working folder even if a check fails, because other tests run in the same
    // process after this one.
    const auto backToWork = qScopeGuard([&workingFolder] { QDir::setCurrent(workingFolder); });
    // The working folder becomes the test's root, so relative paths would reach real folders of
    // the tree if the command read them.
    QVERIFY(QDir::setCurrent(m_root->path()));
    seedSettings({{"opera", spelled(local), spelled(roaming), spelled(program)}},
                 {{"default_zip_directory", m_out}});
    createForm();
    // A snapshot of everything under the root, output folder included, so the check below shows
    // that nothing was written anywhere.
    const QMap<QString, QByteArray> before = ProfileTree::contents(m_root->path());
    backup(m_out);

    QCOMPARE(status(), "The backup failed: " + reasons.join(' '));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details,
             QStringList{(reasons + QStringList{"Nothing was backed up."}).join('\n')});
    // The refusal comes before the folder dialog, so no folder was asked for.
    QVERIFY(m_dialogs->folderRequests.isEmpty());
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(ProfileTree::contents(m_root->path()), before);
    QVERIFY(!m_form->OperationGuard->isRunning());

    // The same installation with full paths is backed up: the refusal is for the paths alone.
    m_data->tblBackup->edit();
    for (const char* field : {"OperaLocalFolder", "OperaRoamingFolder"})
        m_data->tblBackup->setField(field, m_tree->profile);
    m_data->tblBackup->setField("OperaProgramFolder", m_tree->program);
    m_data->tblBackup->post();
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
}

void BackupCommandTest::symlinkLoopDoesNotHang() {
    // One link points back at the profile itself, the other at the parent of widgets; either one
    // followed would loop without end.
    QVERIFY(QFile::link(m_tree->profile, m_tree->profile + "/mail/store/loop"));
    QVERIFY(QFile::link("..", m_tree->profile + "/widgets/up"));
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    // The archive has to equal what find selects, so nothing reached through either link is taken
    // again.
    QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
}

void BackupCommandTest::secondClickDuringABackupIsRefused() {
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    TZWEvents& events = m_form->ZipWright1->Events();
    // The window's own handler is kept, so the replacement still shows progress before adding its
    // click.
    const TProgressDetailsEvent display = events.OnProgressDetails;
    QStringList statusDuringAdd;
    bool clicked = false;
    // A click that the engine's message processing lets through in the middle of the add.
    events.OnProgressDetails = [&](TCustomZipWright* sender, const TProgressDetails& details) {
        display(sender, details);
        // Clicks once, on the first file the engine reports, while the add is still running.
        if (!clicked && details.ProgType() == ProgressType::NewFile) {
            clicked = true;
            // Queued so that a second backup, if it were let through, would have a folder to write
            // to.
            m_dialogs->folders << m_root->path();
            m_form->btnBackup->click();
            statusDuringAdd << status();
        }
    };
    backup(m_out);
    QVERIFY(clicked);
    QCOMPARE(statusDuringAdd, QStringList{TOperationGuard::RefusedText});
    // One request only: the second click was refused before it reached the folder dialog.
    QCOMPARE(m_dialogs->folderRequests.size(), 1);
    QCOMPARE(status(), "Your backup was successful.");
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
}

// A close asked for during the add, or before it starts, while the user picks the folder or
// while the day's archive is read, stops the backup once the user says so: nothing is written,
// and a stop the user asked for is no failure, so the only box is the one that says what the
// stop left, before the window goes.
void BackupCommandTest::closingStopsTheBackup_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("during the add") << "add";
    QTest::newRow("while the folder dialog is open") << "folder dialog";
    QTest::newRow("while the day's archive is read") << "archive read";
}

void BackupCommandTest::closingStopsTheBackup() {
    QFETCH(QString, when);
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    const QByteArray before = judges::bytesOf(archivePath());
    // Files changed since the first backup, so an archive written now would differ from the old
    // one. 1 MiB of mail makes the add long enough to be interrupted.
    QVERIFY(ProfileTree::write(m_tree->profile + "/bookmarks.adr", "changed since"));
    QVERIFY(ProfileTree::write(m_tree->profile + "/mail/new.mbs", QByteArray(1 << 20, 'n')));
    bool closed = false;
    const auto close = [this, &closed] {
        // std::exchange makes the close happen once, although the hooks below fire for every file
        // or entry.
        if (!std::exchange(closed, true))
            m_form->close();
    };
    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    if (when == "add") {
        events.OnProgressDetails = [&](TCustomZipWright* sender, const TProgressDetails& details) {
            display(sender, details);
            if (details.ProgType() == ProgressType::NewFile)
                close();
        };
    } else if (when == "archive read") {
        // Fires while the existing archive's entries are read, before anything is added.
        events.OnNewName = [&](TCustomZipWright*, qint32, const ZipDirEntry&) { close(); };
    } else {
        m_dialogs->whileChoosingFolder = close;
    }
    // Shown, so that there is a visible window for the close and for the check below that it goes
    // away.
    m_form->show();
    // The answer to the single question, whether to stop the backup, is yes.
    m_dialogs->answers << true; // stop it
    backup(m_out);
    QVERIFY(closed);
    QCOMPARE(m_dialogs->questions.size(), 1);
    // A stop during the folder dialog comes before any archive is touched; the other stops name
    // the day's archive as unchanged.
    const QString stopped =
        when == "folder dialog"
            ? QString("The backup was stopped; nothing was written.")
            : "The backup was stopped; the archive \"" + archivePath() + "\" is as it was before.";
    QCOMPARE(status(), stopped);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(judges::bytesOf(archivePath()), before);
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(archivePath()).fileName()});
    // The window goes once the command has returned, the outcome said.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 5000);
    QCOMPARE(m_dialogs->messages, QStringList{"Kestrune: " + stopped});
}

// A new user: Auto Setup finds the program and the profile in the home folder, and the first
// backup takes everything the masks select, mail and widgets included, with or without mail.
void BackupCommandTest::autoSetupThenBackup_data() {
    QTest::addColumn<bool>("mail");
    QTest::newRow("with mail") << true;
    QTest::newRow("widgets only") << false;
}

void BackupCommandTest::autoSetupThenBackup() {
    QFETCH(bool, mail);
    // The profile lies in the home folder, where Auto Setup looks for it.
    const QByteArray home = qgetenv("HOME");
    const auto homeAgain = qScopeGuard([&home] { qputenv("HOME", home); });
    // HOME becomes the profile's parent, so the home folder plus "/.opera" is the profile, which
    // is where Auto Setup searches. The guard above puts HOME back.
    qputenv("HOME", QFile::encodeName(QFileInfo(m_tree->profile).path()));
    QCOMPARE(QDir::homePath() + "/.opera", m_tree->profile);
    // Made executable for its owner, as Auto Setup takes only executable programs.
    QVERIFY(QFile::setPermissions(m_tree->program + "/opera",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!mail)
        QVERIFY(QDir(m_tree->profile + "/mail").removeRecursively());
    createForm();
    // The test's root is added as the volume to search, and it becomes the current choice.
    m_form->DriveComboBox2->addItem(m_root->path() + "/");
    m_form->DriveComboBox2->setCurrentIndex(m_form->DriveComboBox2->count() - 1);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->BitBtn1->click();
    QCOMPARE(m_form->AutoSetup->Hits(), QStringList{m_tree->program + "/opera"});
    QCOMPARE(m_form->edtOperaLocalFolder->text(), m_tree->profile);
    QCOMPARE(m_form->editOperaRoamingFolder->text(), m_tree->profile);

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    QCOMPARE(m_form->edtBackupVersion->currentText(), "opera");
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY(m_dialogs->errors.isEmpty());
    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    // The mail database is expected exactly when mail was kept: a count of 1 or 0.
    QCOMPARE(expected.count(m_tree->profile.mid(1) + "/mail/omailbase.dat"), size_t(mail));
    QVERIFY(expected.count(m_tree->profile.mid(1) + "/widgets/clock/index.html"));
    // Lists one stored name per line, which is compared against the expected names after sorting.
    const judges::ToolRun list = judges::run("unzip", {"-Z1", archivePath()});
    QVERIFY2(list.ok, list.all.constData());
    // SkipEmptyParts drops the empty entry that the output's last newline would leave.
    QStringList listed = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    QStringList selected;
    for (const auto& [name, hash] : expected)
        selected << name;
    listed.sort();
    selected.sort();
    QCOMPARE(listed, selected);
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
    const judges::ToolRun test = judges::run("unzip", {"-tqq", archivePath()});
    QVERIFY2(test.ok, test.all.constData());
}

// Records that name the profile folder in one field only: stored before the local folder
// followed the profile folder, made by Auto Setup from the mail alone, or with a field the user
// cleared. Both kinds of data are in that one folder, and all of it is backed up.
void BackupCommandTest::recordNamingOneProfileFolderBacksItUp_data() {
    QTest::addColumn<QString>("emptyField");
    QTest::addColumn<bool>("clearedOnTheSetupPage");
    QTest::newRow("stored without a local folder") << "OperaLocalFolder" << false;
    QTest::newRow("local folder cleared on the Setup page") << "OperaLocalFolder" << true;
    QTest::newRow("stored without a roaming folder") << "OperaRoamingFolder" << false;
    QTest::newRow("roaming folder cleared on the Setup page") << "OperaRoamingFolder" << true;
}

void BackupCommandTest::recordNamingOneProfileFolderBacksItUp() {
    QFETCH(QString, emptyField);
    QFETCH(bool, clearedOnTheSetupPage);
    const bool noLocal = emptyField == "OperaLocalFolder";
    // When the field is cleared on the page it starts with the profile path; otherwise it is
    // stored empty.
    const QString stored = clearedOnTheSetupPage ? m_tree->profile : QString();
    // The fields go in version, local, roaming, program order. The field under test gets `stored`,
    // the other gets the profile.
    seedSettings({{"opera", noLocal ? stored : m_tree->profile, noLocal ? m_tree->profile : stored,
                   m_tree->program}});
    createForm();
    if (clearedOnTheSetupPage) {
        TDBEdit* edit = noLocal ? m_form->edtOperaLocalFolder : m_form->editOperaRoamingFolder;
        m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
        // After the post the field is empty in the main table, so the backup reads a record with
        // one profile field only.
        QCOMPARE(m_data->tblMain->asString(emptyField), QString());
        m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    }
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    QVERIFY(expected.count(m_tree->profile.mid(1) + "/mail/store/account1/résumé"));
    // Both mail and settings are expected, so the one named folder serves both kinds of data.
    QVERIFY(expected.count(m_tree->profile.mid(1) + "/operaprefs.ini"));
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
}

// A profile folder that is there but gives the masks nothing would make a backup of the
// program's files alone, which would pass for a backup of the profile.
void BackupCommandTest::profileWithNothingToBackUpIsRefused_data() {
    QTest::addColumn<QStringList>("left");          // what stays in the profile folder
    QTest::addColumn<bool>("sameDayArchiveBefore"); // a backup of the full profile came first
    QTest::newRow("empty") << QStringList{} << false;
    QTest::newRow("empty, archive of the same day") << QStringList{} << true;
    // The test expects all of these to give the masks nothing: caches in either case, and files
    // matching no pattern.
    QTest::newRow("only what is never backed up") << QStringList{"sessions/autosave.win",
                                                                 "skin/standard_skin.zip",
                                                                 "lock",
                                                                 "cache/dcache4.url",
                                                                 "opcache/opr0001.dat",
                                                                 "Cache/assoc.ini",
                                                                 "notes.txt"}
                                                  << true;
}

void BackupCommandTest::profileWithNothingToBackUpIsRefused() {
    QFETCH(QStringList, left);
    QFETCH(bool, sameDayArchiveBefore);
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    if (sameDayArchiveBefore) {
        backup(m_out);
        QCOMPARE(status(), "Your backup was successful.");
    }
    // For the first row there is no earlier archive; the checks below then expect the folder to
    // stay empty.
    const QByteArray before = judges::bytesOf(archivePath());
    // The profile folder is emptied and made again, so it exists but holds only the files of the
    // row.
    QVERIFY(QDir(m_tree->profile).removeRecursively());
    QVERIFY(QDir().mkpath(m_tree->profile));
    for (const QString& file : left)
        QVERIFY(ProfileTree::write(m_tree->profile + '/' + file));

    backup(m_out);
    const QString reason = "The profile folder \"" + QDir::toNativeSeparators(m_tree->profile) +
                           "\" holds no file to back up.";
    QCOMPARE(status(), "The backup failed: " + reason);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QString problem = notShownWhole(*m_form->StatusBar1, 3);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details, QStringList{reason + "\nNothing was backed up."});
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(judges::bytesOf(archivePath()), before);
    // With an earlier archive, that archive is the only file; without one, the folder holds no
    // file at all.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden),
             sameDayArchiveBefore ? QStringList{QFileInfo(archivePath()).fileName()}
                                  : QStringList());
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());

    // One file the masks select is enough.
    QVERIFY(ProfileTree::write(m_tree->profile + "/widgets/widgets.dat"));
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
}

// The refusal of a profile with nothing to back up refuses only that: a profile holding one
// kind of data alone is backed up, as the masks take it.
void BackupCommandTest::profileHoldingOneKindOnlyIsBackedUp_data() {
    QTest::addColumn<QStringList>("left");   // what stays in the profile folder
    QTest::addColumn<QString>("linkedMail"); // where the mail folder links to, if it does
    QTest::newRow("mail only") << QStringList{"mail/store/account1/résumé"} << QString();
    QTest::newRow("mail in its folder alone") << QStringList{"mail/omailbase.dat"} << QString();
    QTest::newRow("a message without a dot") << QStringList{"MAIL/store/msg"} << QString();
    QTest::newRow("settings in a subfolder") << QStringList{"toolbar/my toolbar.ini"} << QString();
    QTest::newRow("settings spelled in capitals") << QStringList{"BOOKMARKS.ADR"} << QString();
    QTest::newRow("widgets beside the caches")
        << QStringList{"widgets/clock/index.html", "cache/opr00001.dat", "opcache/opr0001.dat"}
        << QString();
    QTest::newRow("mail folder linked elsewhere, beside the bookmarks")
        << QStringList{"bookmarks.adr"} << "elsewhere/mail";
    QTest::newRow("mail folder linked elsewhere") << QStringList{} << "elsewhere/mail";
}

void BackupCommandTest::profileHoldingOneKindOnlyIsBackedUp() {
    QFETCH(QStringList, left);
    QFETCH(QString, linkedMail);
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    createForm();
    QVERIFY(QDir(m_tree->profile).removeRecursively());
    QVERIFY(QDir().mkpath(m_tree->profile));
    for (const QString& file : left)
        QVERIFY(ProfileTree::write(m_tree->profile + '/' + file));
    if (!linkedMail.isEmpty()) {
        // The mail folder is a link to a folder outside the profile that holds one message.
        const QString target = m_root->path() + '/' + linkedMail;
        QVERIFY(ProfileTree::write(target + "/store/inbox.mbs"));
        QVERIFY(QFile::link(target, m_tree->profile + "/mail"));
    }

    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(m_dialogs->errors, QStringList());
    const judges::ToolRun list = judges::run("unzip", {"-Z1", archivePath()});
    QVERIFY2(list.ok, list.all.constData());
    QStringList fromProfile = QString::fromUtf8(list.out)
                                  .split('\n', Qt::SkipEmptyParts)
                                  .filter(m_tree->profile.mid(1) + '/');
    fromProfile.sort();
    QStringList expected;
    for (const QString& file : left) {
        // Cache files are written but are expected to be left out by the exclusion masks.
        if (!file.startsWith("cache/") && !file.startsWith("opcache/"))
            expected << m_tree->profile.mid(1) + '/' + file;
    }
    if (!linkedMail.isEmpty())
        expected << m_tree->profile.mid(1) + "/mail/store/inbox.mbs";
    expected.sort();
    QCOMPARE(fromProfile, expected);
}

namespace {

// Makes, below `folder`, a folder whose own path is longer than the system takes (4,096
// bytes), holding a file; through folder handles, as plain paths fail there. Its path.
QString folderPastThePathLimit(const QString& folder) {
    QString parent = folder;
    // Each step adds a slash and 200 'd'. For a folder of 100 characters, 19 steps give 100 + 19 ×
    // 201 = 3919; a slash and the 250-character name then make 4170, past 4096.
    while (parent.size() < 3900)
        parent += '/' + QString(200, 'd');
    const QString name(250, 'e');
    if (!QDir().mkpath(parent))
        return {};
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_DIRECTORY);
    // Made relative to its parent's handle, because its own full path is too long for mkdir.
    bool made = parentFd >= 0 && ::mkdirat(parentFd, name.toLatin1().constData(), 0700) == 0;
    const int folderFd = made ? ::openat(parentFd, name.toLatin1().constData(), O_DIRECTORY) : -1;
    const int file =
        folderFd >= 0 ? ::openat(folderFd, "inside.ini", O_CREAT | O_WRONLY, 0600) : -1;
    // `made` now tells whether the file inside was also written, all 8 bytes.
    made = file >= 0 && ::write(file, "left out", 8) == 8;
    // Closed in the reverse order of opening; handles that never opened are skipped.
    for (const int fd : {file, folderFd, parentFd}) {
        if (fd >= 0)
            ::close(fd);
    }
    return made ? parent + '/' + name : QString();
}

} // namespace

// The library goes on past a folder it cannot read: the account names the folder, says that
// what it names was left out, and that the archive written holds every other file.
void BackupCommandTest::folderPastThePathLimitIsNamedAndTheRestKept() {
    const std::map<QString, QByteArray> expected = selectedByFind(m_tree->profile, m_tree->program);
    // The deep tree hangs from this first component, so removing it removes everything that
    // folderPastThePathLimit made.
    const QString top = m_tree->profile + "/mail/" + QString(200, 'd');
    const auto removeTree = qScopeGuard([&top] { QProcess::execute("rm", {"-rf", top}); });
    const QString deep = folderPastThePathLimit(m_tree->profile + "/mail");
    QVERIFY(!deep.isEmpty());
    // Measured in UTF-8 bytes, confirming that the folder's own path is past the system's limit.
    QVERIFY(deep.toUtf8().size() > 4096);
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}});
    createForm();
    backup(m_out);

    const QString closing = "Everything named here was left out; the archive \"" +
                            QDir::toNativeSeparators(archivePath()) + "\" holds every other file.";
    QVERIFY2(status().startsWith("The backup failed: Could not read the folder "),
             qPrintable(status()));
    QVERIFY2(status().endsWith(closing), qPrintable(status()));
    // A name longer than the bar may grow to: the panel shows how the account begins, its
    // tooltip and the box's details the whole of it.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY2(m_form->StatusBar1->panel(3)->text().startsWith(
                 "The backup failed: Could not read the folder "),
             qPrintable(m_form->StatusBar1->panel(3)->text()));
    // The tooltip holds the whole status, however much of it the panel shows.
    QCOMPARE(m_form->StatusBar1->panel(3)->toolTip(), status());
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    QCOMPARE(m_dialogs->details.size(), 1);
    const QStringList lines = m_dialogs->details.first().split('\n');
    QCOMPARE(lines.size(), 2);
    // The first line names the folder in native form and carries the system's reason, "File name
    // too long".
    QVERIFY2(lines[0].startsWith("Could not read the folder " + QDir::toNativeSeparators(deep)) &&
                 lines[0].contains("File name too long"),
             qPrintable(lines[0]));
    // The second and last line is the same closing sentence that ends the status.
    QCOMPARE(lines[1], closing);
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, expected);
    const judges::ToolRun test = judges::run("unzip", {"-tqq", archivePath()});
    QVERIFY2(test.ok, test.all.constData());
    // Even with an archive written, the failure clears the bar and the progress panels.
    QCOMPARE(m_form->AdvProgressBar1->value(), 0);
    for (int panel = 0; panel < 3; ++panel)
        QCOMPARE(m_form->StatusBar1->panelText(panel), QString());
}

// A record added with the navigator, its folders typed or picked in any spelling of them: it is
// named after its profile folder, its folders are stored in one clean form, and its backup is
// named after it.
void BackupCommandTest::installationSetUpOnTheSetupPageIsNamed_data() {
    QTest::addColumn<bool>("picked");
    // How each folder is spelled; "<profile>" and "<program>" stand for the folders. An empty
    // spelling leaves the field empty.
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("program");
    // Every spelling is tried both typed into the field and picked through the folder button.
    for (const bool picked : {false, true}) {
        const char* how = picked ? "picked" : "typed";
        QTest::addRow("%s as they are", how) << picked << "<profile>"
                                             << "<profile>"
                                             << "<program>";
        QTest::addRow("%s with trailing slashes", how) << picked << "<profile>/"
                                                       << "<profile>/"
                                                       << "<program>/";
        // Slashes doubled, "." and ".." steps; each has to reduce to the bare profile and program
        // folders.
        QTest::addRow("%s with doubled and dot components", how) << picked << "<profile>/./"
                                                                 << "<profile>/../.opera//"
                                                                 << "<program>/./plugins/..";
    }
    // The local field is left empty: it stays empty, while roaming loses its trailing slash.
    QTest::newRow("typed without a local folder") << false << ""
                                                  << "<profile>/"
                                                  << "<program>";
    // The test's root stands for the home folder in these rows.
    QTest::newRow("typed from the home folder") << false << "~/home/anna/.opera"
                                                << "~/home/anna/.opera/"
                                                << "~//usr/lib/opera";
}

void BackupCommandTest::installationSetUpOnTheSetupPageIsNamed() {
    QFETCH(bool, picked);
    QFETCH(QString, local);
    QFETCH(QString, roaming);
    QFETCH(QString, program);
    const auto spelled = [this](QString folder) {
        return folder.replace("<profile>", m_tree->profile).replace("<program>", m_tree->program);
    };
    const QByteArray home = qgetenv("HOME");
    const auto homeBack = qScopeGuard([&home] { qputenv("HOME", home); });
    // HOME is moved only for the "~" rows, which give "~" in the program field; the guard above
    // restores it for every row.
    if (program.startsWith('~'))
        qputenv("HOME", QFile::encodeName(m_root->path()));
    // No installations, only a default backup folder, so the record made below is the only one.
    seedSettings({}, {{"default_zip_directory", m_out}});
    createForm();
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)->click();
    const struct {
        TDBEdit* edit;
        QToolButton* picker;
        QString folder;
    } fields[] = {{m_form->edtOperaLocalFolder, m_form->sbOperaLocalFolder, spelled(local)},
                  {m_form->editOperaRoamingFolder, m_form->sbOperaDocFolder, spelled(roaming)},
                  {m_form->editOperaProgramFolder, m_form->sbOperaProgramFolder, spelled(program)}};
    for (const auto& field : fields) {
        // Empty spellings are not entered, so their fields stay empty.
        if (field.folder.isEmpty())
            continue;
        if (picked) {
            // The picker opens the scripted folder dialog, which returns this spelling as the
            // folder picked.
            m_dialogs->folders << field.folder;
            field.picker->click();
        } else {
            field.edit->setFocus();
            QTest::keyClicks(field.edit, field.folder);
        }
    }
    // One post saves the record, with every field entered first.
    m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();

    QCOMPARE(m_data->tblMain->recordCount(), 1);
    QCOMPARE(m_data->tblMain->asString("OperaLocalFolder"), local.isEmpty() ? "" : m_tree->profile);
    QCOMPARE(m_data->tblMain->asString("OperaRoamingFolder"), m_tree->profile);
    QCOMPARE(m_data->tblMain->asString("OperaProgramFolder"), m_tree->program);
    QCOMPARE(m_form->editOperaRoamingFolder->text(), m_tree->profile);
    QCOMPARE(m_form->DBEdit1->text(), "opera");
    // Both choosers are filled again after the post and list the new record under its name.
    for (QComboBox* chooser : {m_form->edtBackupVersion, m_form->edtRestoreVersion}) {
        QCOMPARE(chooser->count(), 1);
        QCOMPARE(chooser->itemText(0), "opera");
    }

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    backup(m_out);
    QCOMPARE(status(), "Your backup was successful.");
    // The archive carries the record's name and BackupDay, and it is the only file in the folder.
    QCOMPARE(QDir(m_out).entryList(QDir::Files), QStringList{"opera_03-03-2009.zip"});
    const ArchiveListing listing = listArchive(archivePath());
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
}

// A backup folder typed into its field counts as soon as the field is left: it is stored, the
// restore's archive list shows its archives, and the viewer and the next backup start there.
void BackupCommandTest::typedBackupFolderCountsOnceTheFieldIsLeft() {
    const QString typed = m_root->path() + "/typed backups";
    QVERIFY(QDir().mkpath(typed));
    seedSettings({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
                 {{"default_zip_directory", m_out}});
    openOnStoredSettings(Start::Activated);
    m_form->BackupCommand->Today = [] { return BackupDay; };
    // Backs up into the typed folder by way of the dialog alone, before that folder is stored
    // anywhere.
    backup(typed);
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY(QFile::exists(typed + "/opera_03-03-2009.zip"));
    m_form->show();
    // The window has to be active, so that the Tab below moves the focus out of the field.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    TDBEdit* edit = m_form->editDefaultBackupDir;
    edit->setFocus();
    edit->selectAll();
    // Typed with two trailing slashes; the stored folder and DefaultBackupDir are expected without
    // them.
    QTest::keyClicks(edit, typed + "//");
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // Leaving the field has already posted it: the table is back in browse state.
    QCOMPARE(m_data->tblDefaults->state(), TTableCursor::State::Browse);
    QCOMPARE(m_form->DefaultBackupDir, typed);
    // Closed and opened again, so the value is read from what was stored, not from the edit
    // buffer.
    m_data->tblDefaults->close();
    m_data->tblDefaults->open();
    QCOMPARE(m_data->tblDefaults->asString("default_zip_directory"), typed);

    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    m_form->ZipComboBox->showPopup();
    // Opening the popup makes the list read the folder, which has to be the typed one, holding the
    // single archive.
    m_form->ZipComboBox->hidePopup();
    QCOMPARE(m_form->ZipComboBox->count(), 1);
    QCOMPARE(m_form->ZipComboBox->itemText(0), "opera_03-03-2009.zip");
    backup(typed);
    QCOMPARE(m_dialogs->folderRequests.last(), "Kestrune directory to save to: @ " + typed);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_form->btnViewZip->click();
    // The viewer's file dialog request has to start in the typed folder, with a filter after it in
    // brackets.
    QVERIFY2(m_dialogs->fileRequests.value(0).contains(" @ " + typed + " ["),
             qPrintable(m_dialogs->fileRequests.value(0)));
}

// The private home folder is set up before the application object exists, so the tests never touch
// the real home.
KESTRUNE_TEST_MAIN(QApplication, BackupCommandTest)
#include "tst_backup_command.moc"
