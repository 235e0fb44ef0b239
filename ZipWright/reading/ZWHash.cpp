/*
 * Finds directory entries by name with ASCII case ignored, through a chained hash table whose
 * nodes come from fixed-size blocks. Sizing the table drops every node, so it must come before
 * entries are added. A name already present is not added again, so the first entry keeps it.
 */
#include "ZWHash.h"

#include "ZWDirEntry.h"
#include "ZWUtils.h"

#include <algorithm>

namespace {

// Ascending; 22521 is not prime but belongs to the list all the same.
constexpr std::array<qint32, 29> TableSizes = {
    61,    131,   257,   389,   521,   641,   769,   1031,  1283,  1543,
    2053,  2579,  3593,  4099,  5147,  6151,  7177,  8209,  10243, 12289,
    14341, 16411, 18433, 20483, 22521, 24593, 28687, 32771, 40961};
constexpr qint32 DefaultTableSize = 1283;
// From this many entries on the table stays smaller than the count.
constexpr quint32 DenseFrom = 15000;

// Only ASCII a-z are uppercased; other letters keep their case.
QString KeyOf(const QString& Name) {
    QString key = Name;
    for (QChar& c : key) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return key;
}

} // namespace

// Each character shifts the hash four bits left and is added to it. A high nibble that appears is
// folded into bits 4 to 7 and cleared, so the result stays below 2^28. "AB" gives 0x41, then 0x410
// + 0x42 = 0x452.
quint32 NameHash(const QString& Key) {
    quint32 h = 0;
    for (const QChar c : Key) {
        h = (h << 4) + c.unicode();
        const quint32 g = h & 0xF0000000u;
        if (g != 0)
            h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
    }
    return h;
}

// Blocks never move, so node pointers stay valid until Clear.
TZipDirHashList::Node* TZipDirHashList::NewNode() {
    if (FBlocks.empty() || FNextFree >= NodesPerBlock) {
        FBlocks.push_back(std::make_unique<Block>());
        FNextFree = 0;
    }
    return &(*FBlocks.back())[FNextFree++];
}

bool TZipDirHashList::NodeMatches(const Node& N, quint32 Hash, const QString& Key) {
    return N.Hash == Hash && SameIgnoringAsciiCase(Key, N.Entry->FileName);
}

// Returns the entry already stored under the name, adding nothing, or null after adding Entry.
ZipDirEntry* TZipDirHashList::AddEntry(ZipDirEntry* Entry) {
    Q_ASSERT_X(Entry, "TZipDirHashList::AddEntry", "nil ZipDirEntry");
    if (FBuckets.empty())
        SetTableSize(DefaultTableSize);
    const QString key = KeyOf(Entry->FileName);
    const quint32 hash = NameHash(key);
    Node** link = &FBuckets[hash % FBuckets.size()];
    while (*link) {
        if (NodeMatches(**link, hash, key))
            return (*link)->Entry;
        link = &(*link)->Next;
    }
    Node* node = NewNode();
    *node = Node{nullptr, Entry, hash};
    *link = node;
    return nullptr;
}

ZipDirEntry* TZipDirHashList::FindName(const QString& Name) const {
    if (FBuckets.empty())
        return nullptr;
    const QString key = KeyOf(Name);
    const quint32 hash = NameHash(key);
    for (const Node* node = FBuckets[hash % FBuckets.size()]; node; node = node->Next) {
        if (NodeMatches(*node, hash, key))
            return node->Entry;
    }
    return nullptr;
}

// Below DenseFrom the smallest listed size not under Count is taken, from DenseFrom on the largest
// size under it: 0 gives 61, 100 gives 131, 20000 gives 18433 and 50000 gives 40961.
void TZipDirHashList::PrepareFor(quint32 Count) {
    qint64 size = Count;
    if (Count < DenseFrom) {
        size = *std::lower_bound(TableSizes.begin(), TableSizes.end(), qint64(Count));
    } else {
        for (auto it = TableSizes.rbegin(); it != TableSizes.rend(); ++it) {
            if (quint32(*it) < Count) {
                size = *it;
                break;
            }
        }
    }
    SetTableSize(qint32(std::min<qint64>(size, TableSizes.back())));
}

void TZipDirHashList::SetTableSize(qint32 Size) {
    Clear();
    // Size 0 leaves no buckets, and the next AddEntry then uses the default size.
    if (Size == 0)
        return;
    FBuckets.assign(std::clamp(Size, TableSizes.front(), TableSizes.back()), nullptr);
}

void TZipDirHashList::Clear() {
    FBlocks.clear();
    // The next NewNode starts a fresh block.
    FNextFree = NodesPerBlock;
    FBuckets.clear();
}
