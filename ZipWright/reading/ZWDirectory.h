// The loaded central directory of an archive: its entries in directory order, found by name
// through the hash list, and the reader that fills it from the archive file.
#pragma once

#include "ZWDirEntry.h"
#include "ZWHash.h"
#include "ZWOptions.h"
#include "ZWXcpt.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TZWArchiveAccess;
class TZWCore;

class TZWDirectory {
public:
    // The archive comment, decoded, goes to ArchiveComment, which the owner keeps.
    TZWDirectory(TZWCore& Core, TZWArchiveAccess& Archive, QString& ArchiveComment);
    TZWDirectory(const TZWDirectory&) = delete;
    TZWDirectory& operator=(const TZWDirectory&) = delete;

    // Empties the directory and what the last read learned of the archive.
    void Reset();
    // Reads the directory of ZipFileName (after Reset). A failed read empties ZipFileName; a
    // missing archive leaves it. Fires OnDirUpdate at the end; returns the core's ErrCode after
    // a read that opened the archive, 0 when none could be opened.
    qint32 Read(QString& ZipFileName);
    // Why the last read failed after opening its archive (and emptied the name), until the
    // directory is cleared or read again.
    const std::optional<EZipWright>& ReadFailure() const { return FReadFailure; }
    void ClearDirectory();

    qint32 Count() const { return qint32(FEntries.size()); }
    ZipDirEntry* Entry(qint32 Index) const;
    ZipDirEntry* FindName(const QString& Name) const { return FDirHash.FindName(Name); }
    // Adds an entry at the end and to the hash list (of two equal names the first is found).
    void Append(std::unique_ptr<ZipDirEntry> Entry);

    // Stored text decoded by the host rule, with the host of the last directory read.
    QString DecodeByHost(const QByteArray& Raw) const;
    // Text as it is stored for that host: code page 437 where the host rule reads code page 437
    // and every character has a byte there, UTF-8 otherwise, so that DecodeByHost gives it back.
    QByteArray EncodeByHost(const QString& Text) const;

    CodePageOpts CodePage = CodePageOpts::cpAuto;
    bool UseDirOnlyEntries = false;
    QString& ArchiveComment;
    qint32 DroppedDirs = 0;
    // Of the entry being read; after a successful read, of the last entry not written by host 0.
    quint8 HostSystem = 0;
    quint8 HostVersion = 20;

private:
    // Reads the end records in front of the end record found and then every central header.
    void ReadEntries();
    // LastDisk: the volume that holds the end record; the directory may not run past it.
    void ReadCentralHeader(char* Fixed, qint32 LastDisk);
    void ReadEntry(qint32 Index, qint32 LastDisk);
    void Finish(bool Succeeded, QString& ZipFileName);
    void TraceText(const QString& Text);

    TZWCore& Core;
    TZWArchiveAccess& Archive;
    std::vector<std::unique_ptr<ZipDirEntry>> FEntries;
    TZipDirHashList FDirHash;
    quint8 FRememberedHost = 0;
    quint8 FRememberedVersion = 20;
    std::optional<EZipWright> FReadFailure;
};
