#include "RestoreItems.h"

namespace RestoreItems {

const char* const Captions[Count] = {"All",   "Bookmarks", "Contacts", "Filters", "Mail",
                                     "Notes", "Opera6",    "Plug-ins", "Search",  "Sessions",
                                     "Skins", "Wand",      "Widgets"};

QList<QStringList> ExtractsFor(Position item, const TArchiveForms& forms) {
    const QString& R = forms.Roaming;
    const QString& P = forms.Program;
    const QString& L = forms.Local;
    switch (item) {
    case All:
        return {{R + "/*.*"}, {P + "/*.*"}, {L + "/*.*"}};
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
