// The archive file a worker reads: which file and volume is open, the drive that holds the
// volumes, and the routines that find the end record, the last volume of a set and volume n.
// The worker owns one; the directory read, joining and spanned writing share it.
#pragma once

#include "ZWEndRecord.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class TZWCore;
class TZWDrives;

// How the volumes of the current set are named.
enum TZWVolumeNaming : quint8 {
    vnUnknown = 0,
    vnLabelled = 1, // the same name on every disk; the disk's label "PKBACK# 001" tells which
    vnNumbered = 2, // backup001.zip, backup002.zip, ...
    vnExtension = 3 // backup.z01, backup.z02, ..., backup.zip for the last
};

// FindLastVolume results.
enum TZWLastVolume : qint32 { lvOpen = 0, lvNothing = 1, lvFailed = -1 };

// ReadDiskSpace wants.
inline constexpr int DiskSpaceFree = 1;
inline constexpr int DiskSpaceSize = 2;

// The extension of Name with its dot, or empty; a dot in a folder name is no extension.
QString ExtensionOf(const QString& Name);
QString WithoutExtension(const QString& Name);

// The last three digits of Volume + 1001: 001 for volume 0, 999 for 998, 000 for 999.
QString VolumeNumberText(qint32 Volume);

// The entry (a link too) that Name stands for, whatever the case of the ASCII letters in its file
// name: Name itself when it exists, else an entry of its folder that differs from it only in
// case. Empty when there is none. Sets copied from FAT media arrive as "SET.Z01".
QString FindVolumeIgnoringCase(const QString& Name);

class TZWArchiveAccess {
public:
    explicit TZWArchiveAccess(TZWCore& Core);
    TZWArchiveAccess(const TZWArchiveAccess&) = delete;
    TZWArchiveAccess& operator=(const TZWArchiveAccess&) = delete;

    // Opens OpenFileName and finds its end record; true when one was copied into Record. With
    // Explain, the lack of one is raised with the reason (a part of a set that is not the last).
    bool ReadEndRecord(TZWEndRecord& Record, bool Explain);
    // Exactly Count bytes from ArchiveHandle, or EZipWright MessageId.
    void ReadExact(char* Buffer, qint64 Count, qint32 MessageId);

    // Name rewritten into the file name of volume DiskNr.
    void MakeVolumeName(QString& Name, bool StripNumber, bool ExtensionStyle) const;
    // Some part of the set whose names start with Base (a path without extension): its file name
    // without folder, or empty.
    QString FindSetPart(const QString& Base, bool ExtensionStyle) const;
    // Opens the last volume of the archive Name and reads its end record into Record.
    qint32 FindLastVolume(const QString& Name, TZWEndRecord& Record, bool Quiet);
    // Makes volume N the open ArchiveHandle, at its first byte; raises when it cannot.
    void GetNewDisk(qint32 N);
    // Asks for the disk that holds volume DiskNr until the drive is ready; nothing is asked on a
    // fixed drive. Raises 11007 when the user cancels.
    void AskForDisk(bool Writing);
    // The medium in the drive holds volume DiskNr; OpenFileName becomes its file name.
    bool VolumeMatches();
    bool DriveTypeIsFixed(const QString& Root) const;
    // Reads the label, free space and size of the medium in ArchiveDrive; true when ready.
    bool ReadDriveInfo();
    void ReadDiskSpace(int What);
    void CloseArchive();

    // The drive that holds the volumes, fixed when an operation starts: a swapped medium may
    // mount elsewhere, and an emptied mount point would look like the volume above it.
    QString ArchiveDrive;
    bool DriveIsFixed = false;
    qint32 DiskNr = 0; // 0-based; -1 stands for the last volume
    qint32 LastDisk = -1;
    bool NewDisk = false;
    quint8 VolumeNaming = vnUnknown;
    QString OpenFileName;
    std::unique_ptr<QFile> ArchiveHandle;
    QString VolumeLabel;
    qint64 FreeOnDisk = -1;
    qint64 DiskSize = -1;
    quint32 FileSize = 0;
    quint32 EndRecordPos = 0;
    // The end record that ReadEndRecord found last, for the reading of the records in front of it.
    zwlib::ClassicEndRecord EndRecord;
    // The file ReadEndRecord opened last is too large for the engine's 32-bit offsets.
    bool TooLarge = false;
    QByteArray RawComment; // the archive comment as stored
    bool IsSpanned = false;

    // Copies of the component's settings that the writing prompt uses.
    qint64 KeepFreeOnAllDisks = 0;
    qint64 KeepFreeOnDisk1 = 0;
    qint64 MaxVolumeSize = 0;

private:
    TZWDrives& Drives() const;
    // Where the medium of ArchiveDrive is mounted now; file names follow it.
    void FollowMedium();
    // Path (named on ArchiveDrive) where the medium is mounted now.
    QString OnMedium(const QString& Path) const;
    bool LooksLikeSetPart(const QString& Name) const;
    // OpenFileName becomes the name of volume DiskNr in that style, as it exists whatever its
    // case; false when no such volume exists.
    bool TakeVolumeName(bool ExtensionStyle);
    qint32 DiskNumberOf(const QString& Name) const;
    bool OpenForReading(const QString& Name);
    [[noreturn]] void ExplainMissingEndRecord(bool FirstVolume) const;
    QString FindAnySetPart(const QString& Base) const;
    qint32 WalkNumberedNames(const QString& Base, TZWEndRecord& Record);
    qint32 PromptFor(const QString& Text, qint32 DialogValue);
    QString PromptText(bool Writing, qint32& DialogValue);

    TZWCore& Core;
    QString MediumDrive; // where ArchiveDrive's medium is mounted now
};
