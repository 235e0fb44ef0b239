// The archive reader against archives from the real tools, against hostile and damaged archives,
// and the name decoding by host.
#include "ArchiveBuilder.h"
#include "ToolArchives.h"

#include "Cp437.h"
#include "ZipReader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <functional>
#include <random>

using namespace zwlib;

namespace {

// The stored bytes of an entry, inflated when deflated; nothing when the data is unreadable.
std::optional<std::string> entryContent(ZipReader& reader, const ZipEntry& entry) {
    // A null stream means the reader refused the entry, for example because its local header or
    // its room does not check out, so the caller gets nothing rather than a partial read.
    auto raw = reader.openRaw(entry);
    if (!raw)
        return std::nullopt;
    std::string packed;
    uint8_t buffer[4096];
    // Reads in 4096-byte pieces until read gives 0; that alone does not tell the end of the data
    // from an error, so failed() is asked afterwards.
    while (std::size_t n = raw->read(buffer, sizeof buffer))
        packed.append(reinterpret_cast<char*>(buffer), n);
    // A stream that stops short without reporting failure is caught here: the bytes gathered must
    // be exactly the stored size from the directory.
    if (raw->failed() || packed.size() != entry.compressedSize)
        return std::nullopt;
    // Method 0 is stored, so the packed bytes are the content; any other method is handed to raw
    // inflate below.
    if (entry.method == 0)
        return packed;
    // The output is sized to the claimed uncompressed size so that one inflate call with Z_FINISH
    // can finish the whole stream when the claim is right.
    std::string out(entry.uncompressedSize, '\0');
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or trailer, which is how zip
    // entries store deflated data.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Both checks are needed: Z_STREAM_END proves the stream ended, and total_out proves it filled
    // the buffer. A claim of 100 bytes that decodes to 90 ends the stream but fails the size
    // check. Data longer than the claim runs out of room before its end and fails the first check.
    if (rc != Z_STREAM_END || z.total_out != out.size())
        return std::nullopt;
    return out;
}

// Reads every entry of an archive that opened, as an extract would: the point is that nothing
// reads outside the buffers, which the sanitizers check.
void readEverything(ZipReader& reader) {
    // Results are ignored on purpose except for the bound below; each reader call must merely stay
    // in bounds on whatever the archive claims.
    for (const auto& entry : reader.entries()) {
        // The descriptor is looked up from the parsed local header, so it is tried only when that
        // header was read.
        if (auto local = reader.readLocalHeader(entry))
            reader.readDataDescriptor(entry, *local);
        if (auto raw = reader.openRaw(entry)) {
            uint8_t buffer[4096];
            uint64_t total = 0;
            while (std::size_t n = raw->read(buffer, sizeof buffer))
                total += n;
            // A damaged stream may stop early, but it must never yield more bytes than the entry's
            // compressed size.
            QVERIFY(total <= entry.compressedSize);
        }
    }
}

// Three entries, so that the hostile rows can patch the first, middle and last central headers.
// The 300 numbered rows give one entry a body of a few kilobytes, and the archive comment is what
// the stub test reads back.
BuiltArchive sampleBuilt() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "row " + std::to_string(i) + "\n";
    return buildArchive(
        {{"a.txt", "hello world"}, {"dir/b.txt", text, true}, {"c.bin", std::string(100, '\x7f')}},
        "archive comment");
}

using Mutation = std::function<void(BuiltArchive&)>;

} // namespace

// Lets a patching function be a column in the hostile-archive data table.
Q_DECLARE_METATYPE(Mutation)

class TestZipReader : public QObject {
    Q_OBJECT

private slots:
    void toolArchivesReadBack_data();
    void toolArchivesReadBack();
    void commentAndStubInFront();
    void zip64ArchiveBehindAStub();
    void dataDescriptorWithAndWithoutSignature();
    void hostileArchivesAreRefused_data();
    void hostileArchivesAreRefused();
    void truncatedAndScrambledArchivesStayInBounds();
    void directoryLargerThanOneReadIsReadWhole();
    void hugeClaimedDirectoryIsRefusedAtItsFirstEntry();
    void cp437MatchesTheReferenceTable();
    void hostRuleDecidesTheCodePage_data();
    void hostRuleDecidesTheCodePage();
    void unicodePathFieldNamesTheEntry();

private:
    // Every archive and source tree the tests write lives here and goes when the test object is
    // destroyed; later tests reuse fixed names inside it.
    QTemporaryDir dir_;
};

void TestZipReader::toolArchivesReadBack_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : toolArchiveKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// The sample tree goes through a real tool, and every file is read back and compared by CRC and by
// content, so the reader is checked against what each tool writes rather than against the builder
// only.
void TestZipReader::toolArchivesReadBack() {
    QFETCH(QString, kind);
    const FileTree tree = sampleTree();
    const QString src = dir_.path() + "/src-" + kind;
    QVERIFY(writeTree(src, tree));
    QString error;
    const QString archive = makeToolArchive(kind, src, dir_.path(), error);
    QVERIFY2(!archive.isEmpty(), qPrintable(error));

    ZipReader reader;
    QVERIFY2(reader.open(archive.toStdString()), reader.errorText().c_str());
    FileTree seen;
    bool sawDescriptor = false;
    // Folder entries carry no content and have no place in the file tree, so they are left out of
    // the comparison.
    for (const auto& entry : reader.entries()) {
        if (entry.isDirectory())
            continue;
        auto content = entryContent(reader, entry);
        QVERIFY2(content, entry.name.c_str());
        QCOMPARE(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content->data()),
                                uInt(content->size()))),
                 entry.crc32);
        // bsdtar stores names as "./name"; the folder part "." means nothing.
        const std::string name = entry.name.starts_with("./") ? entry.name.substr(2) : entry.name;
        seen[name] = *content;
        // Entries flagged with a descriptor must also have a local header and a descriptor that
        // parse, not only readable data.
        if (entry.hasDataDescriptor()) {
            auto local = reader.readLocalHeader(entry);
            QVERIFY(local);
            QVERIFY2(reader.readDataDescriptor(entry, *local), entry.name.c_str());
            sawDescriptor = true;
        }
    }
    QCOMPARE(seen, tree);
    // These two kinds must produce at least one descriptor; otherwise the descriptor path would
    // pass without ever being run.
    if (kind == "zip-descriptors" || kind == "zip-streamed")
        QVERIFY(sawDescriptor);
}

// The offsets inside the archive are left as built, so they all point 1000 bytes too early; the
// reader has to work out the shift from where it finds the end record.
void TestZipReader::commentAndStubInFront() {
    BuiltArchive built = sampleBuilt();
    built.bytes.insert(built.bytes.begin(), 1000, 'S'); // a self-extractor stub the offsets ignore
    built.bytes.insert(built.bytes.end(), 10, 'G');     // and some garbage after the comment
    const QString path = dir_.path() + "/stub.zip";
    QVERIFY(built.save(path.toStdString()));

    ZipReader reader;
    QVERIFY2(reader.open(path.toStdString()), reader.errorText().c_str());
    QCOMPARE(reader.rawComment(), std::string("archive comment"));
    QCOMPARE(reader.entries().size(), std::size_t(3));
    // The builder put the first local header at 0; the reader reports it at 1000, already
    // corrected by the stub's length.
    QCOMPARE(reader.entries()[0].localHeaderOffset, uint64_t(1000));
    QCOMPARE(entryContent(reader, reader.entries()[0]).value_or(""), std::string("hello world"));
    QVERIFY(entryContent(reader, reader.entries()[1]));
}

void TestZipReader::zip64ArchiveBehindAStub() {
    const QString src = dir_.path() + "/src-stub64";
    QVERIFY(writeTree(src, {{"x.txt", "behind a stub"}}));
    QString error;
    const QString archive = makeToolArchive("zip-zip64", src, dir_.path(), error);
    QVERIFY2(!archive.isEmpty(), qPrintable(error));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The stub is written in front of the tool's ZIP64 archive in place, so the ZIP64 end record
    // and locator offsets are all off by 4096 as well.
    const QByteArray bytes = QByteArray(4096, 'S') + file.readAll();
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    ZipReader reader;
    QVERIFY2(reader.open(archive.toStdString()), reader.errorText().c_str());
    QCOMPARE(reader.entries().size(), std::size_t(1));
    QCOMPARE(entryContent(reader, reader.entries()[0]).value_or(""), std::string("behind a stub"));
}

void TestZipReader::dataDescriptorWithAndWithoutSignature() {
    for (bool withSignature : {true, false}) {
        // The fourth field is the flag word; 8 sets the bit that says sizes and CRC follow the
        // data in a descriptor.
        BuiltArchive built = buildArchive({{"x.txt", "descriptor data", false, 8}, {"y", "z"}});
        // Move the second entry back to make room for a descriptor after the first one's data.
        const std::size_t dataEnd = built.localOffsets[1];
        std::vector<uint8_t> descriptor;
        auto add32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                descriptor.push_back(uint8_t(v >> (8 * i)));
        };
        if (withSignature)
            add32(0x08074B50);
        // CRC of the 15 data bytes, then the compressed and uncompressed sizes, both 15 because
        // the entry is stored.
        add32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("descriptor data"), 15)));
        add32(15);
        add32(15);
        built.bytes.insert(built.bytes.begin() + long(dataEnd), descriptor.begin(),
                           descriptor.end());
        // The shift is 16 bytes with the signature and 12 without; everything after the insertion
        // point moves by it.
        const uint32_t shift = uint32_t(descriptor.size());
        const std::size_t central1 = built.centralOffsets[1] + shift;
        // Offset 42 of a central header holds its local header's offset; the second entry's moves
        // past the descriptor.
        built.put32(central1 + 42, uint32_t(dataEnd + shift));
        const std::size_t end = built.endRecord + shift;
        // Offset 16 of the end record holds the central directory's start, which also lies after
        // the insertion.
        built.put32(end + 16, uint32_t(built.centralStart + shift));
        const QString path = dir_.path() + "/dd.zip";
        QVERIFY(built.save(path.toStdString()));

        ZipReader reader;
        QVERIFY2(reader.open(path.toStdString()), reader.errorText().c_str());
        const auto& entry = reader.entries()[0];
        auto local = reader.readLocalHeader(entry);
        QVERIFY(local);
        auto found = reader.readDataDescriptor(entry, *local);
        QVERIFY(found);
        // The length found tells whether the reader saw the signature: 16 with it, 12 without.
        QCOMPARE(found->byteLength, uint32_t(descriptor.size()));
        // A readable second entry shows that the patched offsets agree with the shifted bytes.
        QCOMPARE(entryContent(reader, reader.entries()[1]).value_or(""), std::string("z"));
    }
}

// Each row patches one field of the sample archive. refusedAtOpen says whether open must fail or
// whether open succeeds and only opening one entry's data must fail.
void TestZipReader::hostileArchivesAreRefused_data() {
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<bool>("refusedAtOpen");
    auto central = [](BuiltArchive& a, int i) { return a.centralOffsets[std::size_t(i)]; };
    auto row = [](const char* name, Mutation m, bool atOpen) {
        QTest::newRow(name) << m << atOpen;
    };
    // End record offsets 8 and 10 hold the entry counts on this disk and in all; 50000 headers
    // cannot fit a directory holding three.
    row(
        "entry count larger than the directory",
        [](BuiltArchive& a) { a.put16(a.endRecord + 8, 50000), a.put16(a.endRecord + 10, 50000); },
        true);
    row(
        "directory size past the file",
        [](BuiltArchive& a) { a.put32(a.endRecord + 12, 0xFFFFFF00); }, true);
    row(
        "directory offset pointing at the end record",
        [](BuiltArchive& a) { a.put32(a.endRecord + 16, uint32_t(a.endRecord)); }, true);
    // Central header offsets 28, 30 and 32 hold the name, extra and comment lengths.
    row(
        "name length past the directory",
        [=](BuiltArchive& a) { a.put16(central(a, 2) + 28, 60000); }, true);
    row(
        "extra length past the directory",
        [=](BuiltArchive& a) { a.put16(central(a, 2) + 30, 60000); }, true);
    row(
        "comment length past the directory",
        [=](BuiltArchive& a) { a.put16(central(a, 1) + 32, 4000); }, true);
    // Offset 20 is the compressed size; 0x7FFFFFFF is more than the room between this entry's
    // local header and the next.
    row(
        "compressed size larger than the room",
        [=](BuiltArchive& a) { a.put32(central(a, 0) + 20, 0x7FFFFFFF); }, true);
    row(
        "local offset into the central directory",
        [=](BuiltArchive& a) { a.put32(central(a, 2) + 42, uint32_t(a.centralStart)); }, true);
    row(
        "two entries on one local header",
        [=](BuiltArchive& a) { a.put32(central(a, 1) + 42, uint32_t(a.localOffsets[0])); }, true);
    row(
        "local offset past the file",
        [=](BuiltArchive& a) { a.put32(central(a, 1) + 42, 0xFFFFFFF0); }, true);
    row(
        "wrong central signature", [=](BuiltArchive& a) { a.put32(central(a, 1), 0x12345678); },
        true);
    // 0xFFFFFFFF in a size field says the real value is in a ZIP64 extra field, which this entry
    // does not have.
    row(
        "ZIP64 placeholder without its field",
        [=](BuiltArchive& a) { a.put32(central(a, 1) + 20, 0xFFFFFFFF); }, true);
    // End record offset 4 holds this disk's number; anything but 0 marks a multi-volume set.
    row(
        "part of a multi-volume set", [](BuiltArchive& a) { a.put16(a.endRecord + 4, 1); }, true);
    row(
        "archive comment length past the file",
        [](BuiltArchive& a) { a.put16(a.endRecord + 20, 500); }, true);
    // Local header offsets 26 and 28 hold the name and extra lengths. These are read only when an
    // entry is opened, so open succeeds and one entry fails later.
    row(
        "local name length into the next entry",
        [](BuiltArchive& a) { a.put16(a.localOffsets[1] + 26, 60000); }, false);
    row(
        "local extra length moves the data past its room",
        [](BuiltArchive& a) { a.put16(a.localOffsets[0] + 28, 10); }, false);
    row(
        "wrong local signature", [](BuiltArchive& a) { a.put32(a.localOffsets[2], 0); }, false);
}

void TestZipReader::hostileArchivesAreRefused() {
    QFETCH(Mutation, mutate);
    QFETCH(bool, refusedAtOpen);
    BuiltArchive built = sampleBuilt();
    mutate(built);
    const QString path = dir_.path() + "/hostile.zip";
    QVERIFY(built.save(path.toStdString()));

    ZipReader reader;
    const bool opened = reader.open(path.toStdString());
    QCOMPARE(opened, !refusedAtOpen);
    if (refusedAtOpen) {
        QVERIFY(!reader.errorText().empty());
        return;
    }
    int refused = 0;
    for (const auto& entry : reader.entries())
        if (!reader.openRaw(entry)) {
            ++refused;
            QVERIFY(!reader.errorText().empty());
        }
    // Exactly one entry, the patched one, is refused; the other two still open.
    QCOMPARE(refused, 1);
}

// Only bounds are checked here: any prefix or scrambled copy may open or not, and readEverything
// plus the sanitizers catch reads past a buffer.
void TestZipReader::truncatedAndScrambledArchivesStayInBounds() {
    const BuiltArchive good = sampleBuilt();
    const std::string path = (dir_.path() + "/fuzz.zip").toStdString();
    // Every length from empty up to one byte short of the whole archive is tried.
    for (std::size_t length = 0; length < good.bytes.size(); ++length) {
        BuiltArchive cut = good;
        cut.bytes.resize(length);
        QVERIFY(cut.save(path));
        ZipReader reader;
        if (reader.open(path))
            readEverything(reader);
    }
    // A fixed seed makes the 3000 rounds repeat identically from run to run.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        BuiltArchive scrambled = good;
        const int changes = 1 + int(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            // Mostly hit the headers, where the lengths and offsets live.
            const std::size_t at =
                rng() % 2 ? good.centralStart + rng() % (good.bytes.size() - good.centralStart)
                          : rng() % good.bytes.size();
            // One in three writes is 0xFF, which turns lengths, counts and offsets into extreme
            // values; the rest are random bytes.
            scrambled.bytes[at] = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
        }
        QVERIFY(scrambled.save(path));
        ZipReader reader;
        if (reader.open(path))
            readEverything(reader);
    }
}

// The directory is read a part at a time: entries as large as the format allows, lying across
// the joins of those parts, come back whole.
void TestZipReader::directoryLargerThanOneReadIsReadWhole() {
    // The comments run from 60000 to 63900 bytes, each within the 16-bit comment length, and make
    // the directory about 2.5 MB.
    std::vector<BuiltEntry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.emplace_back("entry" + std::to_string(i) + ".txt", "content " + std::to_string(i));
        entries.back().comment = std::string(60000 + std::size_t(i) * 100, char('a' + i % 26));
    }
    const BuiltArchive built = buildArchive(entries);
    // 2u << 20 is 2 MiB; the directory must exceed it so that it cannot come in a single part.
    QVERIFY(built.endRecord - built.centralStart > 2u << 20);
    const QString path = dir_.path() + "/large-directory.zip";
    QVERIFY(built.save(path.toStdString()));

    ZipReader reader;
    QVERIFY2(reader.open(path.toStdString()), reader.errorText().c_str());
    QCOMPARE(reader.entries().size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(reader.entries()[i].name, entries[i].name);
        QCOMPARE(reader.entries()[i].rawComment, entries[i].comment);
        QCOMPARE(entryContent(reader, reader.entries()[i]).value_or(""), entries[i].data);
    }
}

// A sparse file of 1 GiB holding nothing but an end record that claims the whole file as its
// directory of 65,535 entries: refused at the first entry's signature without taking the
// claimed size in memory (the test runs with allocations over 256 MiB refused).
void TestZipReader::hugeClaimedDirectoryIsRefusedAtItsFirstEntry() {
    constexpr uint64_t Size = 1ull << 30;
    const QString path = dir_.path() + "/sparse.zip";
    BuiltArchive end = buildArchive({});
    end.put16(end.endRecord + 8, 0xFFFF);
    end.put16(end.endRecord + 10, 0xFFFF);
    // The size claims every byte before the end record, and offset 0 puts the directory at the
    // file's start, which is all zero bytes.
    end.put32(end.endRecord + 12, uint32_t(Size - end.bytes.size()));
    end.put32(end.endRecord + 16, 0);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file with resize leaves it sparse and zero-filled; the end record is then
        // written at its end, so the total is exactly 1 GiB.
        QVERIFY(file.resize(qint64(Size - end.bytes.size())));
        QVERIFY(file.seek(file.size()));
        QCOMPARE(
            file.write(reinterpret_cast<const char*>(end.bytes.data()), qint64(end.bytes.size())),
            qint64(end.bytes.size()));
    }
    QCOMPARE(QFileInfo(path).size(), qint64(Size));

    ZipReader reader;
    QVERIFY(!reader.open(path.toStdString()));
    // The first four zero bytes fail the first central signature, and the error names entry 1,
    // counting from one.
    QCOMPARE(reader.errorText(), std::string("central directory entry 1 has a wrong signature"));
}

// Python's cp437 codec decodes all 256 byte values and is the reference; python3 must be on the
// path.
void TestZipReader::cp437MatchesTheReferenceTable() {
    QProcess python;
    python.start(
        "python3",
        {"-c",
         "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437').encode('utf-8'))"});
    QVERIFY(python.waitForFinished());
    const QByteArray expected = python.readAllStandardOutput();
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[std::size_t(i)] = char(i);
    QCOMPARE(QByteArray::fromStdString(cp437ToUtf8(all)), expected);
}

// host and version form the version-made-by field, with the host in the high byte. 0, 3, 6 and 11
// are the standard zip host numbers for MS-DOS, Unix, HPFS and NTFS.
void TestZipReader::hostRuleDecidesTheCodePage_data() {
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("utf8Flag");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    const int Auto = int(NameCodePage::Auto), None = int(NameCodePage::None),
              Oem = int(NameCodePage::Oem);
    const QByteArray oemU = "M\x81nchen";      // u-umlaut in code page 437
    const QByteArray utf8U = "M\xC3\xBCnchen"; // u-umlaut in UTF-8
    const QString munich = QString::fromUtf8("M\xC3\xBCnchen");
    QTest::newRow("MS-DOS host, automatic") << 0 << 20 << Auto << false << oemU << munich;
    QTest::newRow("MS-DOS host, code page left alone")
        << 0 << 20 << None << false << utf8U << munich;
    QTest::newRow("HPFS host always") << 6 << 20 << None << false << oemU << munich;
    QTest::newRow("NTFS host version 5.0") << 11 << 50 << Auto << false << oemU << munich;
    QTest::newRow("NTFS host other version") << 11 << 20 << Auto << false << utf8U << munich;
    QTest::newRow("Unix host keeps UTF-8") << 3 << 30 << Auto << false << utf8U << munich;
    QTest::newRow("forced code page 437") << 3 << 30 << Oem << false << oemU << munich;
    QTest::newRow("UTF-8 flag beats the host") << 0 << 20 << Oem << true << utf8U << munich;
    // 0xFC is not valid UTF-8 on its own, and in Latin-1 it is the u-umlaut, which gives the same
    // name.
    QTest::newRow("invalid UTF-8 read as Latin-1")
        << 3 << 30 << Auto << false << QByteArray("M\xFCnchen") << munich;
}

void TestZipReader::hostRuleDecidesTheCodePage() {
    QFETCH(int, host);
    QFETCH(int, version);
    QFETCH(int, codePage);
    QFETCH(bool, utf8Flag);
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    // For example, NTFS 11 with version 50 gives 0x0B32.
    const std::string decoded = decodeEntryText(
        raw.toStdString(), utf8Flag, uint16_t(host << 8 | version), NameCodePage(codePage));
    QCOMPARE(QString::fromStdString(decoded), expected);
}

void TestZipReader::unicodePathFieldNamesTheEntry() {
    // zip on a system without UTF-8 names stores the native name plus this field; it wins over
    // the host rule as long as it was made for the stored name.
    const std::string raw = "caf\x82.txt";
    const std::string utf8 = "cafe\xCC\x81.txt";    // e and a combining accent
    const std::string fromHost = "caf\xC3\xA9.txt"; // code page 437 byte 0x82
    for (bool matching : {true, false}) {
        // In the second round, flipping the lowest bit makes the field's CRC disagree with the
        // stored name, so the field must be ignored.
        const uint32_t nameCrc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(raw.data()), uInt(raw.size()))) ^
            (matching ? 0u : 1u);
        // The Unicode path extra field: tag bytes 0x75 0x70, a two-byte data size of 5 plus the
        // name (15 here), version 1, then the CRC of the raw name and the UTF-8 name.
        std::string field = {'\x75', '\x70', char(5 + utf8.size()), '\0', '\1'};
        for (int i = 0; i < 4; ++i)
            field += char(nameCrc >> (8 * i));
        field += utf8;
        BuiltEntry entry{raw, "x"};
        entry.centralExtra = field;
        const QString path = dir_.path() + "/unicode-path.zip";
        QVERIFY(buildArchive({entry}).save(path.toStdString()));
        ZipReader reader;
        QVERIFY2(reader.open(path.toStdString()), reader.errorText().c_str());
        // With a matching CRC the field's decomposed name comes back as it is; without one, the
        // raw name goes through the host rule, and byte 0x82 becomes an e with an acute accent.
        QCOMPARE(reader.entries().at(0).name, matching ? utf8 : fromHost);
    }
}

QTEST_GUILESS_MAIN(TestZipReader)
#include "tst_ZipReader.moc"
