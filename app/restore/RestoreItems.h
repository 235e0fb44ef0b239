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
// names or masks relative to the folder.
struct TItemExtract {
    QString folder; // as stored, empty for the archive's top
    QStringList names;

    // The specifications the compression library is given: each name below the folder.
    QStringList Specifications() const;
    // Of these names, read as the library reads them, those below the folder, compared folder by
    // folder and with its letter case, whose part below it one of the names matches. The
    // library's own match ignores case and reads a "*" in the folder as a wildcard, so it may
    // take more; a restore writes only these.
    QStringList Taken(const QStringList& libraryNames) const;

    bool operator==(const TItemExtract& other) const = default;
};

// The extracts the item runs on an archive of this layout, in order. Folders that coincide (a
// Linux profile folder is both the local and the roaming one) are extracted once; a folder the
// archive does not hold gives no extract.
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
