// The desktop trash routine: the home trash under the XDG rules, made private when missing, the
// .trashinfo records a file manager reads, unique names, a volume's own trash, and clear failures.
// HOME and XDG_DATA_HOME point into a temporary folder, and the working folder is an empty folder
// that must stay empty whatever happens.
#include "DesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the parent folder first, so victims in nested folders such as "src/..." can be written in
// one call.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Gives an empty array when the file cannot be read, so comparisons fail instead of aborting the
// test.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits as stat reports them.
int modeOf(const QString& path) {
    // Returns -1 when stat fails, so a missing folder never compares equal to 0700; the mask keeps
    // the setuid, setgid and sticky bits along with the permissions.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Hands the routine the path in the file system's encoding, as the bytes it would find on disk.
desktoptrash::Outcome trash(const QString& path) {
    return desktoptrash::moveToTrash(QFile::encodeName(path).toStdString());
}

QString trashedAs(const desktoptrash::Outcome& outcome) {
    return QFile::decodeName(outcome.trashedFile.c_str());
}

} // namespace

// Each test runs in a fresh temporary folder made by init and removed by cleanup.
class TestDesktopTrash : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void homeTrashIsMadeWhenMissing_data();
    void homeTrashIsMadeWhenMissing();
    void namesStayUnique();
    void failsClearlyWithoutATrash_data();
    void failsClearlyWithoutATrash();
    void otherVolumeUsesItsOwnTrash();
    void homeTrashOthersCouldReachIsRefused_data();
    void homeTrashOthersCouldReachIsRefused();
    void longNamesGetShortNamesInTheTrash();

private:
    QString path(const QString& relative) const { return m_tmp->path() + "/" + relative; }
    void verifyRecord(const QString& trashFolder, const QString& name, const QByteArray& path);
    void verifyWorkingFolderUntouched();

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_oldWorkingFolder;
};

// HOME points into the temporary folder and XDG_DATA_HOME is unset, so the home trash defaults to
// home/.local/share/Trash unless a row sets it. The working folder becomes the empty "cwd", so
// anything written relative to it shows up in verifyWorkingFolderUntouched.
void TestDesktopTrash::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    QVERIFY(QDir().mkpath(path("home")));
    QVERIFY(QDir().mkpath(path("cwd")));
    qputenv("HOME", QFile::encodeName(path("home")));
    qunsetenv("XDG_DATA_HOME");
    m_oldWorkingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("cwd")));
}

// The working folder is restored before the temporary folder is deleted, because "cwd" lies inside
// it.
void TestDesktopTrash::cleanup() {
    QDir::setCurrent(m_oldWorkingFolder);
    m_tmp.reset();
}

void TestDesktopTrash::verifyRecord(const QString& trashFolder, const QString& name,
                                    const QByteArray& recordedPath) {
    // The record must hold exactly three non-empty lines: the header, Path= with the expected
    // encoded bytes, and a DeletionDate in the form YYYY-MM-DDThh:mm:ss with no zone.
    const QByteArray record = contentOf(trashFolder + "/info/" + name + ".trashinfo");
    const QStringList lines = QString::fromUtf8(record).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("[Trash Info]"));
    QCOMPARE(lines[1], QString("Path=") + QString::fromLatin1(recordedPath));
    QVERIFY2(QRegularExpression("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                 .match(lines[2])
                 .hasMatch(),
             qPrintable(lines[2]));
}

void TestDesktopTrash::verifyWorkingFolderUntouched() {
    QCOMPARE(QDir(path("cwd")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestDesktopTrash::homeTrashIsMadeWhenMissing_data() {
    // Other values are appended to the temporary path, so they start with "/".
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME below the temporary folder; "" unset
    QTest::addColumn<QString>("trashFolder");
    // These folders, with the trash's files and info, must end up with mode 0700.
    QTest::addColumn<QStringList>("madeFolders");
    QTest::addColumn<bool>("folder"); // trash a folder rather than a file
    QTest::newRow("no data folder below HOME")
        << ""
        << "home/.local/share/Trash"
        << QStringList{"home/.local", "home/.local/share", "home/.local/share/Trash"} << false;
    // Both levels of the missing XDG_DATA_HOME are made, and the trash goes there instead of below
    // HOME.
    QTest::newRow("XDG_DATA_HOME missing")
        << "/data/deeper"
        << "data/deeper/Trash" << QStringList{"data", "data/deeper", "data/deeper/Trash"} << false;
    // A relative XDG_DATA_HOME is not used; the trash falls back to the one below HOME.
    QTest::newRow("relative XDG_DATA_HOME is ignored")
        << "relative"
        << "home/.local/share/Trash" << QStringList{"home/.local/share"} << false;
    QTest::newRow("a folder with its files")
        << ""
        << "home/.local/share/Trash" << QStringList{"home/.local/share/Trash"} << true;
}

void TestDesktopTrash::homeTrashIsMadeWhenMissing() {
    QFETCH(QString, dataHome);
    QFETCH(QString, trashFolder);
    QFETCH(QStringList, madeFolders);
    QFETCH(bool, folder);
    if (dataHome == "relative")
        qputenv("XDG_DATA_HOME", "relative/data");
    else if (!dataHome.isEmpty())
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp->path() + dataHome));
    // The space, the percent sign and the non-ASCII letter each need percent-encoding in the
    // record's Path line.
    const QString name = QString::fromUtf8("mail box%\xC3\xBC.mbs");
    const QString victim = path("src/" + name);
    QVERIFY(writeFile(folder ? victim + "/inner.txt" : victim, "profile data"));

    const auto outcome = trash(victim);
    QVERIFY2(outcome.trashed, outcome.problem.c_str());
    QVERIFY(!QFileInfo::exists(victim));
    QCOMPARE(trashedAs(outcome), path(trashFolder + "/files/" + name));
    QCOMPARE(contentOf(folder ? trashedAs(outcome) + "/inner.txt" : trashedAs(outcome)),
             QByteArray("profile data"));
    // Expected Path: the temporary folder's bytes with "%" and " " escaped, then the victim part,
    // where "mail box%" becomes "mail%20box%25" and the letter's two UTF-8 bytes become %C3%BC.
    verifyRecord(path(trashFolder), name,
                 QFile::encodeName(m_tmp->path()).replace('%', "%25").replace(' ', "%20") +
                     "/src/mail%20box%25%C3%BC.mbs");
    for (const QString& made :
         madeFolders + QStringList{trashFolder + "/files", trashFolder + "/info"})
        QCOMPARE(modeOf(path(made)), 0700);
    verifyWorkingFolderUntouched();
}

void TestDesktopTrash::namesStayUnique() {
    const QStringList victims{"one/a.txt", "two/a.txt", "one/.hidden", "two/.hidden"};
    for (const QString& victim : victims)
        QVERIFY(writeFile(path(victim), victim.toUtf8()));
    const QString files = path("home/.local/share/Trash/files/");
    // A second a.txt gets its number before the extension, giving a.2.txt; a name whose only dot
    // leads it has no extension, so ".hidden" becomes ".hidden.2".
    const QStringList expected{"a.txt", "a.2.txt", ".hidden", ".hidden.2"};
    for (int i = 0; i < victims.size(); ++i) {
        const auto outcome = trash(path(victims[i]));
        QVERIFY2(outcome.trashed, outcome.problem.c_str());
        QCOMPARE(trashedAs(outcome), files + expected[i]);
        QCOMPARE(contentOf(files + expected[i]), victims[i].toUtf8());
        verifyRecord(path("home/.local/share/Trash"), expected[i],
                     QFile::encodeName(path(victims[i])));
    }
    verifyWorkingFolderUntouched();
}

// The last row expects the system's error text for a missing file.
void TestDesktopTrash::failsClearlyWithoutATrash_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("data folder is a file") << "file"
                                           << "is not a folder";
    QTest::newRow("relative path") << "relative"
                                   << "the path is not absolute";
    QTest::newRow("missing file") << "missing"
                                  << "No such file or directory";
}

void TestDesktopTrash::failsClearlyWithoutATrash() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    // The real file is written in every row and must still hold "keep me" after the refused move.
    QVERIFY(writeFile(path("cwd-file-target/victim.txt"), "keep me"));
    QString victim = path("cwd-file-target/victim.txt");
    if (situation == "file") {
        QVERIFY(writeFile(path("data"), "not a folder"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    } else if (situation == "relative") {
        // Resolved from "cwd" this path reaches the real file, so only the refusal of relative
        // paths keeps it in place.
        victim = "../cwd-file-target/victim.txt";
    } else {
        victim = path("cwd-file-target/absent.txt");
    }
    const auto outcome = trash(victim);
    QVERIFY(!outcome.trashed);
    const QString problem = QString::fromStdString(outcome.problem);
    // The message quotes the path exactly as given, relative or not.
    QVERIFY2(problem.startsWith("Cannot move \"" + victim + "\" to the trash: "),
             qPrintable(problem));
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    QCOMPARE(contentOf(path("cwd-file-target/victim.txt")), QByteArray("keep me"));
    verifyWorkingFolderUntouched();
}

// /dev/shm is a volume of its own on most systems; where it is not, there is nothing to test.
void TestDesktopTrash::otherVolumeUsesItsOwnTrash() {
    struct stat shm {};
    struct stat home {};
    // A second volume is one whose device number differs from the home folder's.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(path("home")), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no writable second volume at /dev/shm");
    // The volume's own trash sits at its top and is named after the user id.
    const QString own = "/dev/shm/.Trash-" + QString::number(::getuid());
    // Remembered so that the test removes the volume trash only when it made it.
    const bool ownExisted = QFileInfo::exists(own);
    QTemporaryDir volume("/dev/shm/kestrune-trash-XXXXXX");
    QVERIFY(volume.isValid());
    QVERIFY(writeFile(volume.path() + "/wand.dat", "secret"));

    const auto outcome = trash(volume.path() + "/wand.dat");
    QVERIFY2(outcome.trashed, outcome.problem.c_str());
    const QString name = QFileInfo(trashedAs(outcome)).fileName();
    QCOMPARE(trashedAs(outcome), own + "/files/" + name);
    QCOMPARE(contentOf(trashedAs(outcome)), QByteArray("secret"));
    // A volume's trash records the path from the volume's top.
    verifyRecord(own, name, QFile::encodeName(volume.path().mid(9) + "/wand.dat"));
    QCOMPARE(modeOf(own), 0700);
    // Trashing on another volume must not make the home trash.
    QVERIFY(!QDir(path("home")).exists(".local"));
    QFile::remove(trashedAs(outcome));
    QFile::remove(own + "/info/" + name + ".trashinfo");
    if (!ownExisted)
        QDir(own).removeRecursively();
    verifyWorkingFolderUntouched();
}

void TestDesktopTrash::homeTrashOthersCouldReachIsRefused_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("trash is a link to a folder") << "trash link"
                                                 << "Trash is a symbolic link";
    QTest::newRow("files is a link to a folder") << "files link"
                                                 << "files is a symbolic link";
    QTest::newRow("info writable by everyone") << "info 0777"
                                               << "info can be written by other users";
    QTest::newRow("trash writable by the group") << "trash 0770"
                                                 << "Trash can be written by other users";
    QTest::newRow("trash of another user") << "trash owner"
                                           << "Trash belongs to another user";
}

// A home trash that someone else could read or fill is not used: the move fails with the usual
// message, the file stays, and nothing is made where a link leads.
void TestDesktopTrash::homeTrashOthersCouldReachIsRefused() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    const QString trashFolder = path("home/.local/share/Trash");
    const QString elsewhere = path("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(path("home/.local/share")));
    const QByteArray trashName = QFile::encodeName(trashFolder);
    if (situation == "trash link") {
        QVERIFY(QFile::link(elsewhere, trashFolder));
    } else {
        // In every row but the link one the trash is complete and private, so the only flaw is the
        // one the row adds next.
        for (const char* sub : {"/files", "/info"})
            QVERIFY(QDir().mkpath(trashFolder + sub));
        QCOMPARE(::chmod(trashName.constData(), 0700), 0);
    }
    if (situation == "files link") {
        QVERIFY(QDir(trashFolder + "/files").removeRecursively());
        QVERIFY(QFile::link(elsewhere, trashFolder + "/files"));
    } else if (situation == "info 0777") {
        QCOMPARE(::chmod(QFile::encodeName(trashFolder + "/info").constData(), 0777), 0);
    } else if (situation == "trash 0770") {
        QCOMPARE(::chmod(trashName.constData(), 0770), 0);
    } else if (situation == "trash owner") {
        // Handing a folder to another user needs root; as anyone else the row is skipped.
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QCOMPARE(::chown(trashName.constData(), 65534, 65534), 0);
    }
    const QString victim = path("src/wand.dat");
    QVERIFY(writeFile(victim, "passwords"));

    const auto outcome = trash(victim);
    QVERIFY(!outcome.trashed);
    const QString problem = QString::fromStdString(outcome.problem);
    QVERIFY2(problem.startsWith("Cannot move \"" + victim + "\" to the trash: the trash folder "),
             qPrintable(problem));
    QVERIFY2(problem.endsWith(reason + "."), qPrintable(problem));
    QCOMPARE(contentOf(victim), QByteArray("passwords"));
    // Nothing may be made in the folder a link points to.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    verifyWorkingFolderUntouched();
}

// A name of 245 bytes or more leaves no room for ".trashinfo" beside it: the trashed file gets a
// shorter name, cut between characters, unique among other cut names, and its record still holds
// the whole original path.
void TestDesktopTrash::longNamesGetShortNamesInTheTrash() {
    // 246 "x" plus ".txt" is 250 bytes; cut to 245 it becomes 241 "x" plus ".txt".
    const QString longAscii = QString(246, 'x') + ".txt";
    // 124 letters of two bytes plus ".txt" is 252 bytes; 121 letters would be 246, so the cut
    // keeps 120 letters, 244 bytes, and never splits a letter.
    const QString longUnicode = QString(124, QChar(0xFC)) + ".txt"; // two bytes each in UTF-8
    // 252 bytes; here the extension itself is cut, to "a." plus 243 "e", 245 bytes.
    const QString longExtension = "a." + QString(250, 'e');
    const QStringList victims{"one/" + longAscii, "two/" + longAscii, "one/" + longUnicode,
                              "one/" + longExtension};
    const QString trashFolder = path("home/.local/share/Trash");
    // Each cut to 245 bytes; a second one of the same name gets a number.
    const QStringList expected{QString(241, 'x') + ".txt", QString(239, 'x') + ".2.txt",
                               QString(120, QChar(0xFC)) + ".txt", "a." + QString(243, 'e')};
    QStringList names;
    for (const QString& victim : victims) {
        QVERIFY(writeFile(path(victim), victim.toUtf8()));
        const auto outcome = trash(path(victim));
        QVERIFY2(outcome.trashed, outcome.problem.c_str());
        const QString name = QFileInfo(trashedAs(outcome)).fileName();
        names << name;
        QCOMPARE(contentOf(trashedAs(outcome)), victim.toUtf8());
        QVERIFY(!QFileInfo::exists(path(victim)));
        // The record percent-encodes the non-ASCII letter; "x", "e" and "." stay as they are.
        QByteArray recorded = QFile::encodeName(path(victim));
        recorded.replace("\xC3\xBC", "%C3%BC");
        verifyRecord(trashFolder, name, recorded);
    }
    QCOMPARE(names, expected);
    verifyWorkingFolderUntouched();
}

QTEST_GUILESS_MAIN(TestDesktopTrash)
#include "tst_trash_desktop.moc"
