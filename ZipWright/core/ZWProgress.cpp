/*
 * TProgDetails keeps the running position of a batch and of its current item as reports arrive,
 * and TProgressDetails turns those figures into percentages. SetSize or SetCount start a batch,
 * NewItem or NewExtraItem start an item, Advance or AdvanceExtra move it, and EndItems closes the
 * batch. Each call also records the kind of step just taken in FProgType.
 */
#include "ZWProgress.h"

qint32 TProgressDetails::ItemPerCent() const {
    if (FItemSize == 0 || FItemPosition == 0)
        return 0;
    // Small items get the exact figure; for large ones the size is scaled down
    // first so that the product by 100 cannot overflow.
    constexpr quint32 scaleFrom = 214748;
    // Size 1000 at position 250 gives 250*100/1000 = 25; size 1,000,000 at position 500,000 gives
    // 500000/(1000000/100) = 500000/10000 = 50.
    if (FItemSize < scaleFrom)
        return qint32(quint32(FItemPosition * 100u) / FItemSize);
    return qint32(FItemPosition / (FItemSize / 100u));
}

qint32 TProgressDetails::TotalPerCent() const {
    if (FTotalSize <= 0 || FTotalPosition <= 0)
        return 0;
    // Multiplied in unsigned 64 bits: position 500 of a total of 2000 gives 50000/2000 = 25.
    const qint64 scaled = qint64(quint64(FTotalPosition) * 100u);
    return qint32(quint32(quint64(scaled / FTotalSize)));
}

void TProgDetails::Clear() {
    // SetSize(0) empties the sizes, positions and item name; the count and item number are cleared
    // here, and the type set last replaces the one SetSize wrote.
    SetSize(0);
    FTotalCount = 0;
    FItemNumber = 0;
    FProgType = ProgressType::EndOfBatch;
}

void TProgDetails::SetCount(qint32 n) {
    // Clear zeroes FTotalCount, so the count must be stored after it.
    Clear();
    FTotalCount = n;
    FProgType = ProgressType::TotalFiles2Process;
}

void TProgDetails::SetSize(qint64 n) {
    FTotalSize = n;
    FTotalPosition = 0;
    FItemSize = 0;
    FItemPosition = 0;
    FBytesWritten = 0;
    FItemName.clear();
    FProgType = ProgressType::TotalSize2Process;
}

void TProgDetails::NewItem(const QString& name, quint32 size) {
    ++FItemNumber;
    FItemName = name;
    FItemSize = size;
    FItemPosition = 0;
    FProgType = ProgressType::NewFile;
}

void TProgDetails::Advance(quint32 n) {
    // Only a regular item moves the batch total; AdvanceExtra moves the item alone, and
    // NewExtraItem leaves FItemNumber unchanged.
    FTotalPosition = qint64(quint64(FTotalPosition) + n);
    FItemPosition += n;
    FProgType = ProgressType::ProgressUpdate;
}

void TProgDetails::EndItems() {
    FItemName.clear();
    FItemSize = 0;
    FProgType = ProgressType::EndOfBatch;
}

void TProgDetails::NewExtraItem(const QString& label, quint32 size) {
    FItemName = label;
    FItemSize = size;
    FItemPosition = 0;
    FProgType = ProgressType::NewExtra;
}

void TProgDetails::AdvanceExtra(quint32 n) {
    FItemPosition += n;
    FProgType = ProgressType::ExtraUpdate;
}
