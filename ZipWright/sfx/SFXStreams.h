// The pieces a self-extracting archive is assembled from: the stub, the header that tells the
// stub its settings, the detached-name block, and the archive part with its offsets shifted to
// count from the first byte of the executable. Also reading those settings back.
#pragma once

#include "ZWEndRecord.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <stdexcept>

class QIODevice;
class TCustomWrightSFX;

namespace sfx {
inline constexpr quint32 HeaderSignature = 0x01005A44;
inline constexpr quint32 HeaderEndSignature = 0x010A5A44;
inline constexpr quint32 DetachedOpenSignature = 0x01145A44;
inline constexpr quint32 DetachedCloseSignature = 0x02145A44;
inline constexpr int FixedHeaderSize = 18;
inline constexpr int HeaderEndSize = 8;
inline constexpr int DetachedMarkSize = 12;
inline constexpr int MaxStringBytes = 255;
} // namespace sfx

// A file that cannot be opened or created, or a copy that falls short: not an engine failure.
class ESFXStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stub, loaded whole.
struct TSFXBinStream {
    QByteArray Bytes;
    QString SFXPath; // where it was read from; empty for one built into the program
};

// The stub for Language: built into the program, else the file Path names when it is absolute
// (Path empty or ending in "/" gets the stub's file name appended), else the stub's file name in
// the program's folder and then in the per-user data folder. The working folder and the search
// path are never looked at: a stub planted there would become part of every archive written.
// Raises 10802 when none is found.
TSFXBinStream LoadSFXStub(const QString& Path, const QString& Language);

// The header and its end record for the settings of SFX. Raises 10805 to 10809 for a string of
// more than 255 bytes, checked in that order.
QByteArray BuildSFXHeader(const TCustomWrightSFX& SFX);

// The detached-name block for Name (a file name without folder).
QByteArray DetachedNameBlock(const QString& Name);

// The archive part of a self-extractor: an archive file, or the empty archive (22 bytes).
class TZipArchiveStream {
public:
    TZipArchiveStream();
    // Opens FileName for reading; raises ESFXStreamError when it cannot.
    explicit TZipArchiveStream(const QString& FileName);

    const QString& FileName() const { return FFileName; }

    // Finds the end record into EndOfCentral; its position. Raises 11011.
    qint64 FindEndOfCentral();
    // The position of the first byte of ZIP data (the position is kept). Raises 11013.
    qint64 FindZipStart();
    // Moves to the first byte of ZIP data; 0 for the empty archive.
    void SeekZipStart();
    // Copies from the current position on, so that the offsets count from Target's first byte.
    void CopyArchive(QIODevice& Target);
    // Copies only the central directory with names alone, for a detached archive.
    void CopyDirectory(QIODevice& Target);
    QIODevice& Device();

    TZWEndRecord EndOfCentral;

private:
    // The distance between where the central directory is and where the end record says it is.
    qint64 Delta(qint64 EndPosition) const;

    std::unique_ptr<QFile> FFile;
    QString FFileName;
};

// Copies Count central headers and the end record after them; local offsets of headers on Disk
// and the directory's offset grow by Shift. Raises 10205 for an offset past 4 GiB.
void CopyCentralShifted(QIODevice& Source, QIODevice& Target, quint16 Count, quint16 Disk,
                        qint64 Shift);
// As CopyCentralShifted, but keeps only the names: no extra fields, comments or archive comment.
void CopyCentralStripped(QIODevice& Source, QIODevice& Target, quint16 Count, quint16 Disk,
                         qint64 Shift);

// Fills the settings of SFX from the header in front of the ZIP data of Archive; false when no
// header of either layout is there.
bool ReadSFXSettings(TZipArchiveStream& Archive, TCustomWrightSFX& SFX);
bool ReadSFXHeader(QIODevice& File, qint64 ZipStart, TCustomWrightSFX& SFX);
bool ReadLegacySFXHeader(QIODevice& File, qint64 ZipStart, TCustomWrightSFX& SFX);
