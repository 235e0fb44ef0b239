// The directory hash list: table sizing, first entry wins, ASCII-only case folding, node blocks.
#include "ZWDirEntry.h"
#include "ZWHash.h"

#include <QTest>

#include <deque>

namespace {

// Builds an entry with only FileName set, so each test controls nothing but the name that the list
// hashes and compares.
ZipDirEntry Named(const QString& name) {
    ZipDirEntry entry;
    entry.FileName = name;
    return entry;
}

} // namespace

class TestZWHash : public QObject {
    Q_OBJECT
private slots:
    void prepareForSizesTheTable_data();
    void prepareForSizesTheTable();
    void firstAddMakesTheDefaultTable();
    void firstOfTwoNamesDifferingInAsciiCaseWins();
    void nonAsciiCaseIsNotFolded();
    void manyEntriesFillSeveralBlocksAndStayFindable();
    void clearedListFindsNothing();
};

// The rows pin where PrepareFor lands. 0 still gets the 61 floor, and 1283 keeps 1283 while 1284
// moves up to 1543. Both 15000 and 16411 stay at 14341, and only 16412 reaches 16411. 22522 gives
// 22521, and 100000 stops at 40961.
void TestZWHash::prepareForSizesTheTable_data() {
    QTest::addColumn<quint32>("count");
    QTest::addColumn<int>("size");
    QTest::newRow("0") << 0u << 61;
    QTest::newRow("1283") << 1283u << 1283;
    QTest::newRow("1284") << 1284u << 1543;
    QTest::newRow("14341") << 14341u << 14341;
    QTest::newRow("15000") << 15000u << 14341;
    QTest::newRow("16411") << 16411u << 14341;
    QTest::newRow("16412") << 16412u << 16411;
    QTest::newRow("22522") << 22522u << 22521;
    QTest::newRow("100000") << 100000u << 40961;
}

void TestZWHash::prepareForSizesTheTable() {
    QFETCH(quint32, count);
    QFETCH(int, size);
    TZipDirHashList list;
    list.PrepareFor(count);
    QCOMPARE(list.TableSize(), size);
}

// A fresh list has no table. The first AddEntry creates one of 1283 slots and returns nullptr
// because nothing matched. SetTableSize raises a request of 5 to the 61 floor, and 0 removes the
// table again.
void TestZWHash::firstAddMakesTheDefaultTable() {
    TZipDirHashList list;
    QCOMPARE(list.TableSize(), 0);
    ZipDirEntry a = Named("a.txt");
    QCOMPARE(list.AddEntry(&a), nullptr);
    QCOMPARE(list.TableSize(), 1283);
    list.SetTableSize(5);
    QCOMPARE(list.TableSize(), 61);
    list.SetTableSize(0);
    QCOMPARE(list.TableSize(), 0);
}

// AddEntry returns the entry that already holds a name equal under ASCII case folding and does not
// replace it, so every later lookup in any casing yields the first entry. "Mail/Inbox" fails
// because only whole names match.
void TestZWHash::firstOfTwoNamesDifferingInAsciiCaseWins() {
    TZipDirHashList list;
    list.PrepareFor(2);
    ZipDirEntry first = Named("Mail/Inbox.mbs");
    ZipDirEntry second = Named("MAIL/inbox.MBS");
    QCOMPARE(list.AddEntry(&first), nullptr);
    QCOMPARE(list.AddEntry(&second), &first);
    QCOMPARE(list.FindName("mail/inbox.mbs"), &first);
    QCOMPARE(list.FindName("MAIL/inbox.MBS"), &first);
    QCOMPARE(list.FindName("Mail/Inbox"), nullptr);
}

// The two names differ only outside ASCII, so neither collides with the other when added. A lookup
// that changes just the ASCII letters still finds each one separately.
void TestZWHash::nonAsciiCaseIsNotFolded() {
    TZipDirHashList list;
    ZipDirEntry lower = Named(QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                                                "e.txt"));
    ZipDirEntry upper = Named(QString::fromUtf8("gr\xC3\x9C\xC3\x9F"
                                                "e.txt"));
    QCOMPARE(list.AddEntry(&lower), nullptr);
    QCOMPARE(list.AddEntry(&upper), nullptr);
    QCOMPARE(list.FindName(QString::fromUtf8("GR\xC3\xBC\xC3\x9F"
                                             "E.TXT")),
             &lower);
    QCOMPARE(list.FindName(QString::fromUtf8("GR\xC3\x9C\xC3\x9F"
                                             "E.TXT")),
             &upper);
}

void TestZWHash::manyEntriesFillSeveralBlocksAndStayFindable() {
    // A deque never moves its elements on push_back, so the pointers handed to AddEntry stay valid
    // for the lookups at the end.
    std::deque<ZipDirEntry> entries;
    TZipDirHashList list;
    list.PrepareFor(1100);
    for (int i = 0; i < 1100; ++i) {
        entries.push_back(Named(QStringLiteral("folder/file%1.dat").arg(i)));
        QCOMPARE(list.AddEntry(&entries.back()), nullptr);
        // After 511 adds (i == 510) there is still one block, and the 512th add opens a second, so
        // a block holds 511 nodes. Two blocks hold only 1022, so 1100 entries need three.
        if (i == 510)
            QCOMPARE(list.BlockCount(), 1);
        if (i == 511)
            QCOMPARE(list.BlockCount(), 2);
    }
    QCOMPARE(list.BlockCount(), 3);
    // Looking each name up in upper case checks that entries in the second and third blocks are
    // still linked into the table.
    for (int i = 0; i < 1100; ++i)
        QCOMPARE(list.FindName(QStringLiteral("FOLDER/FILE%1.DAT").arg(i)), &entries[size_t(i)]);
}

// Clear has to drop nodes, blocks and the table alike, so a later FindName sees nothing, even for
// a name added before.
void TestZWHash::clearedListFindsNothing() {
    TZipDirHashList list;
    ZipDirEntry a = Named("a");
    list.AddEntry(&a);
    list.Clear();
    QCOMPARE(list.FindName("a"), nullptr);
    QCOMPARE(list.BlockCount(), 0);
    QCOMPARE(list.TableSize(), 0);
}

QTEST_GUILESS_MAIN(TestZWHash)
#include "tst_zwhash.moc"
