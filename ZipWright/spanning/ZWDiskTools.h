// Preparing a removable disk for a volume of a spanned write (erasing it after a question) and
// copying a whole file with its date.
#pragma once

#include "ZWOptions.h"

#include <QString>

class QIODevice;
class TZWArchiveAccess;
class TZWCore;

// CopyWholeFile results.
enum TZWCopyResult : qint32 {
    crCopied = 0,
    crCannotCreate = -1, // the destination is in use or cannot be written
    crReadWriteError = -2,
    crNoSource = -3,
    crDateNotSet = -4, // copied, but the date could not be set
    crSizesDiffer = -9,
};

// FormatFloppy and PrepareDisk: nothing was formatted or erased.
inline constexpr qint32 DiskNotFormatted = -3;

class TZWDiskTools {
public:
    TZWDiskTools(TZWCore& Core, TZWArchiveAccess& Archive);

    // Erases the removable disk in the archive's drive after the "Erase" question: 0 erased,
    // DiskNotFormatted when nothing was done. A mounted volume cannot be labelled here, so none is.
    qint32 PrepareDisk();
    // Formatting is not offered on this platform.
    static qint32 FormatFloppy(const QString& Drive);
    // Deletes everything below Folder that lies on the volume Root; links are removed, never
    // followed.
    void EraseFloppy(const QString& Folder, const QString& Root);
    // Copies Source to Destination with Source's date. An existing destination is replaced only
    // by a complete copy, and left as it was when it cannot be written; a link there is replaced
    // itself, never written through. The copy is the user's alone (mode 0600).
    qint32 CopyWholeFile(const QString& Source, const QString& Destination);
    // Copies Source with its date into Destination, a new file of the user's alone that no
    // existing entry, a link included, may hold: crCannotCreate when one does. A failed copy
    // is removed.
    qint32 CopyToNewFile(const QString& Source, const QString& Destination);
    // Count bytes (-1: to the end) in blocks of 10240: 0, or crReadWriteError.
    qint32 CopyFileData(QIODevice& Source, QIODevice& Destination, qint64 Count);

    SpanOpts SpanOptions;
    bool ConfirmErase = true;

private:
    TZWCore& Core;
    TZWArchiveAccess& Archive;
};
