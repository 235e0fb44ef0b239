/*
 * Resolves the current user's configuration and data folders through QStandardPaths and raises
 * std::runtime_error when the platform reports none. The program's settings folder is built below
 * the configuration folder.
 */
#include "WinDocs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// cleanPath drops a trailing separator and doubled ones, so the "/..." that GetDataFolder appends
// yields exactly one slash.
QString userFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        throw std::runtime_error("Could not find the App Data folder.");
    return QDir::cleanPath(folder);
}

} // namespace

QString TWinDocs::GetAppDataFolder() const {
    return userFolder(QStandardPaths::GenericConfigLocation);
}

QString TWinDocs::GetLocalAppDataFolder() const {
    return userFolder(QStandardPaths::GenericDataLocation);
}

QString TWinDocs::GetDataFolder() const {
    return GetAppDataFolder() + "/Halvorne Software/" + QCoreApplication::applicationName();
}
