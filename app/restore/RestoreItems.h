#pragma once

#include "ArchiveForms.h"

#include <QList>
#include <QStringList>

// The thirteen kinds of data a restore can bring back, addressed by their position in the
// Restore box's list, and the specifications each one extracts.
namespace RestoreItems {

enum Position {
    All,
    Bookmarks,
    Contacts,
    Filters,
    Mail,
    Notes,
    Opera6,
    PlugIns,
    Search,
    Sessions,
    Skins,
    Wand,
    Widgets,
    Count
};

// The list's captions, by position.
extern const char* const Captions[Count];

// What follows an item's extracts.
enum class FollowUp { None, ReplaceInBuffer, LoadWidgetsList };

// One extract of an item: the stored folder it takes entries from and what it takes below it,
// names or masks relative to the folder. Every entry is taken by the extract of the innermost
// stored folder that holds it, once: a portable installation's program folder holds its profile,
// whose files are the profile's extract's, not the program's.
struct TItemExtract {
    QString folder; // as stored, empty for the archive's top
    QStringList names;
    // The stored folders below `folder` that extracts of their own take, as stored.
    QStringList apart;

    // Each name below the folder, as it is written: what the extract means to take.
    QStringList Specifications() const;
    // The specifications the compression library is given for an archive of these names (read
    // as the library reads them): each name below the folder, where no folder apart lies below
    // the part it names; else, on the way down to the folders apart, each file beside them that
    // the name takes by its own name and each other folder as a whole, so that the library
    // selects the folders apart for their own extracts only. A name whose own characters are
    // wildcards may still select more; the restore writes no entry in an extract not its own.
    QStringList SpecificationsAmong(const QStringList& libraryNames) const;
    // Of these names, read as the library reads them, those below the folder and not below a
    // folder apart, compared folder by folder and with its letter case, whose part below the
    // folder one of the names matches. The library's own match ignores case and reads a "*" in
    // the folder as a wildcard, so it may take more; a restore writes only these.
    QStringList Taken(const QStringList& libraryNames) const;

    bool operator==(const TItemExtract& other) const = default;
};

// The extracts the item runs on an archive of this layout, in order. Folders that coincide (a
// Linux profile folder is both the local and the roaming one) are extracted once; a folder the
// archive does not hold gives no extract. The layout's folders below an extract's folder are
// apart from it.
QList<TItemExtract> ExtractsFor(Position item, const TArchiveLayout& layout);

// The entries an extract with these specifications takes, as the compression library selects
// them, named as the library reads them: with any "*" or "?" of the specifications a wildcard,
// and letter case ignored.
QStringList EntriesMatched(const QStringList& specifications, const QStringList& entryNames);

// The same for entry names that are read as the library reads them already
// (ArchiveForms::LibraryEntryName), as a restore reads them once for all its extracts.
QStringList NamesMatched(const QStringList& specifications, const QStringList& libraryNames);

FollowUp FollowUpOf(Position item);

} // namespace RestoreItems
