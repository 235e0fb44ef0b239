#pragma once

#include <QString>
#include <QtGlobal>

// What the operating system says about who may reach what, for the program's local sockets.
namespace UserAccess {

// Where a local server called `name` listens so that only the current user can reach it: on
// systems with socket files, a file in PrivateRuntimeFolder(). Empty when there is no such
// place.
QString PrivateServerName(const QString& name);

// A folder that only the current user can enter: the user's runtime folder when it is one,
// else a folder of mode 0700 that the program creates in the user's cache folder. Empty when
// neither can be had (the fallback exists but is not private, for example).
QString PrivateRuntimeFolder();

// True when the process at the other end of the connected local socket runs as the current
// user. False when the system cannot tell.
bool PeerIsCurrentUser(qintptr socketDescriptor);

} // namespace UserAccess
