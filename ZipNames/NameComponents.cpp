/*
 * Splits entry names into folder components and rebuilds them in one form. separatorsOf picks,
 * from the host byte, whether "\" separates folders. normalizeEntryName turns "\" into "/" where
 * that applies, drops empty and "." parts, and keeps one leading root, a trailing "/" and "..".
 * specificationReadings normalizes a user specification both ways and strips its root.
 */
#include "NameComponents.h"

#include "ZipFormat.h"

#include <algorithm>

namespace zwlib {

NameSeparators separatorsOf(uint8_t host) {
    switch (host) {
    case hostSystem::Unix:
    case hostSystem::BeOs:
    case hostSystem::OsX:
        return NameSeparators::SlashOnly;
    default:
        return NameSeparators::SlashAndBackslash;
    }
}

std::string withForwardSlashes(std::string_view name) {
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    return slashed;
}

std::vector<std::string_view> splitComponents(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // "<=" lets a trailing "/" yield a final empty part; an empty name yields one empty part.
    while (start <= name.size()) {
        const std::size_t end = name.find('/', start);
        parts.push_back(name.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string normalizeEntryName(std::string_view name, NameSeparators separators) {
    const std::string slashed = separators == NameSeparators::SlashAndBackslash
                                    ? withForwardSlashes(name)
                                    : std::string(name);
    std::string out;
    // Any number of leading slashes becomes a single "/": "//a/./b//" gives "/a/b/".
    if (!slashed.empty() && slashed.front() == '/')
        out.push_back('/');
    const bool folder = !slashed.empty() && slashed.back() == '/';
    for (std::string_view part : splitComponents(slashed)) {
        if (part.empty() || part == ".")
            continue;
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += part;
    }
    // Restores the folder mark. A name made only of "." and "/" parts after no root, such as "./",
    // becomes empty and stays empty.
    if (folder && !out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::vector<std::string> specificationReadings(std::string_view specification) {
    const auto reading = [specification](NameSeparators separators) {
        std::string text = normalizeEntryName(specification, separators);
        // When the text is all slashes, find_first_not_of gives npos; min then erases the whole
        // text.
        text.erase(0, std::min(text.find_first_not_of('/'), text.size()));
        return text;
    };
    std::vector<std::string> readings{reading(NameSeparators::SlashOnly)};
    std::string windows = reading(NameSeparators::SlashAndBackslash);
    // A second reading is added only when "\" changes something: "a\b" gives "a\b" and "a/b".
    if (windows != readings.front())
        readings.push_back(std::move(windows));
    return readings;
}

} // namespace zwlib
