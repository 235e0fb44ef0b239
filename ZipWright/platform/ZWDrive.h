// What kind of volume holds a path. The kinds keep the numbers the engine's
// operations compare against; network file systems count as fixed drives.
#pragma once

#include <QString>

enum TZWDriveType : int {
    dtUnknown = 0,
    dtNoRootDir = 1, // no mounted, ready volume holds the path
    dtRemovable = 2,
    dtFixed = 3,
    dtOptical = 5,
    dtRamDisk = 6,
};

// The type of the mounted volume that holds Path (which need not exist yet).
TZWDriveType DriveTypeOf(const QString& Path);

// The rule behind DriveTypeOf, given what the system says of the volume.
TZWDriveType ClassifyVolume(const QByteArray& FileSystemType, const QByteArray& Device,
                            bool RemovableFlag);

// Whether two names reach one file: the same device and file number, so a link or a hard link
// to a file is that file, and names that differ only in case are different files. False when
// either does not exist.
bool IsSameFile(const QString& A, const QString& B);
