/*
 * Reads an installation record's three folder fields in their clean form, letting a missing local
 * or roaming folder take the value of the other.
 */
#include "InstallationRecord.h"

#include "TableCursor.h"

#include <QDir>

namespace InstallationRecord {

QString CleanFolder(const QString& folder) {
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

TInstallationFolders FoldersOf(const TTableCursor& installations) {
    const QString roaming = CleanFolder(installations.asString("OperaRoamingFolder"));
    const QString local = CleanFolder(installations.asString("OperaLocalFolder"));
    // When both fields are empty, both stay empty.
    return {local.isEmpty() ? roaming : local, roaming.isEmpty() ? local : roaming,
            CleanFolder(installations.asString("OperaProgramFolder"))};
}

} // namespace InstallationRecord
