// Changing a set through the component with the real compression library: an update that
// shrinks the set leaves no volume of the old one behind, and a failed update keeps its complete
// copy as a new file of the user's alone beside the set, never through a link planted there; on
// a full disk it is moved there, or stays where it is, and outlives the component either way.
#include "SpanningJudges.h"
#include "TestFiles.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

// A file with a date later than any the set holds, so that an update takes it.
bool WriteNewer(const QString& path, const QByteArray& bytes, int minutes) {
    if (!WriteFile(path, bytes))
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadWrite) &&
           f.setFileTime(QDateTime::currentDateTime().addSecs(60 * minutes),
                         QFileDevice::FileModificationTime);
}

struct TUpdateRig {
    QTemporaryDir Dir;
    TZWScriptedHost Host;
    TZWHostGuard Guard{Host};
    TZipWright Zip;
    QString Source = Dir.filePath("src");
    QString Out = Dir.filePath("out/");

    explicit TUpdateRig(bool extensionNames) {
        Zip.SetUnattended(true);
        Zip.SetDLLDirectory(ZWLIB_FOLDER);
        Zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddDiskSpan});
        if (extensionNames)
            Zip.SetSpanOptions({spCompatName});
        Zip.SetMinFreeVolumeSize(1024);
        QDir().mkpath(Out);
        Zip.SetZipFileName(Out + "set.zip");
    }

    qint32 Add(const QString& file, qint64 volumeSize, bool update) {
        Zip.SetMaxVolumeSize(volumeSize);
        if (update) {
            AddOpts options = Zip.AddOptions();
            options.Include(AddUpdate);
            Zip.SetAddOptions(options);
        }
        Zip.FSpecArgs() << Source + "/" + file;
        return Zip.Add();
    }
};

// A mount namespace of this test's own, where nothing it mounts is seen outside; taken before
// the library starts any thread, since a process with threads cannot take one.
bool OwnMountNamespace() {
#if defined(__linux__)
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#else
    return false;
#endif
}

// A RAM volume of `kilobytes` at Folder, gone with this object.
class TSmallVolume {
public:
    TSmallVolume(const QString& Folder, int kilobytes) : FFolder(Folder) {
#if defined(__linux__)
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        FMounted = mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", 0,
                         options.constData()) == 0;
#else
        Q_UNUSED(kilobytes);
#endif
    }
    ~TSmallVolume() {
#if defined(__linux__)
        if (FMounted)
            umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
#endif
    }
    bool Mounted() const {
        return FMounted;
    }

private:
    QString FFolder;
    bool FMounted = false;
};

} // namespace

class TestSpanningUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shrinkingUpdateLeavesOnlyTheNewSet_data();
    void shrinkingUpdateLeavesOnlyTheNewSet();
    void failedUpdateKeepsACompleteCopy();
    void fullDiskKeepsTheCompleteCopyBeyondTheProgram_data();
    void fullDiskKeepsTheCompleteCopyBeyondTheProgram();

private:
    bool FOwnNamespace = false;
};

void TestSpanningUpdate::initTestCase() {
    FOwnNamespace = OwnMountNamespace();
}

void TestSpanningUpdate::shrinkingUpdateLeavesOnlyTheNewSet_data() {
    QTest::addColumn<bool>("extensionNames");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QStringList>("newSet");
    QTest::newRow("numbered, to two volumes")
        << false << 100000 << QStringList{"set001.zip", "set002.zip"};
    QTest::newRow("numbered, to one volume") << false << 1000 << QStringList{"set.zip"};
    QTest::newRow("extension-numbered, to two volumes")
        << true << 100000 << QStringList{"set.z01", "set.zip"};
    QTest::newRow("extension-numbered, to one volume") << true << 1000 << QStringList{"set.zip"};
}

void TestSpanningUpdate::shrinkingUpdateLeavesOnlyTheNewSet() {
    QFETCH(bool, extensionNames);
    QFETCH(int, newSize);
    QFETCH(QStringList, newSet);
    TUpdateRig rig(extensionNames);
    QVERIFY(WriteFile(rig.Source + "/noise.bin", RandomBytes(250000, 1)));
    QCOMPARE(rig.Add("noise.bin", 65536, false), 0);
    QCOMPARE(FindBelow(rig.Out).size(), 4);

    QVERIFY(WriteNewer(rig.Source + "/noise.bin", RandomBytes(newSize, 2), 5));
    QCOMPARE(rig.Add("noise.bin", 65536, true), 0);
    QCOMPARE(FindBelow(rig.Out), newSet);
    for (const QString& name : newSet)
        QCOMPARE(ModeOf(rig.Out + name), QStringLiteral("600"));
    if (newSet.contains("set.zip"))
        QCOMPARE(RunTool(rig.Out, "7z", {"t", "set.zip"}).Code, 0);
    rig.Zip.SetZipFileName(rig.Out + "set.zip");
    QCOMPARE(rig.Zip.Count(), 1);
    QCOMPARE(qint64(rig.Zip.DirEntry(0)->UncompressedSize), qint64(newSize));
}

void TestSpanningUpdate::failedUpdateKeepsACompleteCopy() {
    TUpdateRig rig(false);
    QVERIFY(WriteFile(rig.Source + "/noise.bin", RandomBytes(100000, 3)));
    QVERIFY(WriteFile(rig.Source + "/a.txt", "alpha"));
    QCOMPARE(rig.Add("noise.bin", 65536, false), 0);
    const QStringList set = FindBelow(rig.Out);
    QCOMPARE(set, (QStringList{"set001.zip", "set002.zip"}));
    const QByteArray first = ReadFile(rig.Out + "set001.zip");
    const QByteArray second = ReadFile(rig.Out + "set002.zip");
    // Another user's links where the copies would go: the first to a file of the victim's, the
    // second to where a file would appear.
    const QString elsewhere = rig.Dir.filePath("elsewhere/");
    QVERIFY(WriteFile(elsewhere + "victim.txt", "the victim's own file"));
    QVERIFY(QFile::link(elsewhere + "victim.txt", rig.Out + "set_complete1.zip"));
    QVERIFY(QFile::link(elsewhere + "planted.txt", rig.Out + "set_complete2.zip"));

    // More volumes than there are names: refused before the set is touched.
    QVERIFY(WriteNewer(rig.Source + "/a.txt", "alpha", 5));
    QCOMPARE(rig.Add("a.txt", 100, true), 11009);
    const QString kept = rig.Out + "set_complete3.zip";
    QVERIFY(rig.Zip.Worker().ErrMessage.contains(QDir::toNativeSeparators(kept)));
    QCOMPARE(FindBelow(rig.Out), (QStringList{"set001.zip", "set002.zip", "set_complete1.zip",
                                              "set_complete2.zip", "set_complete3.zip"}));
    QCOMPARE(ReadFile(rig.Out + "set001.zip"), first);
    QCOMPARE(ReadFile(rig.Out + "set002.zip"), second);
    QCOMPARE(FindBelow(elsewhere), QStringList{"victim.txt"});
    QCOMPARE(ReadFile(elsewhere + "victim.txt"), QByteArray("the victim's own file"));
    QCOMPARE(ModeOf(kept), QStringLiteral("600"));
    QCOMPARE(RunTool(rig.Out, "unzip", {"-tq", kept}).Code, 0);
    QCOMPARE(RunTool(rig.Out, "unzip", {"-Z1", kept}).Output.count(u'\n'), 2);
}

void TestSpanningUpdate::fullDiskKeepsTheCompleteCopyBeyondTheProgram_data() {
    QTest::addColumn<int>("volumeKb");
    QTest::addColumn<bool>("tempOnTheVolume");
    // The old set fits; the new one does not, nor a copy of the updated archive beside it.
    QTest::newRow("temporary folder elsewhere: the copy stays there") << 200 << false;
    // Room for the old set and the library's work in the temporary folder, not for the new set
    // beside the updated archive: moved beside the set, it takes no room.
    QTest::newRow("temporary folder on the full volume: moved beside the set") << 560 << true;
}

// The old volumes are overwritten when the disk fills up, so the updated archive in the engine's
// temporary folder is the only complete copy: the file the message names must still be there,
// whole, after the component is gone.
void TestSpanningUpdate::fullDiskKeepsTheCompleteCopyBeyondTheProgram() {
    QFETCH(int, volumeKb);
    QFETCH(bool, tempOnTheVolume);
    if (!FOwnNamespace)
        QSKIP("mounting a small volume needs root and a mount namespace of the test's own");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out/");
    const QString source = dir.filePath("src/");
    QVERIFY(QDir().mkpath(out));
    const TSmallVolume volume(out, volumeKb);
    QVERIFY(volume.Mounted());
    QVERIFY(WriteFile(source + "noise.bin", RandomBytes(100000, 4)));

    QString message;
    qint32 result = 0;
    {
        auto rig = std::make_unique<TUpdateRig>(false);
        rig->Source = dir.filePath("src");
        if (tempOnTheVolume) {
            QVERIFY(QDir().mkpath(out + "tmp"));
            rig->Zip.SetTempDir(out + "tmp");
        }
        rig->Zip.SetZipFileName(out + "set.zip");
        QCOMPARE(rig->Add("noise.bin", 65536, false), 0);
        QCOMPARE(FindBelow(out).filter(".zip"), (QStringList{"set001.zip", "set002.zip"}));
        QVERIFY(WriteNewer(source + "big.bin", RandomBytes(200000, 5), 5));
        result = rig->Add("big.bin", 65536, true);
        message = rig->Zip.ErrMessage();
    }
    QVERIFY(result != 0);
    const QString named = "Last part left as : ";
    const qsizetype at = message.indexOf(named);
    QVERIFY2(at >= 0, qPrintable(message));
    const QString kept =
        QDir::fromNativeSeparators(message.mid(at + named.size()).section('\n', 0, 0));
    if (tempOnTheVolume)
        QCOMPARE(kept, out + "set_complete1.zip");
    else
        QVERIFY2(!kept.startsWith(dir.path()), qPrintable(kept));
    QCOMPARE(ModeOf(kept), QStringLiteral("600"));
    const TToolRun test = RunTool(QFileInfo(kept).path(), "unzip", {"-tq", kept});
    QVERIFY2(test.Code == 0, qPrintable(test.Output));
    QCOMPARE(RunTool(QFileInfo(kept).path(), "unzip", {"-Z1", kept}).Output.count(u'\n'), 2);
    const QString sameBytes = "unzip -p \"$1\" '*big.bin' | cmp - \"$2\"";
    QCOMPARE(RunTool(source, "sh", {"-c", sameBytes, "sh", kept, source + "big.bin"}).Code, 0);
    if (!tempOnTheVolume) {
        QFile::remove(kept);
        QDir().rmdir(QFileInfo(kept).path());
    }
}

QTEST_GUILESS_MAIN(TestSpanningUpdate)
#include "tst_spanning_update.moc"
