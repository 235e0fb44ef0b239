// Joining multi-volume sets made by zip -s into one archive, judged by unzip, and the entry
// table that matches local headers to central ones.
#include "SpanningJudges.h"
#include "TestFiles.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDataList.h"
#include "ZWFakeDrives.h"
#include "ZWJoin.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a tool in Folder; its exit code, or -1 when it did not run. Input goes to its stdin.
int Run(const QString& folder, const QString& program, const QStringList& arguments,
        const QByteArray& input = {}) {
    // If the program cannot start, for example when it is not installed, the result is -1 after
    // waitForStarted.
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // Closing the write channel gives the tool end of input after Input, so a tool that reads
    // stdin does not wait forever.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every file below Folder with its content, by relative name.
QMap<QString, QByteArray> FilesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return files;
}

// A core that answers prompts through the fake drives and logs the id of every message that is
// not progress ("Copying: ..." comes with id 0).
struct TJoinRig {
    // Source and Output use Dir, and Archive uses Core, so these members must keep their
    // declaration order.
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    QList<qint32> Ids;
    QString Source = Dir.filePath("source");
    QString Output = Dir.filePath("joined.zip");

    TJoinRig() {
        Core.Unattended = false;
        Drives.AnswerPrompts(Core.Events());
        Core.Events().OnMessage = [this](TCustomZipWright*, qint32 id, const QString&) {
            if (id != 0)
                Ids << id;
        };
        QDir().mkpath(Source);
    }

    // Splits the files of Source into a set named Name on Root with zip -s; Extra are further
    // zip options.
    bool MakeSet(const QString& root, const QString& name, const QStringList& extra = {}) {
        // -s 64k splits at 64 KiB. Random data hardly compresses, so 100000 random bytes end up in
        // set.z01 and set.zip. "." archives all of Source because Run starts zip in Source.
        QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-s"),
                                 QStringLiteral("64k")};
        arguments << extra << root + name << QStringLiteral(".");
        // -sp pauses after every split and waits for a line.
        return Run(Source, QStringLiteral("zip"), arguments, QByteArray(200, '\n')) == 0;
    }

    qint32 Join(const QString& setName) {
        TZWSetJoiner joiner(Core, Archive);
        // A new joiner is used for each call. Output is passed as a variable: the failure tests
        // find it emptied, and given a folder it receives the new file's name.
        return joiner.ReadSpan(setName, Output);
    }

    // The joined archive passes unzip -t and gives back the source's files byte for byte.
    void VerifyJoined() {
        QCOMPARE(Run(Dir.path(), QStringLiteral("unzip"), {QStringLiteral("-tq"), Output}), 0);
        const QString out = Dir.filePath("extracted");
        QCOMPARE(Run(Dir.path(), QStringLiteral("unzip"),
                     {QStringLiteral("-q"), Output, QStringLiteral("-d"), out}),
                 0);
        // The extracted files must match Source in names and bytes, folders below it included.
        QCOMPARE(FilesBelow(out), FilesBelow(Source));
    }
};

// This reads little-endian, from the highest byte down. The bytes 50 4B 05 06 give 0x06054B50, the
// end-record signature checked later.
quint32 Get32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// The first byte is the low one, so the bytes 08 00 give 8.
quint16 Get16(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

} // namespace

class TestZWJoin : public QObject {
    Q_OBJECT
private slots:
    void joinsSetsMadeByZip_data();
    void joinsSetsMadeByZip();
    void joinedEndRecordDescribesOneDisk();
    void namedOutputIsReusedAndANewOneIsPrivate();
    void volumesOnRemovableDisksAreAskedForInTurn();

    void missingMarkerFailsAndLeavesNoOutput();
    void zip64SetIsRefusedWithItsReason();
    void localNames_data();
    void localNames();
    void truncatedLastVolumeAsksNoMoreThanOnce();
    void missingSetIsReportedOnce();

    void entriesOfTheSameNameKeepTheirOwnPlaces();

    void volumeNamesInAnyCase_data();
    void volumeNamesInAnyCase();
    void centralHeaderRunningIntoTheEndRecord();
};

void TestZWJoin::joinsSetsMadeByZip_data() {
    QTest::addColumn<int>("kind");
    // 0 crosses one boundary with 100000 random bytes. 1 stores 300000 bytes with -0, so about 4.6
    // volumes' worth makes five volumes and four boundaries. 2 has 900 entries whose directory no
    // longer fits one volume. 3 uses pause mode.
    QTest::newRow("data across one boundary") << 0;
    QTest::newRow("data across four boundaries") << 1;
    QTest::newRow("central directory over two volumes") << 2;
    QTest::newRow("data descriptors with size 0") << 3;
    QTest::newRow("archive comment and folders") << 4;
}

void TestZWJoin::joinsSetsMadeByZip() {
    QFETCH(int, kind);
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QStringList extra;
    switch (kind) {
    case 0:
        QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 1)));
        break;
    case 1:
        QVERIFY(WriteFile(rig.Source + "/big.bin", RandomBytes(300000, 2)));
        QVERIFY(WriteFile(rig.Source + "/small.txt", "small"));
        extra << QStringLiteral("-0");
        break;
    case 2:
        for (int i = 0; i < 900; ++i)
            QVERIFY(WriteFile(rig.Source + QStringLiteral("/many/file%1.txt").arg(i),
                              QByteArray::number(i)));
        break;
    case 3:
        QVERIFY(WriteFile(rig.Source + "/big.bin", RandomBytes(200000, 3)));
        QVERIFY(WriteFile(rig.Source + "/text.txt", QByteArray(50000, 'x')));
        extra << QStringLiteral("-sp");
        break;
    case 4:
        QVERIFY(WriteFile(rig.Source + "/a/b/deep.bin", RandomBytes(90000, 4)));
        QVERIFY(WriteFile(rig.Source + "/a/empty.txt", {}));
        break;
    }
    if (kind == 4) {
        QProcess zip;
        zip.setWorkingDirectory(rig.Source);
        // With -z, zip reads the comment from stdin up to a line holding only ".", which is
        // written just below.
        zip.start("zip", {"-q", "-r", "-s", "64k", "-z", root + "set.zip", "."});
        QVERIFY(zip.waitForStarted());
        zip.write("a comment for the set\n.\n");
        zip.closeWriteChannel();
        QVERIFY(zip.waitForFinished());
        QCOMPARE(zip.exitCode(), 0);
    } else {
        QVERIFY(rig.MakeSet(root, "set.zip", extra));
    }
    QVERIFY(QFile::exists(root + "set.z01"));
    if (kind == 3) {
        // The local header of the first entry holds 0 for its size, with bit 3 set.
        const QByteArray first = ReadFile(root + "set.z01");
        // set.z01 starts with a 4-byte split marker. In the local header after it, the flags are
        // at offset 6, and bit 0x08 announces a data descriptor, and the compressed size is at 18.
        QVERIFY(Get16(first, 4 + 6) & 0x08);
        QCOMPARE(Get32(first, 4 + 18), 0u);
    }

    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrJoined));
    // A fixed drive holds every volume, so the join raises no message other than progress and no
    // prompt for a disk.
    QCOMPARE(rig.Ids, QList<qint32>());
    QVERIFY(rig.Drives.Prompts.isEmpty());
    rig.VerifyJoined();
    if (kind == 4)
        QVERIFY(ReadFile(rig.Output).endsWith("a comment for the set"));
}

void TestZWJoin::joinedEndRecordDescribesOneDisk() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    for (int i = 0; i < 600; ++i)
        QVERIFY(WriteFile(rig.Source + QStringLiteral("/f%1.txt").arg(i), RandomBytes(200, i)));
    QVERIFY(rig.MakeSet(root, "set.zip"));
    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrJoined));
    QVERIFY(rig.Archive.LastDisk > 0);
    const QByteArray joined = ReadFile(rig.Output);
    // With no comment the end record is its last 22 bytes. At +4 and +6 are the disk numbers,
    // which must be 0 for one disk. At +8 and +10 are the entry counts on this disk and in all. At
    // +12 is the directory size and at +16 its offset.
    const qsizetype end = joined.size() - 22;
    QCOMPARE(Get32(joined, end), 0x06054B50u);
    QCOMPARE(Get16(joined, end + 4), quint16(0));
    QCOMPARE(Get16(joined, end + 6), quint16(0));
    QCOMPARE(Get16(joined, end + 8), quint16(600));
    QCOMPARE(Get16(joined, end + 10), quint16(600));
    const quint32 size = Get32(joined, end + 12);
    // The directory must sit right before the end record, so its offset is end minus size.
    QCOMPARE(Get32(joined, end + 16), quint32(end - size));
    // The volumes are closed; the set keeps the last volume's date.
    QVERIFY(!rig.Archive.ArchiveHandle);
    QCOMPARE(QFileInfo(rig.Output).lastModified(), QFileInfo(root + "set.zip").lastModified());
}

void TestZWJoin::namedOutputIsReusedAndANewOneIsPrivate() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 5)));
    QVERIFY(rig.MakeSet(root, "set.zip"));

    // A given file is truncated in place: its permissions stay.
    QVERIFY(WriteFile(rig.Output, QByteArray(500000, 'o')));
    QFile(rig.Output).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrJoined));
    // Masking with 0x0077 keeps the group and other bits. None may be set, so the owner-only
    // permissions survive the join.
    QCOMPARE(QFile(rig.Output).permissions() & 0x0077, QFile::Permissions());
    rig.VerifyJoined();

    // A folder asks for a new temporary file, in a folder only this user can enter.
    QString output = rig.Dir.path() + u'/';
    TZWSetJoiner joiner(rig.Core, rig.Archive);
    QCOMPARE(joiner.ReadSpan(root + "set.zip", output), qint32(jrJoined));
    QVERIFY(output.endsWith(".zip"));
    QVERIFY(QFile::exists(output));
    QCOMPARE(QFileInfo(QFileInfo(output).path()).permissions() & 0x0077, QFile::Permissions());
    QCOMPARE(ReadFile(output), ReadFile(rig.Output));
}

void TestZWJoin::volumesOnRemovableDisksAreAskedForInTurn() {
    TJoinRig rig;
    const QString made = rig.Drives.AddDrive("made", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(150000, 9)));
    QVERIFY(rig.MakeSet(made, "set.zip"));
    QVERIFY(QFile::exists(made + "set.z02"));
    QVERIFY(!QFile::exists(made + "set.z03"));
    // One volume a disk; the last one is in the drive.
    const QString root = rig.Drives.AddDrive("usb", dtRemovable);
    rig.Drives.InsertDisk(root, {QString(), {{"set.zip", ReadFile(made + "set.zip")}}});
    rig.Drives.StageDisk(root, {QString(), {{"set.z01", ReadFile(made + "set.z01")}}});
    rig.Drives.StageDisk(root, {QString(), {{"set.z02", ReadFile(made + "set.z02")}}});
    rig.Drives.StageDisk(root, {QString(), {{"set.zip", ReadFile(made + "set.zip")}}});

    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrJoined));
    const QString inDrive = "\nin drive: " + QDir::toNativeSeparators(root);
    // Line ends are normalised so each prompt can be compared as text. There is one prompt per
    // volume, each naming the drive.
    QCOMPARE(rig.Drives.Prompts.replaceInStrings("\r\n", "\n"),
             (QStringList{"Please insert disk volume 1 of 3" + inDrive,
                          "Please insert disk volume 2 of 3" + inDrive,
                          "Please insert disk volume 3 of 3" + inDrive}));
    rig.VerifyJoined();
}

void TestZWJoin::missingMarkerFailsAndLeavesNoOutput() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 6)));
    QVERIFY(rig.MakeSet(root, "set.zip"));
    QByteArray first = ReadFile(root + "set.z01");
    // This byte belongs to the 4-byte split marker at the start of set.z01, so the first volume no
    // longer starts like a set.
    first[3] = 0;
    QVERIFY(WriteFile(root + "set.z01", first));
    QVERIFY(WriteFile(rig.Output, "old"));
    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrEngineError));
    QCOMPARE(rig.Ids, QList<qint32>{11031});
    QCOMPARE(rig.Core.ErrCode, 11031);
    // The failed join removes the "old" file that stood at the output name, and it clears Output.
    QVERIFY(rig.Output.isEmpty());
    QVERIFY(!QFile::exists(rig.Dir.filePath("joined.zip")));
}

// The directory reader lists such a set; the join, which rewrites the classic fields, refuses it
// and says why.
void TestZWJoin::zip64SetIsRefusedWithItsReason() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 7)));
    // -fz makes zip write ZIP64 records.
    QVERIFY(rig.MakeSet(root, "set.zip", {QStringLiteral("-fz")}));
    QVERIFY(QFile::exists(root + "set.z01"));
    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrEngineError));
    QCOMPARE(rig.Ids, QList<qint32>{11052});
    QCOMPARE(rig.Core.ErrMessage,
             QStringLiteral("This archive needs ZIP64 records, which are not supported"));
    QVERIFY(rig.Output.isEmpty());
    QVERIFY(!QFile::exists(rig.Dir.filePath("joined.zip")));
}

void TestZWJoin::localNames_data() {
    QTest::addColumn<char>("firstLetter");
    QTest::addColumn<int>("result");
    // A first letter differing only in case still matches its central header. A letter that
    // matches no name fails with 11026.
    QTest::newRow("case differs") << 'O' << int(jrJoined);
    QTest::newRow("no such name") << 'x' << int(jrEngineError);
}

void TestZWJoin::localNames() {
    QFETCH(char, firstLetter);
    QFETCH(int, result);
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 7)));
    QVERIFY(rig.MakeSet(root, "set.zip", {QStringLiteral("-X")}));
    // The first local header's name starts after the marker and 30 bytes.
    QByteArray first = ReadFile(root + "set.z01");
    // 34 is the 4-byte marker plus the 30-byte fixed local header, after which the name begins.
    QCOMPARE(first.mid(34, 7), QByteArray("one.bin"));
    first[34] = firstLetter;
    QVERIFY(WriteFile(root + "set.z01", first));
    QCOMPARE(rig.Join(root + "set.zip"), qint32(result));
    if (result == jrJoined) {
        QVERIFY(rig.Ids.isEmpty());
        // unzip warns of the local name that differs; 7-Zip checks the data.
        QCOMPARE(Run(rig.Dir.path(), "7z", {"t", rig.Output}), 0);
    } else {
        QCOMPARE(rig.Ids, QList<qint32>{11026});
        QVERIFY(rig.Output.isEmpty());
    }
}

void TestZWJoin::truncatedLastVolumeAsksNoMoreThanOnce() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable, "STICK");
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(70000, 8)));
    for (int i = 0; i < 40; ++i)
        QVERIFY(WriteFile(rig.Source + QStringLiteral("/f%1.txt").arg(i), "x"));
    QVERIFY(rig.MakeSet(root, "set.zip"));
    // Bytes of the central directory go missing; the end record stays.
    QByteArray last = ReadFile(root + "set.zip");
    // This removes 40 bytes just before the 22-byte end record, so the directory is short while
    // the end record still claims its full size.
    last.remove(last.size() - 22 - 40, 40);
    QVERIFY(WriteFile(root + "set.zip", last));
    const qint32 result = rig.Join(root + "set.zip");
    QCOMPARE(result, qint32(jrEngineError));
    // The failure must come after at most one request for a disk, before the fake drives' prompt
    // limit is reached.
    QVERIFY(!rig.Drives.PromptLimitHit);
    QVERIFY(rig.Drives.Prompts.size() <= 1);
    QVERIFY(rig.Output.isEmpty());
}

void TestZWJoin::missingSetIsReportedOnce() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // A missing set fails with jrOtherError and only one 11002 message, with no output left
    // behind.
    QCOMPARE(rig.Join(root + "none.zip"), qint32(jrOtherError));
    QCOMPARE(rig.Ids, QList<qint32>{11002});
    QVERIFY(rig.Output.isEmpty());
    QVERIFY(!QFile::exists(rig.Dir.filePath("joined.zip")));
}

void TestZWJoin::entriesOfTheSameNameKeepTheirOwnPlaces() {
    TZWDataList entries(4);
    const QList<QByteArray> names = {"a.txt", "A.TXT", "a.txt", "b.txt"};
    for (int i = 0; i < names.size(); ++i)
        entries.Items(i).RawName = names[i];
    // Once place has set an entry's HeaderOffset, IndexOfUnplaced stops returning it. That is how
    // the second "a.txt" goes to index 2 after index 0 was placed.
    const auto place = [&entries](const QByteArray& name) {
        const qsizetype i = entries.IndexOfUnplaced(name);
        entries.Items(i).HeaderOffset = 100 * i;
        return i;
    };
    QCOMPARE(place("A.TXT"), qsizetype(1)); // the exact name before one that differs in case
    QCOMPARE(place("a.txt"), qsizetype(0));
    QCOMPARE(place("a.txt"), qsizetype(2));
    QCOMPARE(place("B.txt"), qsizetype(3)); // then any case
    // All three "a.txt" candidates, counting case, are placed by now, so a fifth lookup throws.
    // Index 4 is out of range for a list of four.
    QVERIFY_THROWS_EXCEPTION(EZipWright, place("a.txt"));
    QVERIFY_THROWS_EXCEPTION(EZipWright, entries.Items(4));
}

void TestZWJoin::volumeNamesInAnyCase_data() {
    QTest::addColumn<int>("naming");
    QTest::newRow("extension names in upper case, copied from FAT") << 0;
    QTest::newRow("extension names in mixed case") << 1;
    QTest::newRow("numbered names in upper case") << 2;
}

void TestZWJoin::volumeNamesInAnyCase() {
    QFETCH(int, naming);
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // Enough names that the central directory spans volumes too.
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(90000, 10)));
    for (int i = 0; i < 900; ++i)
        QVERIFY(WriteFile(rig.Source + QStringLiteral("/many/file%1.txt").arg(i), "x"));
    QVERIFY(rig.MakeSet(root, "set.zip"));
    // set.z01, set.z02, ..., set.zip: the last sorts last.
    const QStringList made = QDir(root).entryList(QDir::Files, QDir::Name);
    QVERIFY(made.size() >= 3);
    // A numbered set is opened by the name it was given; the others by their last volume.
    QString opened = QStringLiteral("SET.ZIP");
    for (int i = 0; i < made.size(); ++i) {
        // mid(3) strips "set" and keeps ".z01" or ".zip". Row 1 alternates case by index, so i=0
        // gives "Set.z01" and i=1 gives "Set.Z02". Row 2 numbers from SET001.ZIP.
        const QString ext = made[i].mid(3);
        const QString renamed = naming == 0 ? made[i].toUpper()
                                : naming == 1
                                    ? "Set" + (i % 2 ? ext.toUpper() : ext)
                                    : QStringLiteral("SET%1.ZIP").arg(i + 1, 3, 10, QChar(u'0'));
        QVERIFY(QFile::rename(root + made[i], root + renamed));
        // In the numbered row "SET.ZIP" itself does not exist, and the joiner must find SET001.ZIP
        // and the others from it. The other rows open the renamed last volume.
        if (naming != 2)
            opened = renamed;
    }

    QCOMPARE(rig.Join(root + opened), qint32(jrJoined));
    QCOMPARE(rig.Ids, QList<qint32>());
    rig.VerifyJoined();
}

void TestZWJoin::centralHeaderRunningIntoTheEndRecord() {
    TJoinRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(rig.Source + "/one.bin", RandomBytes(100000, 11)));
    QVERIFY(WriteFile(rig.Source + "/two.txt", "two"));
    QVERIFY(rig.MakeSet(root, "set.zip"));
    // The last central header's comment is said to run 12 bytes into the end record.
    QByteArray last = ReadFile(root + "set.zip");
    // The last central header belongs to the last entry. Its comment-length field sits at offset
    // 32 and must start at 0 so that 12 is an exact change.
    const qsizetype header = last.lastIndexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(header > 0);
    QCOMPARE(Get16(last, header + 32), quint16(0));
    last[header + 32] = 12;
    QVERIFY(WriteFile(root + "set.zip", last));

    QCOMPARE(rig.Join(root + "set.zip"), qint32(jrJoined));
    // The joined end record gives the size of the directory as copied.
    const QByteArray joined = ReadFile(rig.Output);
    const qsizetype end = joined.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QCOMPARE(end, joined.size() - 22);
    // The offset plus the size of the copied directory must land exactly on the end record, so the
    // size written is the number of bytes actually copied.
    QCOMPARE(qint64(Get32(joined, end + 16)) + Get32(joined, end + 12), qint64(end));
    QCOMPARE(Run(rig.Dir.path(), QStringLiteral("unzip"), {QStringLiteral("-tq"), rig.Output}), 0);
}

QTEST_GUILESS_MAIN(TestZWJoin)
#include "tst_zwjoin.moc"
