/*
 * Unix side of the no-follow file helpers. Each call works on the entry itself: lstat for
 * existence and identity, open with O_CREAT|O_EXCL|O_NOFOLLOW for new files, and renameat2 with
 * RENAME_NOREPLACE, falling back to link then unlink. An identity is the raw bytes of st_dev
 * followed by st_ino.
 */
#include "ZWNoFollow.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray IdentityOf(const struct stat& Info) {
    QByteArray id;
    // Two identities are equal only when both device and file number match.
    id.append(reinterpret_cast<const char*>(&Info.st_dev), sizeof Info.st_dev);
    id.append(reinterpret_cast<const char*>(&Info.st_ino), sizeof Info.st_ino);
    return id;
}

} // namespace

bool ZWEntryExists(const QString& Name) {
    struct stat info {};
    return ::lstat(QFile::encodeName(Name).constData(), &info) == 0;
}

bool ZWCreatePrivateFile(QFile& File, const QString& Name) {
    // O_EXCL with O_CREAT fails on any existing entry, including a dangling link, and O_NOFOLLOW
    // refuses a link as well; the mode 0600 can only be narrowed by the umask.
    const int fd = ::open(QFile::encodeName(Name).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // If QFile cannot take the descriptor, it is closed and the new file removed, so nothing
    // half-made is left under the name.
    if (!File.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(Name).constData());
        return false;
    }
    return true;
}

bool ZWRenameNoReplace(const QString& From, const QString& To) {
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean this file system or kernel lacks the flag; any other error, such as
    // EEXIST, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without that rename: a new name that refuses any existing entry, then the
    // old name goes.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

bool ZWReplaceEntry(const QString& From, const QString& To) {
    // rename(2) replaces an entry at To, including a link there, and never follows it.
    return ::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
}

QByteArray ZWFileIdentity(const QFile& File) {
    struct stat info {};
    // fstat reads the open descriptor, so the identity stays that of this file even if its name is
    // later taken by another.
    if (File.handle() < 0 || ::fstat(File.handle(), &info) != 0)
        return {};
    return IdentityOf(info);
}

QByteArray ZWEntryIdentity(const QString& Name) {
    struct stat info {};
    if (::lstat(QFile::encodeName(Name).constData(), &info) != 0)
        return {};
    return IdentityOf(info);
}
