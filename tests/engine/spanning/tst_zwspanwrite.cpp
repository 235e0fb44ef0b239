// Writing an archive across volumes: the set we write joins back to the very same bytes, 7-Zip
// reads it, and the disk prompts, statuses, reserves and limits on simulated drives.
#include "SpanningJudges.h"
#include "TestFiles.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWFakeDrives.h"
#include "ZWJoin.h"
#include "ZWSpanWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns only the exit code of the tool run in that folder; whatever it prints is dropped, so
// callers can only compare against 0.
int Run(const QString& folder, const QString& program, const QStringList& arguments) {
    return RunTool(folder, program, arguments).Code;
}

// Reads a little-endian 16-bit field of a zip header at byte offset At, low byte first; At + 1
// must still lie inside the array.
quint16 Get16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b.at(at)) | quint8(b.at(at + 1)) << 8);
}

// An archive by zip written to a pipe, so that its entries carry data descriptors and 0 sizes
// in their local headers.
QByteArray StreamedArchive(const QString& folder) {
    // A fixed seed gives the same noise on every run. Random bytes barely compress, which is why
    // initTestCase can expect an archive larger than the 200000 bytes of noise.
    QRandomGenerator generator(11);
    QByteArray noise(200000, Qt::Uninitialized);
    for (char& c : noise)
        c = char(generator.bounded(256));
    WriteFile(folder + "/src/noise.bin", noise);
    WriteFile(folder + "/src/text.txt", QByteArray("some text\n").repeated(3000));
    WriteFile(folder + "/src/small.txt", "small");
    const QString out = folder + "/streamed.zip";
    // Piping through cat means zip cannot seek back into its output, so it has to use data
    // descriptors. The output path is the rig's SourceName, so the archive lands where the writer
    // later reads it.
    Run(folder + "/src", "sh", {"-c", "zip -q - noise.bin text.txt small.txt | cat > " + out});
    return ReadFile(out);
}

// Members are built in declaration order and later ones use earlier ones: Drives needs Dir's path,
// Guard needs Drives, Archive needs Core, and Writer needs both. Reordering them would hand a
// member an object that is not built yet.
struct TWriteRig {
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    TZWSpanWriter Writer{Core, Archive};
    QList<qint32> Ids;
    QStringList Texts;
    QByteArray Source;
    QString SourceName = Dir.filePath("streamed.zip");

    TWriteRig() {
        // With Unattended off, the writer raises its prompts and dialogs, and the fake drives
        // answer them as they come.
        Core.Unattended = false;
        Drives.AnswerPrompts(Core.Events());
        // Only messages with a nonzero id are kept, so Ids and Texts stay in step and an empty Ids
        // means no such message was sent.
        Core.Events().OnMessage = [this](TCustomZipWright*, qint32 id, const QString& text) {
            if (id != 0) {
                Ids << id;
                Texts << text;
            }
        };
        Source = StreamedArchive(Dir.path());
        // The floor is kept at 1 byte so that the tests' small volumes and small drives are not
        // refused on that ground alone; statusOnAFixedDrive raises it on purpose.
        Writer.MinFreeVolumeSize = 1;
    }

    // Joins the set whose last volume is LastName and compares the result with the source.
    void VerifyJoinsBack(const QString& lastName) {
        QString joined = Dir.filePath("joined.zip");
        TZWSetJoiner joiner(Core, Archive);
        // The join must succeed, and its output must match the source byte for byte, data
        // descriptors included.
        QCOMPARE(joiner.ReadSpan(lastName, joined), 0);
        QCOMPARE(ReadFile(joined), Source);
    }
};

} // namespace

// Every slot builds its own TWriteRig, so each case starts from a fresh temporary folder and fresh
// drives.
class TestZWSpanWrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cutPoints_data();
    void cutPoints();
    void numberedVolumesOnAFixedDrive();
    void oneVolumeTakesTheNameGiven();
    void removableDisksAreAskedForAndReported();
    void statusOnAFixedDrive();
    void blockLargerThanAVolumeFails();
    void moreThan999VolumesAreRefused_data();
    void moreThan999VolumesAreRefused();
    void failedWriteRemovesOnlyItsOwnVolumes();
    void linkWhereAVolumeGoes_data();
    void linkWhereAVolumeGoes();
    void replacedSetBeyondTheNewLastGoes_data();
    void replacedSetBeyondTheNewLastGoes();
    void upperCaseSetIsReplacedUnderItsNames();
};

void TestZWSpanWrite::initTestCase() {
    TWriteRig rig;
    // This check guards the fixture rather than the writer: cutPoints depends on a large first
    // entry and on descriptors being present.
    QVERIFY(rig.Source.size() > 200000);
    // Offset 6 of the first local header is its general purpose flag, and bit 3 (0x08) marks an
    // entry that is followed by a data descriptor.
    QVERIFY(Get16(rig.Source, 6) & 0x08);
}

void TestZWSpanWrite::cutPoints_data() {
    QTest::addColumn<int>("where");
    QTest::newRow("inside data") << 0;
    QTest::newRow("inside a descriptor") << 1;
    QTest::newRow("right after a header") << 2;
    QTest::newRow("header does not fit") << 3;
    QTest::newRow("many small volumes") << 4;
}

// The five volume sizes chosen below each put the first cut at a different place in the first two
// entries. Every case must give at least two volumes, no messages or prompts, and a set that 7z
// accepts and that joins back exactly.
void TestZWSpanWrite::cutPoints() {
    QFETCH(int, where);
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    const QByteArray& src = rig.Source;
    // A local header is 30 fixed bytes plus the file name and extra field lengths at offsets 26
    // and 28, so the first entry's data starts at offset header.
    const qsizetype header = 30 + Get16(src, 26) + Get16(src, 28);
    const qsizetype descriptor = src.indexOf(QByteArray("PK\x07\x08", 4), header);
    QVERIFY(descriptor > header);
    // A 16-byte descriptor (signature, CRC and two 32-bit sizes) sits in front of the next local
    // header, so second is where entry two begins.
    const qsizetype second = descriptor + 16;
    QCOMPARE(src.mid(second, 4), QByteArray("PK\x03\x04", 4));
    // Volume 0 holds the marker and then the source's bytes from its start.
    const qsizetype secondHeader = 30 + Get16(src, second + 26) + Get16(src, second + 28);
    // Each size adds 4 for the marker. Case 0 ends 1000 bytes into entry one's data. Case 1 ends 6
    // bytes into its descriptor. Case 2 ends exactly after entry two's header. Case 3 leaves only
    // 10 bytes for entry two's header, which needs at least 30. Case 4 uses fixed 16384-byte
    // volumes.
    const qint64 sizes[] = {4 + header + 1000, 4 + descriptor + 6, 4 + second + secondHeader,
                            4 + second + 10, 16384};
    rig.Writer.MaxVolumeSize = sizes[where];
    rig.Writer.SpanOptions = {spCompatName};

    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    QVERIFY(rig.Ids.isEmpty());
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QVERIFY(QFile::exists(root + "set.z01"));
    QVERIFY(QFile::exists(root + "set.zip"));
    // In case 3 the first volume stops short of its limit at 4 + second. Entry two's signature
    // then opens the following volume, which is set.zip if only two volumes were needed.
    if (where == 3) { // the second header went whole onto the next volume
        QCOMPARE(QFileInfo(root + "set.z01").size(), 4 + second);
        const QString next = QFile::exists(root + "set.z02") ? "set.z02" : "set.zip";
        QCOMPARE(ReadFile(root + next).left(4), QByteArray("PK\x03\x04", 4));
    } else {
        QCOMPARE(QFileInfo(root + "set.z01").size(), sizes[where]);
    }
    QCOMPARE(Run(root, "7z", {"t", "set.zip"}), 0);
    rig.VerifyJoinsBack(root + "set.zip");
}

void TestZWSpanWrite::numberedVolumesOnAFixedDrive() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // Without spCompatName the volumes are named setNNN.zip. At 90000 bytes each, the source (over
    // 200000 bytes) fills exactly three.
    rig.Writer.MaxVolumeSize = 90000;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    QCOMPARE(QDir(root).entryList(QDir::Files),
             (QStringList{"set001.zip", "set002.zip", "set003.zip"}));
    rig.VerifyJoinsBack(root + "set.zip");
    // 7-Zip reads the same volumes under the .zNN names.
    const QString copy = rig.Dir.filePath("renamed/");
    QDir().mkpath(copy);
    QFile::copy(root + "set001.zip", copy + "set.z01");
    QFile::copy(root + "set002.zip", copy + "set.z02");
    QFile::copy(root + "set003.zip", copy + "set.zip");
    QCOMPARE(Run(copy, "7z", {"t", "set.zip"}), 0);
    // zip -s 0 rewrites the split set as one archive, and unzip then tests that copy as a second
    // outside reader.
    QCOMPARE(Run(copy, "zip", {"-q", "-s", "0", "set.zip", "--out", "single.zip"}), 0);
    QCOMPARE(Run(copy, "unzip", {"-tq", "single.zip"}), 0);
}

void TestZWSpanWrite::oneVolumeTakesTheNameGiven() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // This write uses the writer's default volume size, which yields a single volume that keeps
    // the plain name given.
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    QCOMPARE(QDir(root).entryList(QDir::Files), QStringList{"set.zip"});
    QCOMPARE(Run(root, "unzip", {"-tq", "set.zip"}), 0);

    // An existing file of that name is kept when the user says No, and the part says where it is.
    QVERIFY(WriteFile(root + "other.zip", "keep me"));
    // The dialog is answered No, so the existing file is not overwritten. The write still returns
    // 0, the volume goes to other001.zip, and exactly one message with id 11050 names that file.
    rig.Core.Events().OnZipDialog = [](TCustomZipWright*, const QString&, QString&, qint32& Result,
                                       TMsgDlgButtons) { Result = mrNo; };
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "other.zip"), 0);
    QCOMPARE(ReadFile(root + "other.zip"), QByteArray("keep me"));
    QVERIFY(QFile::exists(root + "other001.zip"));
    QCOMPARE(rig.Ids, QList<qint32>{11050});
    QVERIFY(rig.Texts[0].contains("other001.zip"));
}

void TestZWSpanWrite::removableDisksAreAskedForAndReported() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable, "STICK");
    // The 100000 used here is the basis for the 97976 below: that free space, less the 1000-byte
    // reserve and 1024 bytes of rounding.
    rig.Drives.SetSpace(root, 100000, 100000);
    QVERIFY(WriteFile(root + "old.txt", "an older file"));
    // Five empty disks are staged, more than the three volumes plus one refused swap need.
    for (int i = 0; i < 5; ++i)
        rig.Drives.StageDisk(root, {});
    rig.Writer.KeepFreeOnAllDisks = 1000;
    // Each disk is kept before the next one is swapped in.
    const QString collected = rig.Dir.filePath("collected/");
    int disks = 0;
    const TZipDialogEvent answer = rig.Core.Events().OnZipDialog;
    // Set* files in the drive are copied before the saved handler swaps disks. The copy is
    // prefixed with the dialog count, so 0- is taken from disk one and 2- from the disk that held
    // volume two once the refused disk had been replaced.
    rig.Core.Events().OnZipDialog = [&](TCustomZipWright* s, const QString& t, QString& text,
                                        qint32& r, TMsgDlgButtons b) {
        for (const QString& name : QDir(root).entryList({"set*"}, QDir::Files))
            QFile::copy(root + name, collected + QString::number(disks) + "-" + name);
        ++disks;
        answer(s, t, text, r, b);
    };
    QDir().mkpath(collected);
    QList<int> statuses;
    bool rejected = false;
    rig.Core.Events().OnStatusDisk = [&](TCustomZipWright*, qint32 disk, const QString&,
                                         TZipDiskStatus status, TZipDiskAction& action) {
        statuses << status;
        // The second disk is refused once: the same volume is asked for again.
        if (disk == 2 && !rejected) {
            rejected = true;
            action = TZipDiskAction::zdaReject;
        }
    };

    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    QVERIFY(!rig.Drives.PromptLimitHit);
    const QString inDrive = "\nin drive: " + QDir::toNativeSeparators(root);
    QCOMPARE(rig.Drives.Prompts.replaceInStrings("\r\n", "\n"),
             (QStringList{"Please insert disk volume 2 of 3" + inDrive,
                          "Please insert disk volume 2 of 3" + inDrive,
                          "Please insert disk volume 3 of 3" + inDrive}));
    const int hasFiles = DiskStatusBit(zdsHasFiles);
    const int empty = DiskStatusBit(zdsEmpty);
    // Only the first disk held a file beforehand (old.txt), so it alone reports zdsHasFiles, and
    // the three later insertions report empty.
    QCOMPARE(statuses, (QList<int>{hasFiles, empty, empty, empty}));
    // Reserves rounded to 512-byte sectors: 100000 - 1000 - 1024 per volume.
    QCOMPARE(QFileInfo(collected + "0-set001.zip").size(), 97976);
    // The central header that did not fit whole went onto the third volume.
    QVERIFY(QFileInfo(collected + "2-set002.zip").size() <= 97976);
    const QString set = rig.Dir.filePath("set/");
    QDir().mkpath(set);
    QFile::copy(collected + "0-set001.zip", set + "set.z01");
    QFile::copy(collected + "2-set002.zip", set + "set.z02");
    QFile::copy(root + "set003.zip", set + "set.zip");
    QCOMPARE(Run(set, "7z", {"t", "set.zip"}), 0);
    rig.VerifyJoinsBack(set + "set.zip");
}

void TestZWSpanWrite::statusOnAFixedDrive() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // The older file carries the first volume's name, so the first status is zdsSameFileName and
    // the write replaces it. The 150000-byte limit gives a second volume under a new name, which
    // reports 0.
    QVERIFY(WriteFile(root + "set001.zip", "an older volume"));
    QList<int> statuses;
    rig.Core.Events().OnStatusDisk = [&](TCustomZipWright*, qint32, const QString&,
                                         TZipDiskStatus status,
                                         TZipDiskAction&) { statuses << status; };
    rig.Writer.MaxVolumeSize = 150000;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    // The same name (another date) is overwritten on OK; a new file is neither.
    QCOMPARE(statuses, (QList<int>{DiskStatusBit(zdsSameFileName), 0}));
    rig.VerifyJoinsBack(root + "set.zip");

    // Too little room: Retry on a fixed drive would meet the same drive again.
    statuses.clear();
    // Only 1000 bytes free is far below the 65536-byte floor set next. The write fails with -7 and
    // message 11032 and leaves no first volume behind.
    rig.Drives.SetSpace(root, 1000, 1 << 30);
    rig.Core.AnswerAll = 0;
    rig.Writer.MinFreeVolumeSize = 65536;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "new.zip"), -7);
    QCOMPARE(rig.Ids, QList<qint32>{11032});
    QCOMPARE(statuses, (QList<int>{0, DiskStatusBit(zdsNotEnoughSpace)}));
    QVERIFY(!QFile::exists(root + "new001.zip"));
}

void TestZWSpanWrite::blockLargerThanAVolumeFails() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // A small archive, so that few volumes would do, but its header fits none of them.
    const QString small = rig.Dir.filePath("small.zip");
    QCOMPARE(Run(rig.Dir.filePath("src"), "zip", {"-q", small, "small.txt"}), 0);
    // One local header needs 4 + 30 + 9 (small.txt) = 43 bytes, more than 40, so it fits no
    // volume. The write fails and leaves nothing on the drive.
    rig.Writer.MaxVolumeSize = 40;
    QCOMPARE(rig.Writer.WriteSpan(small, root + "set.zip"), -7);
    QCOMPARE(rig.Ids, QList<qint32>{11032});
    QCOMPARE(FindBelow(root), QStringList());
}

void TestZWSpanWrite::moreThan999VolumesAreRefused_data() {
    QTest::addColumn<bool>("limitKnown");
    // The largest volume size tells before anything is written.
    QTest::newRow("known before writing") << true;
    // Only the free space limits the volumes: the write finds out at the thousandth one.
    QTest::newRow("found while writing") << false;
}

void TestZWSpanWrite::moreThan999VolumesAreRefused() {
    QFETCH(bool, limitKnown);
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(root + "keep.txt", "older file"));
    // At 150 bytes per volume, more than 200000 source bytes would need over 1000 volumes.
    if (limitKnown)
        rig.Writer.MaxVolumeSize = 150;
    else
        rig.Drives.SetSpace(root, 150, 1 << 30);
    int statuses = 0;
    rig.Core.Events().OnStatusDisk = [&](TCustomZipWright*, qint32, const QString&, TZipDiskStatus,
                                         TZipDiskAction&) { ++statuses; };
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), -7);
    QCOMPARE(rig.Ids, QList<qint32>{11009});
    // When the size is known, the count is refused before any disk status; otherwise 999 volumes
    // are judged first. Either way every volume written is removed, and keep.txt is untouched.
    QCOMPARE(statuses, limitKnown ? 0 : 999);
    QCOMPARE(FindBelow(root), QStringList{"keep.txt"});
    QCOMPARE(ReadFile(root + "keep.txt"), QByteArray("older file"));
}

void TestZWSpanWrite::failedWriteRemovesOnlyItsOwnVolumes() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(root + "set003.zip", "an older third volume"));
    QVERIFY(WriteFile(root + "set004.zip", "an older fourth volume"));
    // Cancelling at disk 3, which meets the older set003.zip, fails the write after volumes 1 and
    // 2 were made. Those two are removed, and both older files stay as they were.
    rig.Core.Events().OnStatusDisk = [](TCustomZipWright*, qint32 disk, const QString&,
                                        TZipDiskStatus, TZipDiskAction& action) {
        if (disk == 3)
            action = TZipDiskAction::zdaCancel;
    };
    rig.Writer.MaxVolumeSize = 90000;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), -7);
    QCOMPARE(FindBelow(root), (QStringList{"set003.zip", "set004.zip"}));
    QCOMPARE(ReadFile(root + "set003.zip"), QByteArray("an older third volume"));
}

void TestZWSpanWrite::linkWhereAVolumeGoes_data() {
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("result");
    const int ok = int(TZipDiskAction::zdaOk);
    const int cancel = int(TZipDiskAction::zdaCancel);
    const int reject = int(TZipDiskAction::zdaReject);
    // Each row places a symlink at one volume's name; dangling rows leave its target absent. The
    // action is the answer given when that name is judged, and result is the return value expected
    // from WriteSpan.
    QTest::newRow("to a file, at the first volume, replaced") << "set.z01" << false << ok << 0;
    QTest::newRow("dangling, at a later volume, replaced") << "set.z02" << true << ok << 0;
    QTest::newRow("to a file, at a later volume, cancelled") << "set.z02" << false << cancel << -7;
    QTest::newRow("dangling, at a later volume, cancelled") << "set.z02" << true << cancel << -7;
    QTest::newRow("to a file, at the final name, replaced") << "set.zip" << false << ok << 0;
    QTest::newRow("dangling, at the final name, kept") << "set.zip" << true << reject << 0;
}

void TestZWSpanWrite::linkWhereAVolumeGoes() {
    QFETCH(QString, linkName);
    QFETCH(bool, dangling);
    QFETCH(int, action);
    QFETCH(int, result);
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    const QString elsewhere = rig.Dir.filePath("elsewhere/");
    QVERIFY(QDir().mkpath(elsewhere));
    const QString target = elsewhere + "victim.txt";
    if (!dangling)
        QVERIFY(WriteFile(target, "the victim's own file"));
    // The link points outside the drive, into elsewhere, so any write through it would show up
    // there.
    QVERIFY(QFile::link(target, root + linkName));
    QStringList asked;
    rig.Core.Events().OnStatusDisk = [&](TCustomZipWright*, qint32, const QString& name,
                                         TZipDiskStatus status, TZipDiskAction& answer) {
        // A dangling link must still count as an existing name with the same file name, and it
        // must be asked about exactly once.
        if (QFileInfo(name).fileName() == linkName) {
            asked << linkName;
            QCOMPARE(status, TZipDiskStatus(DiskStatusBit(zdsSameFileName)));
            answer = TZipDiskAction(action);
        }
    };
    rig.Writer.MaxVolumeSize = 90000;
    rig.Writer.SpanOptions = {spCompatName};
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), qint32(result));
    QCOMPARE(asked, QStringList{linkName});

    // Nothing went through the link.
    if (dangling)
        QCOMPARE(FindBelow(elsewhere), QStringList());
    else
        QCOMPARE(ReadFile(target), QByteArray("the victim's own file"));
    const QStringList set = {"set.z01", "set.z02", "set.zip"};
    const bool replaced = action == int(TZipDiskAction::zdaOk);
    // A failed write removes its own volumes and leaves only the link. Replacing swaps the link
    // for a real volume. Keeping the final name pushes the last volume to set.z03.
    if (result != 0) {
        QCOMPARE(FindBelow(root), QStringList{linkName});
    } else if (replaced) {
        QCOMPARE(FindBelow(root), set);
        rig.VerifyJoinsBack(root + "set.zip");
        QCOMPARE(Run(root, "7z", {"t", "set.zip"}), 0);
    } else {
        // The last part stays under its own name, and says so.
        QCOMPARE(FindBelow(root), (QStringList{"set.z01", "set.z02", "set.z03", "set.zip"}));
        QCOMPARE(rig.Ids, QList<qint32>{11050});
    }
    QVERIFY(QFileInfo(root + linkName).isSymLink() != replaced);
    // Every file the write created must have mode 600. A link that was kept is skipped, since it
    // is not one of them.
    for (const QString& name : FindBelow(root)) {
        if (name != linkName || replaced)
            QCOMPARE(ModeOf(root + name), QStringLiteral("600"));
    }
}

void TestZWSpanWrite::replacedSetBeyondTheNewLastGoes_data() {
    QTest::addColumn<bool>("extensionNames");
    QTest::addColumn<QStringList>("newSet");
    QTest::newRow("numbered") << false << QStringList{"set001.zip", "set002.zip"};
    QTest::newRow("extension-numbered") << true << QStringList{"set.z01", "set.zip"};
}

void TestZWSpanWrite::replacedSetBeyondTheNewLastGoes() {
    QFETCH(bool, extensionNames);
    QFETCH(QStringList, newSet);
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    if (extensionNames)
        rig.Writer.SpanOptions = {spCompatName};
    // At 60000 bytes the first write makes four volumes, whose last disk number is 3.
    rig.Writer.MaxVolumeSize = 60000;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    const qint32 oldLast = rig.Archive.LastDisk;
    QCOMPARE(oldLast, 3);
    QCOMPARE(FindBelow(root).size(), 4);
    // Something that only looks like a further volume is no part of the old set.
    QVERIFY(WriteFile(root + (extensionNames ? "set.z05" : "set005.zip"), "not a volume"));

    TZWSpanWriter rewrite(rig.Core, rig.Archive);
    rewrite.SpanOptions = rig.Writer.SpanOptions;
    rewrite.MaxVolumeSize = 150000;
    rewrite.MinFreeVolumeSize = 1;
    // The rewrite is told the old set ended at disk 3, so its volumes past the new, shorter last
    // one are removed. The decoy numbered 5 lies beyond that range and must survive.
    rewrite.ReplacedLastDisk = oldLast;
    // Overwrite is added to the answers for all, so existing volume names are replaced without a
    // dialog stopping the rewrite.
    rig.Core.AnswerAll |= AnswerAllOverwrite;
    QCOMPARE(rewrite.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    QStringList expected = newSet;
    expected << (extensionNames ? "set.z05" : "set005.zip");
    expected.sort();
    QCOMPARE(FindBelow(root), expected);
    rig.VerifyJoinsBack(root + "set.zip");
}

void TestZWSpanWrite::upperCaseSetIsReplacedUnderItsNames() {
    TWriteRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    rig.Writer.SpanOptions = {spCompatName};
    rig.Writer.MaxVolumeSize = 90000;
    QCOMPARE(rig.Writer.WriteSpan(rig.SourceName, root + "set.zip"), 0);
    // The set as it comes back from FAT media.
    for (const QString& name : QStringList{"set.z01", "set.z02", "set.zip"})
        QVERIFY(QFile::rename(root + name, root + name.toUpper()));

    TZWSpanWriter rewrite(rig.Core, rig.Archive);
    rewrite.SpanOptions = rig.Writer.SpanOptions;
    rewrite.MaxVolumeSize = 90000;
    rewrite.MinFreeVolumeSize = 1;
    rig.Core.AnswerAll |= AnswerAllOverwrite;
    // The rewrite must reuse the upper-case names found on the drive. Lower-case copies beside
    // them would make the file list below longer.
    QCOMPARE(rewrite.WriteSpan(rig.SourceName, root + "SET.ZIP"), 0);
    QCOMPARE(FindBelow(root), (QStringList{"SET.Z01", "SET.Z02", "SET.ZIP"}));
    QCOMPARE(Run(root, "7z", {"t", "SET.ZIP"}), 0);
    rig.VerifyJoinsBack(root + "SET.ZIP");
}

// The test runs without a GUI application, since only files, processes and callbacks are used.
QTEST_GUILESS_MAIN(TestZWSpanWrite)
#include "tst_zwspanwrite.moc"
