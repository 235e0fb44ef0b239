// Volume names, the search for the last volume of a set, the end record's explanations and the
// disk prompts, on simulated drives.
#include "ArchiveBuilder.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWFakeDrives.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the one-entry archive and writes thisDisk into both disk-number fields of the end record,
// at offsets 4 and 6. The result can then pose as the last volume of a set whose final zero-based
// disk is thisDisk.
QByteArray PlainArchive(quint16 thisDisk = 0) {
    BuiltArchive a = buildArchive({{"a.txt", "hello"}});
    a.put16(a.endRecord + 4, thisDisk);
    a.put16(a.endRecord + 6, thisDisk);
    return QByteArray(reinterpret_cast<const char*>(a.bytes.data()), qsizetype(a.bytes.size()));
}

// The start of a first volume: the spanning marker and a local header, no end record.
QByteArray FirstVolumeStart() {
    // Cutting the archive to 40 bytes removes the central directory and end record from its tail.
    // The four-byte marker then goes in front, giving 44 bytes that open like a first volume yet
    // end without any end record.
    QByteArray bytes = PlainArchive();
    bytes.truncate(40);
    return QByteArray("PK\x07\x08", 4) + bytes;
}

// True only when the file opened and every byte was written, so a short write fails the QVERIFY
// around the call.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A core that answers prompts through the fake drives and logs every message id.
struct TVolumeRig {
    // Members initialise in declaration order: Drives needs Dir's path, Guard needs Drives and
    // Archive needs Core. Reordering these lines would hand them objects that are not yet built.
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    // Ids and Texts gather every OnMessage call in order. Tests compare Ids to assert exactly
    // which message, if any, was shown.
    QList<qint32> Ids;
    QStringList Texts;

    TVolumeRig() {
        // Unattended is off so that prompts are not refused outright. AnswerPrompts then lets the
        // fake drives record each prompt text and swap in staged disks.
        Core.Unattended = false;
        Drives.AnswerPrompts(Core.Events());
        Core.Events().OnMessage = [this](TCustomZipWright*, qint32 id, const QString& text) {
            Ids << id;
            Texts << text;
        };
    }
};

} // namespace

class TestZWVolumes : public QObject {
    Q_OBJECT
private slots:
    void volumeNames_data();
    void volumeNames();
    void volumeNumbersWrapAfter999();

    void plainArchiveOnFixedDriveOpensWithoutPrompt();
    void missingArchiveIsQuietWhenAskedTo();
    void numberedSetOnFixedDriveFindsItsLastPart();
    void numberedSetBesideExtensionPartIsRefused();
    void numberedWalkStopsAt999();
    void damagedArchiveOnFixedDriveIsNotValid();
    void damagedPlainArchiveOnRemovableDriveDoesNotPrompt();
    void setPartOnRemovableDriveAsksForTheLastDisk();
    void numberedPartOnRemovableDriveAsksForTheLastDisk();
    void setPartNamesIgnoreCase();

    void missingEndRecordIsExplained_data();
    void missingEndRecordIsExplained();

    void labelledVolumeOnFixedDriveFailsInsteadOfLooping();
    void writingPromptEstimatesTheDiskCount();
    void unattendedPromptIsRefused();
    void nextDiskHandlerAnswersThePrompt();
    void swappedMediumMountedElsewhereIsFollowed();
    void networkDriveIsReadyWithoutASize();
    void escapedLabelsAreDecoded();
    void systemDrivesDescribeTheTemporaryFolder();
};

// Extension style turns disk n into ".z" plus n+1 with at least two digits: 0 gives z01, 9 gives
// z10 and 99 gives z100. The exception is when n equals LastDisk, which keeps ".zip". Numbered
// style puts n+1 in three digits before the extension. With strip set, an existing number is
// replaced, so set002 becomes set001. A base shorter than three characters vanishes entirely, so
// "ab.zip" for disk 1 becomes "002.zip". A dot in a folder name is not taken as the extension.
void TestZWVolumes::volumeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("lastDisk");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<bool>("extensionStyle");
    QTest::addColumn<QString>("expected");
    QTest::newRow("volume 0") << "/m/set.zip" << 0 << 5 << true << true << "/m/set.z01";
    QTest::newRow("volume 8") << "/m/set.zip" << 8 << 20 << true << true << "/m/set.z09";
    QTest::newRow("volume 9") << "/m/set.zip" << 9 << 20 << true << true << "/m/set.z10";
    QTest::newRow("volume 99") << "/m/set.zip" << 99 << 200 << true << true << "/m/set.z100";
    QTest::newRow("last disk") << "/m/set.z03" << 3 << 3 << true << true << "/m/set.zip";
    QTest::newRow("no extension") << "/m/set" << 1 << 5 << true << true << "/m/set.z02";
    QTest::newRow("dot in folder") << "/m.d/set" << 1 << 5 << true << true << "/m.d/set.z02";
    QTest::newRow("numbered") << "/m/set.zip" << 0 << 5 << false << false << "/m/set001.zip";
    QTest::newRow("renumbered") << "/m/set002.zip" << 0 << 5 << true << false << "/m/set001.zip";
    QTest::newRow("numbered 998") << "/m/set.zip" << 998 << -1 << false << false << "/m/set999.zip";
    QTest::newRow("short name") << "ab.zip" << 1 << 5 << true << false << "002.zip";
}

void TestZWVolumes::volumeNames() {
    QFETCH(QString, name);
    QFETCH(int, disk);
    QFETCH(int, lastDisk);
    QFETCH(bool, strip);
    QFETCH(bool, extensionStyle);
    QFETCH(QString, expected);
    TZWCore core(nullptr);
    TZWArchiveAccess archive(core);
    archive.DiskNr = disk;
    archive.LastDisk = lastDisk;
    archive.MakeVolumeName(name, strip, extensionStyle);
    QCOMPARE(name, expected);
}

// The text is the volume number plus one in three digits, so volume 998 is "999" and 999 wraps to
// "000".
void TestZWVolumes::volumeNumbersWrapAfter999() {
    QCOMPARE(VolumeNumberText(0), QStringLiteral("001"));
    QCOMPARE(VolumeNumberText(998), QStringLiteral("999"));
    QCOMPARE(VolumeNumberText(999), QStringLiteral("000"));
}

// A single file on a fixed drive is opened directly: lvOpen with the handle kept, no prompt and no
// message. The drive root and the fixed flag are recorded for later volume handling.
void TestZWVolumes::plainArchiveOnFixedDriveOpensWithoutPrompt() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(root + "backup.zip", PlainArchive()));
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "backup.zip", record, false), qint32(lvOpen));
    QVERIFY(rig.Archive.ArchiveHandle);
    QCOMPARE(record.TotalEntries(), quint16(1));
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QVERIFY(rig.Ids.isEmpty());
    QCOMPARE(rig.Archive.ArchiveDrive, root);
    QVERIFY(rig.Archive.DriveIsFixed);
}

// With quiet set, a missing archive yields lvNothing and says nothing. Without it, the same search
// yields lvFailed, reports 11002 once and leaves no handle open.
void TestZWVolumes::missingArchiveIsQuietWhenAskedTo() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "new.zip", record, true), qint32(lvNothing));
    QVERIFY(rig.Ids.isEmpty());
    QCOMPARE(rig.Archive.FindLastVolume(root + "new.zip", record, false), qint32(lvFailed));
    QCOMPARE(rig.Ids, QList<qint32>{11002});
    QVERIFY(!rig.Archive.ArchiveHandle);
}

// set.zip itself is absent, so the search walks the numbered parts. set002 holds an end record
// claiming disk 1, which makes it the last volume, and it is opened without any prompt.
void TestZWVolumes::numberedSetOnFixedDriveFindsItsLastPart() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(root + "set001.zip", FirstVolumeStart()));
    QVERIFY(WriteFile(root + "set002.zip", PlainArchive(1)));
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "set.zip", record, false), qint32(lvOpen));
    QCOMPARE(rig.Archive.OpenFileName, root + "set002.zip");
    QCOMPARE(record.ThisDisk(), quint16(1));
    QVERIFY(rig.Drives.Prompts.isEmpty());
}

// A ".z01" part beside the numbered ones makes the naming ambiguous. The search is expected to
// fail with 11002 rather than pick either scheme.
void TestZWVolumes::numberedSetBesideExtensionPartIsRefused() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    QVERIFY(WriteFile(root + "set001.zip", FirstVolumeStart()));
    QVERIFY(WriteFile(root + "set002.zip", PlainArchive(1)));
    QVERIFY(WriteFile(root + "set002.z01", FirstVolumeStart()));
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "set.zip", record, false), qint32(lvFailed));
    QCOMPARE(rig.Ids, QList<qint32>{11002});
}

void TestZWVolumes::numberedWalkStopsAt999() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // VolumeNumberText covers 0 to 999, so this writes set001 to set999 plus set000, none of which
    // holds an end record.
    for (int volume = 0; volume < 1000; ++volume)
        QVERIFY(WriteFile(root + "set" + VolumeNumberText(volume) + ".zip", "no end record"));
    TZWEndRecord record;
    // The expected lvNothing shows that the walk ends after the last three-digit number instead of
    // continuing. Being quiet, it reports nothing.
    QCOMPARE(rig.Archive.FindLastVolume(root + "set.zip", record, true), qint32(lvNothing));
    QVERIFY(rig.Ids.isEmpty());
}

void TestZWVolumes::damagedArchiveOnFixedDriveIsNotValid() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    // A hundred filler bytes contain no end record, so the file cannot be read as an archive.
    QVERIFY(WriteFile(root + "broken.zip", QByteArray(100, 'x')));
    TZWEndRecord record;
    // Shown even when quiet.
    QCOMPARE(rig.Archive.FindLastVolume(root + "broken.zip", record, true), qint32(lvFailed));
    // 11036 is the sole message, and OpenFileName is cleared, so no half-opened state remains for
    // a later call.
    QCOMPARE(rig.Ids, QList<qint32>{11036});
    QVERIFY(rig.Archive.OpenFileName.isEmpty());
}

// This invalid file carries no set marker, and its drive has no set label, so the search fails at
// once without asking for another disk. PromptLimitHit staying false shows that no prompt was
// attempted and cut short.
void TestZWVolumes::damagedPlainArchiveOnRemovableDriveDoesNotPrompt() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable, "STICK");
    QVERIFY(WriteFile(root + "broken.zip", QByteArray(100, 'x')));
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "broken.zip", record, true), qint32(lvFailed));
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QVERIFY(!rig.Drives.PromptLimitHit);
    QCOMPARE(rig.Ids, QList<qint32>{11036});
}

void TestZWVolumes::setPartOnRemovableDriveAsksForTheLastDisk() {
    TVolumeRig rig;
    // The inserted disk is labelled PKBACK# 003 and holds set.z03, with the spanning marker cut
    // off by mid(4). The staged disk, labelled PKBACK# 004, holds set.zip, whose end record names
    // disk 3.
    const QString root = rig.Drives.AddDrive("floppy", dtRemovable, "PKBACK# 003");
    QVERIFY(WriteFile(root + "set.z03", FirstVolumeStart().mid(4)));
    rig.Drives.StageDisk(root, {"PKBACK# 004", {{"set.zip", PlainArchive(3)}}});
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "set.zip", record, true), qint32(lvOpen));
    // Exactly one prompt is expected. It asks for the last disk and names the drive with native
    // separators, after which set.zip on the swapped disk is opened.
    QCOMPARE(rig.Drives.Prompts,
             QStringList{"Please insert last disk\r\nin drive: " + QDir::toNativeSeparators(root)});
    QCOMPARE(rig.Archive.OpenFileName, root + "set.zip");
    QCOMPARE(record.ThisDisk(), quint16(3));
}

// An unlabelled removable disk holding only a middle numbered part still leads to one prompt. The
// staged disk carries set003.zip, whose end record names disk 2, and that file is opened.
void TestZWVolumes::numberedPartOnRemovableDriveAsksForTheLastDisk() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable);
    QVERIFY(WriteFile(root + "set002.zip", "middle of a set"));
    rig.Drives.StageDisk(root, {"", {{"set003.zip", PlainArchive(2)}}});
    TZWEndRecord record;
    QCOMPARE(rig.Archive.FindLastVolume(root + "set.zip", record, true), qint32(lvOpen));
    QCOMPARE(rig.Drives.Prompts.size(), 1);
    QCOMPARE(rig.Archive.OpenFileName, root + "set003.zip");
}

// The match against the ".z01" part ignores case. "SET.ZIP.txt" is not taken as a part because its
// name only starts like one. With the second argument false, no part is reported.
void TestZWVolumes::setPartNamesIgnoreCase() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("fat", dtRemovable);
    QVERIFY(WriteFile(root + "SET.Z01", FirstVolumeStart()));
    QVERIFY(WriteFile(root + "SET.ZIP.txt", "not a part"));
    QCOMPARE(rig.Archive.FindSetPart(root + "set", true), QStringLiteral("SET.Z01"));
    QCOMPARE(rig.Archive.FindSetPart(root + "set", false), QString());
}

// Message ids by case: a first volume on a disk labelled PKBACK# 001 gives 11037, and the same
// file on an unlabelled disk gives 11045. A part numbered by ".z02" or "003" gives 11038, naming
// that number. Everything else gives 11036, including the short rows on either side of the 22-byte
// minimum size of an end record and an empty file.
void TestZWVolumes::missingEndRecordIsExplained_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    const QByteArray first = FirstVolumeStart();
    QTest::newRow("first disk by label") << "set.zip" << first << "PKBACK# 001" << 11037
                                         << "This is the first disk in a backup set,\r\n"
                                            "please insert the last disk of this set";
    QTest::newRow("first file") << "set.zip" << first << "" << 11045
                                << "This is the first file in a backup set,\r\n"
                                   "please choose the last file of this set";
    QTest::newRow("second part by extension")
        << "set.z02" << QByteArray(300, 'x') << "" << 11038
        << "This is the 2th disk in a backup set,\r\nplease insert the last disk of this set";
    QTest::newRow("third part by number")
        << "set003.zip" << QByteArray(300, 'x') << "" << 11038
        << "This is the 3th disk in a backup set,\r\nplease insert the last disk of this set";
    QTest::newRow("no set") << "plain.zip" << QByteArray(300, 'x') << "" << 11036
                            << "This archive is not a valid Zip archive";
    QTest::newRow("shorter than a record") << "tiny.zip" << QByteArray(21, 'x') << "" << 11036
                                           << "This archive is not a valid Zip archive";
    QTest::newRow("22 bytes") << "tiny.zip" << QByteArray(22, 'x') << "" << 11036
                              << "This archive is not a valid Zip archive";
    QTest::newRow("empty") << "empty.zip" << QByteArray() << "" << 11036
                           << "This archive is not a valid Zip archive";
}

void TestZWVolumes::missingEndRecordIsExplained() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, label);
    QFETCH(int, id);
    QFETCH(QString, text);
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("d", dtRemovable, label);
    QVERIFY(WriteFile(root + fileName, content));
    rig.Archive.ArchiveDrive = root;
    // ReadDriveInfo fills in the label and other drive facts that ReadEndRecord consults when
    // choosing its explanation.
    QVERIFY(rig.Archive.ReadDriveInfo());
    rig.Archive.OpenFileName = root + fileName;
    TZWEndRecord record;
    // With the second argument false, the failure comes back as false. With true, the same failure
    // is raised as an EZipWright carrying the id and the exact text.
    QVERIFY(!rig.Archive.ReadEndRecord(record, false));
    try {
        rig.Archive.ReadEndRecord(record, true);
        QFAIL("no end record, yet nothing raised");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), id);
        QCOMPARE(e.Message(), text);
    }
    // Neither call may leave the archive open after failing.
    QVERIFY(!rig.Archive.ArchiveHandle);
}

// With labelled naming on a fixed drive, GetNewDisk must raise 11001 before any prompt rather than
// asking for the volume again and again.
void TestZWVolumes::labelledVolumeOnFixedDriveFailsInsteadOfLooping() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("c", dtFixed);
    rig.Archive.ArchiveDrive = root;
    rig.Archive.DriveIsFixed = true;
    rig.Archive.VolumeNaming = vnLabelled;
    rig.Archive.OpenFileName = root + "set.zip";
    try {
        rig.Archive.GetNewDisk(1);
        QFAIL("a labelled volume cannot be found on a fixed drive");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), 11001);
    }
    QVERIFY(rig.Drives.Prompts.isEmpty());
}

void TestZWVolumes::writingPromptEstimatesTheDiskCount() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("floppy", dtRemovable);
    // For a 1457664-byte disk and a 3000000-byte file, 3000000 / 1457664 is about 2.06, which
    // gives the prompt's estimate of 3 disks. DiskNr 1 is shown as volume 2, and LastDisk becomes
    // 2, the zero-based index of the third disk.
    rig.Drives.SetSpace(root, 1457664, 1457664);
    rig.Archive.ArchiveDrive = root;
    rig.Archive.FileSize = 3000000;
    rig.Archive.DiskNr = 1;
    rig.Archive.NewDisk = true;
    QVERIFY(rig.Archive.ReadDriveInfo());
    rig.Archive.AskForDisk(true);
    QCOMPARE(rig.Drives.Prompts, QStringList{"Please insert disk volume 2 of 3\r\nin drive: " +
                                             QDir::toNativeSeparators(root)});
    QCOMPARE(rig.Archive.LastDisk, 2);
}

void TestZWVolumes::unattendedPromptIsRefused() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("floppy", dtRemovable);
    // Unattended forbids prompts, so AskForDisk raises 11025 instead of waiting for a disk.
    rig.Core.Unattended = true;
    rig.Archive.ArchiveDrive = root;
    rig.Archive.NewDisk = true;
    try {
        rig.Archive.AskForDisk(false);
        QFAIL("an unattended prompt must fail");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), 11025);
    }
}

void TestZWVolumes::nextDiskHandlerAnswersThePrompt() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("floppy", dtRemovable);
    rig.Archive.ArchiveDrive = root;
    rig.Archive.NewDisk = true;
    // DiskNr -1 reaches the handler as sequence number 0, and the handler is given the archive's
    // drive root. Setting abort on the second call becomes exception 11007 with Display false, so
    // the cancel is not shown as an error.
    rig.Archive.DiskNr = -1;
    QList<qint32> seqNos;
    QString drive;
    rig.Core.Events().OnGetNextDisk = [&](TCustomZipWright*, qint32 seqNo, qint32, const QString& d,
                                          bool& abort) {
        seqNos << seqNo;
        drive = d;
        abort = seqNos.size() > 1;
    };
    rig.Archive.AskForDisk(false);
    QCOMPARE(seqNos, QList<qint32>{0});
    QCOMPARE(drive, root);
    rig.Archive.NewDisk = true;
    try {
        rig.Archive.AskForDisk(false);
        QFAIL("an aborted prompt must cancel");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), 11007);
        QVERIFY(!e.Display());
    }
}

void TestZWVolumes::swappedMediumMountedElsewhereIsFollowed() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable);
    QVERIFY(WriteFile(root + "set.z01", FirstVolumeStart()));
    rig.Archive.ArchiveDrive = root;
    rig.Archive.OpenFileName = root + "set.zip";
    rig.Archive.LastDisk = 1;
    rig.Archive.VolumeNaming = vnExtension;
    QVERIFY(rig.Archive.ReadDriveInfo());
    const QString elsewhere = rig.Drives.MoveMedium(root, "usb-2");
    rig.Drives.StageDisk(root, {"", {{"set.z01", FirstVolumeStart()}}});
    rig.Archive.GetNewDisk(0);
    QCOMPARE(rig.Archive.OpenFileName, elsewhere + "set.z01");
    QVERIFY(rig.Archive.ArchiveHandle);
    QCOMPARE(rig.Drives.Prompts.size(), 1);
}

// A fixed drive reporting no sizes is not ready, but the same drive marked as network is, keeping
// its label and a DiskSize of -1. Once the drive vanishes, ReadDriveInfo fails and clears the
// label.
void TestZWVolumes::networkDriveIsReadyWithoutASize() {
    TVolumeRig rig;
    const QString root = rig.Drives.AddDrive("share", dtFixed, "backups");
    rig.Drives.SetSpace(root, -1, -1);
    rig.Archive.ArchiveDrive = root;
    QVERIFY(!rig.Archive.ReadDriveInfo());
    rig.Drives.SetNetwork(root, true);
    QVERIFY(rig.Archive.ReadDriveInfo());
    QCOMPARE(rig.Archive.VolumeLabel, QStringLiteral("backups"));
    QCOMPARE(rig.Archive.DiskSize, -1);
    rig.Drives.Vanish(root);
    QVERIFY(!rig.Archive.ReadDriveInfo());
    QVERIFY(rig.Archive.VolumeLabel.isEmpty());
}

// Each backslash-x escape with two hex digits becomes one byte, and the resulting bytes are read
// as UTF-8. An escape with a single digit is kept literally.
void TestZWVolumes::escapedLabelsAreDecoded() {
    QCOMPARE(DecodeVolumeLabel("My\\x20Disk"), QStringLiteral("My Disk"));
    QCOMPARE(DecodeVolumeLabel("gr\\xc3\\xbcn"), QString::fromUtf8("gr\xC3\xBCn"));
    QCOMPARE(DecodeVolumeLabel("odd\\x2"), QStringLiteral("odd\\x2"));
}

// Runs the real drive layer on the temporary folder. RootOf must work for a path that does not
// exist yet, and the root must prefix the folder unless it is "/". The drive kind must be fixed or
// RAM disk, and the facts must report ready with a positive size. A root's medium root is the root
// itself.
void TestZWVolumes::systemDrivesDescribeTheTemporaryFolder() {
    QTemporaryDir dir;
    TZWSystemDrives drives;
    const QString root = drives.RootOf(dir.path() + "/not-yet/archive.zip");
    QVERIFY(root.endsWith(u'/'));
    QVERIFY(dir.path().startsWith(root) || root == QStringLiteral("/"));
    const TZWDriveType kind = drives.KindOf(root);
    QVERIFY(kind == dtFixed || kind == dtRamDisk);
    const TZWVolumeFacts facts = drives.Facts(root);
    QVERIFY(facts.Ready);
    QVERIFY(facts.TotalBytes > 0);
    QCOMPARE(drives.MediumRoot(root), root);
}

QTEST_GUILESS_MAIN(TestZWVolumes)
#include "tst_zwvolumes.moc"
