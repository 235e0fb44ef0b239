/*
 * Classifies the volume holding a path into a drive type. DriveTypeOf walks up to the nearest
 * existing folder and asks QStorageInfo for its volume. It passes that volume's file system type,
 * device and sysfs removable flag to ClassifyVolume. ClassifyVolume tests in order: pseudo file
 * systems, then optical, then RAM disks, then removable or fixed. A volume that is invalid or not
 * ready gives dtNoRootDir. Outside Linux the removable flag is always false.
 */
#include "ZWDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Kernel and bookkeeping file systems: no place for files of ours.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const QByteArrayList pseudo = {
        "proc",       "sysfs",       "devpts",   "cgroup",   "cgroup2",    "debugfs", "tracefs",
        "securityfs", "pstore",      "bpf",      "configfs", "fusectl",    "mqueue",  "hugetlbfs",
        "autofs",     "binfmt_misc", "efivarfs", "nsfs",     "rpc_pipefs", "devtmpfs"};
    return pseudo.contains(type);
}

// The sysfs "removable" flag of a block device or of the disk a partition
// belongs to.
bool DeviceIsRemovable(const QByteArray& device) {
#ifdef Q_OS_LINUX
    if (!device.startsWith("/dev/"))
        return false;
    // Resolving links turns a name such as a by-uuid link into the real node, for example
    // /dev/sda1 giving "sda1"; a node that does not exist gives an empty name.
    const QString name =
        QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(u'/', -1);
    if (name.isEmpty())
        return false;
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // The device's own sysfs folder is tried first, then its parent, which for a partition is the
    // disk it belongs to; the first flag file that opens decides.
    for (const QString& folder : {block, QFileInfo(block).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
#else
    Q_UNUSED(device);
#endif
    return false;
}

// The nearest existing folder at or above Path.
QString ExistingAncestor(const QString& Path) {
    QDir dir(QFileInfo(Path).absoluteFilePath());
    // Climbs one level per step, for example /media/usb/new/sub to /media/usb/new to /media/usb;
    // the root check ends the loop even if nothing exists.
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.path()).path());
    return dir.path();
}

} // namespace

TZWDriveType ClassifyVolume(const QByteArray& FileSystemType, const QByteArray& Device,
                            bool RemovableFlag) {
    // Tested first, so a pseudo file system is unknown even on a /dev/sr device.
    if (IsPseudoFileSystem(FileSystemType))
        return dtUnknown;
    if (FileSystemType == "iso9660" || FileSystemType == "udf" || Device.startsWith("/dev/sr"))
        return dtOptical;
    if (FileSystemType == "tmpfs" || FileSystemType == "ramfs")
        return dtRamDisk;
    return RemovableFlag ? dtRemovable : dtFixed;
}

TZWDriveType DriveTypeOf(const QString& Path) {
    const QStorageInfo volume(ExistingAncestor(Path));
    if (!volume.isValid() || !volume.isReady())
        return dtNoRootDir;
    return ClassifyVolume(volume.fileSystemType(), volume.device(),
                          DeviceIsRemovable(volume.device()));
}
