// The end records of an archive as the engine's directory reader (the Backup Viewer) and the
// compression library (the restore's extract) take them: one table of crafted records, each row
// read by both, which must list the same entries or both refuse the archive. Built with the
// sanitizers, and with allocations capped (see CMakeLists.txt): a reservation sized from a claimed
// count instead of the file stops the test.
#include "ArchiveBuilder.h"
#include "ZWArchive.h"
#include "ZWCore.h"
#include "ZWDirectory.h"
#include "ZWFakeDrives.h"
#include "ZWLibHarness.h"
#include "ZWScriptedHost.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The values a row writes into the end records of a three-entry archive. They start as the real
// ones; `zip64` puts a ZIP64 end record and its locator in front of the classic record.
struct Ends {
    quint16 thisDisk = 0, centralDisk = 0, entriesHere = 3, totalEntries = 3;
    quint32 centralSize = 0, centralOffset = 0;
    QByteArray comment;
    bool zip64 = false;
    bool zip64RecordMissing = false; // the locator alone
    quint32 zip64ThisDisk = 0, zip64CentralDisk = 0;
    quint64 zip64EntriesHere = 3, zip64TotalEntries = 3, zip64CentralSize = 0,
            zip64CentralOffset = 0;
    QByteArray after;     // bytes after the classic record and its comment
    qsizetype cutEnd = 0; // bytes cut from the end of the file
};

using Change = std::function<void(Ends&)>;

void Append(QByteArray& Out, quint64 Value, int Width) {
    for (int i = 0; i < Width; ++i)
        Out += char((Value >> (8 * i)) & 0xFF);
}

QByteArray Crafted(const Change& Rows) {
    const BuiltArchive base =
        buildArchive({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    Ends e;
    e.centralSize = e.zip64CentralSize = quint32(base.endRecord - base.centralStart);
    e.centralOffset = e.zip64CentralOffset = quint32(base.centralStart);
    Rows(e);
    QByteArray out(reinterpret_cast<const char*>(base.bytes.data()), qsizetype(base.endRecord));
    if (e.zip64) {
        const qsizetype recordPos = out.size();
        if (!e.zip64RecordMissing) {
            Append(out, 0x06064B50, 4);
            Append(out, 44, 8);
            Append(out, 45, 2);
            Append(out, 45, 2);
            Append(out, e.zip64ThisDisk, 4);
            Append(out, e.zip64CentralDisk, 4);
            Append(out, e.zip64EntriesHere, 8);
            Append(out, e.zip64TotalEntries, 8);
            Append(out, e.zip64CentralSize, 8);
            Append(out, e.zip64CentralOffset, 8);
        }
        Append(out, 0x07064B50, 4);
        Append(out, e.zip64ThisDisk, 4);
        Append(out, quint64(recordPos), 8);
        Append(out, 1, 4);
    }
    Append(out, 0x06054B50, 4);
    Append(out, e.thisDisk, 2);
    Append(out, e.centralDisk, 2);
    Append(out, e.entriesHere, 2);
    Append(out, e.totalEntries, 2);
    Append(out, e.centralSize, 4);
    Append(out, e.centralOffset, 4);
    Append(out, quint64(e.comment.size()), 2);
    out += e.comment + e.after;
    out.chop(e.cutEnd);
    return out;
}

void Placeholders(Ends& e) {
    e.zip64 = true;
    e.entriesHere = e.totalEntries = 0xFFFF;
    e.centralSize = e.centralOffset = 0xFFFFFFFF;
}

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// The engine's reading parts on a simulated fixed drive, its messages logged.
struct TReadRig {
    QTemporaryDir Dir;
    TZWFakeDrives Drives{Dir.path()};
    TZWDrivesGuard Guard{Drives};
    TZWScriptedHost Host;
    TZWHostGuard HostGuard{Host};
    TZWCore Core{nullptr};
    TZWArchiveAccess Archive{Core};
    QString ArchiveComment;
    TZWDirectory Directory{Core, Archive, ArchiveComment};
    QString Root = Drives.AddDrive("c", dtFixed);
    QList<qint32> Ids;
    QString ZipFileName;

    TReadRig() {
        Core.Unattended = false;
        Drives.AnswerPrompts(Core.Events());
        Core.Events().OnMessage = [this](TCustomZipWright*, qint32 Id, const QString&) {
            Ids << Id;
        };
    }
    qint32 List(const QString& Path) {
        ZipFileName = Path;
        Directory.Reset();
        return Directory.Read(ZipFileName);
    }
};

// What the library's test extract makes of the archive: the entries it tested, or -1 when it
// refused the archive as unreadable.
int LibraryTested(const zwtest::Library& Lib, const QString& Path, QString& Refusal) {
    zwtest::UnzipRequest request;
    request.archive = Path.toStdString();
    request.test = true;
    zwtest::Responder responder;
    const int32_t result = Lib.unzip(request, responder);
    for (const auto& m : responder.ofAction(ZL_ACT_MESSAGE)) {
        if (m.arg == ZL_MSG_BAD_ARCHIVE) {
            Refusal = QString::fromStdString(m.name);
            return -1;
        }
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestZWEndRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void engineAndLibraryAgree_data();
    void engineAndLibraryAgree();
    void claimedSetDirectoryReservesNothingPastTheFile();
    void archiveOf4GBOrMoreSaysSo();

private:
    zwtest::Library Lib;
};

void TestZWEndRecords::initTestCase() {
    QVERIFY2(Lib.loaded(), Lib.error().c_str());
}

void TestZWEndRecords::engineAndLibraryAgree_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("entries"); // -1: both refuse the archive
    QTest::addColumn<QList<qint32>>("engineIds");

    const QList<qint32> none;
    const QList<qint32> endRecordError{11011};
    const QList<qint32> centralHeaderError{11013};
    QTest::newRow("classic only") << Change([](Ends&) {}) << 3 << none;
    // As zip writes them when it reads standard input: every classic value real.
    QTest::newRow("ZIP64, classic values real")
        << Change([](Ends& e) { e.zip64 = true; }) << 3 << none;
    QTest::newRow("ZIP64, classic placeholders") << Change(Placeholders) << 3 << none;
    QTest::newRow("ZIP64, placeholder disk fields") << Change([](Ends& e) {
        e.zip64 = true;
        e.thisDisk = e.centralDisk = 0xFFFF;
    }) << 3 << none;
    QTest::newRow("counts disagree") << Change([](Ends& e) {
        e.zip64 = true;
        e.zip64EntriesHere = e.zip64TotalEntries = 1;
    }) << -1 << endRecordError;
    QTest::newRow("directory sizes disagree") << Change([](Ends& e) {
        e.zip64 = true;
        e.zip64CentralSize -= 1;
    }) << -1 << endRecordError;
    QTest::newRow("ZIP64 count past the directory") << Change([](Ends& e) {
        Placeholders(e);
        e.zip64EntriesHere = e.zip64TotalEntries = 1000;
    }) << -1 << centralHeaderError;
    QTest::newRow("classic count past the directory")
        << Change([](Ends& e) { e.entriesHere = e.totalEntries = 50; }) << -1 << centralHeaderError;
    QTest::newRow("directory larger than the file")
        << Change([](Ends& e) { e.centralSize = 0xFFFFFF00u; }) << -1 << endRecordError;
    QTest::newRow("ZIP64 directory larger than the file") << Change([](Ends& e) {
        Placeholders(e);
        e.zip64CentralSize = 1ull << 40;
    }) << -1 << endRecordError;
    QTest::newRow("directory offset past its room")
        << Change([](Ends& e) { e.centralOffset = 0xFFFFFFF0u; }) << -1 << endRecordError;
    QTest::newRow("ZIP64 locator without its record")
        << Change([](Ends& e) { e.zip64 = e.zip64RecordMissing = true; }) << -1 << endRecordError;
    QTest::newRow("ZIP64 record missing, classic placeholders") << Change([](Ends& e) {
        Placeholders(e);
        e.zip64RecordMissing = true;
    }) << -1 << endRecordError;
    QTest::newRow("classic record cut short")
        << Change([](Ends& e) { e.cutEnd = 5; }) << -1 << QList<qint32>{11036};
    // The signature in the comment is no record: its comment would run past the file.
    QTest::newRow("comment holding a signature")
        << Change([](Ends& e) { e.comment = QByteArray("backup PK\x05\x06 of opera"); }) << 3
        << none;
    QTest::newRow("ZIP64, comment and garbage after it") << Change([](Ends& e) {
        Placeholders(e);
        e.comment = "opera";
        e.after = "garbage";
    }) << 3 << none;
}

void TestZWEndRecords::engineAndLibraryAgree() {
    QFETCH(Change, change);
    QFETCH(int, entries);
    QFETCH(QList<qint32>, engineIds);
    TReadRig rig;
    const QString path = rig.Root + "crafted.zip";
    QVERIFY(WriteFile(path, Crafted(change)));

    rig.List(path);
    QCOMPARE(rig.Ids, engineIds);
    QCOMPARE(rig.Directory.Count(), std::max(entries, 0));
    QCOMPARE(rig.ZipFileName.isEmpty(), entries < 0 && engineIds != QList<qint32>{11036});

    QString refusal;
    QCOMPARE(LibraryTested(Lib, path, refusal), entries);
    if (entries < 0)
        QVERIFY2(refusal.startsWith("Cannot read the archive " + path + ": "), qPrintable(refusal));
}

// A file named like the first volume of a set whose end records put a directory of 93 million
// entries on disk 0, itself: the directory reader reads the entries the file holds and stops at
// the first that is not there, reserving nothing for the rest.
void TestZWEndRecords::claimedSetDirectoryReservesNothingPastTheFile() {
    TReadRig rig;
    const QString path = rig.Root + "x001.zip";
    QVERIFY(WriteFile(path, Crafted([](Ends& e) {
                          Placeholders(e);
                          e.thisDisk = e.zip64ThisDisk = 1;
                          e.zip64CentralSize = 0xFFFFFFFF;
                          e.zip64EntriesHere = e.zip64TotalEntries = 0xFFFFFFFFull / 46;
                      })));
    QCOMPARE(rig.List(path), 11015);
    QCOMPARE(rig.Ids, QList<qint32>{11015});
    QCOMPARE(rig.Directory.Count(), 3);
    QVERIFY(rig.Drives.Prompts.isEmpty());

    QString refusal;
    QCOMPARE(LibraryTested(Lib, path, refusal), -1);
    QVERIFY2(refusal.endsWith("part of a multi-volume set"), qPrintable(refusal));
}

// A valid archive behind 4.8 GB of data (a sparse file) is one the engine's 32-bit offsets
// cannot reach: it says so, and lists nothing.
void TestZWEndRecords::archiveOf4GBOrMoreSaysSo() {
    TReadRig rig;
    const QString path = rig.Root + "large.zip";
    const QByteArray archive = Crafted([](Ends&) {});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.seek(4800000000LL));
    QCOMPARE(file.write(archive), archive.size());
    file.close();
    QCOMPARE(QFileInfo(path).size(), 4800000000LL + archive.size());

    rig.List(path);
    QCOMPARE(rig.Ids, QList<qint32>{10205});
    QCOMPARE(rig.Core.ErrMessage, QStringLiteral("File larger than 4GB"));
    QCOMPARE(rig.Directory.Count(), 0);
    QVERIFY(rig.Drives.Prompts.isEmpty());
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(TestZWEndRecords)
#include "tst_zwendrecords.moc"
