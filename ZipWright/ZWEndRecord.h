// The end-of-central-directory record (22 bytes) and what the engine reads from it, and the
// probe that classifies a file by its first bytes and its end record.
#pragma once

#include "ZipFormat.h"

#include <QString>

#include <array>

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

// Where in Tail (the last bytes of a file) its end record stands, or -1: the last candidate,
// searched from the end, whose comment does not run past the end of Tail. Every search of the
// engine for an end record uses this rule.
qint64 FindEndRecordIn(const char* Tail, qint64 Size);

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
