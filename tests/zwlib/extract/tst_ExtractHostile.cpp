// Hostile and damaged archives through the instrumented library: whatever an archive claims, the
// extract neither crashes, hangs, reads out of bounds, nor writes more than an entry declares.
#include "ArchiveBuilder.h"
#include "ZWLibHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <random>

using namespace zwtest;

namespace {

using Build = std::function<BuiltArchive()>;

// Adds up the sizes of every file below root, hidden ones and those in subfolders included.
// Folders count nothing, so a root that is empty or missing gives 0.
qint64 bytesBelow(const QString& root) {
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Entry 0 is "a.txt" (17 bytes), entry 1 is "dir/b.txt" (2000 numbered lines) and entry 2 is
// "c.bin" (3000 bytes of 0x01). The rows below patch these entries by index through centralOffsets
// and localOffsets.
BuiltArchive plainArchive() {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "record " + std::to_string(i) + "\n";
    return buildArchive({{"a.txt", "plain stored text"},
                         {"dir/b.txt", text, true},
                         {"c.bin", std::string(3000, '\x01'), true}});
}

} // namespace

// The data columns hold a std::function, so Qt's metatype system must know the Build type before
// QTest can store and fetch it.
Q_DECLARE_METATYPE(Build)

class TestExtractHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileArchives_data();
    void hostileArchives();
    void truncatedAndScrambledArchives();

private:
    // Saves the archive, empties the target and runs the unzip. It returns the library's result,
    // or -100 when the archive cannot be saved, which fails any row that compares the result.
    int32_t extract(const BuiltArchive& archive, const QString& target, bool test,
                    Responder& responder);

    Library lib_;
    QTemporaryDir dir_;
};

void TestExtractHostile::initTestCase() {
    QVERIFY2(lib_.loaded(), lib_.error().c_str());
}

int32_t TestExtractHostile::extract(const BuiltArchive& archive, const QString& target, bool test,
                                    Responder& responder) {
    const QString path = dir_.filePath("hostile.zip");
    if (!archive.save(path.toStdString()))
        return -100;
    // The target is cleared first, so bytesBelow measures only this run and not files left by an
    // earlier row.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    UnzipRequest r;
    r.archive = path.toStdString();
    r.extractDir = target.toStdString();
    r.test = test;
    r.overwrite = true;
    return lib_.unzip(r, responder);
}

void TestExtractHostile::hostileArchives_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<int>("extracted");
    QTest::addColumn<qint64>("maxBytesWritten");
    // 20 MB of zeros deflate to about 20 KB; the headers claim 1000 bytes.
    QTest::newRow("deflate bomb past its declared size") << Build([] {
        // 20 << 20 is 20,971,520 zero bytes, which is far more than the 1000 declared.
        BuiltEntry bomb("bomb.bin", std::string(20 << 20, '\0'), true);
        bomb.declaredSize = 1000;
        // The expected 1 and 5 bytes are just "after.txt" with its content "after". Nothing may be
        // kept from the bomb.
        return buildArchive({bomb, {"after.txt", "after"}});
    }) << 1 << qint64(5);
    QTest::newRow("declared size larger than the data") << Build([] {
        BuiltEntry entry("short.txt", "only this", true);
        entry.declaredSize = 1u << 30;
        return buildArchive({entry});
    }) << 0 << qint64(0);
    QTest::newRow("stored size lies") << Build([] {
        BuiltEntry entry("stored.txt", "stored content");
        entry.declaredSize = 5;
        return buildArchive({entry});
    }) << 0 << qint64(0);
    QTest::newRow("entry count lies") << Build([] {
        BuiltArchive a = plainArchive();
        // In the ZIP end record, offsets 8 and 10 hold the entry counts for this disk and in
        // total.
        a.put16(a.endRecord + 8, 0xFFFF);
        a.put16(a.endRecord + 10, 0xFFFF);
        return a;
    }) << 0 << qint64(0);
    QTest::newRow("name length past the end") << Build([] {
        BuiltArchive a = plainArchive();
        // Offset 28 of a central header is the name length of entry 2. Offset 42 is the local
        // header offset, 20 the compressed size, and 16 in the end record the directory offset.
        a.put16(a.centralOffsets[2] + 28, 0xFFFF);
        return a;
    }) << 0 << qint64(0);
    QTest::newRow("directory offset points at itself") << Build([] {
        BuiltArchive a = plainArchive();
        a.put32(a.endRecord + 16, uint32_t(a.endRecord));
        return a;
    }) << 0 << qint64(0);
    QTest::newRow("local offset loops back to an earlier entry") << Build([] {
        BuiltArchive a = plainArchive();
        a.put32(a.centralOffsets[2] + 42, uint32_t(a.localOffsets[1]));
        return a;
    }) << 0 << qint64(0);
    QTest::newRow("compressed size runs into the directory") << Build([] {
        BuiltArchive a = plainArchive();
        a.put32(a.centralOffsets[2] + 20, 0x7FFFFFF0);
        return a;
    }) << 0 << qint64(0);
    QTest::newRow("local name length swallows the data") << Build([] {
        BuiltArchive a = plainArchive();
        // Offset 26 of a local header is its name length. Only entry 1 is spoiled, so 2 entries
        // remain: 17 + 3000 = 3017 bytes, which is under the 3100 bound.
        a.put16(a.localOffsets[1] + 26, 0xFFFF);
        return a;
    }) << 2 << qint64(3100);
    QTest::newRow("corrupt deflate stream") << Build([] {
        BuiltArchive a = plainArchive();
        // Every third byte is overwritten, from 45 bytes past entry 1's local header up to 4 bytes
        // before entry 2's. Entries 0 and 2 still extract.
        for (std::size_t i = a.localOffsets[1] + 45; i < a.localOffsets[2] - 4; i += 3)
            a.bytes[i] = 0xFF;
        return a;
    }) << 2 << qint64(3100);
}

void TestExtractHostile::hostileArchives() {
    QFETCH(Build, build);
    QFETCH(int, extracted);
    QFETCH(qint64, maxBytesWritten);
    const BuiltArchive archive = build();
    const QString target = dir_.filePath("target");
    Responder responder;
    // Measured while the data streams, temporary files included: nothing may be written past
    // what the entries declare, even for a moment.
    qint64 peak = 0;
    // The tree is sampled at each progress report, so a temporary file that grows and is then
    // removed still raises the peak.
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (e.action == ZL_ACT_PROGRESS)
            peak = std::max(peak, bytesBelow(target));
        return 0;
    };
    QCOMPARE(extract(archive, target, false, responder), extracted);
    QVERIFY2(peak <= maxBytesWritten, qPrintable(QString::number(peak)));
    QVERIFY(bytesBelow(target) <= maxBytesWritten);
    // Every row expects at least one message about the damage.
    QVERIFY(!responder.messages().empty());
    Responder tester;
    // Test mode must report the same count as a real extract.
    QCOMPARE(extract(archive, target, true, tester), extracted);
}

void TestExtractHostile::truncatedAndScrambledArchives() {
    const BuiltArchive good = plainArchive();
    const QString target = dir_.filePath("fuzz");
    // Cuts the archive at every 7th length from 0, an empty file, to just short of whole,
    // alternating test and real extracts. The only demand is a non-negative result.
    for (std::size_t length = 0; length < good.bytes.size(); length += 7) {
        BuiltArchive cut = good;
        cut.bytes.resize(length);
        Responder responder;
        QVERIFY(extract(cut, target, length % 2 == 0, responder) >= 0);
    }
    // The fixed seed makes the 400 rounds repeatable. Each round sets 1 to 4 bytes at random
    // positions to random values.
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        BuiltArchive scrambled = good;
        for (int c = 0, n = 1 + int(rng() % 4); c < n; ++c)
            scrambled.bytes[rng() % scrambled.bytes.size()] = uint8_t(rng());
        Responder responder;
        QVERIFY(extract(scrambled, target, round % 2 == 0, responder) >= 0);
        // Declared sizes bound what lands on disk.
        QVERIFY(bytesBelow(target) <= 200000);
    }
}

// Qt Test supplies a main that runs every private slot without a GUI application.
QTEST_GUILESS_MAIN(TestExtractHostile)
#include "tst_ExtractHostile.moc"
