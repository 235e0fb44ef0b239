#include "UserAccess.h"

#include <QStandardPaths>

// Systems without socket files: a local server is a named pipe whose access the server limits
// to its own user, so the plain name is already private and every peer is the user's own.
QString UserAccess::PrivateServerName(const QString& name) {
    return name;
}

QString UserAccess::PrivateRuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool UserAccess::PeerIsCurrentUser(qintptr) {
    return true;
}
