/*
 * Turns entry names into their stored forms: a relative name with "/" separators and no "..", an
 * 8.3 name built component by component, and a code page 437 spelling of UTF-8 text.
 */
#include "StoredName.h"

#include "Cp437.h"
#include "NameComponents.h"

#include <map>

namespace zw {
namespace {

bool dosAllowed(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Only printable ASCII from "!" to "~" can pass, so spaces and bytes of 0x80 and above become
    // "_".
    if (u <= ' ' || u >= 0x7F)
        return false;
    return std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos;
}

std::string dosComponent(std::string_view part) {
    // The last dot splits base from extension, and a dot at position 0 means no extension. For
    // example, "archive.tar.gz" gives the base "archive.tar" and the extension "gz", which become
    // "ARCHIVET.GZ" because inner dots are skipped and the base stops at eight characters.
    const size_t dot = part.rfind('.');
    std::string_view base = dot == std::string_view::npos || dot == 0 ? part : part.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos || dot == 0 ? "" : part.substr(dot + 1);
    auto convert = [](std::string_view s, size_t max) {
        std::string out;
        for (char c : s) {
            if (out.size() == max)
                break;
            if (c == '.')
                continue;
            out.push_back(dosAllowed(c) ? char((c >= 'a' && c <= 'z') ? c - 32 : c) : '_');
        }
        return out;
    };
    std::string out = convert(base, 8);
    // A base with nothing kept, such as ".", becomes "_".
    if (out.empty())
        out.push_back('_');
    const std::string e = convert(ext, 3);
    return e.empty() ? out : out + "." + e;
}

// Each character of the upper half of code page 437, in UTF-8, and its byte.
const std::map<std::string, char>& cp437UpperHalf() {
    // Built on the first call only, by decoding each upper-half byte once.
    static const std::map<std::string, char> table = [] {
        std::map<std::string, char> t;
        for (int b = 0x80; b <= 0xFF; ++b)
            t.emplace(zwlib::cp437ToUtf8(std::string(1, char(b))), char(b));
        return t;
    }();
    return table;
}

} // namespace

std::optional<std::string> toCp437(std::string_view utf8) {
    if (!zwlib::isValidUtf8(utf8))
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The sequence length is read from the lead byte alone, which holds only because the text
        // was checked as valid UTF-8 above.
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (len == 1) {
            out.push_back(char(lead));
        } else {
            const auto it = cp437UpperHalf().find(std::string(utf8.substr(i, len)));
            if (it == cp437UpperHalf().end())
                return std::nullopt;
            out.push_back(it->second);
        }
        i += len;
    }
    return out;
}

std::optional<std::string> cleanStoredName(std::string_view name) {
    std::string text = zwlib::withForwardSlashes(name);
    // A drive prefix such as "C:" is dropped, so "C:\dir\f" becomes "dir/f".
    if (text.size() >= 2 && text[1] == ':')
        text.erase(0, 2);
    const bool folder = !text.empty() && text.back() == '/';
    std::string out;
    for (std::string_view part : zwlib::splitComponents(text)) {
        // A ".." anywhere rejects the whole name instead of being resolved.
        if (part == "..")
            return std::nullopt;
        if (part.empty() || part == ".")
            continue;
        if (!out.empty())
            out += '/';
        out += part;
    }
    if (out.empty())
        return std::nullopt;
    return folder ? out + "/" : out;
}

std::string toDosName(std::string_view name) {
    std::string out;
    size_t start = 0;
    while (start < name.size()) {
        // A name without a further "/" ends at its end. Repeated slashes are kept, so "a//b" gives
        // "A//B".
        const size_t slash = std::min(name.find('/', start), name.size());
        if (slash > start)
            out += dosComponent(name.substr(start, slash - start));
        if (slash < name.size())
            out += '/';
        start = slash + 1;
    }
    return out;
}

bool isPlainAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace zw
