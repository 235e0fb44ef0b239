#pragma once

#include "ArchiveForms.h"

#include <QSet>
#include <QStringList>
#include <optional>

// Which stored folders of an archive made elsewhere (by hand, by another tool, by the Windows
// program) hold an installation's profile, its local kinds and its program, told from marks only
// Opera's folders bear, never from what merely could be one: a folder is not a program folder for
// holding ".ini" files, nor a local folder for holding a folder named "mail". What no mark tells
// is left out, so that no file is written to a place guessed for it.
// - A profile is a folder that holds a profile's own files at its top ("operaprefs.ini",
//   "wand.dat", the address books and settings files the restore items bring back); a profile
//   inside a program folder (a portable installation) is a profile all the same.
// - "mail" and "widgets" are the local kinds only directly below a profile, or below a local
//   folder kept apart from it that bears the profile's name or that a record names.
// - A program folder is one a record names, the Windows program's folder (the one above
//   "program/plugins", in entries a Windows host made), or the folder of a portable installation:
//   the one above "plugins" that holds the profile.
// - An archive of a mail or widgets folder alone (zipped from inside it, or from a local folder
//   apart) is known by the file Opera keeps at that folder's top.
namespace StoredFolders {

// The folders the installation records name, as an archive stores them (without their root).
struct TNamedFolders {
    QStringList Profiles;
    QStringList Locals;
    QStringList Programs;
};

// What the reading found: the layout, or why there is none.
struct TReading {
    std::optional<TArchiveLayout> Layout;
    // Without a layout: the profile folders found, none or two and more ("" for the archive's
    // top).
    QStringList Profiles;
};

// `fileNames` are the archive's files as the compression library reads them
// (ArchiveForms::LibraryEntryName); `madeOnWindows` those among them that a Windows host made.
TReading Find(const QStringList& fileNames, const QSet<QString>& madeOnWindows = {},
              const TNamedFolders& named = {});

// True when the marks of the archive's files agree with what a layout told from elsewhere (a
// backup's note of its folders) says of its folders: the profile bears a profile's marks at its
// top where the archive holds any, every profile's mark lies in the profile, and every mark of
// a mail store or widgets in the profile or the local folder. Each file is judged as the folder
// of the layout holds it that lies innermost; a program folder holds none of these marks.
bool AgreesWith(const TArchiveLayout& layout, const QStringList& fileNames);

} // namespace StoredFolders
