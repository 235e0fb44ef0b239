// Finds a directory entry by name without scanning the directory. The keys ignore the case of
// ASCII letters only; of two entries whose names match that way, the first added is kept. The
// list never owns the entries: they belong to the worker's directory.
#pragma once

#include <QString>

#include <array>
#include <memory>
#include <vector>

struct ZipDirEntry;

// The PJW (ELF) hash over the UTF-16 code units of Key.
quint32 NameHash(const QString& Key);

class TZipDirHashList {
public:
    TZipDirHashList() = default;
    TZipDirHashList(const TZipDirHashList&) = delete;
    TZipDirHashList& operator=(const TZipDirHashList&) = delete;

    // Adds Entry and returns nullptr; adds nothing and returns the stored entry when one with a
    // matching name is already there. Entry must not be null.
    ZipDirEntry* AddEntry(ZipDirEntry* Entry);
    ZipDirEntry* FindName(const QString& Name) const;
    // Empties the list and sizes its table for about Count entries, so that filling it never
    // rehashes.
    void PrepareFor(quint32 Count);
    // Empties the list; 0 leaves it without a table, other sizes are clamped to the table sizes'
    // range.
    void SetTableSize(qint32 Size);
    void Clear();

    qint32 TableSize() const { return qint32(FBuckets.size()); }
    qint32 BlockCount() const { return qint32(FBlocks.size()); }

private:
    static constexpr int NodesPerBlock = 511;
    struct Node {
        Node* Next = nullptr;
        ZipDirEntry* Entry = nullptr;
        quint32 Hash = 0;
    };
    using Block = std::array<Node, NodesPerBlock>;

    Node* NewNode();
    static bool NodeMatches(const Node& N, quint32 Hash, const QString& Key);

    std::vector<std::unique_ptr<Block>> FBlocks; // the newest last
    int FNextFree = NodesPerBlock;
    std::vector<Node*> FBuckets;
};
