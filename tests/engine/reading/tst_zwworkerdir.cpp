// The directory read as the component runs it: setting the archive name lists the entries,
// a failed read empties the name, an inactive component defers the read, and the component's
// options reach the reader.
#include "ArchiveBuilder.h"
#include "ZWFakeDrives.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// BuiltArchive::save takes a std::string path, so the QString is converted here.
bool Save(const BuiltArchive& a, const QString& path) {
    return a.save(path.toStdString());
}

struct TComponentRig {
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWScriptedHost Host;
    TZWHostGuard HostGuard{Host};
    // Root is declared after Drives because AddDrive needs the fake drives in place, and
    // declaration order decides initialisation.
    QString Root = Drives.AddDrive("c", dtFixed);
    TZipWright Zip;
    int DirUpdates = 0;
    QList<qint32> Ids;

    TComponentRig() {
        // Unattended, so no prompt can block a test. OnDirUpdate counts how often the listing was
        // refreshed, and OnMessage records each message id.
        Zip.SetUnattended(true);
        Zip.Events().OnDirUpdate = [this](TCustomZipWright*) { ++DirUpdates; };
        Zip.Events().OnMessage = [this](TCustomZipWright*, qint32 id, const QString&) {
            Ids << id;
        };
    }
    // Returns the file names in index order, which the tests compare with the order the archive
    // stored them in.
    QStringList Names() const {
        QStringList names;
        for (qint32 i = 0; i < Zip.Count(); ++i)
            names << Zip.DirEntry(i)->FileName;
        return names;
    }
};

} // namespace

class TestZWWorkerDir : public QObject {
    Q_OBJECT
private slots:
    void settingTheNameListsTheArchive();
    void failedReadEmptiesTheName();
    void inactiveComponentDefersTheRead();
    void optionsReachTheReader();
};

// Setting the name reads the directory at once. Entries come back in stored order, the size 12 is
// the length of "[User Prefs]", and the archive comment is read. The hash list finds the second
// entry in upper case, and the listing is reported once.
void TestZWWorkerDir::settingTheNameListsTheArchive() {
    TComponentRig rig;
    const QString path = rig.Root + "opera_12-31-2024.zip";
    QVERIFY(Save(
        buildArchive({{"operaprefs.ini", "[User Prefs]"}, {"mail/index.ini", "x"}}, "kestrune"),
        path));
    rig.Zip.SetZipFileName(path);
    QCOMPARE(rig.Names(), (QStringList{"operaprefs.ini", "mail/index.ini"}));
    QCOMPARE(rig.Zip.DirEntry(0)->UncompressedSize, 12u);
    QCOMPARE(rig.Zip.ZipFileName(), path);
    QCOMPARE(rig.Zip.Worker().ZipComment, QStringLiteral("kestrune"));
    QCOMPARE(rig.Zip.Worker().Directory.FindName("MAIL/INDEX.INI"), rig.Zip.DirEntry(1));
    QCOMPARE(rig.DirUpdates, 1);

    // A name with no file behind it empties the listing but keeps the name, fires a second update
    // and raises no message.
    rig.Zip.SetZipFileName(rig.Root + "new.zip");
    QCOMPARE(rig.Zip.Count(), 0);
    QCOMPARE(rig.Zip.ZipFileName(), rig.Root + "new.zip");
    QCOMPARE(rig.DirUpdates, 2);
    QVERIFY(rig.Ids.isEmpty());
}

void TestZWWorkerDir::failedReadEmptiesTheName() {
    TComponentRig rig;
    BuiltArchive bad = buildArchive({{"a.txt", "1"}, {"b.txt", "2"}});
    // Overwrites the first four bytes of the second central header, where its signature lies, so
    // reading fails partway through the directory.
    bad.put32(bad.centralOffsets[1], 0);
    QVERIFY(Save(bad, rig.Root + "bad.zip"));
    rig.Zip.SetZipFileName(rig.Root + "bad.zip");
    // The failed read leaves no entries and clears the name. It reports 11015 both as a message
    // and as ErrCode, still fires one update, and brings the host's cursor depth back to 0.
    QCOMPARE(rig.Zip.Count(), 0);
    QVERIFY(rig.Zip.ZipFileName().isEmpty());
    QCOMPARE(rig.Ids, QList<qint32>{11015});
    QCOMPARE(rig.Zip.Worker().ErrCode, 11015);
    QCOMPARE(rig.DirUpdates, 1);
    QCOMPARE(rig.Host.CursorDepth, 0);
}

void TestZWWorkerDir::inactiveComponentDefersTheRead() {
    TComponentRig rig;
    const QString path = rig.Root + "a.zip";
    QVERIFY(Save(buildArchive({{"a.txt", "1"}}), path));
    // While the component is inactive, setting the name only records pwDirectory as pending work.
    // Activating runs the deferred read, which then fires the single update.
    rig.Zip.SetActive(false);
    rig.Zip.SetZipFileName(path);
    QCOMPARE(rig.DirUpdates, 0);
    QVERIFY(rig.Zip.Worker().PendingWork.Contains(pwDirectory));
    rig.Zip.SetActive(true);
    QCOMPARE(rig.DirUpdates, 1);
    QCOMPARE(rig.Names(), QStringList{"a.txt"});
}

void TestZWWorkerDir::optionsReachTheReader() {
    TComponentRig rig;
    const QString path = rig.Root + "dos.zip";
    QVERIFY(Save(buildArchive({{"d/", ""}, {"d/\x81.txt", "1"}}), path));
    // With directory-only entries kept and the code page on cpAuto, "d/" stays listed and the
    // non-ASCII byte in the second name comes back converted.
    rig.Zip.SetUseDirOnlyEntries(true);
    rig.Zip.SetCodePage(CodePageOpts::cpAuto);
    rig.Zip.SetZipFileName(path);
    QCOMPARE(rig.Names(), (QStringList{"d/", QString::fromUtf8("d/\xC3\xBC.txt")}));
    // Rereading with directory-only entries off drops "d/" from the listing, and DroppedDirs
    // counts it.
    rig.Zip.SetUseDirOnlyEntries(false);
    rig.Zip.SetZipFileName(path);
    QCOMPARE(rig.Names(), QStringList{QString::fromUtf8("d/\xC3\xBC.txt")});
    QCOMPARE(rig.Zip.Worker().Directory.DroppedDirs, 1);
}

QTEST_GUILESS_MAIN(TestZWWorkerDir)
#include "tst_zwworkerdir.moc"
