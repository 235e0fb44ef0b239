/*
 * Checks the built-in message table from end to end. The compiled-in language entry is split into
 * its head, name and LZ77 block, the block is decoded, and the result is walked as a chain of
 * 32-byte-headed string-table entries. LoadMessageBlocks turns an entry into the word table that
 * FindMessageInBlocks searches, and LoadZipStr and ZipFmtLoadStr are compared with the message
 * source for present, missing and wrongly formatted ids. Damaged blocks, refused entries and
 * malformed or cut tables are built from the real entry or by hand, so each failure path runs on
 * known bytes.
 */
#include "LittleEndian.h"
#include "LzssEncoder.h"
#include "MessageSource.h"
#include "ZWDefMsgs.h"
#include "ZWExtrLZ77.h"
#include "ZWMsgStr.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A language entry opens with three 16-bit words, in the order Entry writes them: language id,
// block size and name length. The name follows at byte 6, and the block comes right after the
// name.
constexpr int EntryHeadSize = 6;

QByteArray BuiltInEntry() {
    // Copies the compiled-in bytes, so a test can cut or change its own copy.
    return QByteArray(reinterpret_cast<const char*>(ZWDefMsgsEntry), qsizetype(ZWDefMsgsEntrySize));
}

int WordAt(const QByteArray& bytes, int at) {
    // Reads the 16-bit little-endian word at at and at + 1, so both bytes must lie inside bytes.
    // The shift binds before the |, so the bytes 0x09, 0x04 give 0x0409.
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
}

// The compressed block of a language entry (its size field and data).
QByteArray BlockOf(const QByteArray& entry) {
    // The block starts at 6 plus the name-length word and is as long as the block-size word. For a
    // two-letter name it starts at byte 8.
    return entry.mid(EntryHeadSize + WordAt(entry, 4), WordAt(entry, 2));
}

// Decodes block into output through two in-memory buffers, passes count through unchanged and
// returns LZ77Extract's result. builtInEntryDecodes expects 0 when the whole real block is given.
qint32 Extract(const QByteArray& block, qint64 count, QByteArray& output) {
    // Output starts empty, so its size afterwards is exactly the decoded length.
    output.clear();
    QBuffer out(&output);
    out.open(QIODevice::WriteOnly);
    // QBuffer needs a non-const array, so the const block is copied before it is wrapped for
    // reading.
    QByteArray bytes = block;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return LZ77Extract(out, in, count);
}

// Puts the head words with PutWord in the order language id, block size, name length, then appends
// the name and the block. For example, Entry(0x0407, "DE", b) starts with the words 0x0407,
// b.size() and 2.
QByteArray Entry(int languageId, const QByteArray& name, const QByteArray& block) {
    QByteArray entry;
    for (int value : {languageId, int(block.size()), int(name.size())})
        PutWord(entry, quint16(value));
    return entry + name + block;
}

// Runs LoadMessageBlocks over a read-only copy of entry. The tests expect the entry's language id
// back on success and 0 on refusal.
int Load(const QByteArray& entry, TResBlock& blocks) {
    QByteArray bytes = entry;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return LoadMessageBlocks(stream, blocks);
}

// Builds the word table of the real entry; the language id that Load returns is not needed here.
TResBlock BuiltInBlocks() {
    TResBlock blocks;
    Load(BuiltInEntry(), blocks);
    return blocks;
}

// The table with the words at the given indexes replaced.
TResBlock Changed(TResBlock blocks, std::initializer_list<std::pair<int, quint16>> changes) {
    // blocks arrives by value, so each row changes its own copy and the shared header or table
    // stays intact.
    for (const auto& [index, word] : changes)
        blocks[index] = word;
    return blocks;
}

// The text that LoadZipStr and ZipFmtLoadStr return for an id that has no text, e.g. "Resource
// missing for 12000".
QString Missing(int id) {
    return QStringLiteral("Resource missing for %1").arg(id);
}

} // namespace

// Each _data slot supplies rows that the slot of the same name reads back with QFETCH.
class TestMsgStr : public QObject {
    Q_OBJECT

private slots:
    void builtInEntryDecodes();
    void damagedBuiltInBlock_data();
    void damagedBuiltInBlock();
    void loadZipStr_data();
    void loadZipStr();
    void everyIdReturnsItsText();
    void zipFmtLoadStr();
    void loadMessageBlocksRefuses_data();
    void loadMessageBlocksRefuses();
    void loadMessageBlocksPacksOddSize();
    void findInMalformedTables_data();
    void findInMalformedTables();
    void findInCutAndDamagedTables();
};

void TestMsgStr::builtInEntryDecodes() {
    const QByteArray entry = BuiltInEntry();
    QCOMPARE(WordAt(entry, 0), 0x0409);
    QCOMPARE(WordAt(entry, 4), 2);
    QCOMPARE(entry.mid(EntryHeadSize, 2), QByteArray("US"));
    // The whole entry is the 6-byte head, the 2-byte name and the block, so nothing trails the
    // block.
    QCOMPARE(qsizetype(ZWDefMsgsEntrySize), EntryHeadSize + 2 + WordAt(entry, 2));

    const QByteArray block = BlockOf(entry);
    QByteArray image;
    // Giving the decoder exactly the block's size must succeed and yield 13704 bytes.
    QCOMPARE(Extract(block, block.size(), image), 0);
    QCOMPARE(image.size(), 13704);

    // An empty entry first, then one string table per block 632..726 that holds an id.
    QList<int> tableBlocks;
    // Walks the decoded image one entry at a time. Each entry starts with a 32-byte header, and
    // the loop stops once fewer than 32 bytes remain.
    for (int at = 0; at + 32 <= image.size();) {
        // The data size is 32 bits, low word first: the words 0x0026 and 0x0000 give 38.
        const int dataSize = WordAt(image, at) | WordAt(image, at + 2) << 16;
        // Every header states its own size as 32.
        QCOMPARE(WordAt(image, at + 4), 32);
        if (at == 0) {
            QCOMPARE(dataSize, 0);
            QCOMPARE(WordAt(image, at + 10), 0);
        } else {
            // The word at byte 10 is the entry type and the word at byte 14 is the block number.
            // Every entry after the first must be a type-6 table in language 0x0409.
            QCOMPARE(WordAt(image, at + 10), 6);
            QCOMPARE(WordAt(image, at + 22), 0x0409);
            tableBlocks.append(WordAt(image, at + 14));
        }
        // The next entry starts after the header and data, rounded up to a multiple of 4. At 32
        // with 38 data bytes, (32 + 32 + 38 + 3) / 4 * 4 = 104.
        at = (at + 32 + dataSize + 3) / 4 * 4;
    }
    // There are 31 tables between blocks 632 and 726, not all 95 numbers in that range: only
    // blocks that hold at least one id appear.
    QCOMPARE(tableBlocks.size(), 31);
    QCOMPARE(tableBlocks.first(), 632);
    QCOMPARE(tableBlocks.last(), 726);

    const TResBlock blocks = BuiltInBlocks();
    // The table holds the image as 6852 words, followed by one closing 0xFFFF word.
    QCOMPARE(blocks.size(), 13704 / 2 + 1);
    QCOMPARE(blocks.last(), quint16(0xFFFF));
}

void TestMsgStr::damagedBuiltInBlock_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("result");

    const QByteArray block = BlockOf(BuiltInEntry());
    QByteArray sizeOneMore = block;
    // Raises the low byte of the stored size at the block's start by one.
    sizeOneMore[0] = char(quint8(sizeOneMore[0]) + 1);
    // A count larger than the data that is present yields -1. A count one short, or a stored size
    // that disagrees with the data, yields -2.
    QTest::newRow("compressed data one byte short")
        << block.left(block.size() - 1) << qint64(block.size()) << -1;
    QTest::newRow("count one less") << block << qint64(block.size() - 1) << -2;
    QTest::newRow("stored size one more") << sizeOneMore << qint64(block.size()) << -2;
}

void TestMsgStr::damagedBuiltInBlock() {
    QFETCH(QByteArray, block);
    QFETCH(qint64, count);
    QFETCH(int, result);
    QByteArray image;
    QCOMPARE(Extract(block, count, image), result);
}

void TestMsgStr::loadZipStr_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    // The rows cover line breaks in every position and blanks at either end, plus ids whose lookup
    // must give the missing-resource text.
    QTest::newRow("plain") << 10301 << "Error - no files to zip!";
    QTest::newRow("line break inside")
        << 10104 << "Error - passwords do NOT match\r\nPassword ignored";
    QTest::newRow("line break first") << 11035 << "\r\nin drive: %s";
    QTest::newRow("line break last") << 10202 << "Unknown error in List() function\r\n";
    QTest::newRow("trailing blank") << 10105 << "Copying: ";
    QTest::newRow("leading blank") << 10108 << " Busy, Please wait";
    QTest::newRow("language name") << 10096 << "US: default";
    QTest::newRow("highest id") << 11603 << "System error: %d";
    QTest::newRow("button caption") << 10227 << "CancelAll";
    // An id whose string in its block is empty gives the missing text, not an empty string.
    QTest::newRow("empty string in a stored block") << 10100 << Missing(10100);
    // 10095 is one below 10096, the first id of block 632.
    QTest::newRow("below the table") << 10095 << Missing(10095);
    QTest::newRow("above the table") << 12000 << Missing(12000);
    QTest::newRow("zero") << 0 << Missing(0);
    QTest::newRow("negative") << -10301 << Missing(-10301);
    // Block 632 holds ids 10096..10111, so an id lies in block id / 16 + 1. For 0x7FFFFFFF that is
    // 134217728, beyond any 16-bit block number.
    QTest::newRow("beyond 16-bit blocks") << 0x7FFFFFFF << Missing(0x7FFFFFFF);
}

void TestMsgStr::loadZipStr() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(LoadZipStr(id), text);
}

void TestMsgStr::everyIdReturnsItsText() {
    MessageSource source;
    QString error;
    // Reads the message source that the table is built from; the error text is shown when reading
    // fails.
    QVERIFY2(ReadMessageSource(QStringLiteral(ZW_DEFAULT_MESSAGES), source, error),
             qPrintable(error));
    QCOMPARE(source.texts.size(), 190);
    QCOMPARE(source.texts.firstKey(), 10096);
    QCOMPARE(source.texts.lastKey(), 11603);
    for (auto it = source.texts.cbegin(); it != source.texts.cend(); ++it) {
        // An empty source text would look the same as a missing one, because LoadZipStr returns
        // the missing text for empty strings.
        QVERIFY2(!it.value().isEmpty(), qPrintable(QString::number(it.key())));
        // Source texts use \n, and the table returns \r\n in place of each one.
        QCOMPARE(LoadZipStr(it.key()),
                 QString(it.value()).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    }
    const QString author = LoadZipStr(10097);
    QVERIFY(author.size() == 7 || author.size() == 8);
}

void TestMsgStr::zipFmtLoadStr() {
    // ZipFmtLoadStr fills the id's text through ZipFormat. Integers go into %d and texts into %s,
    // and surplus arguments are ignored: 10113 has no placeholder.
    QCOMPARE(ZipFmtLoadStr(10304, -5),
             QStringLiteral("Error -5 occurred during Auto SFX creation."));
    QCOMPARE(ZipFmtLoadStr(10113, QStringLiteral("any text")),
             QStringLiteral("Exception in Event "));
    QCOMPARE(ZipFmtLoadStr(11034, 2, 5), QStringLiteral("Please insert disk volume 2 of 5"));
    QCOMPARE(ZipFmtLoadStr(10181, "a.txt", "b.zip"),
             QStringLiteral("Overwrite file 'a.txt' in 'b.zip' ?"));
    QCOMPARE(ZipFmtLoadStr(11038, 3),
             QStringLiteral("This is the 3th disk in a backup set,\r\nplease insert the last disk "
                            "of this set"));
    // A missing id returns the missing text even when an argument is given, and does not throw.
    QCOMPARE(ZipFmtLoadStr(12000, 1), Missing(12000));
    // An argument of the wrong kind for the text's conversion throws EZipFormatError. For example,
    // 11051 is "Cannot write to %s" and gets an int here.
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, ZipFmtLoadStr(11051, 7));
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, ZipFmtLoadStr(10110, 1));
}

void TestMsgStr::loadMessageBlocksRefuses_data() {
    QTest::addColumn<QByteArray>("entry");

    const QByteArray entry = BuiltInEntry();
    const QByteArray block = BlockOf(entry);
    QByteArray damaged = block;
    // Flips the lowest bit of the block's first byte, so the stored size no longer matches what
    // the block decodes to.
    damaged[0] = char(quint8(damaged[0]) ^ 1);

    QTest::newRow("empty") << QByteArray();
    // 5 bytes cannot hold the 6-byte head. 7 bytes hold the head but only one of the two name
    // bytes.
    QTest::newRow("head cut short") << entry.left(5);
    QTest::newRow("name cut short") << entry.left(EntryHeadSize + 1);
    QTest::newRow("block one byte short") << entry.left(entry.size() - 1);
    QTest::newRow("stored size wrong") << Entry(0x0409, "US", damaged);
    // 50000 decoded bytes are refused, while the same content at 49999 bytes is accepted in
    // loadMessageBlocksPacksOddSize.
    QTest::newRow("decodes to 50000 bytes")
        << Entry(0x0409, "US", LzssEncode(QByteArray(50000, 'x')));
}

void TestMsgStr::loadMessageBlocksRefuses() {
    QFETCH(QByteArray, entry);
    // The table is prefilled, so a refusal must both empty it and return 0.
    TResBlock blocks{1, 2, 3};
    QCOMPARE(Load(entry, blocks), 0);
    QVERIFY(blocks.isEmpty());
}

void TestMsgStr::loadMessageBlocksPacksOddSize() {
    TResBlock blocks;
    // Three bytes pack into the words 0x0201 and 0x0003, the odd last byte taking a zero high
    // byte. The closing 0xFFFF follows.
    QCOMPARE(Load(Entry(0x0407, "DE", LzssEncode("\x01\x02\x03")), blocks), 0x0407);
    QCOMPARE(blocks, TResBlock({0x0201, 0x0003, 0xFFFF}));
    QCOMPARE(Load(Entry(0x0407, "DE", LzssEncode(QByteArray(49999, 'x'))), blocks), 0x0407);
    // 49999 bytes make 25000 words, the last one padded, plus the closing word.
    QCOMPARE(blocks.size(), 25001);
}

void TestMsgStr::findInMalformedTables_data() {
    QTest::addColumn<TResBlock>("blocks");
    QTest::addColumn<QString>("text");

    // A string-table entry for block 632 (ids 10096..10111) holding "Hi" as its first string.
    const TResBlock header{0, 0, 32, 0, 0xFFFF, 6, 0xFFFF, 632, 0, 0, 0, 0, 0, 0, 0, 0};
    // header is sixteen words (32 bytes), laid out like the decoded image: words 0..1 data size,
    // 2..3 header size 32, 4..5 0xFFFF and type 6, 6..7 0xFFFF and block 632. withData sets the
    // low word of the data size, appends the data and closes the table with 0xFFFF.
    auto withData = [&header](quint16 dataSize, const TResBlock& data) {
        TResBlock blocks = header;
        blocks[0] = dataSize;
        return blocks + data + TResBlock{0xFFFF};
    };
    // Sixteen strings, each a length word followed by that many characters: "Hi" with length 2,
    // then fifteen empty ones.
    const TResBlock wellFormed = withData(8 + 30, TResBlock{2, 'H', 'i'} + TResBlock(15, 0));

    QTest::newRow("well formed") << wellFormed << "Hi";
    QTest::newRow("empty table") << TResBlock() << QString();
    QTest::newRow("only the end word") << TResBlock{0xFFFF} << QString();
    // A length of 200 characters cannot fit in 6 data bytes, so nothing is returned.
    QTest::newRow("string longer than its entry")
        << withData(6, TResBlock{200, 'H', 'i'} + TResBlock(15, 0)) << QString();
    // A data size of 0xFFFF reaches past the table, and the length 0x7FFF reaches past the four
    // words that follow it.
    QTest::newRow("string longer than the table")
        << Changed(header, {{0, 0xFFFF}}) + TResBlock{0x7FFF, 'H', 'i', 0xFFFF} << QString();
    QTest::newRow("no data") << withData(0, TResBlock(20, 0)) << QString();
    // Words 2..3 make the header size 0xFFFFFFFE.
    QTest::newRow("header size beyond the table")
        << Changed(wellFormed, {{2, 0xFFFE}, {3, 0xFFFF}}) << QString();
    // A data size of 0 with a header size of 4 gives an entry smaller than 8 bytes.
    QTest::newRow("entry size below 8") << Changed(wellFormed, {{0, 0}, {2, 4}}) << QString();
    // Block 631 is not the one searched, and the high word 0x7FFF makes the data size 0x7FFF0026.
    // The next entry would therefore start far beyond the table.
    QTest::newRow("next entry beyond the table")
        << Changed(wellFormed, {{7, 631}, {1, 0x7FFF}}) << QString();
    QTest::newRow("wrong type") << Changed(wellFormed, {{5, 5}}) << QString();
    // Word 6 must be 0xFFFF to mark the name as a number.
    QTest::newRow("name not an ordinal") << Changed(wellFormed, {{6, 'A'}}) << QString();
}

void TestMsgStr::findInMalformedTables() {
    QFETCH(TResBlock, blocks);
    QFETCH(QString, text);
    // Every row that cannot be read gives an empty string, not the missing text.
    QCOMPARE(FindMessageInBlocks(blocks, 10096), text);
}

void TestMsgStr::findInCutAndDamagedTables() {
    // Every cut of the real table, and the real table with random words changed, must be
    // searched without reading outside it (the sanitizer checks every read).
    const TResBlock blocks = BuiltInBlocks();
    const int ids[] = {10096, 10104, 10600, 11603, 12000};
    // Tries every seventh length from 0 up, including the empty table.
    for (qsizetype size = 0; size < blocks.size(); size += 7) {
        const TResBlock cut = blocks.first(size);
        for (int id : ids)
            FindMessageInBlocks(cut, id);
    }
    // The fixed seed 632 makes every run damage the same words.
    QRandomGenerator random(632);
    for (int round = 0; round < 300; ++round) {
        TResBlock damaged = blocks;
        for (int change = 0; change < 4; ++change)
            damaged[random.bounded(damaged.size())] = quint16(random.bounded(0x10000));
        for (int id : ids)
            FindMessageInBlocks(damaged, id);
    }
    // The first half of the table does not reach the entry holding 11603, the last id, so the
    // search returns an empty string.
    QCOMPARE(FindMessageInBlocks(blocks.first(blocks.size() / 2), 11603), QString());
}

QTEST_GUILESS_MAIN(TestMsgStr)
#include "tst_msgstr.moc"
