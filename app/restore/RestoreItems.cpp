#include "RestoreItems.h"

#include "FolderPath.h"
#include "NameComponents.h"
#include "Wildcard.h"
#include "ZWUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace RestoreItems {

const char* const Captions[Count] = {"All",   "Bookmarks", "Contacts", "Filters", "Mail",
                                     "Notes", "Opera6",    "Plug-ins", "Search",  "Sessions",
                                     "Skins", "Wand",      "Widgets"};

QStringList TItemExtract::Specifications() const {
    QStringList specifications;
    for (const QString& name : names)
        specifications << FolderPath::Joined(folder, name);
    return specifications;
}

QStringList TItemExtract::Taken(const QStringList& libraryNames) const {
    QStringList below, rests;
    for (const QString& name : libraryNames) {
        if (FolderPath::IsBelow(name, folder)) {
            below << name;
            rests << FolderPath::RestBelow(name, folder);
        }
    }
    const QStringList matched = NamesMatched(names, rests);
    QStringList taken;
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
    const auto add = [&extracts](const std::optional<QString>& folder, const QStringList& names) {
        if (!folder)
            return;
        const TItemExtract extract{*folder, names};
        if (!extracts.contains(extract))
            extracts << extract;
    };
    const std::optional<QString>& R = layout.Roaming;
    const std::optional<QString>& P = layout.Program;
    const std::optional<QString>& L = layout.Local;
    switch (item) {
    case All:
        for (const std::optional<QString>& folder : {R, P, L, layout.MailTree, layout.WidgetsTree})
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

QStringList EntriesMatched(const QStringList& specifications, const QStringList& entryNames) {
    QStringList names;
    for (const QString& entry : entryNames)
        names << ArchiveForms::LibraryEntryName(entry);
    return NamesMatched(specifications, names);
}

QStringList NamesMatched(const QStringList& specifications, const QStringList& libraryNames) {
    // As the library reads them, a name without a trailing "/".
    std::vector<std::string> patterns;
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
        if (!name.isEmpty() && std::any_of(patterns.begin(), patterns.end(), matches))
            matched << name;
    }
    return matched;
}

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
