/*
 * Maps stub languages between display names and codes, and keeps SFXPath pointing at the chosen
 * language's stub file. SFXLanguages builds the list once from the program's resources and caches
 * it. The getter and setter of TCustomWrightSFX both search this list: the setter turns a display
 * name into its code, and the getter turns the stored code back into a display name.
 */
#include "WrightSFX.h"

#include <QDirIterator>

namespace {

const QString DefaultSFXLanguage = QStringLiteral("us");

QString StubFileName(const QString& Language) {
    return QStringLiteral("ZWSFX") + Language + QStringLiteral(".bin");
}

// Stub resources are named ZWSFX<code>_BIN_LANG; each begins with a 16-bit
// language id, whose language name is not known here, so the code names it.
QStringList EnumSFXLanguage() {
    QStringList languages;
    const QString prefix = QStringLiteral("ZWSFX");
    const QString suffix = QStringLiteral("_BIN_LANG");
    QDirIterator it(QStringLiteral(":/ZipWright/sfx"));
    while (it.hasNext()) {
        const QString name = it.next().section(u'/', -1).toUpper();
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        // The code lies between the prefix and the suffix, so "ZWSFXUS_BIN_LANG" gives "US" and
        // the entry "US=US".
        const QString code = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        const QString entry = code + u'=' + code.toUpper();
        if (!languages.contains(entry, Qt::CaseInsensitive))
            languages.append(entry);
    }
    return languages;
}

} // namespace

const QStringList& SFXLanguages() {
    static const QStringList languages = EnumSFXLanguage();
    return languages;
}

TCustomWrightSFX::TCustomWrightSFX()
    : SFXPath(StubFileName(DefaultSFXLanguage.toUpper())),
      FSFXLanguage(DefaultSFXLanguage.toUpper()) {
}

QString TCustomWrightSFX::SFXLanguage() const {
    for (const QString& entry : SFXLanguages()) {
        if (entry.section(u'=', 1) == FSFXLanguage)
            return entry.section(u'=', 0, 0);
    }
    return FSFXLanguage.toUpper();
}

void TCustomWrightSFX::SetSFXLanguage(const QString& Value) {
    if (Value.toUpper() == FSFXLanguage.toUpper())
        return;
    FSFXLanguage = Value.toUpper();
    for (const QString& entry : SFXLanguages()) {
        // The display name is matched without regard to case; a value that matches no entry is
        // kept as an upper-cased code.
        if (entry.section(u'=', 0, 0).compare(FSFXLanguage, Qt::CaseInsensitive) == 0) {
            FSFXLanguage = entry.section(u'=', 1);
            break;
        }
    }
    SFXPath = StubFileName(FSFXLanguage);
}
