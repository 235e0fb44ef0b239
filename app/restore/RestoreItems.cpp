/*
 * Turns each restore item into the extracts it runs, and works out two things for an archive's
 * entry names: the specifications to hand the compression library, and the entries an extract
 * really takes. ExtractsFor builds TItemExtract values from the archive layout and marks the
 * stored folders nested below each extract's folder as apart. SpecificationsAmong then spells out
 * specifications that steer the library's case-insensitive, folder-crossing wildcard match around
 * those nested folders. Taken gives the stricter set of names the restore will write. Within these
 * functions every match goes through NamesMatched, over names already read as the library reads
 * them.
 */
#include "RestoreItems.h"

#include "FolderPath.h"
#include "NameComponents.h"
#include "Wildcard.h"
#include "ZWUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace RestoreItems {

// The captions follow the order of Position, so Captions[Mail] is "Mail"; Count sizes the array
// and has no caption.
const char* const Captions[Count] = {"All",   "Bookmarks", "Contacts", "Filters", "Mail",
                                     "Notes", "Opera6",    "Plug-ins", "Search",  "Sessions",
                                     "Skins", "Wand",      "Widgets"};

QStringList TItemExtract::Specifications() const {
    QStringList specifications;
    for (const QString& name : names)
        specifications << FolderPath::Joined(folder, name);
    return specifications;
}

namespace {

// The name is the folder or lies below it.
bool within(const QString& name, const QString& folder) {
    // A name equal to the folder counts, so a folder apart is excluded together with its own
    // folder entry.
    return name == folder || FolderPath::IsBelow(name, folder);
}

bool withinAny(const QString& name, const QStringList& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&name](const QString& folder) { return within(name, folder); });
}

// True when one of the folders is this one or lies below it, letter case ignored, as the
// library's match ignores it.
bool leadsToAny(const QString& folder, const QStringList& folders) {
    // Unlike within, this looks downward: "a" leads to "A/b" or "a" but not to "ab", since the
    // character after the prefix must be a slash or the end. An empty folder is the archive's top
    // and leads to every non-empty folder.
    return std::any_of(folders.begin(), folders.end(), [&folder](const QString& inner) {
        if (folder.isEmpty())
            return !inner.isEmpty();
        return inner.startsWith(folder, Qt::CaseInsensitive) &&
               (inner.size() == folder.size() || inner.at(folder.size()) == '/');
    });
}

void addOnce(QStringList& list, const QString& item) {
    if (!list.contains(item))
        list << item;
}

// The specifications that take what `leaf` takes below `folder`, but nothing of the folders
// apart: the folder with the leaf where the library would reach no folder apart through it,
// else its files that the leaf takes, one by one, and its folders, each the same way.
void coverBelow(const QString& folder, const QString& leaf, const QStringList& apart,
                const QStringList& libraryNames, QStringList& specifications) {
    // A folder that is apart, or lies inside one, is left wholly to that folder's own extract.
    if (withinAny(folder, apart))
        return;
    // With no folder apart below it, one specification with the leaf covers the whole subtree,
    // because the match crosses folders.
    if (!leadsToAny(folder, apart)) {
        addOnce(specifications, FolderPath::Joined(folder, leaf));
        return;
    }
    // Otherwise this folder's immediate contents are split. Names directly inside it are files,
    // and the first component of deeper names is a subfolder. Example: folder empty, apart ["p"],
    // names "a.ini", "p/x", "b/y" give files ["a.ini"] and folders ["p", "b"]. The recursion then
    // drops "p" and gives "b" with the leaf.
    QStringList files, folders;
    for (const QString& name : libraryNames) {
        if (!FolderPath::IsBelow(name, folder))
            continue;
        const QString rest = FolderPath::RestBelow(name, folder);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            addOnce(files, rest);
        else
            addOnce(folders, rest.left(slash));
    }
    // The leaf is matched against the bare file names, so a file beside the folders apart is named
    // only if the leaf itself takes it.
    for (const QString& file : NamesMatched({leaf}, files))
        addOnce(specifications, FolderPath::Joined(folder, file));
    // Each subfolder gets the same test, and the recursion ends at folders apart or at subtrees
    // free of them.
    for (const QString& inner : folders)
        coverBelow(FolderPath::Joined(folder, inner), leaf, apart, libraryNames, specifications);
}

} // namespace

QStringList TItemExtract::SpecificationsAmong(const QStringList& libraryNames) const {
    QStringList specifications;
    for (const QString& name : names) {
        const qsizetype slash = name.lastIndexOf('/');
        const QString leaf = name.mid(slash + 1);
        const QString below = FolderPath::Joined(folder, slash < 0 ? QString() : name.left(slash));
        // A leaf without a wildcard takes one name, which no folder apart holds.
        if (zwlib::hasWildcard(NameBytes(leaf)))
            coverBelow(below, leaf, apart, libraryNames, specifications);
        else
            addOnce(specifications, FolderPath::Joined(folder, name));
    }
    return specifications;
}

QStringList TItemExtract::Taken(const QStringList& libraryNames) const {
    QStringList below, rests;
    for (const QString& name : libraryNames) {
        // These are the restore's strict checks with the FolderPath helpers, not the library's
        // case-insensitive match.
        if (FolderPath::IsBelow(name, folder) && !withinAny(name, apart)) {
            below << name;
            rests << FolderPath::RestBelow(name, folder);
        }
    }
    const QStringList matched = NamesMatched(names, rests);
    QStringList taken;
    // NamesMatched keeps its input's order and returns a subsequence of rests, so one forward walk
    // pairs each matched rest with its full name in below.
    for (qsizetype rest = 0, next = 0; rest < rests.size() && next < matched.size(); ++rest) {
        if (rests[rest] == matched[next]) {
            taken << below[rest];
            ++next;
        }
    }
    return taken;
}

QList<TItemExtract> ExtractsFor(Position item, const TArchiveLayout& layout) {
    QList<TItemExtract> extracts;
    const std::optional<QString>& R = layout.Roaming;
    const std::optional<QString>& P = layout.Program;
    const std::optional<QString>& L = layout.Local;
    // All five stored folders, including those the item does not use, decide which folders are
    // apart from an extract's folder.
    const std::optional<QString> stored[] = {R, P, L, layout.MailTree, layout.WidgetsTree};
    const auto add = [&extracts, &stored](const std::optional<QString>& folder,
                                          const QStringList& names) {
        if (!folder)
            return;
        TItemExtract extract{*folder, names, {}};
        // A stored folder nested below this one is left to its own extract; this keeps a portable
        // installation's profile out of the program folder's extract.
        for (const std::optional<QString>& inner : stored) {
            if (inner && FolderPath::IsBelow(*inner, *folder))
                addOnce(extract.apart, *inner);
        }
        // Equal extracts (same folder, names and apart) are added once: for All, a profile folder
        // that is both R and L gives one extract.
        if (!extracts.contains(extract))
            extracts << extract;
    };
    switch (item) {
    // All takes everything in each stored folder, and add skips the folders the archive lacks.
    case All:
        for (const std::optional<QString>& folder : stored)
            add(folder, {"*.*"});
        break;
    case Bookmarks:
        add(R, {"bookmarks.adr"});
        break;
    case Contacts:
        add(R, {"contacts.adr"});
        break;
    case Filters:
        add(R, {"override.ini", "override_downloaded.ini", "urlfilter.ini"});
        break;
    // Mail takes the mail subfolder of the local folder, plus the separate mail tree as a whole
    // where the layout has one; Widgets does the same.
    case Mail:
        add(L, {"mail/*.*"});
        add(layout.MailTree, {"*.*"});
        break;
    case Notes:
        add(R, {"notes.adr"});
        break;
    case Opera6:
        add(R, {"operaprefs.ini"});
        break;
    case PlugIns:
        // The plug-in folder's name comes from the layout and is taken relative to the program
        // folder.
        add(P, {layout.PlugIns + "/*.*"});
        break;
    case Search:
        add(R, {"search.ini"});
        break;
    case Sessions:
        add(R, {"sessions/*.*"});
        break;
    case Skins:
        add(R, {"skin/*.zip"});
        break;
    case Wand:
        add(R, {"wand.dat"});
        break;
    case Widgets:
        add(L, {"widgets/*.*"});
        add(layout.WidgetsTree, {"*.*"});
        break;
    case Count:
        break;
    }
    return extracts;
}

// Each entry name is read as the library reads it, once, and then matched as NamesMatched does.
QStringList EntriesMatched(const QStringList& specifications, const QStringList& entryNames) {
    QStringList names;
    for (const QString& entry : entryNames)
        names << ArchiveForms::LibraryEntryName(entry);
    return NamesMatched(specifications, names);
}

QStringList NamesMatched(const QStringList& specifications, const QStringList& libraryNames) {
    // As the library reads them, a name without a trailing "/".
    std::vector<std::string> patterns;
    // A specification may have several readings; duplicates across specifications are dropped, so
    // each distinct pattern is tested once per name.
    for (const QString& specification : specifications) {
        for (std::string& reading : zwlib::specificationReadings(NameBytes(specification))) {
            if (std::find(patterns.begin(), patterns.end(), reading) == patterns.end())
                patterns.push_back(std::move(reading));
        }
    }
    QStringList matched;
    for (const QString& name : libraryNames) {
        const std::string text = NameBytes(name);
        const auto matches = [&text](const std::string& pattern) {
            return zwlib::wildcardMatch(pattern, text, zwlib::StarScope::AcrossFolders);
        };
        // An empty name is never matched; a star may span slashes, so a mask reaches into
        // subfolders.
        if (!name.isEmpty() && std::any_of(patterns.begin(), patterns.end(), matches))
            matched << name;
    }
    return matched;
}

// Only Opera6 and Widgets have a step after their extracts.
FollowUp FollowUpOf(Position item) {
    switch (item) {
    case Opera6:
        return FollowUp::ReplaceInBuffer;
    case Widgets:
        return FollowUp::LoadWidgetsList;
    default:
        return FollowUp::None;
    }
}

} // namespace RestoreItems
