// Every writer of the program, driven through the window, on a disk that is full for a moment
// only: one write takes part of its bytes, the next fails with "No space left on device", the
// later ones go through, as when another program frees room again; or every write goes through
// and the sync fails, as on a network file system. Nothing is put in place torn: the file in
// place keeps its old bytes, no temporary file remains, an archive under its final name is the
// old one or none, and the outcome names the file and the system's reason.
#include "BackupCommand.h"
#include "FullDisk.h"
#include "Judges.h"
#include "MainForm.h"
#include "MemoEditor.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/WindowRoad.h"

#include <QApplication>
#include <QDirIterator>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate BackupDay(2026, 12, 12);
const QString ArchiveName = "opera_12-12-2026.zip";
const QString MailFile = "mail/store/account1/big.mbs";

// Every path below the folder whose name marks it as a temporary file of the library or of the
// editor's save.
QStringList temporaryFiles(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.contains(".zw-") || name.endsWith(".tmp") ||
            QRegularExpression("\\.[A-Za-z0-9]{6}$").match(name).hasMatch())
            found << path;
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(zwtest::FullAt)

class WriteFailuresTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void momentarilyFullDiskLeavesNothingTorn_data();
    void momentarilyFullDiskLeavesNothingTorn();
    void noteRefusedForAMomentLeavesTheArchiveWhole();

private:
    QString status() const { return m_form->StatusBar1->panelText(3); }
    QString canonical(const QString& folder) const { return QFileInfo(folder).canonicalFilePath(); }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ProfileTree> m_tree;
    QString m_backups;
};

void WriteFailuresTest::init() {
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_tree = std::make_unique<ProfileTree>(m_root->path());
    QVERIFY(ProfileTree::write(m_tree->profile + '/' + MailFile, QByteArray(51200, 'm')));
    m_backups = m_root->filePath("backups/Kestrunes");
    QVERIFY(QDir().mkpath(m_backups));
    openWindow({{"opera", m_tree->profile, m_tree->profile, m_tree->program}},
               {{"default_zip_directory", m_backups}}, Start::Activated);
}

void WriteFailuresTest::cleanup() {
    endTest();
    m_tree.reset();
    m_root.reset();
}

void WriteFailuresTest::momentarilyFullDiskLeavesNothingTorn_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<zwtest::FullAt>("at");
    const std::pair<const char*, QString> writers[] = {{"restore", "restore"},
                                                       {"backup", "backup"},
                                                       {"update of the day's archive", "update"},
                                                       {"configuration editor's save", "editor"}};
    for (const auto& [name, writer] : writers) {
        QTest::addRow("%s, a write cut short, the next refused", name)
            << writer << zwtest::FullAt::Write;
        QTest::addRow("%s, the sync refused", name) << writer << zwtest::FullAt::Sync;
    }
}

void WriteFailuresTest::momentarilyFullDiskLeavesNothingTorn() {
    QFETCH(QString, writer);
    QFETCH(zwtest::FullAt, at);
    const QString archive = m_backups + '/' + ArchiveName;
    const QString mail = m_tree->profile + '/' + MailFile;
    const QString prefs = m_tree->profile + "/operaprefs.ini";
    if (writer != "backup") {
        QCOMPARE(WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay), archive);
        QCOMPARE(status(), "Your backup was successful.");
    }
    const QByteArray oldArchive = judges::bytesOf(archive);
    // What the user has by now, and a failed write must leave.
    QVERIFY(ProfileTree::write(mail, QByteArray(30000, 'n')));
    const QByteArray oldMail = judges::bytesOf(mail);
    const QByteArray oldPrefs = judges::bytesOf(prefs);

    if (writer == "restore") {
        const zwtest::MomentarilyFullDisk disk(canonical(m_tree->profile).toStdString(), "big.mbs",
                                               at);
        WindowRoad::Restore(*m_form, "opera", archive, {RestoreItems::All});
        QVERIFY(zwtest::MomentarilyFullDisk::passed());
    } else if (writer == "editor") {
        m_form->popLoadViewer->findChild<QAction*>("OperaConfig1")->trigger();
        m_form->URLFilterMemo->moveCursor(QTextCursor::End);
        m_form->URLFilterMemo->insertPlainText("\n" + QString("b=2\n").repeated(1000));
        const zwtest::MomentarilyFullDisk disk(canonical(m_tree->profile).toStdString(), "", at);
        m_dialogs->answers << true;
        m_form->btnSaveChanges->click();
        QVERIFY(zwtest::MomentarilyFullDisk::passed());
    } else {
        const zwtest::MomentarilyFullDisk disk(canonical(m_backups).toStdString(),
                                               ArchiveName.toStdString(), at);
        QCOMPARE(WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay), archive);
        QVERIFY(zwtest::MomentarilyFullDisk::passed());
    }

    QCOMPARE(judges::bytesOf(mail), oldMail);
    QCOMPARE(judges::bytesOf(prefs), oldPrefs);
    QCOMPARE(QFile::exists(archive), writer != "backup");
    QCOMPARE(judges::bytesOf(archive), oldArchive);
    QCOMPARE(temporaryFiles(m_root->path()), QStringList());
    QCOMPARE(m_dialogs->errors.size(), 1);
    const QString account = m_dialogs->errors.first() + '\n' + m_dialogs->details.join('\n');
    if (writer == "restore") {
        QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
        QVERIFY2(account.contains(mail.mid(1) + " (no space left on the device)"),
                 qPrintable(account));
    } else if (writer == "editor") {
        QCOMPARE(m_dialogs->errors.first(), "Kestrune: Could not save " + prefs +
                                                ": No space left on device. The file "
                                                "was left as it was.");
    } else {
        QVERIFY2(status().startsWith("The backup failed: "), qPrintable(status()));
        QVERIFY2(account.contains(archive), qPrintable(account));
        QVERIFY2(account.contains("No space left on device"), qPrintable(account));
    }
}

// The backup writes the note of its folders into the end of the archive the add has put in
// place. A write of it cut short and the next refused leave that archive as the add wrote it,
// every file in it and nothing behind its end record, and the backup says the note is missing
// and why.
void WriteFailuresTest::noteRefusedForAMomentLeavesTheArchiveWhole() {
    const QString archive = m_backups + '/' + ArchiveName;
    {
        const zwtest::MomentarilyFullDisk disk(canonical(m_backups).toStdString(),
                                               "^opera_12-12-2026\\.zip$", zwtest::FullAt::Write,
                                               10);
        QCOMPARE(WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay), archive);
        QVERIFY(zwtest::MomentarilyFullDisk::passed());
    }
    QCOMPARE(status(), "The backup failed: The archive \"" + archive +
                           "\" holds the files, but the note of which of its folders are the "
                           "profile and the program could not be written: Write error in output "
                           "file: No space left on device.");
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The backup failed."});
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
    const QByteArray bytes = judges::bytesOf(archive);
    QCOMPARE(bytes.right(22).left(4), QByteArray("PK\x05\x06"));
    QCOMPARE(bytes.right(2), QByteArray(2, '\0'));
    QProcess unzip;
    unzip.start("unzip", {"-tq", archive});
    QVERIFY(unzip.waitForFinished(30000));
    QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
    QCOMPARE(temporaryFiles(m_root->path()), QStringList());
}

KESTRUNE_TEST_MAIN(QApplication, WriteFailuresTest)
#include "tst_write_failures.moc"
