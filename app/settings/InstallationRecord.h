#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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

// The folders of the first record whose `Opera_Version` is `version`, without moving the cursor;
// nothing when no record has that name, or the name is empty.
std::optional<TInstallationFolders> FoldersNamed(const TTableCursor& installations,
                                                 const QString& version);

// A folder as the user typed it, in the form to store: a leading "~", alone or before a "/",
// is the home folder, and the rest is cleaned. Empty stays empty: a record may lack a folder.
// Nothing when the folder is not a full path even so, for it would be read against whatever
// folder the program happened to start in.
std::optional<QString> TypedFolder(const QString& typed);

// Why a folder cannot be used as it stands, in the one text the Setup page, the backup and the
// restore show; `role` names the folder: "local", "roaming", "program", "profile", "backup".
QString NotFullPathText(const QString& role, const QString& folder);

// A line in that text for each folder of a record that is not a full path; empty when every
// folder is one or is not set. A "~" stored before it was read as the home folder counts as
// not full. The local and roaming folders are named once, as the profile folder, where they
// are one.
QStringList FoldersNotFullPaths(const TInstallationFolders& folders);

} // namespace InstallationRecord
