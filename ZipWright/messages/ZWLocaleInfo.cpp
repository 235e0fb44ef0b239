/*
 * Maps Windows language ids to Qt locales and answers locale queries for a language id.
 * LocaleOfLanguageId looks for an exact id in the table and falls back to the first entry with the
 * same primary language. UserDefaultLanguageId goes the other way, from the default QLocale to an
 * id. LocaleInfoText resolves an id, or the user's default, to a locale and returns one text
 * chosen by the info type. Table order matters, because the first match wins in both fallbacks.
 */
#include "ZWLocaleIds.h"
#include "ZWMsgStr.h"

#include <array>

namespace {

// An id of 0x0400, or any id below 1, makes LocaleInfoText use the user's own locale.
constexpr int UserDefaultId = 0x0400;
constexpr int PrimaryLanguageMask = 0x03FF;

struct LanguageIdEntry {
    int id;
    QLocale::Language language;
    QLocale::Territory territory;
};

// The primary language's usual locale comes first among the ids of one language.
constexpr std::array LanguageIds{
    LanguageIdEntry{0x0401, QLocale::Arabic, QLocale::SaudiArabia},
    LanguageIdEntry{0x0402, QLocale::Bulgarian, QLocale::Bulgaria},
    LanguageIdEntry{0x0403, QLocale::Catalan, QLocale::Spain},
    LanguageIdEntry{0x0404, QLocale::Chinese, QLocale::Taiwan},
    LanguageIdEntry{0x0804, QLocale::Chinese, QLocale::China},
    LanguageIdEntry{0x0405, QLocale::Czech, QLocale::CzechRepublic},
    LanguageIdEntry{0x0406, QLocale::Danish, QLocale::Denmark},
    LanguageIdEntry{0x0407, QLocale::German, QLocale::Germany},
    LanguageIdEntry{0x0807, QLocale::German, QLocale::Switzerland},
    LanguageIdEntry{0x0C07, QLocale::German, QLocale::Austria},
    LanguageIdEntry{0x0408, QLocale::Greek, QLocale::Greece},
    LanguageIdEntry{0x0409, QLocale::English, QLocale::UnitedStates},
    LanguageIdEntry{0x0809, QLocale::English, QLocale::UnitedKingdom},
    LanguageIdEntry{0x0C09, QLocale::English, QLocale::Australia},
    LanguageIdEntry{0x1009, QLocale::English, QLocale::Canada},
    LanguageIdEntry{0x0C0A, QLocale::Spanish, QLocale::Spain},
    LanguageIdEntry{0x080A, QLocale::Spanish, QLocale::Mexico},
    LanguageIdEntry{0x040B, QLocale::Finnish, QLocale::Finland},
    LanguageIdEntry{0x040C, QLocale::French, QLocale::France},
    LanguageIdEntry{0x080C, QLocale::French, QLocale::Belgium},
    LanguageIdEntry{0x0C0C, QLocale::French, QLocale::Canada},
    LanguageIdEntry{0x100C, QLocale::French, QLocale::Switzerland},
    LanguageIdEntry{0x040D, QLocale::Hebrew, QLocale::Israel},
    LanguageIdEntry{0x040E, QLocale::Hungarian, QLocale::Hungary},
    LanguageIdEntry{0x040F, QLocale::Icelandic, QLocale::Iceland},
    LanguageIdEntry{0x0410, QLocale::Italian, QLocale::Italy},
    LanguageIdEntry{0x0411, QLocale::Japanese, QLocale::Japan},
    LanguageIdEntry{0x0412, QLocale::Korean, QLocale::SouthKorea},
    LanguageIdEntry{0x0413, QLocale::Dutch, QLocale::Netherlands},
    LanguageIdEntry{0x0813, QLocale::Dutch, QLocale::Belgium},
    LanguageIdEntry{0x0414, QLocale::NorwegianBokmal, QLocale::Norway},
    LanguageIdEntry{0x0415, QLocale::Polish, QLocale::Poland},
    LanguageIdEntry{0x0416, QLocale::Portuguese, QLocale::Brazil},
    LanguageIdEntry{0x0816, QLocale::Portuguese, QLocale::Portugal},
    LanguageIdEntry{0x0418, QLocale::Romanian, QLocale::Romania},
    LanguageIdEntry{0x0419, QLocale::Russian, QLocale::Russia},
    LanguageIdEntry{0x041A, QLocale::Croatian, QLocale::Croatia},
    LanguageIdEntry{0x041B, QLocale::Slovak, QLocale::Slovakia},
    LanguageIdEntry{0x041D, QLocale::Swedish, QLocale::Sweden},
    LanguageIdEntry{0x041E, QLocale::Thai, QLocale::Thailand},
    LanguageIdEntry{0x041F, QLocale::Turkish, QLocale::Turkey},
    LanguageIdEntry{0x0422, QLocale::Ukrainian, QLocale::Ukraine},
    LanguageIdEntry{0x0424, QLocale::Slovenian, QLocale::Slovenia},
    LanguageIdEntry{0x0425, QLocale::Estonian, QLocale::Estonia},
    LanguageIdEntry{0x0426, QLocale::Latvian, QLocale::Latvia},
    LanguageIdEntry{0x0427, QLocale::Lithuanian, QLocale::Lithuania},
};

} // namespace

std::optional<QLocale> LocaleOfLanguageId(int languageId) {
    for (const LanguageIdEntry& entry : LanguageIds) {
        if (entry.id == languageId)
            return QLocale(entry.language, entry.territory);
    }
    // An unknown sublanguage falls back to the primary language's usual locale.
    for (const LanguageIdEntry& entry : LanguageIds) {
        // For example, 0x1407 is not listed, but its primary part 0x007 matches 0x0407 first,
        // giving German in Germany.
        if ((entry.id & PrimaryLanguageMask) == (languageId & PrimaryLanguageMask))
            return QLocale(entry.language, entry.territory);
    }
    return std::nullopt;
}

int UserDefaultLanguageId() {
    const QLocale user;
    // The C locale has no entry of its own, so it maps to 0x0409.
    if (user.language() == QLocale::C)
        return 0x0409; // the POSIX locale is plain US English
    const LanguageIdEntry* sameLanguage = nullptr;
    for (const LanguageIdEntry& entry : LanguageIds) {
        if (entry.language != user.language())
            continue;
        // An exact territory wins; otherwise the first entry of the language is used. For example,
        // French in a territory not listed gives 0x040C.
        if (entry.territory == user.territory())
            return entry.id;
        if (!sameLanguage)
            sameLanguage = &entry;
    }
    return sameLanguage ? sameLanguage->id : 0;
}

QString LocaleInfoText(int languageId, int infoType) {
    const bool user = languageId < 1 || languageId == UserDefaultId;
    const int id = user ? UserDefaultLanguageId() : languageId;
    // The user case uses the default QLocale itself rather than the table's locale for the id, so
    // names follow the user's real territory even when the reported id is 0.
    const std::optional<QLocale> found =
        user ? std::optional<QLocale>(QLocale()) : LocaleOfLanguageId(id);
    if (!found)
        return {};
    const QLocale& locale = *found;
    const QString isoName = locale.name(); // "en_US"
    switch (infoType) {
    case LocaleLanguageId:
        // The id is written as four lower-case hexadecimal digits: 0x0407 gives "0407", and an
        // unmapped user locale gives "0000".
        return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
    case LocaleLanguageName:
    case LocaleEnglishLanguageName:
        // QLocale::languageToString gives English names, so both info types return the same text.
        return QLocale::languageToString(locale.language());
    case LocaleNativeLanguageName:
        return locale.nativeLanguageName();
    case LocaleCountryName:
    case LocaleEnglishCountryName:
        return QLocale::territoryToString(locale.territory());
    case LocaleNativeCountryName:
        return locale.nativeTerritoryName();
    case LocaleIsoLanguageName:
        // The name is split at the underscore: "de_CH" gives "de" here, "CH" for the country and
        // "de-CH" for LocaleName.
        return isoName.section(u'_', 0, 0);
    case LocaleIsoCountryName:
        return isoName.section(u'_', 1, 1);
    case LocaleName:
        return QString(isoName).replace(u'_', u'-');
    default:
        return {};
    }
}
