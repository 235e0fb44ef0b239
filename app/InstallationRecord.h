#pragma once

#include <QString>

class TTableCursor;

// An installation's three folders as the commands use them, read from its record in one clean
// form however they were typed or picked: no trailing "/", no "//" or "/./" inside. Opera for
// Linux keeps both kinds of data, settings and mail alike, in one profile folder; so a record that
// names only one of its local and roaming folders (an older one, one Auto Setup found by its mail
// alone, or one typed so) has that folder stand in for the other.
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
