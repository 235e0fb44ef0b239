#include "Wildcard.h"

#include "NameComponents.h"

#include <cstdint>
#include <vector>

namespace zwlib {
namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// One UTF-8 character per element, ASCII letters folded; a byte that does not start a valid
// sequence stands alone so that no name is ever unmatchable.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = len != 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.push_back(0x110000 + b);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? char32_t(lowerAscii(char(b))) : char32_t(b & (0x7F >> len));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Greedy matching with one back-track point: linear in practice, never exponential.
bool matchComponent(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*")
        return true;
    const auto p = characters(pattern);
    const auto n = characters(name);
    size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starN = ni;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

// As on Windows, "name.*" also takes a name that has no extension at all. Only the name's last
// component counts: a dot in a folder above it ("/home/anna/.opera/cache/f") is no extension.
bool matchWithExtensionRule(std::string_view pattern, std::string_view name) {
    if (matchComponent(pattern, name))
        return true;
    const std::string_view leaf = name.substr(name.rfind('/') + 1);
    if (pattern.size() > 2 && pattern.ends_with(".*") && leaf.find('.') == std::string_view::npos)
        return matchComponent(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

} // namespace

bool hasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name, StarScope scope) {
    if (scope == StarScope::AcrossFolders)
        return matchWithExtensionRule(pattern, name);
    const auto pat = splitComponents(pattern);
    const auto nam = splitComponents(name);
    if (pat.size() != nam.size())
        return false;
    for (size_t i = 0; i < pat.size(); ++i) {
        if (!matchWithExtensionRule(pat[i], nam[i]))
            return false;
    }
    return true;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

} // namespace zwlib
