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

// The extracts the item runs, in order; each is the list of specifications of one extract.
// Folders that coincide (a Linux profile folder is both the local and the roaming one) are
// extracted once.
QList<QStringList> ExtractsFor(Position item, const TArchiveForms& forms);

// The entries an extract with these specifications takes, as the compression library selects
// them, named as the library reads them: with any "*" or "?" of the specifications a wildcard,
// and letter case ignored.
QStringList EntriesMatched(const QStringList& specifications, const QStringList& entryNames);

// The same for entry names that are read as the library reads them already
// (ArchiveForms::LibraryEntryName), as a restore reads them once for all its extracts.
QStringList NamesMatched(const QStringList& specifications, const QStringList& libraryNames);

FollowUp FollowUpOf(Position item);

} // namespace RestoreItems
