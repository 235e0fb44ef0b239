// The extract operation through the component with the real compression library: which lines
// select which entries, test mode, existing destinations, and the failures the operation
// reports itself before the library is reached.
#include "TestFiles.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates every missing folder level of the path before writing, then replaces any earlier file
// there with the given bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The fixtures are built once in initTestCase and shared by every test. init and cleanup give each
// test a fresh target folder and a fresh scripted host, so neither files nor shown messages carry
// over.
class TestZWExtract : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void specificationLines_data();
    void specificationLines();
    void testModeWritesNothing();
    void existingDestination_data();
    void existingDestination();
    void refusedBeforeTheLibrary_data();
    void refusedBeforeTheLibrary();
    void missingFolderIsCreatedOnRequest();
    void unreadableArchiveIsReportedOnce();
    void archiveWrittenFromStandardInput();
    void setMadeByZipIsJoinedAndExtracted();
    void setThatCannotBeJoinedIsNotExtracted();
    void cancelEndsWithItsCall_data();
    void cancelEndsWithItsCall();
    void extractNameAnswers_data();
    void extractNameAnswers();
    void eventsTellTheEntryByItsPosition();
    void windowsNamesBelowTheFoldersTheApplicationGives_data();
    void windowsNamesBelowTheFoldersTheApplicationGives();

private:
    // tree.zip holds a.txt, b.txt and sub/c.txt, packed by the zip tool from the source folder.
    QString archivePath() const { return m_fixtures.filePath("tree.zip"); }
    // Made on Windows: MS-DOS host, "\\" between the folders.
    QString windowsArchivePath() const { return m_fixtures.filePath("windows.zip"); }
    // Points the component at the compression library, makes the target the extraction folder and
    // sets extraction with folder names and overwrite; tests change these options afterwards where
    // they need to.
    void prepare(TZipWright& zip);

    // Holds every archive built in initTestCase and lives until the last test has run.
    QTemporaryDir m_fixtures;
    // Kept so extracted files can be compared byte for byte with the files they were packed from.
    QString m_source;
    // Kept because noise.bin is removed from the source once the split set is made, yet its
    // extracted copy must still be checked.
    QByteArray m_noise;
    std::unique_ptr<QTemporaryDir> m_target;
    // The scripted host records each message shown in Shown, which the tests count and read.
    std::unique_ptr<TZWScriptedHost> m_host;
    // Created over the host in init and destroyed before it in cleanup, the reverse of the order
    // of creation.
    std::unique_ptr<TZWHostGuard> m_hostGuard;
};

void TestZWExtract::initTestCase() {
    // Made by an independent tool, so the engine is judged on an archive it did not write.
    const QString source = m_fixtures.filePath("source");
    writeFile(source + "/a.txt", "alpha\n");
    writeFile(source + "/b.txt", "bravo\n");
    writeFile(source + "/sub/c.txt", QByteArray("charlie\n").repeated(500));
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start("zip", {"-q", "-r", archivePath(), "."});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    // A bare end-of-central-directory record: the 4-byte signature and 18 zero bytes, so no
    // entries and a comment of length zero.
    writeFile(m_fixtures.filePath("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    writeFile(m_fixtures.filePath("garbage.zip"), "this is not an archive");
    // The second central header lost its signature.
    QByteArray damaged = ReadFile(archivePath());
    // Starts the search 4 bytes past the first central-header signature, so the first match is not
    // found again.
    const qsizetype second = damaged.indexOf("PK\x01\x02", damaged.indexOf("PK\x01\x02") + 4);
    QVERIFY(second > 0);
    // Zeroing the last byte of that signature breaks the second header only; the first one stays
    // readable.
    damaged[second + 3] = 0;
    writeFile(m_fixtures.filePath("damaged.zip"), damaged);

    // The last volume of a two-volume set, which holds the whole central directory.
    QByteArray last = ReadFile(archivePath());
    // The end record is searched from the back, since the same bytes can also occur earlier in
    // compressed data.
    const qsizetype end = last.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QVERIFY(end > 0);
    // These bytes follow the 4-byte signature. Disk numbers count from 0, so 1 makes this file
    // claim to be the second volume, holding the whole directory.
    last[end + 4] = 1; // number of this disk
    last[end + 6] = 1; // disk where the central directory starts
    writeFile(m_fixtures.filePath("span/last.zip"), last);

    // A set of five volumes, by zip -s.
    QByteArray noise(250000, Qt::Uninitialized);
    // A fixed seed gives the same 250000 bytes on every run; bytes without simple repeats keep the
    // packed archive large enough to span several 64k volumes.
    quint32 state = 7;
    for (char& c : noise)
        c = char((state = state * 1103515245u + 12345u) >> 24);
    writeFile(source + "/sub/noise.bin", noise);
    QDir().mkpath(m_fixtures.filePath("set"));
    QProcess split;
    split.setWorkingDirectory(source);
    // -s 64k makes zip split the output into set.z01, set.z02 and so on, with set.zip as the last
    // piece.
    split.start("zip", {"-q", "-r", "-s", "64k", m_fixtures.filePath("set/set.zip"), "."});
    QVERIFY(split.waitForFinished(30000));
    QCOMPARE(split.exitCode(), 0);
    // set.z03 existing means the set has at least four volumes, so the join really spans several
    // files.
    QVERIFY(QFile::exists(m_fixtures.filePath("set/set.z03")));
    // Removed once the set is packed; its bytes stay in m_noise for the comparison.
    QFile::remove(source + "/sub/noise.bin");
    m_source = source;
    m_noise = noise;

    // Writes two entries whose names use backslashes, with create_system 0 marking them as MS-DOS
    // made; each entry holds its own name and a newline.
    const QString windows = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("Opera\\profile\\operaprefs.ini", "Opera\\profile\\mail\\inbox.mbs"):
        info = zipfile.ZipInfo(name)
        info.create_system = 0
        z.writestr(info, name + "\n")
)";
    QProcess python;
    // The archive path reaches the script as sys.argv[1].
    python.start("python3", {"-c", windows, windowsArchivePath()});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
}

void TestZWExtract::init() {
    m_target = std::make_unique<QTemporaryDir>();
    m_host = std::make_unique<TZWScriptedHost>();
    m_hostGuard = std::make_unique<TZWHostGuard>(*m_host);
}

void TestZWExtract::cleanup() {
    m_hostGuard.reset();
    m_host.reset();
    m_target.reset();
}

void TestZWExtract::prepare(TZipWright& zip) {
    zip.SetDLLDirectory(ZWLIB_DIR);
    zip.SetExtrBaseDir(m_target->path());
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
}

// Columns hold the specification lines set before the extract, and the files expected below the
// target afterwards.
void TestZWExtract::specificationLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("extracted");
    const QStringList all{"a.txt", "b.txt", "sub/c.txt"};
    // With no lines at all, every entry is extracted.
    QTest::newRow("no lines: every entry") << QStringList() << all;
    QTest::newRow("*.* first: every entry, later lines ignored")
        << QStringList{"*.*", "a.txt"} << all;
    // A "*.*" in a later line still matches every entry as a mask, so all three come out.
    QTest::newRow("*.* later: only what the lines name") << QStringList{"a.txt", "*.*"} << all;
    // " b.txt" keeps its leading space and so matches no entry; only a.txt is written.
    QTest::newRow("lines are not trimmed")
        << QStringList{"a.txt", " b.txt"} << QStringList{"a.txt"};
    // A folder part in the mask limits the match to entries inside that folder.
    QTest::newRow("folder mask") << QStringList{"sub/*.*"} << QStringList{"sub/c.txt"};
    // Upper-case lines still select the lower-case stored names.
    QTest::newRow("caseless match") << QStringList{"SUB/C.TXT"} << QStringList{"sub/c.txt"};
}

void TestZWExtract::specificationLines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, extracted);
    TZipWright zip;
    prepare(zip);
    zip.SetZipFileName(archivePath());
    zip.FSpecArgs() = lines;
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(FileNamesBelow(m_target->path()), extracted);
    // a.txt holds content exactly when the row extracts it.
    QCOMPARE(ReadFile(m_target->filePath("a.txt")).isEmpty(), !extracted.contains("a.txt"));
    // A call that reached the library hands back an empty list.
    QVERIFY(zip.FSpecArgs().isEmpty());
    // The busy flag must be cleared when the call returns, or the next command would be refused.
    QVERIFY(!zip.Worker().ExtractBusy);
    // A successful extract shows no message at all.
    QVERIFY(m_host->Shown.isEmpty());
}

// ExtrTest reads and checks every entry without writing. Even with ExtrForceDirs the missing
// extraction folder is not made.
void TestZWExtract::testModeWritesNothing() {
    TZipWright zip;
    prepare(zip);
    const QString missing = m_target->filePath("never/made");
    zip.SetExtrBaseDir(missing);
    zip.SetExtrOptions({ExtrDirNames, ExtrTest, ExtrForceDirs});
    zip.SetZipFileName(archivePath());
    QCOMPARE(zip.Extract(), 0);
    // Three entries tested, matching the three files of tree.zip.
    QCOMPARE(zip.Worker().FilesDone, 3);
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(FileNamesBelow(m_target->path()).isEmpty());
}

void TestZWExtract::existingDestination_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwritten") << true;
    QTest::newRow("kept") << false;
}

void TestZWExtract::existingDestination() {
    QFETCH(bool, overwrite);
    // The local a.txt exists before the extract, so the options alone decide its fate.
    writeFile(m_target->filePath("a.txt"), "local changes\n");
    TZipWright zip;
    prepare(zip);
    // Only ExtrOverWrite differs between the two rows.
    zip.SetExtrOptions(overwrite ? ExtrOpts{ExtrDirNames, ExtrOverWrite} : ExtrOpts{ExtrDirNames});
    zip.SetUnattended(true);
    zip.SetZipFileName(archivePath());
    zip.FSpecArgs() = QStringList{"a.txt"};
    // The result is not judged; only the file's content and what lies beside it count.
    zip.Extract();
    QCOMPARE(ReadFile(m_target->filePath("a.txt")),
             overwrite ? QByteArray("alpha\n") : QByteArray("local changes\n"));
    // No temporary file is left beside it either way.
    QCOMPARE(FileNamesBelow(m_target->path()), QStringList{"a.txt"});
}

// Each row gives the archive fixture (empty: no name set), the extraction folder below the target
// (empty: the target itself), the code returned and the error text. A "%1" in the text stands for
// the target path.
void TestZWExtract::refusedBeforeTheLibrary_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("baseDir");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("no archive name") << ""
                                     << "" << 10102 << "Error - no zip file specified!";
    QTest::newRow("archive without entries") << "empty.zip"
                                             << "" << 11002 << "Zip file could not be opened";
    // The read emptied the name; its own reason is reported, not a missing name.
    QTest::newRow("damaged central directory")
        << "damaged.zip"
        << "" << 11015 << "A central header signature is wrong";
    QTest::newRow("extraction folder missing")
        << "tree.zip"
        << "missing" << 10504 << "Extract directory '%1/missing/' must exist";
}

void TestZWExtract::refusedBeforeTheLibrary() {
    QFETCH(QString, archive);
    QFETCH(QString, baseDir);
    QFETCH(int, code);
    QFETCH(QString, text);
    TZipWright zip;
    prepare(zip);
    // An empty baseDir keeps the target that prepare set.
    if (!baseDir.isEmpty())
        zip.SetExtrBaseDir(m_target->filePath(baseDir));
    if (!archive.isEmpty())
        zip.SetZipFileName(m_fixtures.filePath(archive));
    // Setting the archive name reads its directory, and a failing read shows a message there.
    // Clearing Shown leaves only the extract's own report to count.
    m_host->Shown.clear();
    zip.FSpecArgs() = QStringList{"a.txt"};
    // The code comes back from Extract itself, and the same failure fills ErrMessage.
    QCOMPARE(zip.Extract(), code);
    QCOMPARE(zip.Worker().ErrMessage, text.contains("%1") ? text.arg(m_target->path()) : text);
    QCOMPARE(m_host->Shown.size(), 1);
    // Refused before the library: the caller's lines stay for it to clear.
    QCOMPARE(zip.FSpecArgs(), QStringList{"a.txt"});
    // A refusal must also clear the busy flag.
    QVERIFY(!zip.Worker().ExtractBusy);
    QVERIFY(FileNamesBelow(m_target->path()).isEmpty());
}

// ExtrForceDirs makes both missing levels, new and deeper, before the entries are written.
void TestZWExtract::missingFolderIsCreatedOnRequest() {
    TZipWright zip;
    prepare(zip);
    const QString folder = m_target->filePath("new/deeper");
    zip.SetExtrBaseDir(folder);
    zip.SetExtrOptions({ExtrDirNames, ExtrForceDirs});
    zip.SetZipFileName(archivePath());
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(FileNamesBelow(folder), (QStringList{"a.txt", "b.txt", "sub/c.txt"}));
}

// Setting the name reads the directory at once, so ErrCode is already set and one message shown
// before any extract.
void TestZWExtract::unreadableArchiveIsReportedOnce() {
    TZipWright zip;
    prepare(zip);
    zip.SetZipFileName(m_fixtures.filePath("garbage.zip"));
    const qint32 readCode = zip.Worker().ErrCode;
    QVERIFY(readCode != 0);
    QCOMPARE(m_host->Shown.size(), 1);
    // The extract reads the directory again, which reports its failure once more; the extract
    // adds nothing of its own.
    QCOMPARE(zip.Extract(), readCode);
    QCOMPARE(m_host->Shown.size(), 2);
    // The second message repeats the first word for word.
    QCOMPARE(m_host->Shown[1].Text, m_host->Shown[0].Text);
    QVERIFY(FileNamesBelow(m_target->path()).isEmpty());
}

// zip reading standard input puts ZIP64 records in front of the end record, with every
// classic value real: the directory read steps over them and the library extracts the entries.
void TestZWExtract::archiveWrittenFromStandardInput() {
    const QString archive = m_target->filePath("streamed.zip");
    QProcess zip;
    zip.setWorkingDirectory(m_source);
    zip.setStandardOutputFile(archive);
    // "zip - -" writes the archive to standard output and adds standard input as an entry named
    // "-", next to the two listed files.
    zip.start("sh", {"-c", "printf 'from standard input' | zip -q - - a.txt sub/c.txt"});
    QVERIFY(zip.waitForFinished(30000));
    QCOMPARE(zip.exitCode(), 0);
    // The ZIP64 end-of-central-directory locator signature shows that the ZIP64 records are really
    // present.
    QVERIFY(ReadFile(archive).contains("PK\x06\x07"));
    const QString folder = m_target->filePath("out");
    TZipWright engine;
    prepare(engine);
    engine.SetExtrBaseDir(folder);
    engine.SetExtrOptions({ExtrDirNames, ExtrForceDirs});
    engine.SetZipFileName(archive);
    // Three entries: "-", a.txt and sub/c.txt.
    QCOMPARE(engine.Count(), 3);
    QCOMPARE(engine.Extract(), 0);
    QVERIFY(m_host->Shown.isEmpty());
    QCOMPARE(FileNamesBelow(folder), (QStringList{"-", "a.txt", "sub/c.txt"}));
    // The entry made from standard input holds exactly the bytes piped in.
    QCOMPARE(ReadFile(folder + "/-"), QByteArray("from standard input"));
    for (const char* name : {"a.txt", "sub/c.txt"})
        QCOMPARE(ReadFile(folder + "/" + name), ReadFile(m_source + "/" + name));
}

void TestZWExtract::setMadeByZipIsJoinedAndExtracted() {
    TZipWright zip;
    prepare(zip);
    QTemporaryDir temp;
    // The joined copy of the set is made in this folder, so it can be checked for leftovers
    // afterwards.
    zip.SetTempDir(temp.path());
    zip.SetZipFileName(m_fixtures.filePath("set/set.zip"));
    // Four file entries, the three of tree.zip plus noise.bin.
    QCOMPARE(zip.Count(), 4);
    // LastDisk above zero shows that the directory read found a multi-volume set.
    QVERIFY(zip.Worker().Archive.LastDisk > 0);
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(zip.Worker().FilesDone, 4);
    QVERIFY(m_host->Shown.isEmpty());
    QCOMPARE(FileNamesBelow(m_target->path()),
             (QStringList{"a.txt", "b.txt", "sub/c.txt", "sub/noise.bin"}));
    // noise.bin crosses volume borders, so a byte-exact match proves the pieces were joined in
    // order.
    QCOMPARE(ReadFile(m_target->filePath("sub/noise.bin")), m_noise);
    QCOMPARE(ReadFile(m_target->filePath("sub/c.txt")), ReadFile(m_source + "/sub/c.txt"));
    // The joined copy is gone, and the set is as it was.
    QVERIFY(FileNamesBelow(temp.path()).isEmpty());
    QVERIFY(QFile::exists(m_fixtures.filePath("set/set.z01")));
}

void TestZWExtract::setThatCannotBeJoinedIsNotExtracted() {
    TZipWright zip;
    prepare(zip);
    QTemporaryDir temp;
    zip.SetTempDir(temp.path());
    // The last volume of a set whose other volumes are missing.
    zip.SetZipFileName(m_fixtures.filePath("span/last.zip"));
    // The last volume holds the whole central directory, so the entries can be listed even though
    // the volumes with their data are missing.
    QCOMPARE(zip.Count(), 3);
    m_host->Shown.clear();
    zip.FSpecArgs() = QStringList{"a.txt"};
    // The join fails with 11001 before anything is extracted.
    QCOMPARE(zip.Extract(), 11001);
    QCOMPARE(m_host->Shown.size(), 1);
    QCOMPARE(zip.FSpecArgs(), QStringList{"a.txt"});
    QVERIFY(!zip.Worker().ExtractBusy);
    QVERIFY(FileNamesBelow(m_target->path()).isEmpty());
    // A failed join leaves no partial copy in the temporary folder.
    QVERIFY(FileNamesBelow(temp.path()).isEmpty());
}

void TestZWExtract::cancelEndsWithItsCall_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("while no call runs") << "idle";
    QTest::newRow("during a directory read") << "read";
    QTest::newRow("during an extract") << "extract";
}

// A cancel stops the call it was asked for in, silently, and nothing after it: the next read
// lists the archive, the next extract writes every entry, and the next failure is shown.
void TestZWExtract::cancelEndsWithItsCall() {
    QFETCH(QString, when);
    TZipWright zip;
    prepare(zip);
    // Cancel with no call running must not linger and spoil the next call.
    if (when == "idle") {
        zip.Cancel();
    } else if (when == "read") {
        zip.Events().OnNewName = [&zip](TCustomZipWright*, qint32, const ZipDirEntry&) {
            // Cancelling from the first listed name stops the directory read.
            zip.Cancel();
        };
        zip.SetZipFileName(archivePath());
        // A cancelled read ends with 11007, yet shows nothing.
        QCOMPARE(zip.ErrCode(), 11007);
    } else {
        zip.SetZipFileName(archivePath());
        // Cancelling when the first destination name is asked for stops the extract before any
        // file is written.
        zip.Events().OnSetExtName = [&zip](TCustomZipWright*, QString&, bool&) { zip.Cancel(); };
        QVERIFY(zip.Extract() != 0);
        QVERIFY(FileNamesBelow(m_target->path()).isEmpty());
    }
    QVERIFY2(m_host->Shown.isEmpty(), qPrintable(m_host->Shown.value(0).Text));
    // Clears every handler, so the calls below run without cancelling.
    zip.Events() = {};

    zip.SetZipFileName(archivePath());
    QCOMPARE(zip.ErrCode(), 0);
    QCOMPARE(zip.Count(), 3);
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(FileNamesBelow(m_target->path()), (QStringList{"a.txt", "b.txt", "sub/c.txt"}));
    zip.SetExtrBaseDir(m_target->filePath("missing"));
    // A missing extraction folder after a cancel still fails with 10504 and is shown, one message.
    QCOMPARE(zip.Extract(), 10504);
    QCOMPARE(m_host->Shown.size(), 1);
}

// Columns: the stored name whose destination the handler changes, its answer, the files expected
// below the target, a folder expected to exist (empty: none), and the names reported as skipped.
void TestZWExtract::extractNameAnswers_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("skipped");
    const QStringList others{"b.txt", "sub/c.txt"};
    QTest::newRow("same name") << "a.txt"
                               << "a.txt" << QStringList{"a.txt", "b.txt", "sub/c.txt"} << ""
                               << QStringList();
    QTest::newRow("renamed") << "a.txt"
                             << "x/a.txt" << QStringList{"b.txt", "sub/c.txt", "x/a.txt"} << ""
                             << QStringList();
    // The final "/" of an answer for a file is dropped; the file is written as x.txt.
    QTest::newRow("file given a final /")
        << "a.txt"
        << "x.txt/" << QStringList{"b.txt", "sub/c.txt", "x.txt"} << "" << QStringList();
    // A folder entry answered without its "/" is still made as the folder "made". sub/c.txt keeps
    // its own name and lands in sub.
    QTest::newRow("folder without its final /")
        << "sub/"
        << "made" << QStringList{"a.txt", "b.txt", "sub/c.txt"} << "made" << QStringList();
    // A 600-character answer is refused: a.txt is skipped and reported, and the others are
    // extracted.
    QTest::newRow("too long") << "a.txt" << QString(600, u'n') << others << ""
                              << QStringList{"a.txt"};
    QTest::newRow("empty") << "a.txt"
                           << "" << others << "" << QStringList{"a.txt"};
    // An empty answer for the folder entry skips it and reports "sub/", yet sub/c.txt is still
    // written under its own unchanged name.
    QTest::newRow("empty for a folder")
        << "sub/"
        << "" << QStringList{"a.txt", "b.txt", "sub/c.txt"} << "" << QStringList{"sub/"};
    // The explicit length of 8 keeps the NUL and what follows it in the QString.
    QTest::newRow("NUL inside") << "a.txt" << QString::fromLatin1("x\0/a.txt", 8) << others << ""
                                << QStringList{"a.txt"};
}

// Whatever the handler answers, the entry lands under that name or nowhere: an answer the
// library cannot be given leaves the entry out and reports it, and the other entries go on.
void TestZWExtract::extractNameAnswers() {
    QFETCH(QString, entry);
    QFETCH(QString, answer);
    QFETCH(QStringList, files);
    QFETCH(QString, folder);
    QFETCH(QStringList, skipped);
    TZipWright zip;
    prepare(zip);
    zip.SetUnattended(true);
    zip.SetZipFileName(archivePath());
    // Only the row's entry gets the answer; every other name passes through unchanged.
    zip.Events().OnSetExtName = [&](TCustomZipWright*, QString& name, bool& changed) {
        if (name != entry)
            return;
        name = answer;
        changed = true;
    };
    QStringList reported;
    zip.Events().OnExtractSkipped = [&reported](TCustomZipWright*, const QString& name,
                                                UnZipSkipTypes, qint32,
                                                const QString&) { reported << name; };
    const qint32 result = zip.Extract();
    QCOMPARE(reported, skipped);
    // Extract returns nonzero exactly when some entry was skipped.
    QCOMPARE(result != 0, !skipped.isEmpty());
    QCOMPARE(FileNamesBelow(m_target->path()), files);
    if (!folder.isEmpty())
        QVERIFY(QFileInfo(m_target->filePath(folder)).isDir());
}

// A skip names the entry by its destination once one was answered, which may be another
// entry's stored name; the position in the directory tells the entries apart.
void TestZWExtract::eventsTellTheEntryByItsPosition() {
    TZipWright zip;
    prepare(zip);
    zip.SetUnattended(true);
    // Folder-only entries such as "sub/" are then listed too, so the positions cover every stored
    // entry.
    zip.SetUseDirOnlyEntries(true);
    zip.SetZipFileName(archivePath());
    QStringList listed;
    // Names are collected in directory order, so a position from an event indexes this list
    // directly.
    for (qint32 i = 0; i < zip.Count(); ++i)
        listed << zip.DirEntry(i)->FileName;
    QVERIFY(listed.contains("a.txt") && listed.contains("b.txt") && listed.contains("sub/"));
    // "a.txt" is sent where a folder stands in the way, under the stored name of "b.txt".
    QVERIFY(QDir().mkpath(m_target->filePath("b.txt")));
    QStringList offered;
    zip.Events().OnSetExtName = [&](TCustomZipWright* sender, QString& name, bool& changed) {
        // EventEntryPosition identifies the entry the event is about; the name offered must match
        // the stored name at that position before any change.
        offered << listed.value(sender->EventEntryPosition());
        QCOMPARE(offered.last(), name);
        if (name == "a.txt") {
            name = "b.txt";
            changed = true;
        }
    };
    QStringList skipped;
    zip.Events().OnExtractSkipped = [&](TCustomZipWright* sender, const QString& name,
                                        UnZipSkipTypes, qint32, const QString&) {
        skipped << name + " is " + listed.value(sender->EventEntryPosition());
    };
    zip.Extract();
    // Both lists are sorted so that only the set of names is compared, not the order of the
    // events.
    offered.sort();
    QStringList expected = listed;
    expected.sort();
    QCOMPARE(offered, expected);
    skipped.sort();
    QCOMPARE(skipped, (QStringList{"b.txt is a.txt", "b.txt is b.txt"}));
    // After the call, no entry is current, so the position reads -1.
    QCOMPARE(zip.EventEntryPosition(), -1);
}

void TestZWExtract::windowsNamesBelowTheFoldersTheApplicationGives_data() {
    QTest::addColumn<QString>("folder");  // the extraction folder, below the target
    QTest::addColumn<QString>("answer");  // put before each name by the handler; empty: none
    QTest::addColumn<QString>("landing"); // where the archive's folder lands, below the target
    QTest::newRow("names left as given") << ""
                                         << ""
                                         << "";
    QTest::newRow("answer's folder holds a backslash") << ""
                                                       << "we\\ird/"
                                                       << "we\\ird/";
    QTest::newRow("extraction folder holds a backslash") << "we\\ird"
                                                         << ""
                                                         << "we\\ird/";
    QTest::newRow("extraction folder ends in a backslash") << "we\\"
                                                           << ""
                                                           << "we\\/";
    QTest::newRow("both hold one") << "a\\b"
                                   << "c\\d/"
                                   << "a\\b/c\\d/";
}

// The handler is given the stored names with "/" between their folders; what it answers, and
// the extraction folder, are paths of this system, where a backslash is part of a name.
void TestZWExtract::windowsNamesBelowTheFoldersTheApplicationGives() {
    QFETCH(QString, folder);
    QFETCH(QString, answer);
    QFETCH(QString, landing);
    TZipWright zip;
    prepare(zip);
    // An empty folder column makes the target itself the extraction folder.
    zip.SetExtrBaseDir(m_target->filePath(folder));
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite, ExtrForceDirs});
    zip.SetZipFileName(windowsArchivePath());
    QStringList asked;
    zip.Events().OnSetExtName = [&](TCustomZipWright*, QString& name, bool& changed) {
        asked << name;
        if (answer.isEmpty())
            return;
        name = answer + name;
        changed = true;
    };
    QCOMPARE(zip.Extract(), 0);
    // The handler sees "/" where the stored names have backslashes.
    QCOMPARE(asked, (QStringList{"Opera/profile/operaprefs.ini", "Opera/profile/mail/inbox.mbs"}));
    QCOMPARE(FileNamesBelow(m_target->path()),
             (QStringList{landing + "Opera/profile/mail/inbox.mbs",
                          landing + "Opera/profile/operaprefs.ini"}));
    // The content keeps its backslashes: only names are converted, and the data was written as the
    // stored name text.
    QCOMPARE(ReadFile(m_target->filePath(landing + "Opera/profile/mail/inbox.mbs")),
             QByteArray("Opera\\profile\\mail\\inbox.mbs\n"));
}

QTEST_GUILESS_MAIN(TestZWExtract)
#include "tst_zwextract.moc"
