// What the engine asks of the system about drives: a drive is the mounted volume that holds a
// path, named by its root. The system's answer comes from TZWSystemDrives; tests register a
// double that simulates drives and the media swapped into them.
#pragma once

#include "ZWDrive.h"

#include <QHash>
#include <QString>

struct TZWVolumeFacts {
    bool Ready = false;   // a readable medium is mounted
    bool Network = false; // a network file system: its size need not be known
    QString Label;        // the volume label; empty when it has none
    qint64 FreeBytes = -1;
    qint64 TotalBytes = -1;
};

class TZWDrives {
public:
    virtual ~TZWDrives() = default;
    // The root of the volume that holds Path (which need not exist yet), ending in "/"; empty
    // when no volume holds it.
    virtual QString RootOf(const QString& Path) = 0;
    virtual TZWDriveType KindOf(const QString& Root) = 0;
    virtual TZWVolumeFacts Facts(const QString& Root) = 0;
    // Where the medium now in the drive that was first seen at Root is mounted: a medium swapped
    // in after a prompt may mount elsewhere. Root itself when nothing moved or nothing is known.
    virtual QString MediumRoot(const QString& Root) = 0;
};

// The system's drives, from its mount table.
class TZWSystemDrives : public TZWDrives {
public:
    QString RootOf(const QString& Path) override;
    TZWDriveType KindOf(const QString& Root) override;
    TZWVolumeFacts Facts(const QString& Root) override;
    QString MediumRoot(const QString& Root) override;

private:
    QHash<QString, QByteArray> FDevices; // root -> the device first seen mounted there
};

// The registered drives; the system's own while none is registered.
TZWDrives& ZWDrives();
// Registers drives (not owned); nullptr goes back to the system's. Returns the previous ones.
TZWDrives* SetZWDrives(TZWDrives* Drives);

// Volume labels as the mount table shows them escape some bytes as "\xHH"; this undoes that.
QString DecodeVolumeLabel(const QString& Escaped);
