// Listing archives: archives of other tools, hostile layouts, name decoding, self-extractors,
// progress, events and cancelling. Built with the sanitizers: nothing read may stray out of
// bounds.
#include "ArchiveBuilder.h"
#include "ToolArchives.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDirectory.h"
#include "ZWFakeDrives.h"
#include "ZWScriptedHost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Copies the builder's byte vector into a QByteArray so it can be written or cut.
QByteArray Bytes(const BuiltArchive& a) {
    return QByteArray(reinterpret_cast<const char*>(a.bytes.data()), qsizetype(a.bytes.size()));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Returns true only when the file opened and every byte was written. WriteOnly truncates, so
    // rewriting a path replaces its old content.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One name and size per listed entry, "name=size".
using Listing = QStringList;

// A worker's reading parts on a simulated fixed drive, with every event logged.
struct TReadRig {
    // Members are built in declaration order, and each one uses members declared above it. The
    // drives take the temporary directory's path, the archive access takes the core, and Directory
    // takes the core, the archive and the comment string.
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWScriptedHost Host;
    TZWHostGuard HostGuard{Host};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    QString ArchiveComment;
    TZWDirectory Directory{Core, Archive, ArchiveComment};
    // The path of the simulated fixed drive "c"; every test file goes under it.
    QString Root = Drives.AddDrive("c", dtFixed);
    // Message ids, in the order OnMessage reported them.
    QList<qint32> Ids;
    // Progress and new-name events as text, in order: "progress type size" and "new seqNo name".
    QStringList Events;
    int DirUpdates = 0;

    TReadRig() {
        // Not unattended, so tests can check that Drives.Prompts stays empty while a read runs.
        Core.Unattended = false;
        Drives.AnswerPrompts(Core.Events());
        TZWEvents& ev = Core.Events();
        ev.OnMessage = [this](TCustomZipWright*, qint32 id, const QString&) { Ids << id; };
        ev.OnDirUpdate = [this](TCustomZipWright*) { ++DirUpdates; };
        ev.OnProgress = [this](TCustomZipWright*, ProgressType type, const QString&, qint64 size) {
            Events << QStringLiteral("progress %1 %2").arg(int(type)).arg(size);
        };
        ev.OnNewName = [this](TCustomZipWright*, qint32 seqNo, const ZipDirEntry& entry) {
            Events << QStringLiteral("new %1 %2").arg(seqNo).arg(entry.FileName);
        };
    }

    // Lists the file; returns what ReadDirectory returns. ZipFileName as the read leaves it.
    qint32 List(const QString& path) {
        // ZipFileName is the string handed to Read, and the tests see Read change it: a failed
        // read empties it, while a successful or empty read keeps the path.
        ZipFileName = path;
        // Reset clears the previous listing, so one rig can list several files in a row.
        Directory.Reset();
        return Directory.Read(ZipFileName);
    }
    qint32 ListBytes(const QByteArray& bytes, const QString& name = "test.zip") {
        // -1000 marks a failed write, kept apart from the reader's 0 or message ids.
        if (!WriteFile(Root + name, bytes))
            return -1000;
        return List(Root + name);
    }
    Listing Entries() const {
        Listing out;
        // Lists entries in directory order. Each size comes from UncompressedSizeOf, which gives
        // the 64-bit value for a ZIP64 entry.
        for (qint32 i = 0; i < Directory.Count(); ++i)
            out << QStringLiteral("%1=%2")
                       .arg(Directory.Entry(i)->FileName)
                       .arg(UncompressedSizeOf(*Directory.Entry(i)));
        return out;
    }

    QString ZipFileName;
};

Listing TreeListing(const FileTree& tree) {
    Listing out;
    for (const auto& [name, content] : tree)
        out << QStringLiteral("%1=%2").arg(QString::fromStdString(name)).arg(content.size());
    // Sorted, since the tree's order need not match the archive's.
    out.sort();
    return out;
}

// What Python's zipfile lists of the archive; names without the UTF-8 flag are taken as the
// UTF-8 their Unix writer stored.
Listing PythonListing(const QString& archive) {
    QString output;
    // Python's zipfile prints the listing as JSON and skips directories. A name without flag 0x800
    // is turned back into its stored bytes through cp437 and then decoded as UTF-8.
    const int rc = runTool("python3",
                           {"-c",
                            "import json, sys, zipfile\n"
                            "out = []\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                            "    if i.is_dir(): continue\n"
                            "    name = i.filename if i.flag_bits & 0x800 else "
                            "i.orig_filename.encode('cp437').decode('utf-8')\n"
                            "    out.append('%s=%d' % (name, i.file_size))\n"
                            "print(json.dumps(out))\n",
                            archive},
                           QDir::tempPath(), &output);
    Listing out;
    // A failing run becomes a one-line listing holding the output, so the comparison shows the
    // cause.
    if (rc != 0)
        return {QStringLiteral("python failed: ") + output};
    for (const auto& v : QJsonDocument::fromJson(output.toUtf8()).array())
        out << v.toString();
    out.sort();
    return out;
}

// versionMadeBy holds the host in its high byte and the version in its low byte. 20 is host 0,
// version 20; 3 << 8 | 30 is host 3, version 30.
BuiltEntry Entry(const std::string& name, const std::string& data, int versionMadeBy = 20,
                 uint16_t flags = 0) {
    BuiltEntry e{name, data, false, flags};
    e.versionMadeBy = versionMadeBy;
    return e;
}

} // namespace

// Tool-made archives come from Tree, which is written once per run under Work. Every slot builds
// its own TReadRig, so no reader state passes from one test to the next.
class TestZWDirRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void otherToolsArchivesList_data();
    void otherToolsArchivesList();
    void splitSetListsWithoutPrompt();
    void zip64Records_data();
    void zip64Records();
    void zip64SizeField_data();
    void zip64SizeField();
    void archiveCommentIsKept();

    void hostileLayouts_data();
    void hostileLayouts();
    void truncatedDirectoryEmptiesTheName();
    void missingArchiveKeepsTheName();

    void namesAreDecodedOnce_data();
    void namesAreDecodedOnce();
    void archiveCommentIsDecodedByTheLastHost();
    void namesDifferingInCaseAreBothListed();
    void folderEntries_data();
    void folderEntries();

    void selfExtractors();
    void endRecordFacts();

    void progressAndEvents();
    void cancelStopsAfterAnEntry();

private:
    QTemporaryDir Work;
    QString Tree;
};

void TestZWDirRead::initTestCase() {
    Tree = Work.path() + "/tree";
    QVERIFY(writeTree(Tree, sampleTree()));
}

void TestZWDirRead::otherToolsArchivesList_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"zip", "zip-descriptors", "zip-streamed", "7z", "bsdtar"})
        QTest::newRow(kind) << kind;
    QTest::newRow("python") << "python";
}

void TestZWDirRead::otherToolsArchivesList() {
    QFETCH(QString, kind);
    TReadRig rig;
    QString error;
    QString archive;
    if (kind == "python") {
        archive = rig.Root + "python.zip";
        // Python's zipfile stores every file of the tree relative to it; the [2:] drops the
        // leading "./".
        QCOMPARE(runTool("python3",
                         {"-c",
                          "import os, sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    for d, _, files in os.walk('.'):\n"
                          "        for f in files:\n"
                          "            z.write(os.path.join(d, f)[2:])\n",
                          archive},
                         Tree, &error),
                 0);
    } else {
        archive = makeToolArchive(kind, Tree, rig.Root, error);
    }
    QVERIFY2(!archive.isEmpty(), qPrintable(error));
    // A clean listing returns 0 and reports no message at all.
    QCOMPARE(rig.List(archive), 0);
    QVERIFY(rig.Ids.isEmpty());
    Listing listed = rig.Entries();
    listed.sort();
    QCOMPARE(listed, TreeListing(sampleTree()));
    // A successful read keeps the archive path.
    QCOMPARE(rig.ZipFileName, archive);
}

void TestZWDirRead::splitSetListsWithoutPrompt() {
    TReadRig rig;
    QString output;
    // -s 64k splits the archive into 64 KiB parts, set.z01 upward, with set.zip holding the end.
    QCOMPARE(runTool("zip", {"-r", "-q", "-s", "64k", rig.Root + "set.zip", "."}, Tree, &output),
             0);
    QVERIFY2(QFile::exists(rig.Root + "set.z01"), "zip wrote no split set");
    QCOMPARE(rig.List(rig.Root + "set.zip"), 0);
    Listing listed = rig.Entries();
    listed.sort();
    // Python reads the split set as one archive, so its listing serves as the reference.
    QCOMPARE(listed, PythonListing(rig.Root + "set.zip"));
    QVERIFY(rig.Archive.IsSpanned);
    QVERIFY(rig.Archive.LastDisk > 0);
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QVERIFY(rig.Ids.isEmpty());
}

void TestZWDirRead::zip64Records_data() {
    QTest::addColumn<QString>("script"); // writes the archive "$0" in the tree
    QTest::addColumn<QList<qint32>>("ids");
    QTest::addColumn<bool>("listed");
    // zip reading standard input writes ZIP64 records in front of the end record, although
    // every classic value is real.
    QTest::newRow("standard input") << "printf x | zip -q - - > \"$0\"" << QList<qint32>{} << true;
    QTest::newRow("standard input and files")
        << "printf x | zip -q - - a.txt sub/b.bin > \"$0\"" << QList<qint32>{} << true;
    QTest::newRow("files only, to standard output")
        << "zip -q - a.txt sub/b.bin > \"$0\"" << QList<qint32>{} << true;
    // The records' stated offset then misses them by the prefix.
    QTest::newRow("standard input, data in front")
        << "printf x | zip -q - - > \"$0.part\" && "
           "{ head -c 1000 sub/b.bin; cat \"$0.part\"; } > \"$0\""
        << QList<qint32>{10203} << true;
    // Placeholders in the classic record: only the ZIP64 record holds the values. zip -fz puts
    // every size in the entries' ZIP64 fields too.
    QTest::newRow("zip -fz") << "zip -q -fz -r \"$0\" ." << QList<qint32>{} << true;
    // 1000 bytes of sub/b.bin in front shift every record. The read reports 10203 but still finds
    // and lists all entries.
    QTest::newRow("zip -fz, data in front")
        << "zip -q -fz -r \"$0.part\" . && { head -c 1000 sub/b.bin; cat \"$0.part\"; } > \"$0\""
        << QList<qint32>{10203} << true;
    // 65536 entries exceed the 16-bit count that the classic end record can hold.
    QTest::newRow("more than 65535 entries")
        << "python3 -c 'import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
           "    for i in range(65536): z.writestr(str(i), b\"\")' \"$0\""
        << QList<qint32>{} << true;
    // The classic record sends the reader to a ZIP64 record that is not there.
    QTest::newRow("zip -fz, ZIP64 record spoilt")
        << "zip -q -fz -r \"$0\" . && python3 -c 'import sys\n"
           "d = bytearray(open(sys.argv[1], \"rb\").read())\n"
           "i = d.rfind(b\"PK\\x06\\x06\")\n"
           "d[i:i + 4] = b\"XXXX\"\n"
           "open(sys.argv[1], \"wb\").write(d)' \"$0\""
        << QList<qint32>{11011} << false;
}

void TestZWDirRead::zip64Records() {
    QFETCH(QString, script);
    QFETCH(QList<qint32>, ids);
    QFETCH(bool, listed);
    TReadRig rig;
    const QString archive = rig.Root + "zip64.zip";
    QString output;
    QCOMPARE(runTool("sh", {"-c", script, archive}, Tree, &output), 0);
    // The read returns the last message reported, or 0 when none was reported.
    QCOMPARE(rig.List(archive), ids.isEmpty() ? 0 : ids.last());
    QCOMPARE(rig.Ids, ids);
    if (listed) {
        const Listing python = PythonListing(archive);
        QVERIFY2(!python.isEmpty() && !python.first().startsWith("python failed"),
                 qPrintable(python.value(0)));
        Listing entries = rig.Entries();
        entries.sort();
        QCOMPARE(entries, python);
        QCOMPARE(rig.ZipFileName, archive);
    } else {
        QCOMPARE(rig.Directory.Count(), 0);
        // In the spoilt row, the last "PK\x06\x06" signature is overwritten. The read then fails
        // with 11011, empties the name and leaves its error text in Core.ErrMessage.
        QVERIFY(rig.ZipFileName.isEmpty());
        QCOMPARE(rig.Core.ErrMessage,
                 QStringLiteral("Error while reading the End Of Central Directory"));
    }
}

void TestZWDirRead::zip64SizeField_data() {
    QTest::addColumn<quint32>("sizeField");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("listed");
    const QByteArray big("\x00\x00\x00\x20\x01\x00\x00\x00", 8); // 4,831,838,208
    const QByteArray compressed("\x05\x00\x00\x00\x00\x00\x00\x00", 8);
    const QByteArray timeBlock("UT\x05\x00\x01\x00\x00\x00\x00", 9);
    // Extra block tag 0x0001 with length 8 holds the 64-bit size, low byte first.
    QTest::newRow("size in the ZIP64 field")
        << 0xFFFFFFFFu << QByteArray("\x01\x00\x08\x00", 4) + big << "big.bin=4831838208";
    // A "UT" block of 5 data bytes comes first. The ZIP64 block then holds 16 bytes: the
    // uncompressed size, then the compressed size.
    QTest::newRow("ZIP64 field after another block")
        << 0xFFFFFFFFu << timeBlock + QByteArray("\x01\x00\x10\x00", 4) + big + compressed
        << "big.bin=4831838208";
    // The field holds only the values whose classic field is the placeholder: here the
    // compressed size, which is no uncompressed size.
    QTest::newRow("classic size real")
        << 5u << QByteArray("\x01\x00\x08\x00", 4) + big << "big.bin=5";
    // Nothing better is known than the placeholder.
    QTest::newRow("no ZIP64 field") << 0xFFFFFFFFu << timeBlock << "big.bin=4294967295";
    // A length of 4 is too short for the 8-byte size, so the placeholder 4294967295 stays.
    QTest::newRow("ZIP64 field too short")
        << 0xFFFFFFFFu << QByteArray("\x01\x00\x04\x00", 4) + big.left(4) << "big.bin=4294967295";
    // A length of 16 claims more bytes than the 8 that follow, so the field is not used.
    QTest::newRow("ZIP64 field past the extra field")
        << 0xFFFFFFFFu << QByteArray("\x01\x00\x10\x00", 4) + big << "big.bin=4294967295";
}

void TestZWDirRead::zip64SizeField() {
    QFETCH(quint32, sizeField);
    QFETCH(QByteArray, extra);
    QFETCH(QString, listed);
    BuiltEntry entry("big.bin", "hello");
    entry.declaredSize = sizeField;
    entry.centralExtra = extra.toStdString();
    TReadRig rig;
    // Only the second entry's central header carries sizeField and extra; the first entry is
    // ordinary.
    QCOMPARE(rig.ListBytes(Bytes(buildArchive({{"small.txt", "ordinary"}, entry}))), 0);
    QCOMPARE(rig.Entries(), (Listing{"small.txt=8", listed}));
    // UncompressedSize keeps the 32-bit field as stored; only UncompressedSizeOf takes the ZIP64
    // value.
    QCOMPARE(rig.Directory.Entry(1)->UncompressedSize, sizeField);
}

void TestZWDirRead::archiveCommentIsKept() {
    TReadRig rig;
    const QString archive = rig.Root + "commented.zip";
    QString output;
    // zip -z reads the comment from standard input up to a line holding only "."; the newline
    // before that line is not kept.
    QCOMPARE(runTool("sh",
                     {"-c", "printf 'backup of opera\\n.\\n' | zip -q -z -r \"$0\" .", archive},
                     Tree, &output),
             0);
    QCOMPARE(rig.List(archive), 0);
    QCOMPARE(rig.Directory.ArchiveComment, QStringLiteral("backup of opera"));
    QCOMPARE(rig.Archive.RawComment, QByteArray("backup of opera"));
}

void TestZWDirRead::hostileLayouts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::addColumn<int>("count");

    const BuiltArchive good = buildArchive({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    const QByteArray goodBytes = Bytes(good);
    const QList<qint32> notValid{11036};

    // Below 22 bytes no end record fits, and 22 bytes without its signature are not an archive
    // either; all three rows give 11036.
    QTest::newRow("0 bytes") << QByteArray() << notValid << 0;
    QTest::newRow("21 bytes") << goodBytes.right(21) << notValid << 0;
    QTest::newRow("22 bytes, no record") << QByteArray(22, 'P') << notValid << 0;
    // A bare end record with no entries is a valid empty archive.
    QTest::newRow("22 bytes, empty archive") << Bytes(buildArchive({})) << QList<qint32>{} << 0;
    // The records claim a directory that the file has no room for: refused before any read.
    QTest::newRow("end record alone") << goodBytes.right(22) << QList<qint32>{11011} << 0;

    BuiltArchive commentPast = good;
    // End-record offset 20 holds the comment length, and the 100 bytes it claims do not exist.
    commentPast.put16(commentPast.endRecord + 20, 100);
    QTest::newRow("comment past the end") << Bytes(commentPast) << notValid << 0;

    // A comment whose tail looks like an end record of an empty archive.
    const BuiltArchive fakeInComment =
        buildArchive({{"a.txt", "alpha"}}, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // Even with a real archive in front, the fake empty-archive record at the tail leads to 10203
    // and no entries.
    QTest::newRow("record inside the comment") << Bytes(fakeInComment) << QList<qint32>{10203} << 0;

    const BuiltArchive first = buildArchive({{"first.txt", "1"}});
    // The first archive's records sit in the middle of the file. The read reports 10203 but lists
    // the two entries of the second, good archive.
    QTest::newRow("two archives joined") << Bytes(first) + goodBytes << QList<qint32>{10203} << 2;

    BuiltArchive tooMany = good;
    // Offsets 8 and 10 hold the entry counts on this disk and in total. 50 is more than the
    // directory holds, which gives 11013.
    tooMany.put16(tooMany.endRecord + 8, 50);
    tooMany.put16(tooMany.endRecord + 10, 50);
    QTest::newRow("count past the directory") << Bytes(tooMany) << QList<qint32>{11013} << 0;

    BuiltArchive hugeSize = good;
    // Offset 12 holds the directory size and offset 16 its start. Either one beyond the file gives
    // 11011 before any entry is read.
    hugeSize.put32(hugeSize.endRecord + 12, 0xFFFFFF00u);
    QTest::newRow("directory size past the file") << Bytes(hugeSize) << QList<qint32>{11011} << 0;

    BuiltArchive hugeOffset = good;
    hugeOffset.put32(hugeOffset.endRecord + 16, 0xFFFFFFF0u);
    QTest::newRow("directory offset past the file")
        << Bytes(hugeOffset) << QList<qint32>{11011} << 0;

    BuiltArchive extraPast = good;
    // Central-header offset 30 holds the second entry's extra-field length. 60000 runs past the
    // file, which gives 10201, and only the first entry is kept.
    extraPast.put16(extraPast.centralOffsets[1] + 30, 60000);
    QTest::newRow("extra field past the end") << Bytes(extraPast) << QList<qint32>{10201} << 1;

    BuiltArchive commentFieldPast = good;
    // Offset 32 holds the entry-comment length; running past the file gives 11022, and one entry
    // is kept.
    commentFieldPast.put16(commentFieldPast.centralOffsets[1] + 32, 60000);
    QTest::newRow("entry comment past the end")
        << Bytes(commentFieldPast) << QList<qint32>{11022} << 1;

    const std::string name259(259, 'n');
    // 259 name bytes are accepted, while 260 give 11017 and an empty listing.
    QTest::newRow("name of 259 bytes")
        << Bytes(buildArchive({{name259, "x"}})) << QList<qint32>{} << 1;
    const std::string name260(260, 'n');
    QTest::newRow("name of 260 bytes")
        << Bytes(buildArchive({{name260, "x"}})) << QList<qint32>{11017} << 0;

    BuiltArchive badSignature = good;
    // A wrong signature on the second header stops the read with 11015 after the first entry.
    badSignature.put32(badSignature.centralOffsets[1], 0x12345678);
    QTest::newRow("central signature wrong") << Bytes(badSignature) << QList<qint32>{11015} << 1;

    BuiltArchive otherDisk = good;
    // Offset 6 names the disk that holds the directory; 1 in a single file gives 11001.
    otherDisk.put16(otherDisk.endRecord + 6, 1);
    QTest::newRow("directory on another disk") << Bytes(otherDisk) << QList<qint32>{11001} << 0;

    BuiltArchive noClosingRecord = good;
    // Makes the directory size two bytes short of the end record, which gives 10203, then 11015,
    // and keeps no entry.
    noClosingRecord.put32(noClosingRecord.endRecord + 12,
                          uint32_t(noClosingRecord.endRecord - noClosingRecord.centralStart - 2));
    QTest::newRow("directory shorter than said")
        << Bytes(noClosingRecord) << QList<qint32>{10203, 11015} << 0;
}

void TestZWDirRead::hostileLayouts() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint32>, ids);
    QFETCH(int, count);
    TReadRig rig;
    // The return value is not checked here; the messages and the count show what happened.
    rig.ListBytes(bytes);
    QCOMPARE(rig.Ids, ids);
    QCOMPARE(rig.Directory.Count(), count);
    // Exactly one directory update per read, whether the read succeeded or not.
    QCOMPARE(rig.DirUpdates, 1);
    QVERIFY(rig.Drives.Prompts.isEmpty());
    // No archive handle is left open after the read.
    QVERIFY(!rig.Archive.ArchiveHandle);
}

void TestZWDirRead::truncatedDirectoryEmptiesTheName() {
    BuiltArchive cut = buildArchive({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    // The third central header is gone; the end record still counts three entries.
    cut.put32(cut.endRecord + 12, uint32_t(cut.centralOffsets[2] - cut.centralStart));
    QByteArray bytes = Bytes(cut);
    const qsizetype third = qsizetype(cut.centralOffsets[2]);
    bytes.remove(third, qsizetype(cut.endRecord) - third);
    TReadRig rig;
    // The count of three finds only two headers, which gives 11013 and empties the name.
    QCOMPARE(rig.ListBytes(bytes), 11013);
    QCOMPARE(rig.Ids, QList<qint32>{11013});
    QVERIFY(rig.ZipFileName.isEmpty());
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QCOMPARE(rig.DirUpdates, 1);
}

void TestZWDirRead::missingArchiveKeepsTheName() {
    TReadRig rig;
    // A file that does not exist lists as empty with 0 and keeps its name.
    QCOMPARE(rig.List(rig.Root + "new.zip"), 0);
    QCOMPARE(rig.ZipFileName, rig.Root + "new.zip");
    QVERIFY(rig.Ids.isEmpty());
    QCOMPARE(rig.DirUpdates, 1);
    // An empty name also returns 0 and still fires one update.
    QCOMPARE(rig.List(QString()), 0);
    QVERIFY(rig.Ids.isEmpty());
    QCOMPARE(rig.DirUpdates, 2);
}

void TestZWDirRead::namesAreDecodedOnce_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("versionMadeBy");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("expected");
    // ue is ü; kept is the name whose byte 0xFC could not be decoded, held as U+DCFC.
    const QString ue = QString::fromUtf8("\xC3\xBC");
    const QString kept = QString(QChar(0xDCFC)) + ".txt";
    // Host 0 names use code page 437, where 0x81 is ü.
    QTest::newRow("host 0, code page 437")
        << QByteArray("\x81.txt") << 20 << 0 << int(CodePageOpts::cpAuto) << ue + ".txt";
    // Flag 0x800 marks a name as UTF-8, even for host 0.
    QTest::newRow("host 0, UTF-8 flag")
        << QByteArray("\xC3\xBC.txt") << 20 << 0x800 << int(CodePageOpts::cpAuto) << ue + ".txt";
    QTest::newRow("host 3, UTF-8") << QByteArray("\xC3\xBC.txt") << (3 << 8 | 30) << 0
                                   << int(CodePageOpts::cpAuto) << ue + ".txt";
    // A Unix name that is not UTF-8 keeps its bytes; the byte travels as U+DC00 plus its value.
    QTest::newRow("host 3, not UTF-8")
        << QByteArray("\xFC.txt") << (3 << 8 | 30) << 0 << int(CodePageOpts::cpAuto) << kept;
    QTest::newRow("host 3, not UTF-8, cpNone")
        << QByteArray("\xFC.txt") << (3 << 8 | 30) << 0 << int(CodePageOpts::cpNone) << kept;
    // Host 11 at version 20 reads names as Latin-1, where 0xFC is ü. At version 50 the same host
    // uses code page 437.
    QTest::newRow("NTFS 2.0, Latin-1") << QByteArray("\xFC.txt") << (11 << 8 | 20) << 0
                                       << int(CodePageOpts::cpAuto) << ue + ".txt";
    // cpNone decodes these valid UTF-8 bytes of host 0 as UTF-8, and the HPFS name 0x81 as code
    // page 437.
    QTest::newRow("host 0, cpNone")
        << QByteArray("\xC3\xBC.txt") << 20 << 0 << int(CodePageOpts::cpNone) << ue + ".txt";
    QTest::newRow("HPFS, cpNone") << QByteArray("\x81.txt") << (6 << 8 | 20) << 0
                                  << int(CodePageOpts::cpNone) << ue + ".txt";
    QTest::newRow("NTFS 5.0") << QByteArray("\x81.txt") << (11 << 8 | 50) << 0
                              << int(CodePageOpts::cpAuto) << ue + ".txt";
    // cpOEM applies code page 437 even to a Unix name.
    QTest::newRow("cpOEM on Unix")
        << QByteArray("\x81.txt") << (3 << 8 | 30) << 0 << int(CodePageOpts::cpOEM) << ue + ".txt";
    // Host 0 names have their backslashes turned into slashes.
    QTest::newRow("backslashes") << QByteArray("dir\\sub\\f.txt") << 20 << 0
                                 << int(CodePageOpts::cpAuto) << "dir/sub/f.txt";
    // On Unix a name may hold "\\" and ":" like any other character.
    QTest::newRow("host 3, backslash and colon")
        << QByteArray("dir\\sub\\c:f.txt") << (3 << 8 | 30) << 0 << int(CodePageOpts::cpAuto)
        << "dir\\sub\\c:f.txt";
}

void TestZWDirRead::namesAreDecodedOnce() {
    QFETCH(QByteArray, raw);
    QFETCH(int, versionMadeBy);
    QFETCH(int, flags);
    QFETCH(int, codePage);
    QFETCH(QString, expected);
    TReadRig rig;
    rig.Directory.CodePage = CodePageOpts(codePage);
    BuiltEntry entry = Entry(raw.toStdString(), "x", versionMadeBy, uint16_t(flags));
    // The comment gets the same bytes, so it can be checked against the same decoding rule.
    entry.comment = raw.toStdString();
    QCOMPARE(rig.ListBytes(Bytes(buildArchive({entry}))), 0);
    QCOMPARE(rig.Directory.Count(), 1);
    QCOMPARE(rig.Directory.Entry(0)->FileName, expected);
    // No byte may turn into the replacement character U+FFFD.
    QVERIFY(!rig.Directory.Entry(0)->FileName.contains(QChar::ReplacementCharacter));
    // The comment follows the name's rule, but it is text: a byte a name keeps is read as
    // Latin-1 there. Only folders are separated in names.
    QString comment = raw.contains('\\') ? QString::fromLatin1(raw) : expected;
    // Maps each kept byte U+DC80..U+DCFF back to its Latin-1 character: U+DCFC becomes U+00FC, ü.
    for (QChar& c : comment) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar(c.unicode() - 0xDC00);
    }
    QCOMPARE(rig.Directory.Entry(0)->FileComment, comment);
}

void TestZWDirRead::archiveCommentIsDecodedByTheLastHost() {
    TReadRig rig;
    // The last entry from a host other than 0 is an NTFS 5.0 one: its comment rule is code
    // page 437 even with cpNone.
    rig.Directory.CodePage = CodePageOpts::cpNone;
    // a.txt is host 11, version 50, and b.txt is host 0. In code page 437, 0x82 is é.
    const BuiltArchive a =
        buildArchive({Entry("a.txt", "1", 11 << 8 | 50), Entry("b.txt", "2", 20)}, "caf\x82");
    QCOMPARE(rig.ListBytes(Bytes(a)), 0);
    QCOMPARE(rig.Directory.ArchiveComment, QString::fromUtf8("caf\xC3\xA9"));
    // HostSystem and HostVersion come from that NTFS 5.0 entry, not from the archive's last entry.
    QCOMPARE(rig.Directory.HostSystem, quint8(11));
    QCOMPARE(rig.Directory.HostVersion, quint8(50));
}

void TestZWDirRead::namesDifferingInCaseAreBothListed() {
    TReadRig rig;
    // Two names that differ only in case are both kept; their sizes, 1 and 2, tell them apart.
    QCOMPARE(rig.ListBytes(Bytes(buildArchive({{"Mail/A.txt", "1"}, {"MAIL/a.TXT", "22"}}))), 0);
    QCOMPARE(rig.Entries(), (Listing{"Mail/A.txt=1", "MAIL/a.TXT=2"}));
    // FindName ignores case and returns the first of the two.
    QCOMPARE(rig.Directory.FindName("mail/a.txt"), rig.Directory.Entry(0));
}

void TestZWDirRead::folderEntries_data() {
    QTest::addColumn<bool>("useDirOnlyEntries");
    QTest::addColumn<Listing>("listed");
    QTest::addColumn<int>("dropped");
    // Without folder entries, "skin/" and "empty/" are dropped and counted. With them, all three
    // entries stay, each folder with size 0.
    QTest::newRow("dropped") << false << Listing{"skin/a.ini=1"} << 2;
    QTest::newRow("kept") << true << Listing{"skin/=0", "skin/a.ini=1", "empty/=0"} << 0;
}

void TestZWDirRead::folderEntries() {
    QFETCH(bool, useDirOnlyEntries);
    QFETCH(Listing, listed);
    QFETCH(int, dropped);
    TReadRig rig;
    rig.Directory.UseDirOnlyEntries = useDirOnlyEntries;
    // The backslash in "skin\\a.ini" is listed as a slash.
    QCOMPARE(
        rig.ListBytes(Bytes(buildArchive({{"skin/", ""}, {"skin\\a.ini", "1"}, {"empty/", ""}}))),
        0);
    QCOMPARE(rig.Entries(), listed);
    QCOMPARE(rig.Directory.DroppedDirs, dropped);
    // seqNo is the entry's place in the archive, 2, even though the folder before it was dropped.
    if (!useDirOnlyEntries)
        QVERIFY(rig.Events.contains("new 2 skin/a.ini"));

    TReadRig foldersOnly;
    foldersOnly.Directory.UseDirOnlyEntries = useDirOnlyEntries;
    QCOMPARE(foldersOnly.ListBytes(Bytes(buildArchive({{"a/", ""}, {"a/b/", ""}}))), 0);
    // When folders are dropped, an archive of folders alone lists as empty without error.
    QCOMPARE(foldersOnly.Directory.Count(), useDirOnlyEntries ? 2 : 0);
}

void TestZWDirRead::selfExtractors() {
    TReadRig rig;
    QString error;
    const QString zip = makeToolArchive("zip", Tree, rig.Root, error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    QFile in(zip);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Puts 4002 bytes of stub in front. The archive's offsets still count from its own start, so
    // every one is 4002 short.
    QByteArray stub("MZ");
    stub += QByteArray(4000, '\x90');
    const QString exe = rig.Root + "setup.exe";
    QVERIFY(WriteFile(exe, stub + in.readAll()));
    in.close();

    QCOMPARE(ProbeArchive(zip), 0xF2);
    const qint32 probe = ProbeArchive(exe);
    // Apart from the pfCentralFound flag, the unadjusted file probes exactly as
    // ProbeSelfExtractor.
    QCOMPARE(probe & ~pfCentralFound, ProbeSelfExtractor);
    // An unadjusted self-extractor is read through the archive beside it.
    QFile::remove(rig.Root + "setup.zip");
    QCOMPARE(rig.List(exe), 0);
    QCOMPARE(rig.Directory.Count(), 0);
    QCOMPARE(rig.ZipFileName, exe);

    // zip -A adjusts the offsets for the stub, after which the whole tree is listed.
    QCOMPARE(runTool("zip", {"-q", "-A", exe}, rig.Root, &error), 0);
    QCOMPARE(ProbeArchive(exe), 0xF1);
    QCOMPARE(rig.List(exe), 0);
    QVERIFY(rig.Ids.isEmpty());
    QCOMPARE(rig.Directory.Count(), int(sampleTree().size()));

    QCOMPARE(ProbeArchive(rig.Root + "absent.zip"), ProbeCannotOpen);
    // WriteFile truncates, so short.bin holds only the bytes just written. Two bytes probe as 0,
    // while four bytes starting with MZ probe as an executable.
    QVERIFY(WriteFile(rig.Root + "short.bin", "MZ"));
    QCOMPARE(ProbeArchive(rig.Root + "short.bin"), 0);
    QVERIFY(WriteFile(rig.Root + "short.bin", "MZ\x90\x90"));
    QCOMPARE(ProbeArchive(rig.Root + "short.bin"), int(pfExecutable));
}

void TestZWDirRead::endRecordFacts() {
    TReadRig rig;
    const std::string comment(100, 'c');
    const QByteArray commented = Bytes(buildArchive({{"a.txt", "alpha"}}, comment));
    QVERIFY(WriteFile(rig.Root + "c.zip", commented));
    QCOMPARE(ProbeArchive(rig.Root + "c.zip"), 0xF2);
    rig.Archive.OpenFileName = rig.Root + "c.zip";
    TZWEndRecord record;
    // ReadEndRecord reads the end record of OpenFileName directly, without listing the archive.
    QVERIFY(rig.Archive.ReadEndRecord(record, false));
    QCOMPARE(rig.Archive.RawComment, QByteArray::fromStdString(comment));
    QCOMPARE(rig.Archive.FileSize, quint32(commented.size()));
    // 22 bytes of end record plus the 100-byte comment place the record 122 bytes before the end
    // of the file.
    QCOMPARE(rig.Archive.EndRecordPos, quint32(commented.size() - 122));

    QStringList reports;
    // With Verbose set, the garbage warning arrives as text through this OnMessage.
    rig.Core.Verbose = true;
    rig.Core.Events().OnMessage = [&](TCustomZipWright*, qint32, const QString& text) {
        reports << text;
    };
    QVERIFY(WriteFile(rig.Root + "g.zip", commented + QByteArray(10, 'g')));
    // Bytes after the end record clear pfEndsFile.
    QCOMPARE(ProbeArchive(rig.Root + "g.zip") & pfEndsFile, 0);
    rig.Archive.OpenFileName = rig.Root + "g.zip";
    QVERIFY(rig.Archive.ReadEndRecord(record, false));
    // FileSize ends where the comment ends, leaving out the 10 bytes of garbage.
    QCOMPARE(rig.Archive.FileSize, quint32(commented.size()));
    QCOMPARE(reports, QStringList{"Warning - Garbage at the end of the zipfile!"});
    // Closes the archive before the rig goes away.
    rig.Archive.CloseArchive();
}

void TestZWDirRead::progressAndEvents() {
    TReadRig rig;
    QCOMPARE(rig.ListBytes(Bytes(buildArchive({{"a.txt", "1"}, {"d/", ""}, {"d/b.txt", "22"}}))),
             0);
    // The read first reports progress 5 with the entry count, then one progress 6 of 1 per entry,
    // with a new-name event before it for each kept file, numbered by its place in the archive.
    // The folder "d/" gives progress without a name, and progress 2 with 0 ends the read.
    QCOMPARE(rig.Events, (QStringList{"progress 5 3", "new 1 a.txt", "progress 6 1", "progress 6 1",
                                      "new 3 d/b.txt", "progress 6 1", "progress 2 0"}));
    QCOMPARE(rig.Host.CursorDepth, 0);
    QCOMPARE(rig.DirUpdates, 1);

    rig.Events.clear();
    // 30 bytes of 'x' are not an archive, so no progress or name events fire at all.
    rig.ListBytes(QByteArray(30, 'x'));
    QVERIFY(rig.Events.isEmpty());

    rig.Events.clear();
    BuiltArchive bad = buildArchive({{"a.txt", "1"}});
    // With a zero signature on the only central header, the read still starts and ends its
    // progress but lists nothing.
    bad.put32(bad.centralOffsets[0], 0);
    rig.ListBytes(Bytes(bad));
    QCOMPARE(rig.Events, (QStringList{"progress 5 1", "progress 2 0"}));
}

void TestZWDirRead::cancelStopsAfterAnEntry() {
    TReadRig rig;
    rig.Core.Events().OnNewName = [&](TCustomZipWright*, qint32, const ZipDirEntry&) {
        // Cancel is set when the first entry is announced, so that entry stays and the second is
        // never added.
        rig.Core.Cancel = true;
    };
    // 11007 is "User canceled operation", and the cancelled read empties the name.
    QCOMPARE(rig.ListBytes(Bytes(buildArchive({{"a.txt", "1"}, {"b.txt", "2"}}))), 11007);
    QCOMPARE(rig.Directory.Count(), 1);
    QVERIFY(rig.ZipFileName.isEmpty());
    QCOMPARE(rig.Ids, QList<qint32>{11007});
}

QTEST_GUILESS_MAIN(TestZWDirRead)
#include "tst_zwdirread.moc"
