// Self-extracting archives: the header and its checks, the archive part with shifted offsets,
// conversions both ways, the stub search, and reading the settings back. Judged by unzip,
// zip -A and the engine's own directory reader.
#include "../../app/support/TestHome.h"
#include "Judges.h"
#include "SFXStreams.h"
#include "SyntheticStub.h"
#include "WrightSFX.h"
#include "ZWXcpt.h"
#include "ZipWrt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace judges;

namespace {

// An archive written by Python's zipfile, with a comment; its last entry is an empty archive
// stored as it is when `archiveInside`.
bool makeArchive(const QString& path, int entries, const QByteArray& comment,
                 bool archiveInside = false) {
    static const char script[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr("dir/file%d.txt" % i, ("content %d\n" % i) * 50)
    if sys.argv[4] == "1":
        z.writestr("inner.zip", b"PK\x05\x06" + bytes(18), zipfile.ZIP_STORED)
    z.comment = bytes.fromhex(sys.argv[3])
)PY";
    return python(script, {path, QString::number(entries), QString::fromLatin1(comment.toHex()),
                           archiveInside ? "1" : "0"})
        .ok;
}

// The entries 7-Zip finds and tests without an error, or -1 when its test fails.
int sevenZipTestedEntries(const QString& path) {
    const ToolRun test = run("7z", {"t", path});
    if (!test.ok || !test.all.contains("Everything is Ok"))
        return -1;
    const QList<QByteArray> lines = test.out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("Files: "))
            return line.mid(7).trimmed().toInt();
    }
    return lines.contains("Everything is Ok") ? 1 : -1;
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

qint32 failureId(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZipWright& e) {
        return e.MessageId();
    }
    return 0;
}

} // namespace

class TestSFXStreams : public QObject {
    Q_OBJECT
private slots:
    void init();

    void headerLayout();
    void headerRefusesLongStrings_data();
    void headerRefusesLongStrings();
    void detachedNameBlock();
    void emptyArchiveAfterAPrefix();
    void roundTrip_data();
    void roundTrip();
    void detachedDirectoryKeepsNamesOnly();
    void existingTargetIsReplacedWhole();
    void writtenFilesArePrivate_data();
    void writtenFilesArePrivate();
    void replacedTargetGoesToTheUsersTrash_data();
    void replacedTargetGoesToTheUsersTrash();
    void failureLeavesTheTarget_data();
    void failureLeavesTheTarget();
    void conversionPairs_data();
    void conversionPairs();
    void stubIsNeverTakenFromTheWorkingFolder();
    void offsetPast4GiBIsRefused();
    void legacyHeaderStaysInsideItsBytes_data();
    void legacyHeaderStaysInsideItsBytes();

private:
    QString path(const QString& name) const { return m_tmp->path() + "/" + name; }
    // A stub of exactly Size bytes at path("stub.bin"), set as SFX's stub.
    void useStub(TWrightSFX& sfx, int size = 0);

    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestSFXStreams::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void TestSFXStreams::useStub(TWrightSFX& sfx, int size) {
    StubShape shape;
    shape.padTo = size;
    QVERIFY(writeBytes(path("stub.bin"), makeStub(shape).bytes));
    sfx.SFXPath = path("stub.bin");
}

void TestSFXStreams::headerLayout() {
    TWrightSFX sfx;
    sfx.DialogTitle = "abc";
    sfx.Options = {soAutoRun, soDetached};
    sfx.OverwriteMode = TSFXOverwriteMode::somSkip;
    sfx.MessageFlags = 0x41;
    const QByteArray header = BuildSFXHeader(sfx);
    QCOMPARE(header.size(), 32);
    QCOMPARE(u32(header, 0), 0x01005A44u);
    QCOMPARE(u16(header, 4), quint16(24));
    QCOMPARE(u16(header, 6), quint16(1 << 3 | 1 << 10));
    QCOMPARE(header[8], char(1));
    QCOMPARE(header.mid(9, 5), QByteArray("\x03\0\0\0\0", 5));
    QCOMPARE(u32(header, 14), 0x41u);
    QCOMPARE(header.mid(18, 3), QByteArray("abc"));
    QCOMPARE(u32(header, 24), 0x010A5A44u);
    QCOMPARE(u32(header, 28), 24u);

    TWrightSFX back;
    back.DialogTitle = "stale";
    back.Message = "stale";
    QBuffer buffer;
    buffer.setData(QByteArray(100, 'x') + header + QByteArray("PK"));
    buffer.open(QIODevice::ReadOnly);
    QVERIFY(ReadSFXHeader(buffer, 100 + header.size(), back));
    QCOMPARE(back.DialogTitle, QString("abc"));
    QCOMPARE(back.Message, QString());
    QCOMPARE(back.Options, sfx.Options);
    QCOMPARE(back.OverwriteMode, TSFXOverwriteMode::somSkip);
    QCOMPARE(back.MessageFlags, 0x41u);
}

void TestSFXStreams::headerRefusesLongStrings_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    const QString bytes256(256, u'm');
    const QString utf8Bytes256(128, QChar(0xE9)); // 128 characters, 256 bytes
    QTest::newRow("message") << 0 << bytes256 << 10805;
    QTest::newRow("default path") << 1 << bytes256 << 10806;
    QTest::newRow("title") << 2 << bytes256 << 10807;
    QTest::newRow("command line") << 3 << bytes256 << 10808;
    QTest::newRow("fallback path") << 4 << bytes256 << 10809;
    QTest::newRow("bytes, not characters") << 2 << utf8Bytes256 << 10807;
    QTest::newRow("255 bytes fit") << 0 << QString(255, u'm') << 0;
}

void TestSFXStreams::headerRefusesLongStrings() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, code);
    TWrightSFX sfx;
    QString* fields[] = {&sfx.Message, &sfx.DefaultExtractPath, &sfx.DialogTitle, &sfx.CommandLine,
                         &sfx.FallbackExtractPath};
    *fields[field] = text;
    // A later field too long as well: the order of the checks decides.
    if (field < 4)
        sfx.FallbackExtractPath = QString(300, u'f');
    QCOMPARE(failureId([&] { BuildSFXHeader(sfx); }), code == 0 ? 10809 : code);
    if (code == 0) {
        sfx.FallbackExtractPath.clear();
        QCOMPARE(BuildSFXHeader(sfx).size(), 8 + (18 + 255 + 3) / 4 * 4);
    }
}

void TestSFXStreams::detachedNameBlock() {
    const QByteArray block = DetachedNameBlock("ARCHIVE.ZIP");
    QCOMPARE(block.size(), 24 + 7 + 3);
    QCOMPARE(u32(block, 0), 0x01145A44u);
    QCOMPARE(u32(block, 4), 7u);
    QCOMPARE(u32(block, 8), 3u);
    QCOMPARE(block.mid(12, 10), QByteArray("ARCHIVEZIP"));
    QCOMPARE(u32(block, 22), 0x02145A44u);
    QCOMPARE(block.mid(26), block.mid(4, 8));
}

void TestSFXStreams::emptyArchiveAfterAPrefix() {
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    target.write(QByteArray(5000, 'p'));
    TZipArchiveStream empty;
    empty.CopyArchive(target);
    QCOMPARE(target.data().mid(5000),
             QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\x88\x13\0\0\0\0", 22));
}

void TestSFXStreams::roundTrip_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<int>("prefixSize"); // stub and header together; 0: as the stub comes
    QTest::addColumn<bool>("archiveInside");
    // "tools": unzip, zip -A and the engine's reader; "engine": its reader alone; "7z": 7-Zip
    // alone, where a record in the comment misleads unzip, Python and the engine's reader.
    QTest::addColumn<QString>("judge");
    QTest::newRow("three entries") << 3 << QByteArray("a comment") << 0 << false << "tools";
    QTest::newRow("10000 bytes in front") << 2 << QByteArray() << 10000 << false << "tools";
    // unzip and zip take the signature in the comment for the end record; the engine does not.
    QTest::newRow("end record signature in the comment")
        << 1 << QByteArray("mind PK\x05\x06 and what follows it in this comment") << 0 << false
        << "engine";
    const QByteArray emptyRecord = QByteArray("PK\x05\x06") + QByteArray(18, '\0');
    QTest::newRow("end record that fits inside the comment")
        << 2 << "see " + emptyRecord + " and more" << 0 << false << "7z";
    QTest::newRow("end record ending the comment")
        << 2 << "see " + emptyRecord << 0 << false << "7z";
    QTest::newRow("archive stored as the last entry, with a comment")
        << 2 << QByteArray("a comment") << 0 << true << "tools";
    // zip -A has nothing to work on in an archive without entries.
    QTest::newRow("empty archive") << 0 << QByteArray() << 0 << false << "engine";
}

void TestSFXStreams::roundTrip() {
    QFETCH(int, entries);
    QFETCH(QByteArray, comment);
    QFETCH(int, prefixSize);
    QFETCH(bool, archiveInside);
    QFETCH(QString, judge);
    QVERIFY(makeArchive(path("plain.zip"), entries, comment, archiveInside));
    if (archiveInside)
        ++entries;
    const QByteArray original = bytesOf(path("plain.zip"));

    TWrightSFX sfx;
    sfx.DialogTitle = "abc";
    sfx.Message = "Extract now?";
    sfx.MessageFlags = 0x24;
    sfx.Options = {soAskFiles, soCreateEmptyDirs};
    sfx.OverwriteMode = TSFXOverwriteMode::somOverwrite;
    useStub(sfx, prefixSize > 0 ? prefixSize - int(BuildSFXHeader(sfx).size()) : 0);
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("self.EXE");
    sfx.Convert();
    QCOMPARE(sfx.SFXPath, path("stub.bin"));

    const QByteArray exe = bytesOf(path("self.EXE"));
    const qsizetype prefix = exe.size() - original.size();
    QCOMPARE(prefix, bytesOf(path("stub.bin")).size() + BuildSFXHeader(sfx).size());
    if (prefixSize > 0)
        QCOMPARE(prefix, prefixSize);
    if (judge == "tools") {
        // Offsets count from the first byte of the executable: nothing for zip -A to adjust.
        QByteArray report;
        QVERIFY2(unzipTestsClean(path("self.EXE"), &report), report.constData());
        QVERIFY(QFile::copy(path("self.EXE"), path("adjusted.exe")));
        QVERIFY(run("zip", {"-A", path("adjusted.exe")}).ok);
        QCOMPARE(bytesOf(path("adjusted.exe")), exe);
    }
    if (judge == "7z") {
        QCOMPARE(sevenZipTestedEntries(path("plain.zip")), entries);
        QCOMPARE(sevenZipTestedEntries(path("self.EXE")), entries);
    } else {
        TZipWright zip;
        zip.SetUnattended(true);
        zip.SetZipFileName(path("self.EXE"));
        QCOMPARE(zip.ZipFileName(), path("self.EXE"));
        QCOMPARE(zip.Count(), entries);
        QCOMPARE(zip.ZipComment().toLatin1(), comment);
    }

    TWrightSFX back;
    back.SourceFile = path("self.EXE");
    back.TargetFile = path("again.zip");
    back.Convert();
    QCOMPARE(bytesOf(path("again.zip")), original);
    QCOMPARE(back.DialogTitle, QString("abc"));
    QCOMPARE(back.Message, QString("Extract now?"));
    QCOMPARE(back.MessageFlags, 0x24u);
    QCOMPARE(back.Options, sfx.Options);
    QCOMPARE(back.OverwriteMode, TSFXOverwriteMode::somOverwrite);
    // The stub's own icon comes back as an icon file.
    QCOMPARE(back.Icon().mid(22), iconImage(32, 32, 4));
}

void TestSFXStreams::detachedDirectoryKeepsNamesOnly() {
    QVERIFY(makeArchive(path("archive.zip"), 2, "dropped"));
    TWrightSFX sfx;
    useStub(sfx);
    sfx.Options = {soDetached};
    sfx.SourceFile = path("archive.zip");
    sfx.TargetFile = path("detached.exe");
    sfx.ConvertZipToExe();
    const QByteArray exe = bytesOf(path("detached.exe"));
    const qsizetype blockAt = bytesOf(path("stub.bin")).size() + BuildSFXHeader(sfx).size();
    QCOMPARE(exe.mid(blockAt, 34), DetachedNameBlock("ARCHIVE.ZIP"));
    const QByteArray end = exe.right(22);
    QCOMPARE(u32(end, 0), 0x06054B50u);
    QCOMPARE(u16(end, 4), quint16(0xFFFF));
    QCOMPARE(u16(end, 20), quint16(0));
    // Two central headers with their names alone, then the end record.
    const QByteArray central = exe.mid(blockAt + 34, exe.size() - blockAt - 34 - 22);
    QCOMPARE(central.size(), 2 * (46 + int(QByteArray("dir/file0.txt").size())));
    QCOMPARE(u32(end, 12), quint32(central.size()));
}

void TestSFXStreams::existingTargetIsReplacedWhole() {
    QVERIFY(makeArchive(path("plain.zip"), 1, {}));
    QVERIFY(writeBytes(path("self.exe"), QByteArray(100000, 'o')));
    TWrightSFX sfx;
    useStub(sfx);
    sfx.HowToDelete = TDeleteOpts::htdFinal;
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("self.exe");
    sfx.Convert();
    const QByteArray exe = bytesOf(path("self.exe"));
    QCOMPARE(exe.size(), bytesOf(path("stub.bin")).size() + BuildSFXHeader(sfx).size() +
                             bytesOf(path("plain.zip")).size());
    QVERIFY(!exe.contains("ooooo"));
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files).size(), 3);
}

void TestSFXStreams::writtenFilesArePrivate_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("new self-extractor") << "new";
    QTest::newRow("ZIP to EXE over a file readable by all") << "toExe";
    QTest::newRow("EXE to ZIP") << "toZip";
}

// Whatever the process's file-creation mask allows, and whatever mode the replaced file had.
void TestSFXStreams::writtenFilesArePrivate() {
    QFETCH(QString, kind);
    const mode_t oldMask = ::umask(022);
    QVERIFY(makeArchive(path("plain.zip"), 1, {}));
    TWrightSFX sfx;
    useStub(sfx);
    sfx.HowToDelete = TDeleteOpts::htdFinal;
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("self.exe");
    if (kind == "new") {
        sfx.SourceFile = path("self.exe");
        sfx.CreateNewSFX();
    } else {
        QVERIFY(writeBytes(path("self.exe"), "old"));
        QVERIFY(run("chmod", {"644", path("self.exe")}).ok);
        sfx.Convert();
    }
    QString written = path("self.exe");
    if (kind == "toZip") {
        TWrightSFX back;
        back.HowToDelete = TDeleteOpts::htdFinal;
        back.SourceFile = path("self.exe");
        back.TargetFile = written = path("back.zip");
        back.Convert();
    }
    ::umask(oldMask);
    const ToolRun stat = run("stat", {"-c", "%a", written});
    QVERIFY(stat.ok);
    QCOMPARE(stat.out.trimmed(), QByteArray("600"));
}

void TestSFXStreams::replacedTargetGoesToTheUsersTrash_data() {
    QTest::addColumn<bool>("dataFolderIsAFile");
    QTest::newRow("missing data folder is made") << false;
    QTest::newRow("no usable trash: the step fails") << true;
}

// The replaced self-extractor goes to the trash of the user whose HOME this is, with the data
// folder made private when missing; the working folder never receives anything.
void TestSFXStreams::replacedTargetGoesToTheUsersTrash() {
    QFETCH(bool, dataFolderIsAFile);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString oldWorking = QDir::currentPath();
    QVERIFY(QDir().mkpath(path("home")));
    QVERIFY(QDir().mkpath(path("work")));
    qputenv("HOME", QFile::encodeName(path("home")));
    if (dataFolderIsAFile) {
        QVERIFY(writeBytes(path("data"), "a file"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    QVERIFY(QDir::setCurrent(path("work")));
    QVERIFY(makeArchive(path("plain.zip"), 1, {}));
    QVERIFY(writeBytes(path("self.exe"), "the old self-extractor"));
    TWrightSFX sfx;
    useStub(sfx);
    QCOMPARE(sfx.HowToDelete, TDeleteOpts::htdAllowUndo);
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("self.exe");
    QString failure;
    try {
        sfx.Convert();
    } catch (const EZipWright& e) {
        failure = e.Message();
    }
    QDir::setCurrent(oldWorking);
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);

    const QString trash = path("home/.local/share/Trash");
    if (dataFolderIsAFile) {
        QVERIFY2(failure.startsWith("Cannot move \"" + path("self.exe") + "\" to the trash: "),
                 qPrintable(failure));
        QCOMPARE(bytesOf(path("self.exe")), QByteArray("the old self-extractor"));
        QVERIFY(!QFileInfo::exists(path("home/.local")));
    } else {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(bytesOf(trash + "/files/self.exe"), QByteArray("the old self-extractor"));
        QVERIFY(bytesOf(trash + "/info/self.exe.trashinfo")
                    .contains("\nPath=" + QFile::encodeName(path("self.exe")) + "\n"));
        QCOMPARE(run("stat", {"-c", "%a", path("home/.local/share")}).out.trimmed(),
                 QByteArray("700"));
        QVERIFY(unzipTestsClean(path("self.exe")));
    }
    QCOMPARE(QDir(path("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestSFXStreams::failureLeavesTheTarget_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::newRow("message too long") << "message" << 10805;
    QTest::newRow("no stub") << "stub" << 10802;
    QTest::newRow("icon of another size") << "icon" << 10912;
}

void TestSFXStreams::failureLeavesTheTarget() {
    QFETCH(QString, situation);
    QFETCH(int, code);
    QVERIFY(makeArchive(path("plain.zip"), 1, {}));
    QVERIFY(writeBytes(path("old.exe"), "the old target"));
    TWrightSFX sfx;
    useStub(sfx);
    if (situation == "message")
        sfx.Message = QString(256, u'm');
    if (situation == "stub")
        sfx.SFXPath = path("missing.bin");
    if (situation == "icon")
        sfx.SetIcon(iconFile({iconImage(16, 16, 4)}));
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("old.exe");
    QCOMPARE(failureId([&] { sfx.Convert(); }), code);
    QCOMPARE(bytesOf(path("old.exe")), QByteArray("the old target"));
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files).size(), 3);
}

void TestSFXStreams::conversionPairs_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("zip to zip") << "a.zip"
                                << "b.ZIP" << 10904;
    QTest::newRow("exe to exe") << "a.exe"
                                << "b.exe" << 10904;
    QTest::newRow("another extension") << "a.txt"
                                       << "b.exe" << 10102;
    QTest::newRow("empty name") << "a.zip"
                                << "" << 10102;
    QTest::newRow("missing source") << "none.zip"
                                    << "b.exe" << 10102;
    QTest::newRow("missing executable") << "none.exe"
                                        << "b.zip" << 10102;
}

void TestSFXStreams::conversionPairs() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, code);
    TWrightSFX sfx;
    useStub(sfx);
    for (const char* name : {"a.zip", "a.exe", "a.txt"})
        QVERIFY(writeBytes(path(name), "x"));
    sfx.SourceFile = path(source);
    sfx.TargetFile = target.isEmpty() ? QString() : path(target);
    QCOMPARE(failureId([&] { sfx.Convert(); }), code);
    QVERIFY(!QFile::exists(path("b.exe")) && !QFile::exists(path("b.zip")));
}

void TestSFXStreams::stubIsNeverTakenFromTheWorkingFolder() {
    QVERIFY(makeArchive(path("plain.zip"), 1, {}));
    const QByteArray stub = makeStub({}).bytes;
    QVERIFY(writeBytes(path("ZWSFXUS.bin"), stub));
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_tmp->path());
    TWrightSFX sfx;
    sfx.SourceFile = path("plain.zip");
    sfx.TargetFile = path("self.exe");
    const qint32 code = failureId([&] { sfx.Convert(); });
    QDir::setCurrent(before);
    QCOMPARE(code, 10802);
    QVERIFY(!QFile::exists(path("self.exe")));

    // The per-user data folder is a place for it.
    const QString userFolder = TestHome::settingsFolder();
    QVERIFY(QDir().mkpath(userFolder));
    QVERIFY(writeBytes(userFolder + "/ZWSFXUS.bin", stub));
    sfx.Convert();
    QCOMPARE(sfx.SFXPath, userFolder + "/ZWSFXUS.bin");
    QVERIFY(bytesOf(path("self.exe")).startsWith(stub));
    QVERIFY(QFile::remove(userFolder + "/ZWSFXUS.bin"));
}

void TestSFXStreams::offsetPast4GiBIsRefused() {
    QByteArray central(46, '\0');
    qToLittleEndian<quint32>(0x02014B50, central.data());
    qToLittleEndian<quint32>(0xFFFFF000u, central.data() + 42);
    QByteArray end(22, '\0');
    qToLittleEndian<quint32>(0x06054B50, end.data());
    QBuffer source;
    source.setData(central + end);
    source.open(QIODevice::ReadOnly);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QCOMPARE(failureId([&] { CopyCentralShifted(source, target, 1, 0, 0x1000); }), 10205);
}

void TestSFXStreams::legacyHeaderStaysInsideItsBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("title");
    QTest::newRow("variant U") << QByteArray("xxMPU\x09\x02\x01\x01TPC", 13) << true << "TP";
    QTest::newRow("variant V") << QByteArray("MPV\x80....\x02TT\x00\x00\x03"
                                             "\x01Go",
                                             17)
                               << true << "TT";
    QTest::newRow("lengths past the end") << QByteArray("abcMPU\x01\x09\x09", 9) << false << "";
    QTest::newRow("hit at the very end") << QByteArray("abcdMPV", 7) << false << "";
}

void TestSFXStreams::legacyHeaderStaysInsideItsBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    QFETCH(QString, title);
    QBuffer file;
    file.setData(bytes + "PK\x03\x04");
    file.open(QIODevice::ReadOnly);
    TWrightSFX sfx;
    QCOMPARE(ReadLegacySFXHeader(file, bytes.size(), sfx), found);
    if (found) {
        QCOMPARE(sfx.DialogTitle, title);
        QVERIFY(sfx.Options.Contains(soCheckAutoRunFileName));
    }
}

KESTRUNE_TEST_MAIN(QCoreApplication, TestSFXStreams)
#include "tst_sfxstreams.moc"
