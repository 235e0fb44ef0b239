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

// Which folder a text speaks of. The local and roaming folders, and the one profile folder they
// make together, hold a browser profile; the program and backup folders do not.
enum class TFolderRole { Local, Roaming, Profile, Program, Backup };

// A folder as the user typed or picked it: the form to store, or, when it cannot be stored,
// the one text that says why.
struct TTypedFolder {
    std::optional<QString> folder;
    QString refusal;
};

namespace InstallationRecord {

// The folder in its clean form; empty stays empty, and the root stays "/". A ".." that would
// climb above the root stays at the root, as the system reads it.
QString CleanFolder(const QString& folder);

// The folders of the cursor's current record.
TInstallationFolders FoldersOf(const TTableCursor& installations);

// The folders of the first record whose `Opera_Version` is `version`, without moving the cursor;
// nothing when no record has that name, or the name is empty.
std::optional<TInstallationFolders> FoldersNamed(const TTableCursor& installations,
                                                 const QString& version);

// A folder as the user typed or picked it, for the field that `role` names: a leading "~",
// alone or before a "/", is the home folder, a ".." steps up a folder, and the rest is
// cleaned. Empty stays empty: a record may lack a folder. Refused when it is not a full path
// even so (it would be read against whatever folder the program happened to start in), when
// its ".." climbs above the root, for a folder that holds a profile when it is the root, the
// home folder or a folder above it, and for a program folder when it is the root or a folder
// above the home folder: a backup of such a folder would sweep in every other program's files.
TTypedFolder TypedFolder(TFolderRole role, const QString& typed);

// Why a folder cannot be used as it stands, in the one text the Setup page, the backup and the
// restore show.
QString NotFullPathText(TFolderRole role, const QString& folder);

// A line for each folder of a record that the commands must not use: one that is not a full
// path (a "~" stored before it was read as the home folder counts as not full), a local or
// roaming folder that is the root, the home folder or above it, and a program folder that is the
// root or above the home folder, in the texts of `TypedFolder`.
// Empty when every folder can be used or is not set. The local and roaming folders are named
// once, as the profile folder, where they are one.
QStringList UnusableFolders(const TInstallationFolders& folders);

} // namespace InstallationRecord
