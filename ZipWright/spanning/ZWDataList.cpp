/*
 * Looks up records of the entry table. Items checks the index before handing out a reference.
 * IndexOfUnplaced finds the record that a local header belongs to, so that a repeated name still
 * lands on a record of its own.
 */
#include "ZWDataList.h"

#include "ZWMsgIds.h"
#include "ZWXcpt.h"

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(const QByteArray& A, const QByteArray& B) {
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    }
    return true;
}

} // namespace

TMDZipData& TZWDataList::Items(qsizetype Index) {
    if (Index < 0 || Index >= Count())
        throw EZipWright::CreateResDisp(LocalHeaderNotFound, true);
    return FItems[size_t(Index)];
}

// Two passes let an exact match always win over a caseless one. With unplaced entries "A.txt" and
// "a.txt", the name "a.txt" takes the second record, not the first.
qsizetype TZWDataList::IndexOfUnplaced(const QByteArray& Name) const {
    for (qsizetype i = 0; i < Count(); ++i) {
        const TMDZipData& item = FItems[size_t(i)];
        // HeaderOffset stays -1 until the caller places the record, which is what moves a repeated
        // name on to its next record.
        if (item.HeaderOffset < 0 && item.RawName == Name)
            return i;
    }
    for (qsizetype i = 0; i < Count(); ++i) {
        const TMDZipData& item = FItems[size_t(i)];
        if (item.HeaderOffset < 0 && SameIgnoringAsciiCase(item.RawName, Name))
            return i;
    }
    throw EZipWright::CreateResDisp(LocalHeaderNotFound, true);
}
