// The entry table of a join or a spanned write: one record per entry of the set, in the order
// of the central directory, with where its local header lands in the output.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

struct TMDZipData {
    quint32 CompressedSize = 0; // from the entry's central header
    quint16 DiskStart = 0;      // the volume that holds the local header
    QByteArray RawName;         // the name exactly as stored
    qint64 HeaderOffset = -1;   // the local header's offset in the output; -1 until placed
    bool HasDescriptor = false; // bit 3 of its flags: a data descriptor follows the data
};

class TZWDataList {
public:
    explicit TZWDataList(qsizetype Count) : FItems(size_t(Count)) {}

    qsizetype Count() const { return qsizetype(FItems.size()); }
    // Raises EZipWright 11026 for an index outside the list.
    TMDZipData& Items(qsizetype Index);
    // The first entry not yet placed whose stored name is Name: the exact bytes first, then the
    // same name ignoring the case of ASCII letters. Entries that share a name are placed one after
    // another, each at its own offset. Raises EZipWright 11026 when no entry is left for Name.
    qsizetype IndexOfUnplaced(const QByteArray& Name) const;

private:
    std::vector<TMDZipData> FItems;
};
