// Windows-style name matching for include and exclude specifications: "*" stands for any run of
// characters, "?" for exactly one character, "*.*" for every name, and ASCII letters match
// without regard to case. Names are UTF-8; "?" takes one whole character.
#pragma once

#include <string>
#include <string_view>

namespace zwlib {

enum class StarScope {
    WithinFolder, // "*" and "?" stop at "/": the pattern and the name need as many components
    AcrossFolders // "*" may span "/"
};

bool hasWildcard(std::string_view pattern);
bool wildcardMatch(std::string_view pattern, std::string_view name,
                   StarScope scope = StarScope::WithinFolder);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string asciiLower(std::string_view text);

} // namespace zwlib
