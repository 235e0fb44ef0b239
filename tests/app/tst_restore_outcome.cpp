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

} // namespace

class RestoreOutcomeTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void passwordPromptNamesTheArchiveAndAWrongPassword();

private:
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
    QVERIFY2(status().startsWith("The restore failed: "), qPrintable(status()));
}

KESTRUNE_TEST_MAIN(QApplication, RestoreOutcomeTest)
#include "tst_restore_outcome.moc"
