// The file finder over small trees on disk, judged by what `find` selects: masks, hidden files,
// folders whose names match, links to folders and link loops, the order of the results, repeated
// and nested searches, and searches that stay on one volume.
#include "DKFileFinder.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QProcess>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

namespace {

bool writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// The non-folder entries below root whose names match `mask` (case ignored), as `find` sees
// them: links to folders are neither listed nor entered. "*.*" takes every name, as on Windows.
// With `oneVolume`, folders on other mounted volumes are not entered either.
QStringList findSelects(const QString& root, const QString& mask, bool oneVolume = false) {
    QStringList args{root, "-mindepth", "1"};
    if (oneVolume)
        args << "-xdev";
    args << "!"
         << "-type"
         << "d"
         << "!"
         << "-xtype"
         << "d";
    if (mask != "*.*")
        args << "-iname" << mask;
    args << "-print0";
    QProcess find;
    find.start("find", args);
    if (!find.waitForFinished(30000) || find.exitCode() != 0)
        return {"find failed"};
    QStringList found;
    for (const QByteArray& name : find.readAllStandardOutput().split('\0'))
        if (!name.isEmpty())
            found << QFile::decodeName(name);
    return found;
}

// Puts found paths in the order the finder promises, worked out from the paths alone: in each
// folder its own files first, then its subfolders one after the other, names compared without
// regard to ASCII case.
void sortPreOrder(QStringList& paths) {
    const auto before = [](const QString& a, const QString& b) {
        const QStringList x = a.split('/'), y = b.split('/');
        for (qsizetype i = 0;; ++i) {
            const bool xFile = i == x.size() - 1, yFile = i == y.size() - 1;
            if (x[i] == y[i] && !xFile && !yFile)
                continue;
            if (xFile != yFile)
                return xFile; // a folder's own files come before its subfolders
            const int folded = QString::compare(x[i], y[i], Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : x[i] < y[i];
        }
    };
    std::sort(paths.begin(), paths.end(), before);
}

} // namespace

class FileFinderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void defaults();
    void selectsWhatFindSelects_data();
    void selectsWhatFindSelects();
    void filesBeforeSubfoldersAndMatchingFoldersSearched();
    void trailingSlashMakesNoDifference();
    void missingPathFindsNothing();
    void emptyPathSearchesNothing();
    void secondSearchStartsAfresh();
    void nestedSearchIsRefused();
    void stayOnVolumeLeavesMountPointsOut();

private:
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileFinderTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + "/Backups";
}

void FileFinderTest::defaults() {
    const TDKFileFinder finder;
    QCOMPARE(finder.FileMask(), QString("*.*"));
    QCOMPARE(finder.Path(), QString("/"));
    QVERIFY(finder.FilesFound().isEmpty());
    QVERIFY(!finder.StayOnVolume());
}

void FileFinderTest::selectsWhatFindSelects_data() {
    QTest::addColumn<QString>("mask");
    QTest::newRow("archives") << "*.zip";
    QTest::newRow("archives, mask in capitals") << "*.ZIP";
    QTest::newRow("one character before the extension") << "?.zip";
    QTest::newRow("every name") << "*.*";
    QTest::newRow("star alone") << "*";
    QTest::newRow("a name without wildcards") << "opera";
}

void FileFinderTest::selectsWhatFindSelects() {
    QFETCH(QString, mask);
    // Created in reverse order, so that the folder's own listing order is unlikely to be the
    // sorted one.
    QStringList files{"a.zip",
                      "B.ZIP",
                      "notes.txt",
                      "README",
                      "opera",
                      ".hidden.zip",
                      ".hdir/h.zip",
                      "name with spaces.zip",
                      QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                                        "e.zip"),
                      "old.zip/inner.zip",
                      "sub/b.zip",
                      "sub/Opera",
                      "sub/deeper/c.Zip",
                      "sub/deeper/d.zip.txt",
                      "Sub2/e.zip"};
    for (int i = 0; i < 30; ++i)
        files << QString("many/%1.zip").arg(i, 2, 10, QChar('0'));
    std::reverse(files.begin(), files.end());
    for (const QString& name : files)
        QVERIFY(writeFile(m_root + "/" + name));
    QVERIFY(QFile::link(m_root + "/a.zip", m_root + "/link to a.zip"));
    QVERIFY(QFile::link(m_root + "/sub", m_root + "/sub/deeper/loop.zip"));
    QVERIFY(QFile::link("..", m_root + "/Sub2/up"));

    QStringList expected = findSelects(m_root, mask);
    sortPreOrder(expected);
    TDKFileFinder finder;
    finder.SetPath(m_root);
    finder.SetFileMask(mask);
    QVERIFY(finder.FindFiles());
    QCOMPARE(finder.FilesFound(), expected);
    QVERIFY(!expected.isEmpty());
}

// A folder's matching files come before those of its subfolders; a folder whose name matches is
// searched, never listed; a hidden file is listed.
void FileFinderTest::filesBeforeSubfoldersAndMatchingFoldersSearched() {
    for (const char* name : {"a.zip", "sub/b.zip", "old.zip/c.zip", ".hidden.zip"})
        QVERIFY(writeFile(m_root + "/" + name));
    TDKFileFinder finder;
    finder.SetPath(m_root);
    finder.SetFileMask("*.zip");
    QVERIFY(finder.FindFiles());
    QCOMPARE(finder.FilesFound(), (QStringList{m_root + "/.hidden.zip", m_root + "/a.zip",
                                               m_root + "/old.zip/c.zip", m_root + "/sub/b.zip"}));
}

void FileFinderTest::trailingSlashMakesNoDifference() {
    QVERIFY(writeFile(m_root + "/a.zip"));
    QVERIFY(writeFile(m_root + "/sub/b.zip"));
    TDKFileFinder finder;
    finder.SetPath(m_root + "/");
    QVERIFY(finder.FindFiles());
    const QStringList withSlash = finder.FilesFound();
    finder.SetPath(m_root);
    QVERIFY(finder.FindFiles());
    QCOMPARE(finder.FilesFound(), withSlash);
    QCOMPARE(withSlash, (QStringList{m_root + "/a.zip", m_root + "/sub/b.zip"}));
}

void FileFinderTest::missingPathFindsNothing() {
    TDKFileFinder finder;
    finder.SetFilesFound({"left over"});
    finder.SetPath(m_root + "/no such folder");
    QVERIFY(finder.FindFiles());
    QVERIFY(finder.FilesFound().isEmpty());
}

// Neither the working folder nor the root is searched for an empty Path.
void FileFinderTest::emptyPathSearchesNothing() {
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(writeFile(m_dir->path() + "/here.zip"));
    TDKFileFinder finder;
    finder.SetPath("");
    QVERIFY(finder.FindFiles());
    QDir::setCurrent(previous);
    QVERIFY(finder.FilesFound().isEmpty());
}

void FileFinderTest::secondSearchStartsAfresh() {
    QVERIFY(writeFile(m_root + "/first/a.zip"));
    QVERIFY(writeFile(m_root + "/second/b.zip"));
    TDKFileFinder finder;
    finder.SetPath(m_root + "/first");
    QVERIFY(finder.FindFiles());
    finder.SetPath(m_root + "/second");
    QVERIFY(finder.FindFiles());
    QCOMPARE(finder.FilesFound(), QStringList{m_root + "/second/b.zip"});
}

// The search lets window messages through; one that starts a search on the same finder is
// refused, and the running search ends with its own complete result.
void FileFinderTest::nestedSearchIsRefused() {
    for (const char* name : {"a.zip", "sub/b.zip"})
        QVERIFY(writeFile(m_root + "/" + name));
    TDKFileFinder finder;
    finder.SetPath(m_root);
    bool nestedRan = false, nestedResult = true;
    QTimer::singleShot(0, this, [&] {
        nestedRan = true;
        finder.SetPath(m_dir->path());
        nestedResult = finder.FindFiles();
    });
    QVERIFY(finder.FindFiles());
    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QCOMPARE(finder.FilesFound(), (QStringList{m_root + "/a.zip", m_root + "/sub/b.zip"}));
}

// "/dev" holds the mount point "/dev/pts", whose "ptmx" a search that crosses volumes finds and
// one that stays on the volume of "/dev" does not.
void FileFinderTest::stayOnVolumeLeavesMountPointsOut() {
    if (QStorageInfo("/dev/pts").rootPath() != "/dev/pts")
        QSKIP("this system has no volume mounted on /dev/pts");
    TDKFileFinder finder;
    finder.SetPath("/dev");
    finder.SetFileMask("ptmx");
    QVERIFY(finder.FindFiles());
    QVERIFY(finder.FilesFound().contains("/dev/pts/ptmx"));

    finder.SetStayOnVolume(true);
    QVERIFY(finder.FindFiles());
    QStringList expected = findSelects("/dev", "ptmx", true);
    sortPreOrder(expected);
    QCOMPARE(finder.FilesFound(), expected);
    QVERIFY(!finder.FilesFound().contains("/dev/pts/ptmx"));
}

KESTRUNE_TEST_MAIN(QApplication, FileFinderTest)
#include "tst_file_finder.moc"
