#include "VolumeIdentity.h"

#include <QStorageInfo>

// Systems without device numbers: the root and device of the volume that holds the folder.
QByteArray VolumeIdentity::VolumeOf(const QString& folder) {
    const QStorageInfo volume(folder);
    if (!volume.isValid())
        return {};
    return volume.rootPath().toUtf8() + '\0' + volume.device();
}
