/*
 * Turns each restore item into the wildcard specifications of its extracts, built from the archive
 * forms of the roaming, program and local folders. It then picks the archive entries those
 * extracts would take. Each specification is expanded into the library's readings, and a name is
 * kept when any reading matches it. Opera6 and Widgets are the items that also get a follow-up
 * step after extracting.
 */
#include "RestoreItems.h"

#include "NameComponents.h"
#include "Wildcard.h"
#include "ZWUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace RestoreItems {

// The order must follow the Position enum, because captions are looked up by position.
const char* const Captions[Count] = {"All",   "Bookmarks", "Contacts", "Filters", "Mail",
                                     "Notes", "Opera6",    "Plug-ins", "Search",  "Sessions",
                                     "Skins", "Wand",      "Widgets"};

QList<QStringList> ExtractsFor(Position item, const TArchiveForms& forms) {
    const QString& R = forms.Roaming;
    const QString& P = forms.Program;
    const QString& L = forms.Local;
    switch (item) {
    case All: {
        QList<QStringList> extracts;
        // On Linux the local and roaming forms can be one folder, and then both yield the same
        // one-specification list, so contains keeps only the first. For example, R == L with a
        // separate P gives two extracts, not three.
        for (const QString& folder : {R, P, L}) {
            const QStringList everything{folder + "/*.*"};
            if (!extracts.contains(everything))
                extracts << everything;
        }
        return extracts;
    }
    case Bookmarks:
        return {{R + "/bookmarks.adr"}};
    case Contacts:
        return {{R + "/contacts.adr"}};
    case Filters:
        return {{R + "/override.ini", R + "/override_downloaded.ini", R + "/urlfilter.ini"}};
    case Mail:
        return {{L + "/mail/*.*"}};
    case Notes:
        return {{R + "/notes.adr"}};
    case Opera6:
        return {{R + "/operaprefs.ini"}};
    case PlugIns:
        return {{P + "/plugins/*.*"}};
    case Search:
        return {{R + "/search.ini"}};
    case Sessions:
        return {{R + "/sessions/*.*"}};
    case Skins:
        return {{R + "/skin/*.zip"}};
    case Wand:
        return {{R + "/wand.dat"}};
    case Widgets:
        return {{L + "/widgets/*.*"}};
    // Count is not an item, so it and any value outside the enum give no extracts.
    case Count:
        break;
    }
    return {};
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
        // The same reading from two specifications is stored once, so overlapping specifications
        // do not add patterns to test.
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
        // Empty names are never returned, whatever the patterns.
        if (!name.isEmpty() && std::any_of(patterns.begin(), patterns.end(), matches))
            matched << name;
    }
    return matched;
}

// Every other item, All included, ends with its extracts.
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
