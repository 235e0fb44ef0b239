/*
 * Keeps local sockets private on Unix: a server's socket lives in a folder that only this user may
 * enter, checked through lstat for owner and mode, and a peer is checked by its user id from the
 * socket's credentials.
 */
#include "UserAccess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char FallbackFolderName[] = "kestrune-runtime";

// A real folder (not a link to one), owned by this user, that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info;
    if (lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString UserAccess::PrivateServerName(const QString& name) {
    const QString folder = PrivateRuntimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString UserAccess::PrivateRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // An unset or relative XDG_RUNTIME_DIR is skipped.
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString folder = QDir(cache).filePath(FallbackFolderName);
    const QByteArray path = QFile::encodeName(folder);
    // Created with its final mode in one step; one found in place must already be private.
    if (mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(path) ? folder : QString();
}

bool UserAccess::PeerIsCurrentUser(qintptr socketDescriptor) {
#if defined(SO_PEERCRED)
    struct ucred peer;
    socklen_t size = sizeof peer;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#endif
}
