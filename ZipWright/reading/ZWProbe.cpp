/*
 * Probes a file for the marks of a ZIP archive and reports them as a set of flags, and reads the
 * fields of an end record. ProbeArchive opens the file and runs Probe. Probe classifies the first
 * four bytes, then looks for an end record first at the very end of the file and then backwards
 * through the tail. For a record on its own disk, CheckDirectory checks where that record points.
 * FindFirstEndRecordIn and ReadExactAtOf serve other readers: the first searches a tail buffer
 * forward, the second wraps a device as a positioned reader.
 */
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

// A negative offset is refused before any seek, and a short read counts as failure.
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
    // When the first entry starts on another disk, there is no local header in this file to check.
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

// Expects the file to stand at its first byte, as it does right after opening.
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
    // The fast case is a record with no comment, which ends the file exactly.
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
        // Starting one byte before the last possible place skips the record already read above.
        // Scanning backwards tries the candidates nearest the end first, and a record on another
        // disk does not stop the search.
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

zwlib::ReadExactAt ReadExactAtOf(QIODevice& File) {
    // File is captured by reference, so the device must outlive the returned reader. Offsets
    // beyond the range of qint64 are refused rather than wrapped.
    return [&File](uint64_t Offset, void* Buffer, std::size_t Count) {
        return Offset <= quint64(std::numeric_limits<qint64>::max()) && File.seek(qint64(Offset)) &&
               File.read(static_cast<char*>(Buffer), qint64(Count)) == qint64(Count);
    };
}

qint64 FindFirstEndRecordIn(const char* Tail, qint64 Size) {
    qint64 fitting = -1;
    // Scans forward. The first record whose comment ends the buffer exactly wins at once;
    // otherwise the first whose comment fits inside is returned, and -1 when there is neither.
    // Offset 20 holds the comment length. Example: with Size 100, a record at 30 with a 48-byte
    // comment ends at 30 + 22 + 48 = 100 (22 being the standard record size), so 30 is returned.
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
    // Standard library exceptions, such as a failed allocation of the tail buffer, are reported as
    // ProbeFailed.
    try {
        return Probe(file);
    } catch (const std::exception&) {
        return ProbeFailed;
    }
}
