// The add operation: its checks in their order (and what a failed check leaves alone), the
// write test, the specification-line syntax as the library acts on it, and the directory and
// lists after an add.
#include "Judges.h"
#include "SyntheticStub.h"
#include "TestFiles.h"
#include "ZWDrives.h"
#include "ZWEndRecord.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"
#include "ZipWrt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders first, so nested paths such as src/sub/b.txt work. It returns true
// only when the file opened and every byte was written; a failed mkpath shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened gives an empty array, so an unreadable file and an empty one
// compare the same.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sixty seconds for each external tool (python3, 7z, unzip, zip). On a timeout, waitForFinished
// returns false, and each caller counts that as a failure.
constexpr int ToolTimeoutMs = 60000;

// Stored name -> "encrypted" or "plain", as Python's zipfile reads the entry's flags.
QJsonObject inspect(const QString& archive) {
    // Bit 0 of an entry's general-purpose flags marks encryption. The script prints one JSON
    // object that maps every stored name to its state.
    static const char script[] = R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({i.filename: "encrypted" if i.flag_bits & 1 else "plain"
                      for i in z.infolist()}))
)PY";
    QProcess python;
    python.start("python3", {"-c", script, archive});
    // On a timeout or a nonzero exit, the result holds a single "error" key with python's stderr,
    // so a caller's comparison of names fails visibly instead of seeing an empty archive.
    if (!python.waitForFinished(ToolTimeoutMs) || python.exitCode() != 0)
        return {{"error", QString::fromUtf8(python.readAllStandardError())}};
    // Output that is not a JSON object parses to an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// 7-Zip's test of every entry with the password given (its judge for AES entries).
bool sevenZipTests(const QString& archive, const QString& password) {
    QProcess sevenZip;
    // The password is joined straight onto -p, as 7z expects. With a wrong password the test exits
    // nonzero, and specificationLines relies on that.
    sevenZip.start("7z", {"t", "-p" + password, archive});
    return sevenZip.waitForFinished(ToolTimeoutMs) &&
           sevenZip.exitStatus() == QProcess::NormalExit && sevenZip.exitCode() == 0;
}

// Drives whose system calls fail with something that is not an engine failure.
class TBrokenDrives : public TZWDrives {
public:
    // Every path resolves to "/" on a fixed drive, so the engine goes on to ask for the volume
    // facts.
    QString RootOf(const QString&) override { return QStringLiteral("/"); }
    TZWDriveType KindOf(const QString&) override { return dtFixed; }
    // Throws a plain std::runtime_error, not an engine exception; foreignFailureIsRecorded expects
    // it to come back as code 10101 with the DLL abort message.
    TZWVolumeFacts Facts(const QString&) override { throw std::runtime_error("no answer"); }
    QString MediumRoot(const QString& Root) override { return Root; }
};

} // namespace

// Qt runs init before each slot and cleanup after it, so every test gets a fresh temporary folder
// with the three source files and the scripted host installed.
class TestZWAdd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failedCheckLeavesEverything_data();
    void failedCheckLeavesEverything();
    void foreignFailureIsRecorded_data();
    void foreignFailureIsRecorded();
    void addWhileAnAddRunsTouchesNothing();
    void writeTestChangesNothing();
    void specificationLines_data();
    void specificationLines();
    void countAfterTheAdd();
    void anotherComponentLettingGoKeepsTheLibrary();
    void forcedDestinationIsMade();
    void selfExtractorWithoutStubWritesNothing();
    void selfExtractorIsFilledByTheLibrary();

    void spanningAddWritesASetThatOthersRead();
    void spanningUpdateRewritesTheSet();
    void spanningSelfExtractorIsDetachedFromItsSet();
    void spanningSelfExtractorWithoutStubLeavesNothing();

private:
    void prepare(TZipWright& zip) const;
    // Source folder inside the current temporary folder; specification lines and stored-name
    // arithmetic are measured from it.
    QString src() const { return m_tmp->path() + "/src"; }

    // Replaced in each init, so files from one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Records every message that would be shown to a user; a test checks Shown to tell shown
    // messages from recorded ones.
    TZWScriptedHost m_host;
    // Keeps m_host installed for as long as the guard lives.
    std::unique_ptr<TZWHostGuard> m_guard;
};

void TestZWAdd::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // a.txt at the top and two files under sub; the expected counts below follow from these (two
    // *.txt, three in all, four once noise.bin is added).
    QVERIFY(writeFile(src() + "/a.txt", "alpha\n"));
    QVERIFY(writeFile(src() + "/sub/b.txt", "beta\n"));
    QVERIFY(writeFile(src() + "/sub/c.dat", "gamma\n"));
    m_host.Shown.clear();
    // Shown is cleared before the guard installs the host, so each test starts counting from zero.
    m_guard = std::make_unique<TZWHostGuard>(m_host);
}

void TestZWAdd::cleanup() {
    // The host guard goes first, then the temporary folder and everything written into it.
    m_guard.reset();
    m_tmp.reset();
}

void TestZWAdd::prepare(TZipWright& zip) const {
    // Unattended makes errors recorded in the worker instead of shown; ZWLIB_FOLDER is the build's
    // library folder.
    zip.SetUnattended(true);
    zip.SetDLLDirectory(ZWLIB_FOLDER);
}

// Rows give the situation, the expected code and the start of the expected message; %1 is replaced
// by the temporary folder's path.
void TestZWAdd::failedCheckLeavesEverything_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no specifications") << "no specs" << 10301 << "Error - no files to zip!";
    QTest::newRow("update without specifications freshens everything")
        << "update, no name" << 10102 << "Error - no zip file specified!";
    // No name is set in this row either, yet the password error wins, so this check runs before
    // the name check.
    QTest::newRow("unattended encryption without a password, before the name")
        << "encrypt, no name" << 10302 << "Unattended action not possible without a password";
    QTest::newRow("no archive name") << "no name" << 10102 << "Error - no zip file specified!";
    QTest::newRow("archive folder missing")
        << "missing folder" << 10308 << "Destination directory '%1/missing/' must exist!";
    QTest::newRow("archive cannot be created")
        << "unwritable" << 11051 << "Cannot write to /proc/kestrune.zip";
    QTest::newRow("library missing") << "no library" << 10650 << "Failed to load";
    QTest::newRow("archive name is a link to nothing")
        << "link to nothing" << 11051
        << "Cannot write to %1/a.zip: it is a symbolic link that leads to no file";
}

void TestZWAdd::failedCheckLeavesEverything() {
    QFETCH(QString, situation);
    QFETCH(int, code);
    QFETCH(QString, message);
    TZipWright zip;
    prepare(zip);
    const QStringList specs = {src() + "/*.txt"};
    const QStringList exclusions = {src() + "/sub/*.*"};
    // Only the two list-free situations leave the lists empty; the rest fill them so the test can
    // show that a failed check leaves the caller's lists as given.
    if (situation != "no specs" && situation != "update, no name") {
        zip.FSpecArgs() = specs;
        zip.FSpecArgsExcl() = exclusions;
    }
    if (situation == "update, no name")
        zip.SetAddOptions({AddUpdate});
    if (situation == "encrypt, no name")
        zip.SetAddOptions({AddEncrypt});
    if (situation == "missing folder")
        zip.SetZipFileName(m_tmp->path() + "/missing/a.zip");
    if (situation == "unwritable")
        zip.SetZipFileName("/proc/kestrune.zip");
    if (situation == "link to nothing") {
        // The link points into a folder that does not exist, so the name exists only as a dangling
        // link.
        QVERIFY(QFile::link(m_tmp->path() + "/nowhere/a.zip", m_tmp->path() + "/a.zip"));
        zip.SetZipFileName(m_tmp->path() + "/a.zip");
    }
    if (situation == "no library") {
        // The source folder holds no library, and a valid archive name is given, so loading is the
        // only check that can fail.
        zip.SetDLLDirectory(m_tmp->path() + "/src/");
        zip.SetZipFileName(m_tmp->path() + "/a.zip");
    }
    // Snapshot of the temporary folder, used to prove that no archive, folder or link target was
    // created.
    const QStringList before =
        QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QCOMPARE(zip.Add(), code);
    QCOMPARE(zip.Worker().ErrCode, code);
    if (message.contains("%1"))
        message = message.arg(m_tmp->path());
    // A prefix match, because the message may carry further text after the fixed part.
    QVERIFY2(zip.Worker().ErrMessage.startsWith(message), qPrintable(zip.Worker().ErrMessage));
    QVERIFY(!zip.AddBusy());
    if (situation == "update, no name") {
        // The add became a freshen of every entry before the name was checked.
        QCOMPARE(zip.FSpecArgs(), QStringList{"*.*"});
        // The worker's copy of the options was rewritten to a freshen, while the component's own
        // options keep AddUpdate.
        QVERIFY(zip.Worker().AddOptions.Contains(AddFreshen));
        QVERIFY(!zip.Worker().AddOptions.Contains(AddUpdate));
        QVERIFY(zip.AddOptions().Contains(AddUpdate));
    } else if (situation != "no specs") {
        QCOMPARE(zip.FSpecArgs(), specs);
        QCOMPARE(zip.FSpecArgsExcl(), exclusions);
    }
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Applies to every row, since prepare set unattended.
    QVERIFY(m_host.Shown.isEmpty()); // unattended: recorded, not shown
}

void TestZWAdd::foreignFailureIsRecorded_data() {
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("handler");
    QTest::newRow("unattended without OnMessage") << true << false;
    QTest::newRow("unattended with OnMessage") << true << true;
    QTest::newRow("attended") << false << false;
}

void TestZWAdd::foreignFailureIsRecorded() {
    QFETCH(bool, unattended);
    QFETCH(bool, handler);
    TZipWright zip;
    prepare(zip);
    // Overrides the unattended value that prepare set.
    zip.SetUnattended(unattended);
    zip.SetZipFileName(m_tmp->path() + "/a.zip");
    zip.FSpecArgs() << src() + "/a.txt";
    QList<qint32> announced;
    if (handler)
        zip.Events().OnMessage = [&](TCustomZipWright*, qint32 code, const QString&) {
            announced << code;
        };
    TBrokenDrives drives;
    // SetZWDrives returns the drives it replaces, and they are put back before any QCOMPARE can
    // return early and leave the broken drives installed.
    TZWDrives* const previous = SetZWDrives(&drives);
    const qint32 result = zip.Add();
    SetZWDrives(previous);

    QCOMPARE(result, 10101);
    QCOMPARE(zip.Worker().ErrMessage, QStringLiteral("Fatal Error in DLL: abort exception"));
    // The handler hears the failure code exactly once, and only when it is set.
    QCOMPARE(announced, handler ? QList<qint32>{10101} : QList<qint32>{});
    // Attended, exactly one message goes through the host; unattended, none, with or without a
    // handler.
    QCOMPARE(m_host.Shown.size(), unattended ? 0 : 1);
    QCOMPARE(zip.FSpecArgs(), QStringList{src() + "/a.txt"});
    QVERIFY(!zip.AddBusy());
}

void TestZWAdd::addWhileAnAddRunsTouchesNothing() {
    // Calls the worker's Add directly, with the busy flag and an error code preset by hand.
    TZipWright zip;
    TZWWorker& worker = zip.Worker();
    worker.AddBusy = true;
    worker.ErrCode = 10118;
    worker.FSpecArgs = {"a"};
    worker.FSpecArgsExcl = {"b"};
    // The busy worker returns its standing ErrCode unchanged and touches neither list.
    QCOMPARE(worker.Add(), 10118);
    QCOMPARE(worker.FSpecArgs, QStringList{"a"});
    QCOMPARE(worker.FSpecArgsExcl, QStringList{"b"});
    QVERIFY(worker.AddBusy);
    // Clears the flag set by hand so the worker is not left busy when zip is destroyed.
    worker.AddBusy = false;
}

void TestZWAdd::writeTestChangesNothing() {
    TZipWright zip;
    TZWWorker& worker = zip.Worker();
    const QString existing = src() + "/a.txt";
    const QDateTime modified = QFileInfo(existing).lastModified();
    // The write test on an existing file leaves its bytes and its modification time as they were.
    QVERIFY(worker.CanWriteFile(existing, false));
    QCOMPARE(bytesOf(existing), QByteArray("alpha\n"));
    QCOMPARE(QFileInfo(existing).lastModified(), modified);

    const QString fresh = m_tmp->path() + "/fresh.zip";
    // On a new path the test succeeds and leaves no file behind.
    QVERIFY(worker.CanWriteFile(fresh, false));
    QVERIFY(!QFile::exists(fresh));

    const QString nowhere = "/proc/kestrune-write-test.zip";
    // The second argument chooses how a failure is reported: true returns false, false throws
    // EZipWright.
    QVERIFY(!worker.CanWriteFile(nowhere, true));
    QVERIFY_THROWS_EXCEPTION(EZipWright, worker.CanWriteFile(nowhere, false));
}

// "S/" in a line stands for the source folder. Stored names are relative to it, and state is what
// inspect must report for every entry.
void TestZWAdd::specificationLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("state");
    QTest::newRow("no prefix, recursion on")
        << "S/*.txt" << true << "" << false << QStringList{"a.txt", "sub/b.txt"} << "plain";
    QTest::newRow("no prefix, recursion off")
        << "S/*.txt" << false << "" << false << QStringList{"a.txt"} << "plain";
    // A leading ">" forces recursion for that line and "|" stops it, whatever AddRecurseDirs says.
    QTest::newRow("> recurses with recursion off")
        << ">S/*.txt" << false << "" << false << QStringList{"a.txt", "sub/b.txt"} << "plain";
    QTest::newRow("| stays in the folder with recursion on")
        << "|S/*.txt" << true << "" << false << QStringList{"a.txt"} << "plain";
    QTest::newRow("blanks around the line")
        << "  S/a.txt \t" << false << "" << false << QStringList{"a.txt"} << "plain";
    QTest::newRow("global password")
        << "S/a.txt" << false << "global" << true << QStringList{"a.txt"} << "encrypted";
    // Text after "<" is the line's own password, which encrypts even though AddEncrypt is off.
    QTest::newRow("own password") << "S/a.txt<own" << false << "" << false << QStringList{"a.txt"}
                                  << "encrypted";
    // An empty or blank password after "<" stores the file plain, even with a global password and
    // AddEncrypt.
    QTest::newRow("< at the end is never encrypted")
        << "S/a.txt<" << false << "global" << true << QStringList{"a.txt"} << "plain";
    QTest::newRow("< and a blank is never encrypted")
        << "S/a.txt< " << false << "global" << true << QStringList{"a.txt"} << "plain";
}

void TestZWAdd::specificationLines() {
    QFETCH(QString, line);
    QFETCH(bool, recurse);
    QFETCH(QString, password);
    QFETCH(bool, encrypt);
    QFETCH(QStringList, stored);
    QFETCH(QString, state);
    TZipWright zip;
    prepare(zip);
    // AddDirNames keeps the folder part, so sub/b.txt is stored with "sub/".
    AddOpts options{AddDirNames};
    if (recurse)
        options.Include(AddRecurseDirs);
    if (encrypt)
        options.Include(AddEncrypt);
    zip.SetAddOptions(options);
    zip.SetPassword(password);
    const QString archive = m_tmp->path() + "/lines.zip";
    zip.SetZipFileName(archive);
    // Turns "S/" into the real source folder, leaving any prefix, blanks or "<" part in place.
    zip.FSpecArgs() << QString(line).replace("S/", src() + '/');
    QCOMPARE(zip.Add(), 0);

    const QJsonObject entries = inspect(archive);
    QStringList names;
    // QJsonObject iterates its keys in sorted order, so "a.txt" comes before "sub/b.txt" as in the
    // rows.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // For src "/tmp/x/src" (10 characters), the stored "tmp/x/src/a.txt" loses its slash but
        // keeps the separator, so mid(10) gives "a.txt".
        names << it.key().mid(src().size()); // stored without the leading "/" of the folder
        QCOMPARE(it.value().toString(), state);
    }
    QCOMPARE(names, stored);
    if (state == "encrypted") {
        // Encrypted entries must pass 7-Zip's test with the line's own password or the global one,
        // and fail with any other.
        QVERIFY(sevenZipTests(archive, line.contains("<own") ? "own" : password));
        QVERIFY(!sevenZipTests(archive, "wrong"));
    }
}

void TestZWAdd::countAfterTheAdd() {
    TZipWright zip;
    prepare(zip);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs});
    const QString archive = m_tmp->path() + "/count.zip";
    zip.SetZipFileName(archive);
    // No archive exists yet, so the directory is empty.
    QCOMPARE(zip.Count(), 0);
    zip.FSpecArgs() << src() + "/*.*";
    // *.* with recursion matches all three files; the exclusion drops sub/c.dat, leaving two.
    zip.FSpecArgsExcl() << src() + "/sub/*.dat";
    QCOMPARE(zip.Add(), 0);
    QCOMPARE(zip.Worker().FilesDone, 2);
    // The directory was read again without the name being set again.
    QCOMPARE(zip.Count(), 2);
    // A successful add empties both specification lists.
    QVERIFY(zip.FSpecArgs().isEmpty());
    QVERIFY(zip.FSpecArgsExcl().isEmpty());
    QVERIFY(!zip.AddBusy());

    // An add that adds nothing leaves the directory as it was, and says why.
    zip.FSpecArgs() << src() + "/*.none";
    // An add that matches nothing fails, but unlike the checks in failedCheckLeavesEverything it
    // still empties the list.
    QVERIFY(zip.Add() != 0);
    QCOMPARE(zip.Count(), 2);
    QVERIFY(zip.FSpecArgs().isEmpty());
}

void TestZWAdd::anotherComponentLettingGoKeepsTheLibrary() {
    // Every main window owns a component; a second program start makes a second one.
    TZipWright zip;
    prepare(zip);
    zip.SetDll_Load(true);
    QVERIFY(zip.Dll_Load());
    {
        TZipWright other;
        prepare(other);
        other.SetDll_Load(true);
        QVERIFY(other.Dll_Load());
    }
    zip.SetAddOptions({AddDirNames});
    zip.SetZipFileName(m_tmp->path() + "/kept.zip");
    zip.FSpecArgs() << src() + "/a.txt";
    QCOMPARE(zip.Add(), 0);
    QCOMPARE(zip.Count(), 1);
}

void TestZWAdd::forcedDestinationIsMade() {
    TZipWright zip;
    prepare(zip);
    // AddForceDest makes both missing folders, new and deeper, instead of failing like the
    // "missing folder" row.
    zip.SetAddOptions({AddForceDest});
    const QString archive = m_tmp->path() + "/new/deeper/forced.zip";
    zip.SetZipFileName(archive);
    zip.FSpecArgs() << src() + "/a.txt";
    QCOMPARE(zip.Add(), 0);
    QCOMPARE(zip.Count(), 1);
    QVERIFY(QFile::exists(archive));
}

void TestZWAdd::selfExtractorWithoutStubWritesNothing() {
    TZipWright zip;
    prepare(zip);
    QStringList messages;
    zip.Events().OnMessage = [&](TCustomZipWright*, qint32, const QString& text) {
        messages << text;
    };
    zip.SetSFXPath(m_tmp->path() + "/no such stub.bin");
    // Upper-case ".EXE" is still taken as a self-extractor name.
    const QString archive = m_tmp->path() + "/backup.EXE";
    zip.SetZipFileName(archive);
    zip.FSpecArgs() << src() + "/a.txt";
    // No plain archive under an ".exe" name: the add stops before the library writes anything.
    QCOMPARE(zip.Add(), 10802);
    QCOMPARE(messages, QStringList{"Error: SFX stub 'ZWSFXUS' not found!"});
    QVERIFY(!QFile::exists(archive));
    QCOMPARE(zip.FSpecArgs(), QStringList{src() + "/a.txt"});
    // The add stopped before the library was loaded.
    QVERIFY(!zip.Dll_Load());
}

void TestZWAdd::selfExtractorIsFilledByTheLibrary() {
    // makeStub with default settings supplies the stub bytes that the archive must begin with.
    const QByteArray stub = makeStub({}).bytes;
    QVERIFY(writeFile(m_tmp->path() + "/stub.bin", stub));
    TZipWright zip;
    prepare(zip);
    zip.SetSFXPath(m_tmp->path() + "/stub.bin");
    zip.SetSFXCaption("Backup");
    zip.SetAddOptions({AddDirNames, AddRecurseDirs});
    const QString archive = m_tmp->path() + "/backup.exe";
    zip.SetZipFileName(archive);
    zip.FSpecArgs() << src() + "/*.*";
    QCOMPARE(zip.Add(), 0);
    // All three source files, because AddRecurseDirs is set and nothing is excluded.
    QCOMPARE(zip.Count(), 3);
    const QByteArray written = bytesOf(archive);
    QVERIFY(written.startsWith(stub));
    // The four bytes right after the stub must equal a fixed marker.
    QCOMPARE(written.mid(stub.size(), 4), QByteArray("DZ\x00\x01", 4));
    QProcess unzip;
    unzip.start("unzip", {"-t", archive});
    QVERIFY(unzip.waitForFinished(ToolTimeoutMs));
    const QByteArray report = unzip.readAllStandardOutput() + unzip.readAllStandardError();
    // unzip warns of "extra bytes" when the offsets do not match the file; both a nonzero exit and
    // that warning fail the test.
    QVERIFY2(unzip.exitCode() == 0 && !report.contains("extra bytes"), report.constData());
    // The offsets count from the executable's first byte: nothing for zip -A to adjust.
    const QString copy = m_tmp->path() + "/adjusted.exe";
    QVERIFY(QFile::copy(archive, copy));
    QProcess zipA;
    zipA.start("zip", {"-A", copy});
    QVERIFY(zipA.waitForFinished(ToolTimeoutMs) && zipA.exitCode() == 0);
    // zip -A must leave the copy byte for byte the same.
    QCOMPARE(bytesOf(copy), written);
}

void TestZWAdd::spanningAddWritesASetThatOthersRead() {
    // 150000 bytes from a linear congruential generator seeded with 3, keeping the top byte of
    // each state. The data barely compresses, so at 65536 bytes a volume it spans at least three
    // parts.
    QByteArray noise(150000, Qt::Uninitialized);
    quint32 state = 3;
    for (char& c : noise)
        c = char((state = state * 1103515245u + 12345u) >> 24);
    QVERIFY(writeFile(src() + "/noise.bin", noise));
    TZipWright zip;
    prepare(zip);
    const QString temp = m_tmp->path() + "/temp";
    QDir().mkpath(temp);
    zip.SetTempDir(temp);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan});
    // spCompatName gives the .z01, .z02 names checked below, unlike the numbered set001.zip names
    // in spanningUpdateRewritesTheSet.
    zip.SetSpanOptions({spCompatName});
    zip.SetMaxVolumeSize(65536);
    zip.SetMinFreeVolumeSize(1024);
    const QString set = m_tmp->path() + "/out/set.zip";
    QDir().mkpath(m_tmp->path() + "/out");
    zip.SetZipFileName(set);
    zip.FSpecArgs() << src() + "/*.*";
    QCOMPARE(zip.Add(), 0);
    // Four files: a.txt, sub/b.txt, sub/c.dat and noise.bin.
    QCOMPARE(zip.Worker().FilesDone, 4);
    QVERIFY(QFile::exists(m_tmp->path() + "/out/set.z01"));
    QVERIFY(QFile::exists(m_tmp->path() + "/out/set.z02"));
    // A full volume is exactly the maximum size.
    QCOMPARE(QFileInfo(m_tmp->path() + "/out/set.z01").size(), 65536);
    // The directory was read from the set, and no temporary copy is left.
    QCOMPARE(zip.Count(), 4);
    QVERIFY(QDir(temp).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(m_tmp->path() + "/out");
    // 7z is given the last part, set.zip, and must find the .zNN parts beside it.
    sevenZip.start("7z", {"t", "set.zip"});
    QVERIFY(sevenZip.waitForFinished(60000));
    QCOMPARE(sevenZip.exitCode(), 0);

    // The set extracts through the engine again.
    zip.SetExtrBaseDir(m_tmp->path() + "/back");
    zip.SetExtrOptions({ExtrDirNames, ExtrForceDirs});
    QCOMPARE(zip.Extract(), 0);
    QDirIterator it(m_tmp->path() + "/back", {"noise.bin"}, QDir::Files,
                    QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    QFile extracted(it.next());
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), noise);
}

void TestZWAdd::spanningUpdateRewritesTheSet() {
    // 100000 bytes from seed 5 span two volumes of 65536 bytes.
    QByteArray noise(100000, Qt::Uninitialized);
    quint32 state = 5;
    for (char& c : noise)
        c = char((state = state * 1103515245u + 12345u) >> 24);
    QVERIFY(writeFile(src() + "/noise.bin", noise));
    TZipWright zip;
    prepare(zip);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan});
    zip.SetMaxVolumeSize(65536);
    zip.SetMinFreeVolumeSize(1024);
    const QString set = m_tmp->path() + "/set.zip";
    zip.SetZipFileName(set);
    zip.FSpecArgs() << src() + "/noise.bin";
    QCOMPARE(zip.Add(), 0);
    // Numbered volumes on a fixed drive.
    QVERIFY(QFile::exists(m_tmp->path() + "/set001.zip"));
    QVERIFY(QFile::exists(m_tmp->path() + "/set002.zip"));
    QCOMPARE(zip.Count(), 1);

    // AddUpdate adds a.txt to the spanned set, so the set now holds two entries.
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan, AddUpdate});
    zip.FSpecArgs() << src() + "/a.txt";
    QCOMPARE(zip.Add(), 0);
    QCOMPARE(zip.Count(), 2);

    // An update that cannot be written (more volumes than names) keeps its complete copy.
    zip.SetMaxVolumeSize(100);
    zip.SetMinFreeVolumeSize(1);
    zip.FSpecArgs() << src() + "/sub/b.txt";
    QCOMPARE(zip.Add(), 11009);
    const QString kept = m_tmp->path() + "/set_complete1.zip";
    // The message names the kept complete copy with native separators.
    QVERIFY(zip.Worker().ErrMessage.contains(QDir::toNativeSeparators(kept)));
    QProcess unzip;
    unzip.start("unzip", {"-tq", kept});
    QVERIFY(unzip.waitForFinished(60000));
    QCOMPARE(unzip.exitCode(), 0);
    unzip.start("unzip", {"-Z1", kept});
    QVERIFY(unzip.waitForFinished(60000));
    // unzip -Z1 prints one name per line; three lines are the two entries already in the set plus
    // sub/b.txt.
    QCOMPARE(unzip.readAllStandardOutput().count('\n'), 3);
}

void TestZWAdd::spanningSelfExtractorIsDetachedFromItsSet() {
    // 150000 bytes from seed 7, so the set needs several volumes.
    QByteArray noise(150000, Qt::Uninitialized);
    quint32 state = 7;
    for (char& c : noise)
        c = char((state = state * 1103515245u + 12345u) >> 24);
    QVERIFY(writeFile(src() + "/noise.bin", noise));
    const QByteArray stub = makeStub({}).bytes;
    QVERIFY(writeFile(m_tmp->path() + "/stub.bin", stub));
    TZipWright zip;
    prepare(zip);
    const QString temp = m_tmp->path() + "/temp";
    QDir().mkpath(temp);
    zip.SetTempDir(temp);
    zip.SetSFXPath(m_tmp->path() + "/stub.bin");
    const TSFXOptions options{soAutoRun, soCanBeCancelled};
    zip.SetSFXOptions(options);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan});
    zip.SetMaxVolumeSize(65536);
    zip.SetMinFreeVolumeSize(1024);
    const QString out = m_tmp->path() + "/out";
    QDir().mkpath(out);
    zip.SetZipFileName(out + "/set.exe");
    zip.FSpecArgs() << src() + "/*.*";
    QCOMPARE(zip.Add(), 0);
    QCOMPARE(zip.Worker().FilesDone, 4);
    QCOMPARE(zip.SFXOptions(), options);
    // The component still names the executable, not any of the volumes.
    QCOMPARE(zip.ZipFileName(), out + "/set.exe");
    // Numbered volumes on a fixed drive; nothing is left in the temporary folder.
    const QStringList written = FileNamesBelow(out);
    QVERIFY2(written.size() >= 3 && written.contains("set001.zip") &&
                 written.contains("set002.zip") && written.contains("set.exe"),
             qPrintable(written.join(u',')));
    QCOMPARE(FileNamesBelow(temp), QStringList());

    // The executable holds the stub and the set's directory only, and names the last volume.
    const QString exe = out + "/set.exe";
    // Apart from the pfCentralFound flag, the executable must probe exactly as a self-extractor.
    QCOMPARE(ProbeArchive(exe) & ~pfCentralFound, ProbeSelfExtractor);
    const QByteArray sfx = bytesOf(exe);
    QVERIFY(sfx.startsWith(stub));
    // The executable is smaller than noise.bin alone, so it holds no file data.
    QVERIFY(sfx.size() < noise.size());
    const QStringList parts = written.filter(".zip");
    const QString last = parts.last();
    // For a last part "set003.zip", the executable must contain the bytes "SET003ZIP".
    QVERIFY(sfx.contains(QFileInfo(last).completeBaseName().toUpper().toLatin1() + "ZIP"));

    // 7-Zip reads the set under the .zNN names and checks every entry's CRC.
    const QString copy = m_tmp->path() + "/renamed";
    QDir().mkpath(copy);
    const qsizetype volumes = parts.size();
    // With three parts, the first two are copied as set.z01 and set.z02 and the last as set.zip.
    for (qsizetype i = 0; i < volumes; ++i) {
        const QString name = i + 1 == volumes
                                 ? QStringLiteral("set.zip")
                                 : QStringLiteral("set.z%1").arg(int(i + 1), 2, 10, QChar(u'0'));
        QVERIFY(QFile::copy(out + "/" + parts.at(i), copy + "/" + name));
    }
    const judges::ToolRun sevenZip = judges::run("7z", {"t", "set.zip"}, copy);
    QVERIFY2(sevenZip.ok, sevenZip.all.constData());
}

// Same missing stub as selfExtractorWithoutStubWritesNothing, but with disk spanning and a
// temporary folder.
void TestZWAdd::spanningSelfExtractorWithoutStubLeavesNothing() {
    TZipWright zip;
    prepare(zip);
    QStringList messages;
    zip.Events().OnMessage = [&](TCustomZipWright*, qint32, const QString& text) {
        messages << text;
    };
    const QString temp = m_tmp->path() + "/temp";
    QDir().mkpath(temp);
    zip.SetTempDir(temp);
    zip.SetSFXPath(m_tmp->path() + "/no such stub.bin");
    const TSFXOptions options{soAskFiles};
    zip.SetSFXOptions(options);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan});
    zip.SetMaxVolumeSize(65536);
    const QString out = m_tmp->path() + "/out";
    QDir().mkpath(out);
    zip.SetZipFileName(out + "/set.exe");
    zip.FSpecArgs() << src() + "/*.*";
    QCOMPARE(zip.Add(), 10802);
    // No file was processed before the stub check failed.
    QCOMPARE(zip.Worker().FilesDone, 0);
    QVERIFY(messages.contains("Error: SFX stub 'ZWSFXUS' not found!"));
    QCOMPARE(zip.SFXOptions(), options);
    // Neither the output folder nor the temporary folder holds anything.
    QCOMPARE(FileNamesBelow(out), QStringList());
    QCOMPARE(FileNamesBelow(temp), QStringList());
}

QTEST_GUILESS_MAIN(TestZWAdd)
#include "tst_zwadd.moc"
