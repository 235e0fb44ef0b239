// What a restore that did not write every file says, through the window: how many files it
// restored and which it did not, each by its full path with the true reason, the rest complete;
// and the password prompt of an encrypted archive, which names the archive and says when the
// password given was wrong. Every file named restored or not is judged on the disk.
#include "Judges.h"
#include "MainForm.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "ZWDlgTypes.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/WindowRoad.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

const QDate BackupDay(2026, 12, 12);
const QByteArray ChangedSince = "changed since the backup";
const QString DoneText = "%1 of %2 files were restored: the files listed were not restored, the "
                         "others are complete";

// Replaces the start of the stored data of the entry whose name ends with `member` with a whole
// deflate stream of other, shorter content, as a few changed bytes can make it: the archive's
// directory and the entry's headers stay as they were.
bool changeEntryData(const QString& archive, const QString& member) {
    static const char script[] = R"PY(
import sys, zipfile, zlib
path, member = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    info = next(i for i in z.infolist() if i.filename.endswith(member))
assert info.compress_type == zipfile.ZIP_DEFLATED
data = bytearray(open(path, "rb").read())
o = info.header_offset
start = o + 30 + int.from_bytes(data[o+26:o+28], "little") + int.from_bytes(data[o+28:o+30], "little")
c = zlib.compressobj(9, zlib.DEFLATED, -15)
other = c.compress(b"another message") + c.flush()
assert len(other) < info.compress_size
data[start:start + len(other)] = other
open(path, "wb").write(data)
)PY";
    return judges::python(script, {archive, member}).ok;
}

} // namespace

class RestoreOutcomeTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void damagedEntryIsNamedTheOthersRestored();
    void readOnlyProfileFolderSaysWhatWasRestored();
    void passwordPromptNamesTheArchiveAndAWrongPassword();

private:
    // Opens the window over the installation and backs it up through the Backup box; every file
    // the archive holds is then changed on the disk. The files it holds, by full path, with the
    // bytes the archive holds for them.
    QMap<QString, QByteArray> backUpThenChangeEverything();
    QString status() const { return m_form->StatusBar1->panelText(3); }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ProfileTree> m_tree;
    QString m_backups;
    QString m_archive;
};

void RestoreOutcomeTest::init() {
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_backups = m_root->filePath("backups");
    QVERIFY(QDir().mkpath(m_backups));
    m_tree = std::make_unique<ProfileTree>(m_root->path());
    // A message that deflates to more than a few bytes.
    QByteArray text;
    for (int line = 0; line < 400; ++line)
        text += QByteArray::number(line * 7919 % 10007) + " is a line of the message\n";
    QVERIFY(ProfileTree::write(m_tree->profile + "/mail/store/account2/msg1.mbs", text));
    m_archive = m_backups + "/opera_12-12-2026.zip";
}

void RestoreOutcomeTest::cleanup() {
    endTest();
    m_tree.reset();
    m_root.reset();
}

QMap<QString, QByteArray> RestoreOutcomeTest::backUpThenChangeEverything() {
    openWindow({{m_tree->name, m_tree->profile, m_tree->profile, m_tree->program}},
               {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}},
               Start::Activated);
    QMap<QString, QByteArray> backedUp;
    if (WindowRoad::BackUp(*m_form, *m_dialogs, "opera", BackupDay) != m_archive ||
        status() != "Your backup was successful.")
        return backedUp;
    for (const auto& [name, hash] : listArchive(m_archive).files)
        backedUp.insert('/' + name, judges::bytesOf('/' + name));
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it)
        ProfileTree::write(it.key(), ChangedSince);
    return backedUp;
}

// One mail file's data changed in the program's own backup: the restore of "All" writes every
// other file and names that one, by its full path, as damaged, with the reason its data gives.
void RestoreOutcomeTest::damagedEntryIsNamedTheOthersRestored() {
    const QMap<QString, QByteArray> backedUp = backUpThenChangeEverything();
    QVERIFY(!backedUp.isEmpty());
    const QString damaged = m_tree->profile + "/mail/store/account2/msg1.mbs";
    QVERIFY(backedUp.contains(damaged));
    QVERIFY(changeEntryData(m_archive, "/msg1.mbs"));

    WindowRoad::Restore(*m_form, "opera", m_archive, {RestoreItems::All});
    const QStringList lines{DoneText.arg(backedUp.size() - 1).arg(backedUp.size()),
                            damaged + " (damaged: its data does not match its checksum)"};
    QCOMPARE(status(), "The restore failed: " + lines.join("; ") + '.');
    QCOMPARE(m_dialogs->errors, QStringList{"Kestrune: The restore failed."});
    QCOMPARE(m_dialogs->details, QStringList{lines.join('\n')});
    QVERIFY(m_host->Shown.isEmpty());
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it) {
        const QByteArray expected =
            it.key() == damaged ? it.key().toUtf8() + '\n' + ChangedSince : it.value();
        QVERIFY2(judges::bytesOf(it.key()) == expected, qPrintable(it.key()));
    }
}

// The profile folder cannot be written: its own files are named, each by its full path, and the
// outcome says how many files were restored: those in its subfolders and the program's.
void RestoreOutcomeTest::readOnlyProfileFolderSaysWhatWasRestored() {
    const QMap<QString, QByteArray> backedUp = backUpThenChangeEverything();
    QVERIFY(!backedUp.isEmpty());
    // The superuser writes into any folder its mode forbids; one marked immutable refuses it too.
    const bool superuser = geteuid() == 0;
    const QString profile = m_tree->profile;
    QCOMPARE(QProcess::execute(superuser ? "chattr" : "chmod", {superuser ? "+i" : "a-w", profile}),
             0);
    const auto unlock = qScopeGuard([&] {
        QProcess::execute(superuser ? "chattr" : "chmod", {superuser ? "-i" : "u+w", profile});
    });

    WindowRoad::Restore(*m_form, "opera", m_archive, {RestoreItems::All});
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
    QCOMPARE(m_dialogs->details.size(), 1);
    const QStringList lines = m_dialogs->details.first().split('\n');
    QStringList notRestored;
    int restored = 0;
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it) {
        const bool inTheProfileFolder = QFileInfo(it.key()).path() == profile;
        const QByteArray there = judges::bytesOf(it.key());
        if (inTheProfileFolder) {
            QCOMPARE(there, it.key().toUtf8() + '\n' + ChangedSince);
            notRestored << it.key();
        } else {
            QVERIFY2(there == it.value(), qPrintable(it.key()));
            ++restored;
        }
    }
    QVERIFY(restored > 0 && !notRestored.isEmpty());
    QCOMPARE(lines.first(), DoneText.arg(restored).arg(backedUp.size()));
    // Each file not restored by its full path, with the system's reason.
    QStringList named;
    for (const QString& line : lines.mid(1)) {
        QVERIFY2(line.endsWith(')') && line.contains(" (cannot "), qPrintable(line));
        named << line.left(line.indexOf(" ("));
    }
    named.sort();
    QCOMPARE(named, notRestored);
    QCOMPARE(status(), "The restore failed: " + lines.join("; ") + '.');
}

// An archive whose files are encrypted: each prompt names the archive and the file, and the
// prompt after a wrong password says so. The file of the wrong password is not restored.
void RestoreOutcomeTest::passwordPromptNamesTheArchiveAndAWrongPassword() {
    openWindow({{m_tree->name, m_tree->profile, m_tree->profile, m_tree->program}},
               {{"default_zip_directory", m_backups}, {"ShowOperaOpenDialog", false}},
               Start::Activated);
    const QString stored = m_tree->profile.mid(1);
    const judges::ToolRun zip = judges::run("7z",
                                            {"a", "-tzip", "-mem=AES256", "-psecret", m_archive,
                                             stored + "/bookmarks.adr", stored + "/contacts.adr"},
                                            "/");
    QVERIFY2(zip.ok, zip.all.constData());
    const QByteArray contacts = judges::bytesOf(m_tree->profile + "/contacts.adr");
    for (const char* file : {"/bookmarks.adr", "/contacts.adr"})
        QVERIFY(ProfileTree::write(m_tree->profile + file, ChangedSince));
    m_host->Answer(mrOk, "wrong");
    m_host->Answer(mrOk, "secret");

    WindowRoad::Restore(*m_form, "opera", m_archive, {RestoreItems::All});
    QCOMPARE(m_host->Shown.size(), 2);
    const QString holds = "The archive \"" + m_archive + "\" holds \"%1\" encrypted.\n";
    QCOMPARE(m_host->Shown[0].Text, holds.arg(stored + "/bookmarks.adr") + "Enter Password ");
    QCOMPARE(m_host->Shown[1].Text, "The password given for \"" + stored +
                                        "/bookmarks.adr\" was wrong.\n" +
                                        holds.arg(stored + "/contacts.adr") + "Enter Password ");
    for (const TZWShownDialog& shown : m_host->Shown)
        QCOMPARE(DialogKindOf(shown.DialogValue), qint32(dkPassword));
    QCOMPARE(judges::bytesOf(m_tree->profile + "/contacts.adr"), contacts);
    QCOMPARE(judges::bytesOf(m_tree->profile + "/bookmarks.adr"),
             (m_tree->profile + "/bookmarks.adr\n").toUtf8() + ChangedSince);
    QVERIFY2(status().startsWith("The restore failed: " + DoneText.arg(1).arg(2) + "; " +
                                 m_tree->profile + "/bookmarks.adr ("),
             qPrintable(status()));
}

KESTRUNE_TEST_MAIN(QApplication, RestoreOutcomeTest)
#include "tst_restore_outcome.moc"
