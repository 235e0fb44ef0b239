#include "RestoreItems.h"

#include "NameComponents.h"
#include "Wildcard.h"
#include "ZWUtils.h"

#include <string>
#include <vector>

namespace RestoreItems {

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
    case Count:
        break;
    }
    return {};
}

bool AnyEntryMatches(const QStringList& specifications, const QStringList& entryNames) {
    // As the library reads them: a specification without a leading root, a name without a
    // trailing "/".
    const auto pattern = [](const QString& specification) {
        const std::string text = zwlib::normalizeEntryName(NameBytes(specification));
        const std::size_t start = text.find_first_not_of('/');
        return start == std::string::npos ? std::string() : text.substr(start);
    };
    std::vector<std::string> names;
    names.reserve(std::size_t(entryNames.size()));
    for (const QString& entry : entryNames)
        names.push_back(NameBytes(ArchiveForms::LibraryEntryName(entry)));
    for (const QString& specification : specifications) {
        const std::string wanted = pattern(specification);
        for (const std::string& name : names) {
            if (zwlib::wildcardMatch(wanted, name, zwlib::StarScope::AcrossFolders))
                return true;
        }
    }
    return false;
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
