#pragma once

#include "ArchiveForms.h"

#include <QStringList>
#include <optional>

// Where a backup archive keeps an installation's folders, told by its own entry names. The
// backup takes from the profile folder its ".ini", ".adr" and ".dat" files and its "mail" and
// "widgets" trees, and from the program folder its ".ini" and ".adr" files and its "plugins"
// tree; so the folder above "mail" or "widgets" is the stored local folder, the folder above
// "plugins" the stored program folder, and a folder holding ".dat" files outside them the
// stored roaming folder. A restore reads an archive this way when the forms named after the
// chosen installation find nothing in it: one made under another home folder, on another
// machine, or of an installation with another name.
namespace StoredFolders {

// The entry names these functions take are read as the compression library reads them
// (ArchiveForms::LibraryEntryName), but for the final "/" that marks a folder entry.

// True when some entry lies below the folder (a relative folder as an archive stores it).
bool Holds(const QStringList& entryNames, const QString& folder);

// The stored folders, without a root like the entries. The local and the roaming folder are
// one when the archive shows only one profile folder; the program folder is empty when the
// archive holds none. Nothing when the archive does not tell them apart: no profile folder,
// more than one folder of a kind, or a folder no restore could be sure to rewrite (the
// archive's top, or one named with "." or "..").
std::optional<TArchiveForms> Find(const QStringList& entryNames);

} // namespace StoredFolders
