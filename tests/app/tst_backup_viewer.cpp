// The Backup Viewer and the archive chooser, offscreen with scripted dialogs: the size column
// in a locale with a decimal comma, lines appended view after view, the first-run flag, and the
// archives the chooser finds under the default backup folder.
#include "BackupViewer.h"
#include "DKFileFinder.h"
#include "DataModule.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "StatusBar.h"
#include "TipDialog.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// An archive written by an independent tool: name -> size in bytes.
void writeArchive(const QString& path, const QList<QPair<QString, int>>& entries) {
    // The inline script takes the archive path as its first argument and then name/size pairs,
    // writing each entry as that many 'x' bytes, deflated, so the viewer reads an archive its own
    // writer did not make.
    QStringList args{"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(2, len(sys.argv), 2):
        z.writestr(sys.argv[i], b"x" * int(sys.argv[i + 1]))
)",
                     path};
    // Each pair adds two arguments, which the script reads two at a time from index 2 on.
    for (const auto& [name, size] : entries)
        args << name << QString::number(size);
    // Creates the parent folder first, so archives can go into folders that do not exist yet, such
    // as "elsewhere" or "sub2".
    QDir().mkpath(QFileInfo(path).path());
    QProcess python;
    python.start("python3", args);
    // A failing QVERIFY or QCOMPARE in this helper returns from the helper only; the failure is
    // still recorded for the test, but the caller carries on.
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
}

// Runs `script` with "$0" the archive to write, in a folder of three files: "a.txt" of 1,536
// bytes, "big.bin" of 5 and the empty "z.txt".
void writeArchiveByScript(const QString& path, const QString& folder, const QString& script) {
    // Each run writes the same three files: 1,536 'x' bytes, the five bytes of "hello", and an
    // empty file, so every script archives known sizes.
    QDir().mkpath(folder);
    for (const auto& [name, content] : std::initializer_list<std::pair<const char*, QByteArray>>{
             {"a.txt", QByteArray(1536, 'x')}, {"big.bin", "hello"}, {"z.txt", {}}}) {
        QFile file(folder + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    QProcess shell;
    shell.setWorkingDirectory(folder);
    // With sh -c, the argument after the script becomes "$0", so each script writes to the archive
    // path, while relative file names resolve in the working folder.
    shell.start("sh", {"-c", script, path});
    QVERIFY(shell.waitForFinished(30000));
    // On failure the shell's standard error becomes the message, which shows what the script or
    // zip tool reported.
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
}

} // namespace

// The fixture supplies the window under test (m_form), the scripted dialogs whose queued file
// answers are consumed one per request, the host that records shown message boxes, the data module
// and openWindow.
class BackupViewerTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sizeText_data();
    void sizeText();
    void viewerListsTheChosenArchive();
    void viewerShowsOnlyTheArchiveViewed_data();
    void viewerShowsOnlyTheArchiveViewed();
    void viewerShowsSizesOf4GiBAndMore_data();
    void viewerShowsSizesOf4GiBAndMore();
    void viewerClearsFirstRunOnEveryClick();
    void viewerOffItsPageOnlyShowsThePanel();
    void archiveThatFailsToOpenClearsTheList();
    void chooserListsArchivesBelowTheBackupFolder();
    void chooserWithoutBackupFolderSearchesNothing();
    void bothWaitForARunningOperation();
    void bothRunWithoutTheWindow();

private:
    void createForm(const QString& backupFolder, bool firstRun = false);
    // Shorthand for the viewer's list of archive lines: column 0 holds the entry name, column 1
    // its size text.
    QTreeWidget& list() { return *m_form->ListBox1; }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_backups;
};

void BackupViewerTest::init() {
    beginTest();
    // A German default locale gives the decimal comma that the expected size texts below rely on;
    // cleanup puts the C locale back for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A fresh temporary root each test, so archives from one test never show up in another's
    // backup folder or chooser.
    m_root = std::make_unique<QTemporaryDir>();
    m_backups = m_root->filePath("backups");
    QDir().mkpath(m_backups);
}

void BackupViewerTest::cleanup() {
    endTest();
    QLocale::setDefault(QLocale::c());
}

// The window starts with the backup folder and first-run flag as stored defaults; an empty folder
// string stands for no backup folder at all.
void BackupViewerTest::createForm(const QString& backupFolder, bool firstRun) {
    openWindow({}, {{"default_zip_directory", backupFolder}, {"firstrun", firstRun}},
               Start::Activated);
}

// The size text is the byte count divided by 1000 with up to three decimals, trailing zeros
// dropped and no digit grouping: 1536 gives "1,536k", 1000 gives "1k", and 123456789 gives
// "123456,789k".
void BackupViewerTest::sizeText_data() {
    QTest::addColumn<QLocale>("locale");
    // The count is 64-bit, so the rows above 4294967295 check that nothing is cut to 32 bits.
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    const QLocale comma(QLocale::German, QLocale::Germany);
    QTest::newRow("nothing") << comma << 0ull << "0k";
    QTest::newRow("one thousand") << comma << 1000ull << "1k";
    QTest::newRow("fraction") << comma << 1536ull << "1,536k";
    QTest::newRow("no grouping") << comma << 123456789ull << "123456,789k";
    QTest::newRow("largest of 32 bits") << comma << 4294967295ull << "4294967,295k";
    QTest::newRow("4.5 GiB") << comma << 4831838208ull << "4831838,208k";
    // The same value in the C locale shows that the separator follows the locale passed in, not a
    // fixed character.
    QTest::newRow("decimal point") << QLocale::c() << 1536ull << "1.536k";
}

void BackupViewerTest::sizeText() {
    QFETCH(QLocale, locale);
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TBackupViewer::SizeText(bytes, locale), text);
}

// The archive lies outside the backup folder, yet the file request must still start in the backup
// folder, which the " @ " part of the request text names.
void BackupViewerTest::viewerListsTheChosenArchive() {
    const QString archive = m_root->filePath("elsewhere/view.zip");
    // The semicolon in "a;b.txt" must survive unchanged, and 123456789 / 1000 is 123456 bytes,
    // which is shown as "123,456k".
    writeArchive(archive, {{"a;b.txt", 1536}, {"dir/empty.bin", 0}, {"big.dat", 123456789 / 1000}});
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    // One queued answer means the first click gets the archive, and the second click finds the
    // queue empty and counts as cancelled.
    m_dialogs->files << archive;
    m_form->btnViewZipClick();
    QCOMPARE(m_dialogs->fileRequests.size(), 1);
    QVERIFY(m_dialogs->fileRequests.first().contains(" @ " + m_backups));
    QCOMPARE(m_form->StatusBar1->panelText(3), "There are 3 files in this zip.");
    QCOMPARE(list().topLevelItemCount(), 3);
    QCOMPARE(list().topLevelItem(0)->text(0), "a;b.txt");
    QCOMPARE(list().topLevelItem(0)->text(1), "1,536k");
    QCOMPARE(list().topLevelItem(1)->text(0), "dir/empty.bin");
    QCOMPARE(list().topLevelItem(1)->text(1), "0k");
    QCOMPARE(list().topLevelItem(2)->text(1), "123,456k");

    // Cancelled: the archive the component holds is listed again, in place of its first lines.
    m_form->btnViewZipClick();
    QCOMPARE(list().topLevelItemCount(), 3);
    QCOMPARE(list().topLevelItem(0)->text(0), "a;b.txt");
    QCOMPARE(m_form->StatusBar1->panelText(3), "There are 3 files in this zip.");
    // After a cancelled dialog the viewer panel stays the current one.
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlViewer);
}

// Archives viewed one after the other: the list holds the last one's entries, as many as the
// status counts, whatever was viewed before it.
void BackupViewerTest::viewerShowsOnlyTheArchiveViewed_data() {
    // The rows cover a shrinking list, a growing list, the singular status wording and an archive
    // with no entries.
    QTest::addColumn<int>("firstFiles");
    QTest::addColumn<int>("secondFiles");
    QTest::addColumn<QString>("status");
    QTest::newRow("fewer after more") << 9 << 5 << "There are 5 files in this zip.";
    QTest::newRow("more after fewer") << 2 << 7 << "There are 7 files in this zip.";
    QTest::newRow("one file") << 4 << 1 << "There is 1 file in this zip.";
    QTest::newRow("no file") << 3 << 0 << "There are 0 files in this zip.";
}

void BackupViewerTest::viewerShowsOnlyTheArchiveViewed() {
    QFETCH(int, firstFiles);
    QFETCH(int, secondFiles);
    QFETCH(QString, status);
    // Builds entries named "prefix/i.txt" of i + 1 bytes, so the names tell which archive a line
    // came from.
    const auto entries = [](const QString& prefix, int count) {
        QList<QPair<QString, int>> files;
        for (int i = 0; i < count; ++i)
            files << qMakePair(QString("%1/%2.txt").arg(prefix).arg(i), i + 1);
        return files;
    };
    const QString first = m_backups + "/first.zip";
    const QString second = m_backups + "/second.zip";
    writeArchive(first, entries("first", firstFiles));
    writeArchive(second, entries("second", secondFiles));
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    // Four answers for four clicks: first, second, first, second, so the list must end with only
    // the second archive's lines, however many the first one had.
    m_dialogs->files << first << second << first << second;
    for (int view = 0; view < 4; ++view)
        m_form->btnViewZipClick();

    QCOMPARE(m_form->StatusBar1->panelText(3), status);
    QStringList shown;
    for (int i = 0; i < list().topLevelItemCount(); ++i)
        shown << list().topLevelItem(i)->text(0);
    QStringList expected;
    for (const auto& entry : entries("second", secondFiles))
        expected << entry.first;
    // Comparing whole name lists checks both order and count, so any stale line left from an
    // earlier view fails here.
    QCOMPARE(shown, expected);
}

// Each row's script builds an archive with ZIP64 records in a different layout, and the expected
// lines pair each name with its size text.
void BackupViewerTest::viewerShowsSizesOf4GiBAndMore_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");
    // 4831838208 bytes is 4.5 GiB and shows as "4831838,208k", which only a 64-bit size read from
    // the ZIP64 field can give.
    const QStringList big{"a.txt;1,536k", "big.bin;4831838,208k", "z.txt;0k"};
    // ZIP64 records throughout: the classic end record sends the reader to the ZIP64 end record,
    // and each size lies in its entry's ZIP64 field.
    QTest::newRow("zip -fz") << R"sh(zip -q -fz "$0" a.txt big.bin z.txt)sh"
                             << QStringList{"a.txt;1,536k", "big.bin;0,005k", "z.txt;0k"};
    // zip's layout for a file of 4.5 GiB: only the uncompressed size in the ZIP64 field. The
    // entry's field is then made to claim that size, so that no test writes gigabytes.
    QTest::newRow("zip -fz, an entry of 4,831,838,208 bytes")
        << R"sh(zip -q -fz "$0" a.txt big.bin z.txt &&
python3 -c '
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
i = d.find(b"PK\x01\x02")
while d[i + 46:i + 53] != b"big.bin":
    i = d.find(b"PK\x01\x02", i + 1)
e = i + 46 + struct.unpack_from("<H", d, i + 28)[0]
while struct.unpack_from("<H", d, e)[0] != 1:
    e += 4 + struct.unpack_from("<H", d, e + 2)[0]
struct.pack_into("<Q", d, e + 4, 4831838208)
open(sys.argv[1], "wb").write(d)' "$0")sh"
        << big;
    // Python's layout: both sizes in the ZIP64 field. Its central directory takes the size that
    // the entry's record holds when the archive is closed.
    QTest::newRow("python, an entry of 4,831,838,208 bytes") << R"sh(python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.write("a.txt")
    z.write("big.bin")
    z.getinfo("big.bin").file_size = 4831838208
    z.write("z.txt")' "$0")sh" << big;
}

void BackupViewerTest::viewerShowsSizesOf4GiBAndMore() {
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    const QString archive = m_root->filePath("zip64.zip");
    // The archive is written into the root while its source files sit in a separate "files"
    // folder.
    writeArchiveByScript(archive, m_root->filePath("files"), script);
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_dialogs->files << archive;
    m_form->btnViewZipClick();
    // No message box may appear; value(0) yields an empty entry when nothing was shown, so the
    // message expression is valid either way.
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    QCOMPARE(m_form->StatusBar1->panelText(3), "There are 3 files in this zip.");
    QStringList shown;
    for (int i = 0; i < list().topLevelItemCount(); ++i)
        shown << list().topLevelItem(i)->text(0) + ';' + list().topLevelItem(i)->text(1);
    QCOMPARE(shown, lines);
}

// A click clears the stored first-run default but leaves the window's FirstRun member true. With
// no answer queued, the status still reports 0 files.
void BackupViewerTest::viewerClearsFirstRunOnEveryClick() {
    createForm(m_backups, true);
    QVERIFY(m_form->FirstRun);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    m_form->btnViewZipClick();
    QVERIFY(!m_data->tblDefaults->asBoolean("firstrun"));
    QVERIFY(m_form->FirstRun);
    QCOMPARE(m_form->StatusBar1->panelText(3), "There are 0 files in this zip.");

    // The stored flag is set again and a second click clears it again, so the clearing happens on
    // every click, not only the first.
    m_data->tblDefaults->edit();
    m_data->tblDefaults->setField("firstrun", true);
    m_data->tblDefaults->post();
    m_form->btnViewZipClick();
    QVERIFY(!m_data->tblDefaults->asBoolean("firstrun"));
}

// Clicked while the backup page is current, the button only switches to the viewer panel: no file
// request and no lines.
void BackupViewerTest::viewerOffItsPageOnlyShowsThePanel() {
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageBackup);
    m_form->btnViewZipClick();
    QVERIFY(m_dialogs->fileRequests.isEmpty());
    QCOMPARE(list().topLevelItemCount(), 0);
    QCOMPARE(m_form->panels->currentWidget(), m_form->pnlViewer);
}

void BackupViewerTest::archiveThatFailsToOpenClearsTheList() {
    const QString archive = m_root->filePath("view.zip");
    writeArchive(archive, {{"a.txt", 1}, {"b.txt", 2}});
    const QString damaged = m_root->filePath("damaged.zip");
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 200 bytes of 'x' contain no zip records, so opening this file fails.
    file.write(QByteArray(200, 'x'));
    file.close();
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    // Three answers: a good archive, the damaged one, then the good one again.
    m_dialogs->files << archive << damaged << archive;
    m_form->btnViewZipClick();
    QCOMPARE(list().topLevelItemCount(), 2);

    // The one box says which archive cannot be read, and why; the status says the same, not
    // that the archive holds no files.
    m_form->btnViewZipClick();
    const QString said = m_form->StatusBar1->panelText(3);
    QCOMPARE(said, "The archive \"" + damaged +
                       "\" cannot be read: This archive is not a valid Zip archive.");
    // The error dialog shows the same text as the status, prefixed with the program name, and
    // appears exactly once.
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: " + said});
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    // The failed open leaves the list empty rather than still showing the earlier archive.
    QCOMPARE(list().topLevelItemCount(), 0);

    // The third click shows that the viewer recovers after a failure and lists the good archive
    // again.
    m_form->btnViewZipClick();
    QCOMPARE(list().topLevelItemCount(), 2);
    QCOMPARE(list().topLevelItem(1)->text(0), "b.txt");
}

// The upper-case "C.ZIP" must still match, a folder named "old.zip" must not be listed but the
// archive inside it must, and "notes.txt" and the empty folder give nothing.
void BackupViewerTest::chooserListsArchivesBelowTheBackupFolder() {
    for (const char* name : {"a.zip", "C.ZIP", "sub/b.zip", "sub2/a.zip", "old.zip/d.zip"})
        writeArchive(m_backups + '/' + name, {{"x.txt", 1}});
    QFile notes(m_backups + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    QDir().mkpath(m_backups + "/empty");
    // A symbolic link from "sub/loop" back to the backup folder; the expected list holds nothing
    // reached through it, so each archive appears once and the search ends.
    QVERIFY(QFile::link(m_backups, m_backups + "/sub/loop"));
    createForm(m_backups);
    m_form->ZipComboBox->setEditText("typed.zip");

    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    // Opening the drop-down clears the typed text.
    QVERIFY(m_form->ZipComboBox->currentText().isEmpty());
    QStringList items;
    for (int i = 0; i < m_form->ZipComboBox->count(); ++i) {
        const QString full = m_form->ZipComboBox->itemData(i).toString();
        // Item text is the bare file name and item data the full path, so two archives named
        // "a.zip" stay apart through their data.
        QCOMPARE(QFileInfo(full).fileName(), m_form->ZipComboBox->itemText(i));
        items << QDir(m_backups).relativeFilePath(full);
    }
    // Sorted because the order in which the finder returns files is not relied on.
    items.sort();
    QCOMPARE(items, (QStringList{"C.ZIP", "a.zip", "old.zip/d.zip", "sub/b.zip", "sub2/a.zip"}));

    // Every drop-down starts afresh.
    QFile::remove(m_backups + "/a.zip");
    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    QCOMPARE(m_form->ZipComboBox->count(), 4);
}

void BackupViewerTest::chooserWithoutBackupFolderSearchesNothing() {
    // Without a backup folder, the drop-down empties the box, including items added by hand, and
    // the finder finds nothing.
    createForm(QString());
    m_form->ZipComboBox->addItem("stale.zip");
    m_form->ZipComboBox->showPopup();
    m_form->ZipComboBox->hidePopup();
    QCOMPARE(m_form->ZipComboBox->count(), 0);
    QVERIFY(m_form->FileFinder1->FilesFound().isEmpty());
}

void BackupViewerTest::bothWaitForARunningOperation() {
    writeArchive(m_backups + "/a.zip", {{"x.txt", 1}});
    createForm(m_backups);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageViewer);
    {
        // While the holder lives an operation counts as running; the click and the drop-down must
        // both be refused with the guard's text.
        const TOperationGuard::THolder running = m_form->OperationGuard->tryStart();
        m_dialogs->files << m_backups + "/a.zip";
        m_form->btnViewZipClick();
        m_form->ZipComboBox->showPopup();
        m_form->ZipComboBox->hidePopup();
        QCOMPARE(m_form->StatusBar1->panelText(3), TOperationGuard::RefusedText);
    }
    // The holder is gone here; the queued answer was never requested, and neither action left
    // lines or items behind.
    QVERIFY(m_dialogs->fileRequests.isEmpty());
    QCOMPARE(list().topLevelItemCount(), 0);
    QCOMPARE(m_form->ZipComboBox->count(), 0);
}

void BackupViewerTest::bothRunWithoutTheWindow() {
    // The viewer works with the pieces it is handed and nothing else of the window.
    writeArchive(m_backups + "/sub/kept.zip", {{"a.txt", 2500}});
    // The viewer gets the shared services first (data, dialogs, guard, writer, status, progress,
    // reminder and the folder settings), then its own widgets, the finder and two callbacks.
    TDataModule1 data;
    TOperationGuard guard;
    TZipWright zip;
    TStatusBar statusBar;
    QProgressBar progressBar;
    TProgressDisplay progress(progressBar, statusBar);
    TTipDialog reminder("Important!", "Opera", "tip", "Don't show");
    QString local, roaming, program, backupFolder = m_backups;
    const bool firstRun = false;
    QTreeWidget lines;
    TZipComboBox archiveBox;
    TDKFileFinder finder;
    // Only archives matching *.zip are to be found, so the finder gets that mask here.
    finder.SetFileMask("*.zip");
    bool viewerShown = false;
    TBackupViewer viewer(
        {data,
         *m_dialogs,
         guard,
         zip,
         statusBar,
         progress,
         reminder,
         {local, roaming, program, backupFolder, firstRun}},
        {lines, archiveBox, finder, [] { return true; }, [&] { viewerShown = true; }});

    // The drop-down searches below the backup folder, so "sub/kept.zip" is found and listed by its
    // file name.
    viewer.ZipComboBoxDropDown();
    QCOMPARE(archiveBox.count(), 1);
    QCOMPARE(archiveBox.itemText(0), "kept.zip");
    m_dialogs->files << archiveBox.itemData(0).toString();
    viewer.btnViewZipClick();
    // Exactly one file request, naming the backup folder as the start folder.
    QCOMPARE(m_dialogs->fileRequests, QStringList{"Open @ " + m_backups + " [*]"});
    QCOMPARE(statusBar.panelText(3), "There is 1 file in this zip.");
    QCOMPARE(lines.topLevelItemCount(), 1);
    QCOMPARE(lines.topLevelItem(0)->text(0), "a.txt");
    // 2500 bytes shows as "2,5k": the trailing zeros of "2,500" are dropped.
    QCOMPARE(lines.topLevelItem(0)->text(1), "2,5k");
    QVERIFY(viewerShown);
    // The guard is free again after the click, so the viewing took no hold that outlasts it.
    QVERIFY(!guard.isRunning());
}

// Runs the test class under a QApplication; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
KESTRUNE_TEST_MAIN(QApplication, BackupViewerTest)
#include "tst_backup_viewer.moc"
