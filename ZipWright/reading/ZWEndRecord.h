// The end-of-central-directory record (22 bytes) and what the engine reads from it, and the
// probe that classifies a file by its first bytes and its end record.
#pragma once

#include "EndRecords.h"
#include "ZipFormat.h"

#include <QString>

#include <array>

class QIODevice;

// The ZIP format's sizes as the signed numbers that the engine's file positions are.
inline constexpr int EndRecordSize = int(zwlib::recordSize::EndOfCentralDir);
inline constexpr int CentralHeaderSize = int(zwlib::recordSize::CentralHeader);
// The longest tail that can hold an end record: the record and the longest comment.
inline constexpr int MaxEndRecordTail = int(zwlib::MaxEndRecordSearch);

struct TZWEndRecord {
    std::array<char, EndRecordSize> Bytes{};

    bool HasSignature() const;
    quint16 ThisDisk() const;
    quint16 CentralDisk() const; // disk on which the central directory starts
    quint16 EntriesHere() const;
    quint16 TotalEntries() const;
    quint32 CentralSize() const;
    quint32 CentralOffset() const;
    quint16 CommentLength() const;
};

// Reads exactly the bytes asked for at an offset of File, for the shared reading of the end
// records.
zwlib::ReadExactAt ReadExactAtOf(QIODevice& File);

// The self-extractor's rule: the earliest candidate whose comment ends exactly at the end of
// Tail, else the earliest whose comment does not run past it. A comment may itself hold the
// signature (even a whole record); the archive's own record stands in front of its comment, and
// an archive stored in an entry ends before the directory that follows it.
qint64 FindFirstEndRecordIn(const char* Tail, qint64 Size);

// Probe flags.
enum TZWProbeFlag : qint32 {
    pfExecutable = 0x01,      // begins with "MZ"
    pfLocalHeader = 0x02,     // begins with a local header signature
    pfSpanMarker = 0x04,      // begins with the spanning marker
    pfCentralHeader = 0x08,   // begins with a central header signature
    pfEndsFile = 0x10,        // the end record and its comment end exactly at the end of the file
    pfFirstLocalFound = 0x20, // the first local header is where the first central header says
    pfCentralFound = 0x40,    // a central header is where the end record says
    pfEndRecordFound = 0x80,
};
// An executable carrying an archive whose offsets ignore the executable: the callers test
// (flags & ~pfCentralFound) against this.
inline constexpr qint32 ProbeSelfExtractor = pfExecutable | pfEndsFile | pfEndRecordFound;
inline constexpr qint32 ProbeCannotOpen = -7;
inline constexpr qint32 ProbeFailed = -9;

// The probe flags of FileName, or ProbeCannotOpen / ProbeFailed. Changes no state.
qint32 ProbeArchive(const QString& FileName);
