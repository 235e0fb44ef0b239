#pragma once

#include <QLocale>

#include <optional>

// Language ids are Windows locale ids (LCIDs): the primary language in bits 0 to 9, the
// sublanguage above. Language tables and their callers keep them; here they map to QLocale.

// The locale of a language id; none for an id this program does not know.
std::optional<QLocale> LocaleOfLanguageId(int languageId);

// The language id of the user's locale (QLocale's default); 0 when it has none.
int UserDefaultLanguageId();
