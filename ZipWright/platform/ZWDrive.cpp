/*
 * Answers drive questions from Qt's mount information. A path is first lifted to its nearest
 * existing folder, and QStorageInfo then gives the volume; its file-system type, device and sysfs
 * removable flag are mapped to a TZWDriveType by ClassifyVolume. TZWSystemDrives records, for each
 * root, the device first seen there, so MediumRoot can later find where that device is mounted
 * after a swap. ZWDrives hands out the registered TZWDrives if there is one, else a
 * function-static TZWSystemDrives.
 */
#include "ZWDrive.h"

#include "ZWDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Kernel and bookkeeping file systems: no place for files of ours.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const QByteArrayList pseudo = {
        "proc",       "sysfs",       "devpts",   "cgroup",   "cgroup2",    "debugfs", "tracefs",
        "securityfs", "pstore",      "bpf",      "configfs", "fusectl",    "mqueue",  "hugetlbfs",
        "autofs",     "binfmt_misc", "efivarfs", "nsfs",     "rpc_pipefs", "devtmpfs"};
    // Matched exactly against QStorageInfo's type string; ClassifyVolume maps any of these to
    // dtUnknown.
    return pseudo.contains(type);
}

// Facts reports these, and ReadDriveInfo then accepts the volume even when its size is unknown;
// names such as "fuse.sshfs" must match in full.
bool IsNetworkFileSystem(const QByteArray& type) {
    static const QByteArrayList network = {"nfs",       "nfs4",       "cifs",  "smb3",
                                           "smbfs",     "9p",         "afs",   "ceph",
                                           "glusterfs", "fuse.sshfs", "ncpfs", "fuse.rclone"};
    return network.contains(type);
}

// The sysfs "removable" flag of a block device or of the disk a partition
// belongs to.
bool DeviceIsRemovable(const QByteArray& device) {
#ifdef Q_OS_LINUX
    // Only a device node can have a sysfs entry; a tmpfs or network mount's device name is not a
    // path under /dev.
    if (!device.startsWith("/dev/"))
        return false;
    // The canonical path resolves a link such as one under /dev/disk/by-label to its real node,
    // e.g. "/dev/sdb1", leaving the name "sdb1".
    const QString name =
        QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(u'/', -1);
    if (name.isEmpty())
        return false;
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // The device's own folder is tried first, then its parent: for a partition such as sdb1 the
    // parent is the whole disk sdb. The first flag that can be read decides.
    for (const QString& folder : {block, QFileInfo(block).path()}) {
        QFile flag(folder + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
#else
    Q_UNUSED(device);
#endif
    // Off Linux every volume reads as not removable, so ClassifyVolume gives dtFixed for ordinary
    // disks there.
    return false;
}

// The nearest existing folder at or above Path.
QString ExistingAncestor(const QString& Path) {
    QDir dir(QFileInfo(Path).absoluteFilePath());
    // Each step drops the last part: "/media/u/A/new/a.zip" climbs to "/media/u/A" once the deeper
    // parts are missing. It stops at the root even if nothing existed.
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.path()).path());
    return dir.path();
}

QString WithTrailingSlash(const QString& Path) {
    // Roots are stored and compared with a trailing slash: "/media/u/A" becomes "/media/u/A/", and
    // "/" stays "/".
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

// Null while no double is registered; the pointee is not owned.
TZWDrives* RegisteredDrives = nullptr;

} // namespace

TZWDriveType ClassifyVolume(const QByteArray& FileSystemType, const QByteArray& Device,
                            bool RemovableFlag) {
    // The order of the checks matters. Pseudo types come first, so they never count as fixed. For
    // example ("tmpfs", any device) gives dtRamDisk, ("vfat", "/dev/sdb1", true) gives dtRemovable
    // and ("ext4", "/dev/sda2", false) gives dtFixed.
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
    // A drive with no medium in it is not ready, and counts as holding no root.
    if (!volume.isValid() || !volume.isReady())
        return dtNoRootDir;
    return ClassifyVolume(volume.fileSystemType(), volume.device(),
                          DeviceIsRemovable(volume.device()));
}

QString DecodeVolumeLabel(const QString& Escaped) {
    QByteArray bytes = Escaped.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        // The test i + 3 < size requires both hex digits to be present, e.g. "My\x20Disk" gives
        // "My Disk". A pair that is not hex, such as "\xzz", is copied as it stands.
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += bytes[i];
    }
    // The decoded bytes are read as UTF-8, so a character escaped as several "\xHH" pairs is whole
    // again.
    return QString::fromUtf8(out);
}

QString TZWSystemDrives::RootOf(const QString& Path) {
    const QStorageInfo volume(ExistingAncestor(Path));
    if (!volume.isValid())
        return {};
    const QString root = WithTrailingSlash(volume.rootPath());
    // Only the first device seen at a root is kept, so MediumRoot keeps following that device even
    // after another medium mounts there.
    if (!FDevices.contains(root))
        FDevices.insert(root, volume.device());
    return root;
}

TZWDriveType TZWSystemDrives::KindOf(const QString& Root) {
    return DriveTypeOf(Root);
}

TZWVolumeFacts TZWSystemDrives::Facts(const QString& Root) {
    TZWVolumeFacts facts;
    const QStorageInfo volume(Root);
    // A medium that was taken out leaves its mount point on the volume above it.
    if (!volume.isValid() || WithTrailingSlash(volume.rootPath()) != Root)
        return facts;
    facts.Ready = volume.isReady();
    facts.Network = IsNetworkFileSystem(volume.fileSystemType());
    facts.Label = DecodeVolumeLabel(volume.name());
    if (facts.Ready) {
        facts.FreeBytes = volume.bytesAvailable();
        facts.TotalBytes = volume.bytesTotal();
    }
    return facts;
}

QString TZWSystemDrives::MediumRoot(const QString& Root) {
    const QByteArray device = FDevices.value(Root);
    const QStorageInfo here(Root);
    // Nothing recorded, or the recorded device is still mounted at Root: Root stands. Otherwise
    // the mount list is searched, e.g. a device first at "/media/u/A/" that is now at
    // "/media/u/A1/" gives "/media/u/A1/".
    if (device.isEmpty() || (here.device() == device && WithTrailingSlash(here.rootPath()) == Root))
        return Root;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.device() == device)
            return WithTrailingSlash(volume.rootPath());
    }
    return Root;
}

TZWDrives& ZWDrives() {
    static TZWSystemDrives system;
    // A registered double always wins over the system's drives, which are built on the first call.
    return RegisteredDrives ? *RegisteredDrives : system;
}

TZWDrives* SetZWDrives(TZWDrives* Drives) {
    return std::exchange(RegisteredDrives, Drives);
}

bool IsSameFile(const QString& A, const QString& B) {
#ifdef Q_OS_UNIX
    // stat follows links, so a link and its target share a device and file number.
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(A).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(B).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
#else
    // An empty canonical path means A is missing, and a missing A never matches.
    const QString a = QFileInfo(A).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(B).canonicalFilePath();
#endif
}
