#include "VolumeIdentity.h"

#include "MountTable.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray MountKey(quint64 Id) {
    return "mount:" + QByteArray::number(Id);
}

// The id of the mount that holds Path, straight from the system where it tells it.
std::optional<quint64> MountIdFromSystem(const QByteArray& Path) {
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx info;
    if (statx(AT_FDCWD, Path.constData(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
#else
    Q_UNUSED(Path);
#endif
    return std::nullopt;
}

} // namespace

// The mount, not the device: a bind mount shows a folder of a volume under another name with
// the same device number, and a search that stays on one volume must not enter it. The mount id
// comes from the system where it tells it, else from the process's mount table; where neither
// is there, the device number.
QByteArray VolumeIdentity::VolumeOf(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (stat(path.constData(), &info) != 0)
        return {};
    if (const auto id = MountIdFromSystem(path))
        return MountKey(*id);
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (const auto id = MountTable::MountIdOf(QFile::encodeName(real), MountTable::OwnTable()))
        return MountKey(*id);
    return QByteArray::number(quint64(info.st_dev));
}
