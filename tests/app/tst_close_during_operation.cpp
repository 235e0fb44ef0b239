// Closing the window, or Quit, while a backup or a restore runs: the user is asked first, told
// what stopping leaves. Stopped, the operation ends through the engine's abort, its outcome is
// said, then the window goes; not stopped, it goes on and the window stays. The close comes at
// a fixed file of the operation, from its progress report, and what is on the disk is judged
// afterwards: a stopped restore leaves the files not yet restored as they were, a stopped backup
// the day's archive as it was.
#include "BackupCommand.h"
#include "CaptionStrip.h"
#include "Judges.h"
#include "MainForm.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "ZWProgress.h"
#include "ZipWrt.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/WindowRoad.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <utility>

namespace {

const QDate BackupDay(2026, 12, 12);
// The file of a backup at which the user closes the window.
constexpr int ClosedAtFile = 5;
const QString ChangedSince = "\nchanged since the backup";

// Every file below the folders, by its full path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QStringList& folders) {
    QMap<QString, QByteArray> files;
    for (const QString& folder : folders) {
        const auto contents = ProfileTree::contents(folder);
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            files.insert(folder + '/' + it.key(), it.value());
    }
    return files;
}

} // namespace

class CloseDuringOperationTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closeDuringARestore_data();
    void closeDuringARestore();
    void closeDuringABackup_data();
    void closeDuringABackup();

private:
    // Opens the window over the installation, with the backup folder set up, and shows it.
    void openOver(const ProfileTree& tree);
    // Closes the window (the caption strip's close button, or Quit) as the running operation
    // begins a file: a backup its ClosedAtFile-th, a restore the first of its second extract, so
    // that the files of the first are written whole and none of the second yet. `closed` tells
    // that the close came.
    void closeAtAFile(const QString& closedBy, bool& closed);
    // Runs the operation, closing it as `closedBy` says. Quit ends the message loop the program
    // runs, so it is run inside one; it fails, rather than hang, when the loop never ends.
    void run(const QString& closedBy, const std::function<void()>& operation);
    QString status() const { return m_form->StatusBar1->panelText(3); }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ProfileTree> m_tree;
    QString m_backups;
};

void CloseDuringOperationTest::init() {
    beginTest();
    QApplication::setQuitOnLastWindowClosed(false);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_backups = m_root->filePath("backups");
    QVERIFY(QDir().mkpath(m_backups));
    m_tree = std::make_unique<ProfileTree>(m_root->path());
    for (int message = 1; message <= 30; ++message)
        QVERIFY(ProfileTree::write(
            QString("%1/mail/store/account2/%2.mbs").arg(m_tree->profile).arg(message),
            QByteArray(message * 900, char('a' + message % 26))));
}

void CloseDuringOperationTest::cleanup() {
    endTest();
    m_tree.reset();
    m_root.reset();
    QApplication::setQuitOnLastWindowClosed(true);
}

void CloseDuringOperationTest::openOver(const ProfileTree& tree) {
    openWindow({{tree.name, tree.profile, tree.profile, tree.program}},
               {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}},
               Start::Activated);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void CloseDuringOperationTest::closeAtAFile(const QString& closedBy, bool& closed) {
    TZWEvents& events = m_form->ZipWright1->Events();
    const TProgressDetailsEvent display = events.OnProgressDetails;
    auto extractsEnded = std::make_shared<int>(0);
    events.OnProgressDetails = [this, display, closedBy, &closed, extractsEnded](
                                   TCustomZipWright* sender, const TProgressDetails& details) {
        display(sender, details);
        const bool extracting = m_form->ZipWright1->ExtractBusy();
        if (extracting && details.ProgType() == ProgressType::EndOfBatch)
            ++*extractsEnded;
        const bool moment = extracting ? *extractsEnded == 1 : details.ItemNumber() == ClosedAtFile;
        if (details.ProgType() != ProgressType::NewFile || !moment || std::exchange(closed, true))
            return;
        if (closedBy == "quit")
            m_form->btnExit->click();
        else
            m_form->CaptionStrip->btnClose->click();
    };
}

void CloseDuringOperationTest::run(const QString& closedBy,
                                   const std::function<void()>& operation) {
    if (closedBy != "quit") {
        operation();
        return;
    }
    QTimer::singleShot(0, this, operation);
    // Ends the loop should Quit never come; it dies with this call.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(30000);
    QCOMPARE(QApplication::exec(), 0);
}

void CloseDuringOperationTest::closeDuringARestore_data() {
    QTest::addColumn<QString>("closedBy"); // the caption strip's close button, or Quit
    QTest::addColumn<bool>("stop");        // the user's answer
    QTest::newRow("close, stopped") << "close" << true;
    QTest::newRow("close, not stopped") << "close" << false;
    QTest::newRow("quit, stopped") << "quit" << true;
}

void CloseDuringOperationTest::closeDuringARestore() {
    QFETCH(QString, closedBy);
    QFETCH(bool, stop);
    openOver(*m_tree);
    const QString archive = WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay);
    QCOMPARE(status(), "Your backup was successful.");
    const QStringList folders{m_tree->profile, m_tree->program};
    // Every file the backup took, as it took it; then each of them changed on the disk.
    QMap<QString, QByteArray> backedUp;
    for (const auto& [name, hash] : listArchive(archive).files)
        backedUp.insert('/' + name, judges::bytesOf('/' + name));
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it)
        QVERIFY(ProfileTree::write(it.key(), ChangedSince.toUtf8()));
    const QMap<QString, QByteArray> changed = filesBelow(folders);

    m_dialogs->answers << stop;
    bool closed = false;
    closeAtAFile(closedBy, closed);
    run(closedBy, [&] { WindowRoad::Restore(*m_form, "opera", archive, {RestoreItems::All}); });

    QVERIFY(closed);
    QCOMPARE(m_dialogs->questions,
             QStringList{"Kestrune: A restore is running. Stop it and close Kestrune?\n\nStopped, "
                         "the restore leaves the files it has restored so far, and every other "
                         "file as it was. Not stopped, the restore goes on and the window stays "
                         "open."});
    const QMap<QString, QByteArray> after = filesBelow(folders);
    if (!stop) {
        QCOMPARE(status(), "Restore is Complete");
        QCOMPARE(m_dialogs->messages, QStringList());
        QVERIFY(m_form->isVisible());
        for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        return;
    }
    // Every file is the archive's or as it was; nothing else is there.
    QCOMPARE(after.keys(), changed.keys());
    int restored = 0;
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it) {
        if (after.value(it.key()) == it.value())
            ++restored;
        else
            QCOMPARE(after.value(it.key()), changed.value(it.key()));
    }
    QVERIFY2(restored >= 1 && restored < backedUp.size(), qPrintable(QString::number(restored)));
    const QString outcome = QString("The restore was stopped: %1 of %2 files were restored; the "
                                    "others are as they were.")
                                .arg(restored)
                                .arg(backedUp.size());
    if (closedBy == "close")
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 5000);
    QCOMPARE(status(), outcome);
    // Said before the window went, in the one box of the close.
    QCOMPARE(m_dialogs->messages, QStringList{"Kestrune: " + outcome});
    QVERIFY(m_host->Shown.isEmpty());
}

void CloseDuringOperationTest::closeDuringABackup_data() {
    QTest::addColumn<QString>("closedBy");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("earlierArchive"); // one of the same day is there before
    QTest::newRow("close, stopped") << "close" << true << true;
    QTest::newRow("close, stopped, first of the day") << "close" << true << false;
    QTest::newRow("close, not stopped") << "close" << false << true;
    QTest::newRow("quit, stopped") << "quit" << true << true;
}

void CloseDuringOperationTest::closeDuringABackup() {
    QFETCH(QString, closedBy);
    QFETCH(bool, stop);
    QFETCH(bool, earlierArchive);
    openOver(*m_tree);
    const QString archive = m_backups + "/opera_12-12-2026.zip";
    if (earlierArchive) {
        WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay);
        QCOMPARE(status(), "Your backup was successful.");
    }
    const QByteArray before = judges::bytesOf(archive);
    QVERIFY(ProfileTree::write(m_tree->profile + "/bookmarks.adr", ChangedSince.toUtf8()));
    QVERIFY(ProfileTree::write(m_tree->profile + "/mail/new.mbs", QByteArray(1 << 20, 'n')));

    m_dialogs->answers << stop;
    bool closed = false;
    closeAtAFile(closedBy, closed);
    run(closedBy, [&] { WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay); });

    QVERIFY(closed);
    QCOMPARE(m_dialogs->questions,
             QStringList{"Kestrune: A backup is running. Stop it and close Kestrune?\n\nStopped, "
                         "the backup leaves the day's archive as it was before it began (or writes "
                         "none, if there was none). Not stopped, the backup goes on and the window "
                         "stays open."});
    if (!stop) {
        QCOMPARE(status(), "Your backup was successful.");
        QCOMPARE(m_dialogs->messages, QStringList());
        QVERIFY(m_form->isVisible());
        const ArchiveListing listing = listArchive(archive);
        QVERIFY2(listing.ok, qPrintable(listing.error));
        QCOMPARE(listing.files, selectedByFind(m_tree->profile, m_tree->program));
        return;
    }
    const QString outcome =
        earlierArchive
            ? "The backup was stopped; the archive \"" + archive + "\" is as it was before."
            : QString("The backup was stopped; no archive was written.");
    if (closedBy == "close")
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 5000);
    QCOMPARE(status(), outcome);
    QCOMPARE(m_dialogs->messages, QStringList{"Kestrune: " + outcome});
    QVERIFY(m_host->Shown.isEmpty());
    // The day's archive is as it was, and nothing was left beside it.
    QCOMPARE(judges::bytesOf(archive), before);
    QCOMPARE(QDir(m_backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             earlierArchive ? QStringList{QFileInfo(archive).fileName()} : QStringList());
    if (earlierArchive) {
        const judges::ToolRun test = judges::run("unzip", {"-tqq", archive});
        QVERIFY2(test.ok, test.all.constData());
    }
}

KESTRUNE_TEST_MAIN(QApplication, CloseDuringOperationTest)
#include "tst_close_during_operation.moc"
