#include "VolumeIdentity.h"

#include <QFile>
#include <sys/stat.h>

// The device number: every mount, bind mounts included, has its own.
QByteArray VolumeIdentity::VolumeOf(const QString& folder) {
    struct stat info;
    if (stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev));
}
