/*
 * Reads a zip command record into an AddRequest of checked values and keeps passwords from
 * lingering in memory. readAddRequest checks the list counts and pointers before touching any
 * array, copies the options, and resolves each line's password. The destructor wipes every spec's
 * password.
 */
#include "AddRequest.h"

#include "Errors.h"
#include "Secret.h"
#include "Wildcard.h"

namespace zw {
namespace {

constexpr int32_t kMaxListLength = 1 << 20;
constexpr int32_t kOwnPassword = 0xFFFF;

std::string text(const char* p) {
    return p ? std::string(p) : std::string();
}

// Splits a colon-separated list into lower-case suffixes, each starting with a dot, and drops
// empty items: "TXT:.Gz::jpg" gives ".txt", ".gz", ".jpg".
std::vector<std::string> splitSuffixes(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= lets the text after the last colon be read, with npos clamped to the size; an empty
    // list makes one empty pass and yields nothing.
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        std::string item = zwlib::asciiLower(list.substr(start, colon - start));
        if (!item.empty())
            out.push_back(item.front() == '.' ? item : "." + item);
        start = colon + 1;
    }
    return out;
}

} // namespace

AddRequest::~AddRequest() {
    for (auto& spec : specs)
        wipeSecret(spec.password);
}

std::filesystem::path AddRequest::rootFolder() const {
    return rootDir.empty() ? std::filesystem::current_path() : rootDir;
}

AddRequest readAddRequest(const ZipCmdRec& rec) {
    // Every count and pointer is checked before any element is read, so a negative, oversized or
    // null list throws instead of being indexed.
    if (rec.SpecCount < 0 || rec.SpecCount > kMaxListLength || rec.ExclCount < 0 ||
        rec.ExclCount > kMaxListLength || (rec.SpecCount > 0 && rec.Specs == nullptr) ||
        (rec.ExclCount > 0 && rec.Excl == nullptr))
        throw BadRecord("spec lists");

    AddRequest r;
    r.archive = text(rec.ArchiveName);
    if (r.archive.empty())
        throw BadRecord("archive name");
    r.rootDir = text(rec.RootDir);
    if (rec.Comment != nullptr)
        r.comment = rec.Comment;
    r.storeSuffixes = splitSuffixes(text(rec.StoreSuffixes));
    // Clamps into 0..9, so -3 becomes 0 and 12 becomes 9.
    r.level = rec.Level < 0 ? 0 : rec.Level > 9 ? 9 : rec.Level;
    r.hiddenFiles = rec.HiddenFiles != 0;
    r.dirNames = rec.DirNamesOff == 0;
    r.folderEntries = rec.SeparateDirsOff == 0;
    r.update = rec.Update != 0;
    // When both are asked for, update wins.
    r.freshen = rec.Freshen != 0 && !r.update;
    r.move = rec.Move != 0;
    r.moveToTrash = rec.AllowUndo != 0;
    r.forceDos = rec.ForceDOS != 0;
    r.stampArchive = rec.ZipTime != 0;
    // A start date is kept only when both fields are nonzero.
    if (rec.FromDate != 0 && rec.FromDateDOS != 0)
        r.fromDos = rec.FromDateDOS;
    r.verbose = rec.VerboseOn != 0 || rec.TraceOn != 0;
    r.oemNames = rec.CodePage == 2;

    std::string globalPassword = text(rec.Password);
    for (int32_t i = 0; i < rec.SpecCount; ++i) {
        const ZipSpecItem& item = rec.Specs[i];
        if (item.FileSpec == nullptr || item.FileSpec[0] == '\0')
            continue;
        AddSpec spec;
        spec.pattern = item.FileSpec;
        spec.recurse = item.Recurse != 0;
        spec.encrypt = item.Encrypt != 0;
        // A line's own nonempty password wins; otherwise it takes the global one, unless Encrypt
        // equals kOwnPassword, which leaves it empty.
        if (item.Password != nullptr && item.Password[0] != '\0')
            spec.password = item.Password;
        else if (item.Encrypt != kOwnPassword)
            spec.password = globalPassword;
        r.specs.push_back(std::move(spec));
    }
    for (int32_t i = 0; i < rec.ExclCount; ++i) {
        if (rec.Excl[i] != nullptr && rec.Excl[i][0] != '\0')
            r.excludes.emplace_back(rec.Excl[i]);
    }
    // The local copy of the global password is wiped before returning.
    wipeSecret(globalPassword);
    return r;
}

} // namespace zw
