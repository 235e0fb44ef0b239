#include "ZWEndRecord.h"

#include "ZWLittleEndian.h"
#include "ZipFormat.h"

#include <QFile>
#include <QIODevice>

#include <exception>
#include <limits>
#include <vector>

namespace {

using namespace zwlib;

bool ReadAt(QFile& File, qint64 Offset, char* Buffer, qint64 Count) {
    return Offset >= 0 && File.seek(Offset) && File.read(Buffer, Count) == Count;
}

// Looks where the record says the central directory and the first local header are.
qint32 CheckDirectory(QFile& File, const TZWEndRecord& Record) {
    qint32 flags = 0;
    char central[CentralHeaderSize];
    if (!ReadAt(File, Record.CentralOffset(), central, CentralHeaderSize) ||
        Get32(central) != signature::CentralHeader)
        return flags;
    flags |= pfCentralFound;
    if (Get16(central + centralHeaderField::DiskStart) != Record.ThisDisk())
        return flags;
    char local[4];
    if (ReadAt(File, Get32(central + centralHeaderField::LocalHeaderOffset), local, 4) &&
        Get32(local) == signature::LocalHeader)
        flags |= pfFirstLocalFound;
    return flags;
}

qint32 FirstBytesFlag(const char* Start) {
    if (Start[0] == 'M' && Start[1] == 'Z')
        return pfExecutable;
    switch (Get32(Start)) {
    case signature::LocalHeader:
        return pfLocalHeader;
    case signature::CentralHeader:
        return pfCentralHeader;
    case signature::DataDescriptor:
        return pfSpanMarker;
    default:
        return 0;
    }
}

qint32 Probe(QFile& File) {
    char start[4];
    if (File.read(start, 4) != 4)
        return 0;
    qint32 flags = FirstBytesFlag(start);
    const qint64 size = File.size();
    if (size < EndRecordSize)
        return flags;
    TZWEndRecord record;
    bool atVeryEnd = false;
    if (ReadAt(File, size - EndRecordSize, record.Bytes.data(), EndRecordSize) &&
        record.HasSignature()) {
        atVeryEnd = true;
        flags |= pfEndRecordFound;
        if (record.CommentLength() == 0)
            flags |= pfEndsFile;
        if (record.CentralDisk() == record.ThisDisk())
            return flags | CheckDirectory(File, record);
        flags &= 0x1F;
    }
    const qint64 n = std::min<qint64>(size, MaxEndRecordTail);
    std::vector<char> tail(static_cast<size_t>(n));
    if (ReadAt(File, size - n, tail.data(), n)) {
        for (qint64 i = n - EndRecordSize - 1; i >= 0; --i) {
            if (Get32(&tail[size_t(i)]) != signature::EndOfCentralDir)
                continue;
            std::copy_n(&tail[size_t(i)], EndRecordSize, record.Bytes.data());
            flags |= pfEndRecordFound;
            if (i + EndRecordSize + record.CommentLength() == n)
                flags |= pfEndsFile;
            if (record.CentralDisk() == record.ThisDisk()) {
                flags |= CheckDirectory(File, record);
                break;
            }
            flags &= 0x1F;
        }
    }
    if (atVeryEnd)
        flags |= pfEndRecordFound;
    return flags;
}

} // namespace

bool TZWEndRecord::HasSignature() const {
    return Get32(Bytes.data()) == signature::EndOfCentralDir;
}
quint16 TZWEndRecord::ThisDisk() const {
    return Get16(Bytes.data() + endRecordField::ThisDisk);
}
quint16 TZWEndRecord::CentralDisk() const {
    return Get16(Bytes.data() + endRecordField::CentralDisk);
}
quint16 TZWEndRecord::EntriesHere() const {
    return Get16(Bytes.data() + endRecordField::EntriesHere);
}
quint16 TZWEndRecord::TotalEntries() const {
    return Get16(Bytes.data() + endRecordField::TotalEntries);
}
quint32 TZWEndRecord::CentralSize() const {
    return Get32(Bytes.data() + endRecordField::CentralSize);
}
quint32 TZWEndRecord::CentralOffset() const {
    return Get32(Bytes.data() + endRecordField::CentralOffset);
}
quint16 TZWEndRecord::CommentLength() const {
    return Get16(Bytes.data() + endRecordField::CommentLength);
}

TZWZip64Records FindZip64Records(QIODevice& File, qint64 EndRecordPos) {
    constexpr qint64 locatorSize = recordSize::Zip64Locator;
    constexpr qint64 recordSize = recordSize::Zip64EndOfCentralDir;
    TZWZip64Records found;
    const qint64 locatorPos = EndRecordPos - locatorSize;
    char locator[locatorSize];
    if (locatorPos < 0 || !File.seek(locatorPos) ||
        File.read(locator, locatorSize) != locatorSize || Get32(locator) != signature::Zip64Locator)
        return found;
    found.Length = locatorSize;
    // A record that ends at the locator: where the locator says, or, when data in front of the
    // archive moved it, its usual size before the locator.
    const qint64 stated = qint64(readLe64(locator + 8));
    for (const qint64 recordPos : {stated, locatorPos - recordSize}) {
        char record[recordSize];
        if (recordPos < 0 || recordPos > locatorPos - recordSize || !File.seek(recordPos) ||
            File.read(record, recordSize) != recordSize ||
            Get32(record) != signature::Zip64EndOfCentralDir ||
            readLe64(record + 4) != quint64(locatorPos - recordPos - 12))
            continue;
        found.Length = EndRecordPos - recordPos;
        found.HasRecord = true;
        found.ThisDisk = Get32(record + 16);
        found.CentralDisk = Get32(record + 20);
        found.TotalEntries = readLe64(record + 32);
        found.CentralSize = readLe64(record + 40);
        found.CentralOffset = readLe64(record + 48);
        break;
    }
    return found;
}

std::optional<TZWDirectoryPlace> DirectoryPlaceOf(const TZWEndRecord& EndRecord,
                                                  const TZWZip64Records& Zip64) {
    bool valid = true;
    // The classic value, or the ZIP64 record's in place of the placeholder.
    const auto value = [&](quint64 Classic, quint64 Placeholder, quint64 Real, quint64 Largest) {
        if (Zip64.Length == 0 || Classic != Placeholder)
            return qint64(Classic);
        if (!Zip64.HasRecord || Real > Largest)
            valid = false;
        return qint64(std::min(Real, Largest));
    };
    TZWDirectoryPlace place;
    place.ThisDisk = value(EndRecord.ThisDisk(), Zip64Marker16, Zip64.ThisDisk, Zip64Marker16);
    place.CentralDisk =
        value(EndRecord.CentralDisk(), Zip64Marker16, Zip64.CentralDisk, Zip64Marker16);
    // The count of the whole directory; the count on the last disk alone is not needed.
    place.TotalEntries = value(EndRecord.TotalEntries(), Zip64Marker16, Zip64.TotalEntries,
                               quint64(std::numeric_limits<qint32>::max()));
    place.CentralSize =
        value(EndRecord.CentralSize(), Zip64Marker32, Zip64.CentralSize, Zip64Marker32);
    place.CentralOffset =
        value(EndRecord.CentralOffset(), Zip64Marker32, Zip64.CentralOffset, Zip64Marker32);
    if (!valid)
        return std::nullopt;
    return place;
}

qint64 FindEndRecordIn(const char* Tail, qint64 Size) {
    for (qint64 i = Size - EndRecordSize; i >= 0; --i) {
        if (Get32(Tail + i) != signature::EndOfCentralDir)
            continue;
        if (i + EndRecordSize + Get16(Tail + i + endRecordField::CommentLength) <= Size)
            return i;
    }
    return -1;
}

qint64 FindFirstEndRecordIn(const char* Tail, qint64 Size) {
    qint64 fitting = -1;
    for (qint64 i = 0; i + EndRecordSize <= Size; ++i) {
        if (Get32(Tail + i) != signature::EndOfCentralDir)
            continue;
        const qint64 end = i + EndRecordSize + Get16(Tail + i + 20);
        if (end == Size)
            return i;
        if (end < Size && fitting < 0)
            fitting = i;
    }
    return fitting;
}

qint32 ProbeArchive(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return ProbeCannotOpen;
    try {
        return Probe(file);
    } catch (const std::exception&) {
        return ProbeFailed;
    }
}
