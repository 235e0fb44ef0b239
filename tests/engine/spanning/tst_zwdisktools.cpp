// Erasing a removable disk before a volume is written on it, the whole-file copy and the test
// whether two names reach one file.
#include "TestFiles.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDiskTools.h"
#include "ZWDrive.h"
#include "ZWFakeDrives.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Members are built in declaration order. Drives needs Dir's path, and Archive and Tools take
// Core, so reordering them would hand over objects not yet built.
struct TDiskRig {
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    TZWDiskTools Tools{Core, Archive};
    QStringList Questions;
    QStringList Traces;
    // Each dialog receives this as its result. The default mrYes lets an erase go ahead.
    qint32 Answer = mrYes;

    TDiskRig() {
        // Unattended is off so that PrepareDisk asks. The dialog handler records the question and
        // answers with Answer, and the message handler gathers traces.
        Core.Unattended = false;
        Core.Events().OnZipDialog = [this](TCustomZipWright*, const QString&, QString& Text,
                                           qint32& Result, TMsgDlgButtons) {
            Questions << Text;
            Result = Answer;
        };
        Core.Events().OnMessage = [this](TCustomZipWright*, qint32, const QString& Text) {
            Traces << Text;
        };
    }
};

// System makes broken links show up as names too, so a link left behind on an erased disk would be
// counted.
QStringList Below(const QString& folder) {
    QStringList names;
    for (const QFileInfo& i : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot))
        names << i.fileName();
    return names;
}

} // namespace

class TestZWDiskTools : public QObject {
    Q_OBJECT
private slots:
    void eraseEmptiesTheRemovableDiskOnly();
    void eraseIsRefused_data();
    void eraseIsRefused();
    void formattingIsNotOffered();

    void copyWholeFile_data();
    void copyWholeFile();

    void sameFile_data();
    void sameFile();
};

// The disk holds a hidden file, nested folders, and links to a folder and a file outside it. The
// erase must remove the links themselves and never what they point to.
void TestZWDiskTools::eraseEmptiesTheRemovableDiskOnly() {
    TDiskRig rig;
    const QString root = rig.Drives.AddDrive("usb", dtRemovable, "STICK");
    const QString outside = rig.Dir.filePath("outside");
    QVERIFY(WriteFile(outside + "/keep.txt", "keep"));
    QVERIFY(WriteFile(root + "a.txt", "a"));
    QVERIFY(WriteFile(root + "sub/deeper/b.txt", "b"));
    QVERIFY(WriteFile(root + ".hidden", "h"));
    QVERIFY(QFile::link(outside, root + "linked"));
    QVERIFY(QFile::link(outside + "/keep.txt", root + "sub/linkedfile"));
    rig.Archive.ArchiveDrive = root;
    // Trace is on so that the Removing and Deleting steps reach OnMessage and their order can be
    // checked.
    rig.Core.Trace = true;

    QCOMPARE(rig.Tools.PrepareDisk(), 0);
    QCOMPARE(rig.Questions.size(), 1);
    QCOMPARE(rig.Questions[0], "Erase " + QDir::toNativeSeparators(root));
    QVERIFY(Below(root).isEmpty());
    // What a link pointed to, off the disk, is untouched.
    QCOMPARE(ReadFile(outside + "/keep.txt"), QByteArray("keep"));
    QVERIFY(rig.Traces.contains("EraseFloppy - Removing " +
                                QDir::toNativeSeparators(root + "sub/deeper")));
    QVERIFY(rig.Traces.contains("EraseFloppy - Deleting " +
                                QDir::toNativeSeparators(root + "sub/deeper/b.txt")));
    // Files go before the folder that held them.
    QVERIFY(rig.Traces.indexOf("EraseFloppy - Deleting " +
                               QDir::toNativeSeparators(root + "sub/deeper/b.txt")) <
            rig.Traces.indexOf("EraseFloppy - Removing " +
                               QDir::toNativeSeparators(root + "sub/deeper")));
}

void TestZWDiskTools::eraseIsRefused_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<int>("questions");
    // Each row returns DiskNotFormatted and leaves a.txt in place. "No" asks once, unattended asks
    // nothing, and fixed and optical drives are refused without asking.
    QTest::newRow("answered No") << int(dtRemovable) << int(mrNo) << false << 1;
    QTest::newRow("unattended") << int(dtRemovable) << int(mrYes) << true << 0;
    QTest::newRow("fixed drive") << int(dtFixed) << int(mrYes) << false << 0;
    QTest::newRow("optical drive") << int(dtOptical) << int(mrYes) << false << 0;
}

void TestZWDiskTools::eraseIsRefused() {
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(bool, unattended);
    QFETCH(int, questions);
    TDiskRig rig;
    const QString root = rig.Drives.AddDrive("d", TZWDriveType(kind));
    QVERIFY(WriteFile(root + "a.txt", "a"));
    rig.Archive.ArchiveDrive = root;
    rig.Answer = answer;
    rig.Core.Unattended = unattended;
    // Formatting and wiping are both requested, so the refusal holds even when the options ask for
    // the disk to be emptied.
    rig.Tools.SpanOptions = {spTryFormat, spWipeFiles};
    QCOMPARE(rig.Tools.PrepareDisk(), DiskNotFormatted);
    QCOMPARE(rig.Questions.size(), questions);
    QCOMPARE(Below(root), QStringList{"a.txt"});
}

void TestZWDiskTools::formattingIsNotOffered() {
    // On the file-system root the call only returns DiskNotFormatted, so no formatting is carried
    // out.
    QCOMPARE(TZWDiskTools::FormatFloppy(QStringLiteral("/")), DiskNotFormatted);
}

void TestZWDiskTools::copyWholeFile_data() {
    QTest::addColumn<QByteArray>("source"); // "-" for none
    QTest::addColumn<bool>("destinationIsFolder");
    QTest::addColumn<int>("result");
    QTest::newRow("ordinary") << QByteArray(25000, 's') << false << int(crCopied);
    QTest::newRow("0 bytes") << QByteArray() << false << int(crCopied);
    // "-" means no source file is written at all. A real zero-byte source is the "0 bytes" row.
    QTest::newRow("missing source") << QByteArray("-") << false << int(crNoSource);
    // A folder that already has content at the destination name cannot be replaced by a file, and
    // the folder must survive whole.
    QTest::newRow("destination cannot be written")
        << QByteArray("s") << true << int(crCannotCreate);
}

void TestZWDiskTools::copyWholeFile() {
    QFETCH(QByteArray, source);
    QFETCH(bool, destinationIsFolder);
    QFETCH(int, result);
    TDiskRig rig;
    const QString from = rig.Dir.filePath("from.exe");
    const QString to = rig.Dir.filePath("to.exe");
    if (source != "-") {
        QVERIFY(WriteFile(from, source));
        QFile f(from);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // A fixed past date shows the copy carries the source's date over, rather than merely
        // being recent.
        QVERIFY(f.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)),
                              QFileDevice::FileModificationTime));
    }
    if (destinationIsFolder)
        QVERIFY(QDir().mkpath(to + "/inside"));
    else
        QVERIFY(WriteFile(to, "old destination"));

    QCOMPARE(rig.Tools.CopyWholeFile(from, to), qint32(result));
    if (result == crCopied) {
        QCOMPARE(ReadFile(to), source);
        QCOMPARE(QFileInfo(to).lastModified(), QFileInfo(from).lastModified());
    } else if (destinationIsFolder) {
        QCOMPARE(Below(to), QStringList{"inside"});
    } else {
        QCOMPARE(ReadFile(to), QByteArray("old destination"));
    }
    // Nothing is left beside the destination.
    QVERIFY(Below(rig.Dir.path()).size() <= 2);
}

void TestZWDiskTools::sameFile_data() {
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("itself") << "a.txt" << true;
    QTest::newRow("through a folder step") << "sub/../a.txt" << true;
    QTest::newRow("hard link") << "hard.txt" << true;
    QTest::newRow("symbolic link") << "soft.txt" << true;
    // A.TXT is created as a separate file, so a name differing only in case names another file and
    // must not match.
    QTest::newRow("name differing in case") << "A.TXT" << false;
    QTest::newRow("missing") << "none.txt" << false;
}

void TestZWDiskTools::sameFile() {
    QFETCH(QString, other);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath("a.txt"), "a"));
    QVERIFY(WriteFile(dir.filePath("A.TXT"), "a"));
    QVERIFY(QDir().mkpath(dir.filePath("sub")));
    QVERIFY(QFile::link(dir.filePath("a.txt"), dir.filePath("soft.txt")));
    // ::link gives a.txt a second name for the same file, while QFile::link above made a symbolic
    // link.
    QVERIFY(::link(QFile::encodeName(dir.filePath("a.txt")).constData(),
                   QFile::encodeName(dir.filePath("hard.txt")).constData()) == 0);
    QCOMPARE(IsSameFile(dir.filePath("a.txt"), dir.filePath(other)), same);
}

QTEST_GUILESS_MAIN(TestZWDiskTools)
#include "tst_zwdisktools.moc"
