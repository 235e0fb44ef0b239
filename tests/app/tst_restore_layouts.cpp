// The program's own backups, made with "Start Backup", restored through the window into the
// installation they were made of, into a sibling installation of the same shape and into the same
// shape under another user's home, for installations laid out as real ones are: the usual one, a
// portable one (profile inside the program folder), a program folder named "program", program
// settings kept only in subfolders, and folders named "mail" or "widgets" where they are no mail
// or widgets. Every file under the test's root is judged by its bytes: the restored ones are the
// archive's, as Python's zipfile reads it, and nothing else anywhere changes or appears.
#include "BackupCommand.h"
#include "DBNavigator.h"
#include "DataAwareControls.h"
#include "DataModule.h"
#include "MainForm.h"
#include "RestoreItems.h"
#include "StatusBar.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"
#include "support/ArchiveChecks.h"
#include "support/MainWindowFixture.h"
#include "support/ProfileTree.h"
#include "support/WindowRoad.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>

namespace {

const QDate BackupDay(2026, 12, 12);

// An installation's shape: its profile and program folders below the test's root, with "{home}"
// for the user's home folder and "{n}" for what sets a sibling's folders apart.
struct TLayout {
    const char* name;
    QString profile;
    QString program;
    QStringList programFiles;
    bool profileHasMail = true;
};

const QList<TLayout> Layouts = {
    {"usual",
     "{home}/.opera{n}",
     "usr/lib/opera{n}",
     {"opera", "operadef6.ini", "opera6.adr", "locale/en/en.lng", "plugins/libnpdummy.so",
      "plugins/sub/extra.ini"}},
    {"portable, profile inside the program",
     "{home}/opera-usb{n}/profile",
     "{home}/opera-usb{n}",
     {"opera", "search.ini", "operadef6.ini", "plugins/libnpdummy.so", "plugins/readme"}},
    {"program folder named program",
     "{home}/.opera{n}",
     "opt/opera{n}/program",
     {"opera", "operadef6.ini", "plugins/libnpdummy.so"}},
    {"program settings in one subfolder",
     "{home}/.opera{n}",
     "opt/opera{n}",
     {"opera", "defaults/operadef6.ini", "defaults/standard_menu.ini"}},
    {"program settings in two subfolders",
     "{home}/.opera{n}",
     "opt/opera{n}",
     {"opera", "defaults/operadef6.ini", "ui/standard_toolbar.ini"}},
    {"mail and widgets named elsewhere",
     "{home}/.opera{n}",
     "opt/mail/opera{n}",
     {"opera", "operadef6.ini", "mail/mail.ini", "widgets/widgets.ini", "plugins/libnpdummy.so"},
     false},
};

const QStringList ProfileFiles = {"operaprefs.ini",
                                  "search.ini",
                                  "urlfilter.ini",
                                  "bookmarks.adr",
                                  "contacts.adr",
                                  "wand.dat",
                                  "toolbar/standard_toolbar.ini",
                                  "toolbar/mail/t.ini",
                                  "widgets/widgets.dat",
                                  "widgets/clock/config.xml",
                                  "sessions/autosave.win",
                                  "cache/assoc.ini",
                                  "cache/opr00001.dat",
                                  "opcache/cache.ini",
                                  "lock"};
const QStringList MailFiles = {"mail/accounts.ini", "mail/index.dat",
                               "mail/store/account1/2009/03/12/mbox"};

enum class Target { Itself, Sibling, OtherHome };

// One installation on disk: its two folders, absolute.
struct TInstallation {
    QString profile;
    QString program;
};

// Full path -> SHA-256 of every file below the folder.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = sha256Of(path);
    }
    return files;
}

// Empties the comment of the archive in place, as archives made before the backup described its
// folders have none: the end record's comment length becomes 0 and the file ends after it.
bool dropComment(const QString& archive) {
    QByteArray bytes = judges::bytesOf(archive);
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > bytes.size())
        return false;
    bytes.truncate(end + 22);
    bytes[end + 20] = 0;
    bytes[end + 21] = 0;
    return judges::writeBytes(archive, bytes);
}

QByteArray commentOf(const QString& archive) {
    static const char script[] = R"PY(
import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).comment)
)PY";
    return judges::python(script, {archive}).out;
}

// The comment a backup of the installation writes: which of the archive's folders are the
// profile and the program, as stored.
QByteArray descriptionOf(const TInstallation& installation) {
    const QByteArray profile = installation.profile.mid(1).toUtf8();
    return "Kestrune backup description\nroaming=" + profile + "\nlocal=" + profile +
           "\nprogram=" + installation.program.mid(1).toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(Target)

class RestoreLayoutsTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ownBackupRestoredByteForByte_data();
    void ownBackupRestoredByteForByte();
    void backupWithoutDescriptionRestoredThroughItsRecord();
    void garbledDescriptionIsNotTrusted_data();
    void garbledDescriptionIsNotTrusted();
    void portableAllWritesEachFileOnce();
    void descriptionTheFilesContradictIsReadByMarks_data();
    void descriptionTheFilesContradictIsReadByMarks();

private:
    TInstallation plant(const TLayout& layout, const QString& home, const QString& apart);
    // The window over the records of the installation and its sibling, the archives kept in the
    // backup folder.
    void openOn(const TInstallation& installation, const TInstallation& sibling);
    // A new user's window, with the installation typed on the Setup page and the backup folder
    // picked with its button; the name the Setup page gave it.
    QString openAsAnotherUser(const TInstallation& installation);
    QString backUpThroughTheBox(const QString& name);
    void restoreThroughTheBox(const QString& name, const QString& archive, const QList<int>& items);
    // Full path -> SHA-256 of the files that restoring `items` of the archive of `from` into
    // `into` writes, with the archive's bytes.
    std::map<QString, QByteArray> restoredFiles(const QString& archive, const TInstallation& from,
                                                const TInstallation& into, const QList<int>& items);
    // Changes or removes, in turn, the files that a restore is to bring back.
    void damage(const std::map<QString, QByteArray>& restored);
    QString status() const { return m_form->StatusBar1->panelText(3); }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_backups;
};

void RestoreLayoutsTest::init() {
    beginTest();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_backups = m_root->filePath("backups/Kestrunes");
    QVERIFY(QDir().mkpath(m_backups));
}

void RestoreLayoutsTest::cleanup() {
    endTest();
    m_root.reset();
}

TInstallation RestoreLayoutsTest::plant(const TLayout& layout, const QString& home,
                                        const QString& apart) {
    const auto place = [&](QString pattern) {
        return m_root->filePath(pattern.replace("{home}", home).replace("{n}", apart));
    };
    const TInstallation installation{place(layout.profile), place(layout.program)};
    const QStringList profileFiles =
        layout.profileHasMail ? ProfileFiles + MailFiles : ProfileFiles;
    for (const QString& file : profileFiles)
        ProfileTree::write(installation.profile + '/' + file);
    for (const QString& file : layout.programFiles)
        ProfileTree::write(installation.program + '/' + file);
    QFile::setPermissions(installation.program + "/opera",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return installation;
}

void RestoreLayoutsTest::openOn(const TInstallation& installation, const TInstallation& sibling) {
    openWindow({{"opera", installation.profile, installation.profile, installation.program},
                {"opera-next", sibling.profile, sibling.profile, sibling.program}},
               {{"default_zip_directory", m_backups}}, Start::Activated);
}

QString RestoreLayoutsTest::openAsAnotherUser(const TInstallation& installation) {
    closeWindow();
    TestHome::clearUserFolders();
    openOnStoredSettings(Start::Activated);
    m_form->AdvToolBarPager1->setCurrentIndex(TMainForm::PageSetup);
    m_form->wwDBNavigator1->button(TDBNavigator::nbInsert)->click();
    for (const auto& [edit, folder] :
         {std::pair{m_form->edtOperaLocalFolder, installation.profile},
          std::pair{m_form->editOperaRoamingFolder, installation.profile},
          std::pair{m_form->editOperaProgramFolder, installation.program}}) {
        edit->setFocus();
        QTest::keyClicks(edit, folder);
    }
    m_form->wwDBNavigator1->button(TDBNavigator::nbPost)->click();
    m_dialogs->folders << m_root->filePath("backups");
    m_form->sbDefaultBackupDir->click();
    return m_form->DBEdit1->text();
}

QString RestoreLayoutsTest::backUpThroughTheBox(const QString& name) {
    return WindowRoad::BackUp(*m_form, *m_dialogs, name, BackupDay);
}

void RestoreLayoutsTest::restoreThroughTheBox(const QString& name, const QString& archive,
                                              const QList<int>& items) {
    WindowRoad::Restore(*m_form, name, archive, items);
}

std::map<QString, QByteArray> RestoreLayoutsTest::restoredFiles(const QString& archive,
                                                                const TInstallation& from,
                                                                const TInstallation& into,
                                                                const QList<int>& items) {
    std::map<QString, QByteArray> restored;
    const ArchiveListing listing = listArchive(archive);
    if (!listing.ok)
        qWarning("%s", qPrintable(listing.error));
    for (const auto& [stored, hash] : listing.files) {
        // The innermost of the two folders holds the entry: a portable profile lies inside the
        // program folder.
        const QString profile = from.profile.mid(1) + '/';
        const QString program = from.program.mid(1) + '/';
        const bool inProfile = stored.startsWith(profile) &&
                               (!stored.startsWith(program) || profile.size() > program.size());
        const QString rest = stored.mid(inProfile ? profile.size() : program.size());
        const bool taken =
            items.contains(RestoreItems::All) ||
            (inProfile && items.contains(RestoreItems::Search) && rest == "search.ini") ||
            (inProfile && items.contains(RestoreItems::Mail) && rest.startsWith("mail/")) ||
            (!inProfile && items.contains(RestoreItems::PlugIns) && rest.startsWith("plugins/"));
        if (taken)
            restored[(inProfile ? into.profile : into.program) + '/' + rest] = hash;
    }
    return restored;
}

void RestoreLayoutsTest::damage(const std::map<QString, QByteArray>& restored) {
    int turn = 0;
    for (const auto& [path, hash] : restored) {
        if (turn++ % 2)
            QFile::remove(path);
        else
            ProfileTree::write(path, "changed since the backup");
    }
}

void RestoreLayoutsTest::ownBackupRestoredByteForByte_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QList<int>>("items");
    const std::pair<const char*, Target> targets[] = {{"into itself", Target::Itself},
                                                      {"into a sibling", Target::Sibling},
                                                      {"under another home", Target::OtherHome}};
    const std::pair<const char*, QList<int>> choices[] = {
        {"All", {RestoreItems::All}},
        {"Search, Plug-ins, Mail",
         {RestoreItems::Search, RestoreItems::PlugIns, RestoreItems::Mail}}};
    for (int layout = 0; layout < Layouts.size(); ++layout)
        for (const auto& [targetName, target] : targets)
            for (const auto& [itemsName, items] : choices)
                QTest::addRow("%s, %s, %s", Layouts[layout].name, targetName, itemsName)
                    << layout << target << items;
}

void RestoreLayoutsTest::ownBackupRestoredByteForByte() {
    QFETCH(int, layout);
    QFETCH(Target, target);
    QFETCH(QList<int>, items);
    const TLayout& shape = Layouts[layout];
    const TInstallation opera = plant(shape, "home/anna", "");
    const TInstallation sibling = plant(shape, "home/anna", "-next");
    openOn(opera, sibling);

    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(m_dialogs->errors, QStringList());
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    QCOMPARE(listing.files, selectedByFind(opera.profile, opera.program));
    QCOMPARE(commentOf(archive), descriptionOf(opera));
    const std::map<QString, QByteArray> atBackup = snapshot(m_root->path());

    TInstallation into = opera;
    QString name = "opera";
    if (target == Target::Sibling) {
        into = sibling;
        name = "opera-next";
    } else if (target == Target::OtherHome) {
        into = plant(shape, "home/bob", "");
        name = openAsAnotherUser(into);
        QVERIFY(!name.isEmpty());
    }
    const std::map<QString, QByteArray> restored = restoredFiles(archive, opera, into, items);
    QVERIFY(!restored.empty());
    damage(restored);
    std::map<QString, QByteArray> expected = snapshot(m_root->path());
    for (const auto& [path, hash] : restored)
        expected[path] = hash;
    // What the archive cannot hold for the shape is said after the outcome.
    QStringList missing;
    if (!items.contains(RestoreItems::All)) {
        if (!shape.profileHasMail)
            missing << "Mail: not in this archive";
        if (!shape.programFiles.contains("plugins/libnpdummy.so"))
            missing << "Plug-ins: not in this archive";
    }

    restoreThroughTheBox(name, archive, items);
    QCOMPARE(status(), missing.isEmpty()
                           ? QString("Restore is Complete")
                           : QString("Restore is Complete. %1.").arg(missing.join("; ")));
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(snapshot(m_root->path()), expected);
    if (target == Target::Itself && items == QList<int>{RestoreItems::All})
        QCOMPARE(snapshot(m_root->path()), atBackup);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

// An archive made before the backup described its folders, of a portable installation whose
// files alone do not tell the profile from the program: its installation's record names them.
// The next backup that day describes it.
void RestoreLayoutsTest::backupWithoutDescriptionRestoredThroughItsRecord() {
    const TInstallation opera = plant(Layouts[1], "home/anna", "");
    const TInstallation sibling = plant(Layouts[1], "home/anna", "-next");
    openOn(opera, sibling);
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    QVERIFY(dropComment(archive));
    QCOMPARE(commentOf(archive), QByteArray());
    QVERIFY(judges::unzipTestsClean(archive));
    const std::map<QString, QByteArray> atBackup = snapshot(m_root->path());

    damage(restoredFiles(archive, opera, opera, {RestoreItems::All}));
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(snapshot(m_root->path()), atBackup);

    // A second backup of the day describes the archive it adds to.
    QCOMPARE(backUpThroughTheBox("opera"), archive);
    QCOMPARE(status(), "Your backup was successful.");
    QCOMPARE(commentOf(archive), descriptionOf(opera));
}

// Descriptions that a backup of this program does not write, each naming the portable
// installation's folders the wrong way round besides: trusted, they would put the program's
// files into the profile. The installation's record tells the folders instead.
void RestoreLayoutsTest::garbledDescriptionIsNotTrusted_data() {
    QTest::addColumn<QString>("comment");
    const QString program = "home/anna/opera-usb";
    const QString profile = program + "/profile";
    const QString head = "Kestrune backup description\n";
    const QString swapped = "roaming=" + program + "\nlocal=" + program + "\nprogram=" + profile;
    QTest::newRow("climbing out") << head + swapped + "/..";
    QTest::newRow("absolute folder")
        << head + "roaming=/" + program + "\nlocal=/" + program + "\nprogram=/" + profile;
    QTest::newRow("folder the archive lacks") << head + swapped + "\nlocal=home/anna/elsewhere";
    QTest::newRow("a folder named twice") << head + swapped + "\nroaming=" + program;
    QTest::newRow("unknown line") << head + swapped + "\nplugins=" + program + "/plugins";
    QTest::newRow("no first line") << swapped;
}

void RestoreLayoutsTest::garbledDescriptionIsNotTrusted() {
    QFETCH(QString, comment);
    const TInstallation opera = plant(Layouts[1], "home/anna", "");
    const TInstallation sibling = plant(Layouts[1], "home/anna", "-next");
    openOn(opera, sibling);
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    static const char script[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "a") as z:
    z.comment = sys.argv[2].encode()
)PY";
    QVERIFY(judges::python(script, {archive, comment}).ok);
    QCOMPARE(commentOf(archive), comment.toUtf8());
    const std::map<QString, QByteArray> atBackup = snapshot(m_root->path());

    damage(restoredFiles(archive, opera, opera, {RestoreItems::All}));
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(snapshot(m_root->path()), atBackup);
}

// "All" of a portable installation, whose profile lies inside its program folder: every file is
// written once, by the extract of the folder it belongs to, and the figures count it once. Here
// a second write of a file could only fail (a folder takes the file's place as it begins), and
// the outcome would have to say so.
void RestoreLayoutsTest::portableAllWritesEachFileOnce() {
    const TInstallation opera = plant(Layouts[1], "home/anna", "");
    const TInstallation sibling = plant(Layouts[1], "home/anna", "-next");
    openOn(opera, sibling);
    const QString archive = backUpThroughTheBox("opera");
    QCOMPARE(status(), "Your backup was successful.");
    const ArchiveListing listing = listArchive(archive);
    QVERIFY2(listing.ok, qPrintable(listing.error));
    const std::map<QString, QByteArray> atBackup = snapshot(m_root->path());
    damage(restoredFiles(archive, opera, opera, {RestoreItems::All}));

    TZWEvents& events = m_form->ZipWright1->Events();
    const TSetExtNameEvent rewrite = events.OnSetExtName;
    const auto rewriteAgain = qScopeGuard([&events, rewrite] { events.OnSetExtName = rewrite; });
    QMap<QString, int> writes;
    events.OnSetExtName = [&rewrite, &writes](TCustomZipWright* sender, QString& name,
                                              bool& changed) {
        rewrite(sender, name, changed);
        if (name.isEmpty())
            return;
        const QString path = '/' + name;
        if (writes[path]++ > 0 && QFile::remove(path))
            QDir().mkdir(path);
    };
    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QCOMPARE(status(), "Restore is Complete");
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(writes.size(), listing.entries);
    for (auto it = writes.cbegin(); it != writes.cend(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QString("%1 written %2 times").arg(it.key()).arg(it.value())));
    QCOMPARE(m_form->StatusBar1->panelText(2), QString("%1 done so far").arg(listing.entries));
    QCOMPARE(snapshot(m_root->path()), atBackup);
}

// Notes of a backup's folders that the archive's own files contradict, as an older backup,
// another tool that rewrote the comment, or a crafted archive can carry. Each archive holds the
// usual installation's profile and program folders, or some of them, and files of the home
// around them; read by its marks instead of its note, it brings back the profile into the
// profile folder and the program's files into the program folder, and writes nothing else.
// "{home}" is the user's home folder, "{profile}" and "{program}" the installation's folders,
// "{above}" the folder above the test's home folder, each as the archive stores it.
void RestoreLayoutsTest::descriptionTheFilesContradictIsReadByMarks_data() {
    QTest::addColumn<QStringList>("note"); // roaming, local, program
    QTest::addColumn<bool>("withProgram");
    QTest::addColumn<QStringList>("homeFiles"); // besides the profile, below {home}
    QTest::newRow("the home as the profile")
        << QStringList{"{home}", "{home}", "{program}"} << true
        << QStringList{".bashrc", ".config/autostart/x.desktop"};
    QTest::newRow("the mail as the profile, the profile as the program")
        << QStringList{"{profile}/mail", "{profile}/mail", "{profile}"} << false << QStringList();
    QTest::newRow("profile and program swapped")
        << QStringList{"{program}", "{program}", "{profile}"} << true << QStringList();
    QTest::newRow("a profile kept as the local folder")
        << QStringList{"{home}/.config/opera", "{profile}", "{program}"} << true
        << QStringList{".config/opera/speeddial.ini"};
    QTest::newRow("the folder above the home as the program")
        << QStringList{"{profile}", "{profile}", "{above}"} << true << QStringList{".bashrc"};
}

void RestoreLayoutsTest::descriptionTheFilesContradictIsReadByMarks() {
    QFETCH(QStringList, note);
    QFETCH(bool, withProgram);
    QFETCH(QStringList, homeFiles);
    const TInstallation opera = plant(Layouts[0], "home/anna", "");
    const TInstallation sibling = plant(Layouts[0], "home/anna", "-next");
    const QString home = m_root->filePath("home/anna");
    const QString above = QFileInfo(QDir::homePath()).path();
    QVERIFY2(m_root->path().startsWith(above + '/'), qPrintable(above));
    QStringList files;
    for (const QString& folder :
         withProgram ? QStringList{opera.profile, opera.program} : QStringList{opera.profile}) {
        for (const QString& file : ProfileTree::contents(folder).keys())
            files << folder + '/' + file;
    }
    for (const QString& file : homeFiles) {
        QVERIFY(ProfileTree::write(home + '/' + file));
        files << home + '/' + file;
    }
    note.replaceInStrings("{home}", home.mid(1))
        .replaceInStrings("{profile}", opera.profile.mid(1))
        .replaceInStrings("{program}", opera.program.mid(1))
        .replaceInStrings("{above}", above.mid(1));
    const QString comment = "Kestrune backup description\nroaming=" + note[0] +
                            "\nlocal=" + note[1] + "\nprogram=" + note[2];
    const QString archive = m_backups + "/opera_12-12-2026.zip";
    static const char script[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for path in sys.argv[3:]:
        z.write(path, path[1:])
    z.comment = sys.argv[2].encode()
)PY";
    QVERIFY(judges::python(script, QStringList{archive, comment} + files).ok);
    QCOMPARE(commentOf(archive), comment.toUtf8());
    openOn(opera, sibling);
    const std::map<QString, QByteArray> before = snapshot(m_root->path());
    std::map<QString, QByteArray> installed;
    for (const QString& file : files) {
        if (file.startsWith(opera.profile + '/') || file.startsWith(opera.program + '/'))
            installed[file] = before.at(file);
    }
    damage(installed);

    restoreThroughTheBox("opera", archive, {RestoreItems::All});
    QVERIFY2(status().startsWith("Restore is Complete"), qPrintable(status()));
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(snapshot(m_root->path()), before);
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
}

KESTRUNE_TEST_MAIN(QApplication, RestoreLayoutsTest)
#include "tst_restore_layouts.moc"
