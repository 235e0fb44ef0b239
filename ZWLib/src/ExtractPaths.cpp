/*
 * Joins an archive entry name to the extraction folder, refusing names that could land outside it
 * or are unusable. Refusals that lead out of the folder are flagged so callers can tell them from
 * empty names or names with a NUL character.
 */
#include "ExtractPaths.h"

#include "NameComponents.h"

namespace zw {

namespace {

bool isDriveLetter(std::string_view name) {
    // Only the first two characters are checked, so both "c:" and "c:x" count.
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace

std::string_view baseName(std::string_view normalized) {
    const std::size_t slash = normalized.rfind('/');
    return slash == std::string_view::npos ? normalized : normalized.substr(slash + 1);
}

Destination resolveDestination(const std::filesystem::path& base, std::string_view name,
                               zwlib::NameSeparators separators) {
    // Drive letters and shares belong to the hosts that separate folders with "\"; on the
    // others "c:x" is just a name.
    const bool windowsNames = separators == zwlib::NameSeparators::SlashAndBackslash;
    // Converting backslashes first lets "..\x" and "\\host\share" be caught by the checks below.
    const std::string slashed = windowsNames ? zwlib::withForwardSlashes(name) : std::string(name);
    if (slashed.find('\0') != std::string::npos)
        return {{}, "its name contains a NUL character"};
    if (windowsNames && slashed.starts_with("//"))
        return {{}, "its name is a network share path", true};
    if (slashed.starts_with("/"))
        return {{}, "its name is an absolute path", true};
    if (windowsNames && isDriveLetter(slashed))
        return {{}, "its name starts with a drive letter", true};
    std::filesystem::path result = base;
    bool any = false;
    for (std::string_view part : zwlib::splitComponents(slashed)) {
        // Empty and "." components are skipped, so "a//./b" gives base/a/b. Any "..", even in
        // "a/../b", is refused outright.
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return {{}, "its name leads out of the extraction folder (\"..\")", true};
        if (windowsNames && isDriveLetter(part))
            return {{}, "its name holds a drive letter", true};
        result /= std::string(part);
        any = true;
    }
    // Names such as "./" or "/" with only skipped parts end here; this refusal does not set
    // leavesFolder.
    if (!any)
        return {{}, "its name is empty"};
    return {result, {}};
}

} // namespace zw
