#pragma once

#include <QString>

class TTableCursor;

// An installation's three folders as the commands use them, read from its record in one clean
// form however they were typed or picked: no trailing "/", no "//" or "/./" inside. A record
// without a local folder (an older one, or one typed without it) keeps its local kinds, mail and
// widgets, in its profile folder, as Opera for Linux does: its roaming folder stands in for it.
struct TInstallationFolders {
    QString local;
    QString roaming;
    QString program;
};

namespace InstallationRecord {

// The folder in its clean form; empty stays empty, and the root stays "/".
QString CleanFolder(const QString& folder);

// The folders of the cursor's current record.
TInstallationFolders FoldersOf(const TTableCursor& installations);

} // namespace InstallationRecord
