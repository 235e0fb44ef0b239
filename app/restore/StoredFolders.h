#pragma once

#include "ArchiveForms.h"

#include <QStringList>
#include <optional>

// Which stored folders of a backup archive hold an installation's profile, its local kinds and
// its program, told once from what each folder holds, so that every entry of a restore is placed
// from the one answer. The backup takes from the profile folder its ".ini", ".adr" and ".dat"
// files and its "mail" and "widgets" trees, and from the program folder its ".ini" and ".adr"
// files and its plug-in tree; so the folder above "mail" or "widgets" is the stored local folder,
// the folder above "plugins" (or above "program/plugins", as the Windows program keeps them) the
// stored program folder, and a folder holding ".dat" files, or a file that a restore item of the
// profile names, the stored profile folder. The archives this reads are the program's own, those
// made on Windows, and profiles zipped by hand, with their folder's name or from inside it.
namespace StoredFolders {

// The entry names these functions take are the archive's files, read as the compression library
// reads them (ArchiveForms::LibraryEntryName). `named` holds the chosen installation's folders as
// an archive named after the installation would store them: a folder whose files alone do not
// tell its kind takes the kind it is named for there.
std::optional<TArchiveLayout> Find(const QStringList& fileNames, const TArchiveForms& named = {});

} // namespace StoredFolders
