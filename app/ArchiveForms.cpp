#include "ArchiveForms.h"

#include "NameComponents.h"
#include "ZWUtils.h"

namespace ArchiveForms {

namespace {

QString withoutLeadingDot(const QString& name) {
    return name.startsWith('.') ? name.mid(1) : name;
}

// "opera (2)", "opera (3)" and so on are numbered forms of "opera".
bool isNumberedFormOf(const QString& candidate, const QString& name) {
    const QString prefix = name + " (";
    if (!candidate.startsWith(prefix) || !candidate.endsWith(')'))
        return false;
    bool isNumber = false;
    const int number = candidate.mid(prefix.size()).chopped(1).toInt(&isNumber);
    return isNumber && number >= 2;
}

bool isBelow(const QString& name, const QString& folder) {
    return !folder.isEmpty() && name.startsWith(folder + '/');
}

// Whether the name lies in one of the trees of the local kinds, mail or widgets, right below the
// folder. Their names match whatever the case of their letters, as the backup's masks take them.
bool isInLocalTree(const QString& name, const QString& folder) {
    if (!isBelow(name, folder))
        return false;
    const QString tree = name.mid(folder.size() + 1).section('/', 0, 0);
    return tree.compare("mail", Qt::CaseInsensitive) == 0 ||
           tree.compare("widgets", Qt::CaseInsensitive) == 0;
}

} // namespace

QString InstallationNameOf(const QString& folder) {
    return withoutLeadingDot(folder.mid(folder.lastIndexOf('/') + 1));
}

QString DistinctInstallationName(const QString& name, const QString& current,
                                 const QStringList& taken) {
    const auto numbered = [&name](int number) { return QString("%1 (%2)").arg(name).arg(number); };
    if (name.isEmpty())
        return name;
    if (!taken.contains(current) && (current == name || isNumberedFormOf(current, name)))
        return current;
    if (!taken.contains(name))
        return name;
    int number = 2;
    while (taken.contains(numbered(number)))
        ++number;
    return numbered(number);
}

QString ArchiveVersionOf(const QString& archiveName) {
    const qsizetype underscore = archiveName.lastIndexOf('_');
    return underscore < 0 ? QString() : archiveName.left(underscore);
}

QString WithoutRoot(const QString& folder) {
    qsizetype start = 0;
    while (start < folder.size() && folder.at(start) == '/')
        ++start;
    return folder.mid(start);
}

QString LibraryEntryName(const QString& entryName) {
    // The engine lists every name with "/" alone between its folders; a "\\" left in it is a
    // character of the name.
    QString name =
        NameText(zwlib::normalizeEntryName(NameBytes(entryName), zwlib::NameSeparators::SlashOnly));
    while (name.endsWith('/'))
        name.chop(1);
    return name;
}

QString ArchiveFormOf(const QString& folder, const QString& version) {
    const QString relative = WithoutRoot(folder);
    const qsizetype slash = relative.lastIndexOf('/');
    if (slash < 0)
        return '/' + version;
    if (version.isEmpty())
        return relative.left(slash + 1);
    const QString dot = relative.mid(slash + 1).startsWith('.') ? QStringLiteral(".") : QString();
    return relative.left(slash) + '/' + dot + withoutLeadingDot(version);
}

TArchiveForms FormsFor(const QString& roamingFolder, const QString& programFolder,
                       const QString& localFolder, const QString& version) {
    return {ArchiveFormOf(roamingFolder, version), ArchiveFormOf(programFolder, version),
            ArchiveFormOf(localFolder, version)};
}

QString RewriteEntryName(const QString& entryName, const TArchiveForms& forms,
                         const QString& roamingFolder, const QString& programFolder,
                         const QString& localFolder) {
    QString name = entryName;
    if (name.contains(forms.Roaming, Qt::CaseSensitive)) {
        // An archive of one profile folder holds its local kinds in it; an installation that
        // keeps them in a local folder of its own gets them there.
        const bool localApart = forms.Local == forms.Roaming && !localFolder.isEmpty() &&
                                localFolder != roamingFolder && isInLocalTree(name, forms.Roaming);
        return name.replace(forms.Roaming, WithoutRoot(localApart ? localFolder : roamingFolder),
                            Qt::CaseSensitive);
    }
    if (!localFolder.isEmpty() && name.contains(forms.Local, Qt::CaseSensitive))
        return name.replace(forms.Local, WithoutRoot(localFolder), Qt::CaseSensitive);
    return name.replace(forms.Program, WithoutRoot(programFolder), Qt::CaseSensitive);
}

TEntryPlacement::TEntryPlacement(const TArchiveForms& forms, const QString& roamingFolder,
                                 const QString& programFolder, const QString& localFolder)
    : m_forms(forms), m_roamingFolder(roamingFolder), m_programFolder(programFolder),
      m_localFolder(localFolder) {
    const QString folders[][2] = {
        {forms.Roaming, roamingFolder}, {forms.Program, programFolder}, {forms.Local, localFolder}};
    for (const auto& [form, target] : folders)
        m_folders << TFolder{LibraryEntryName(form), LibraryEntryName(WithoutRoot(target))};
}

std::optional<QString> TEntryPlacement::Place(const QString& entryName) const {
    const std::optional<QString> placed = PlaceLibraryName(LibraryEntryName(entryName));
    return placed && entryName.endsWith('/') ? *placed + '/' : placed;
}

std::optional<QString> TEntryPlacement::PlaceLibraryName(const QString& name) const {
    const QString landed = LibraryEntryName(
        RewriteEntryName(name, m_forms, m_roamingFolder, m_programFolder, m_localFolder));
    for (const TFolder& folder : m_folders) {
        // Stored below the form exactly as written: the library's match, blind to case and
        // reading any "*" or "?" in a folder name as a wildcard, also takes entries that the
        // rewrite passes by, and those would keep a stored path outside every chosen folder.
        if (isBelow(name, folder.form) && isBelow(landed, folder.target))
            return landed;
    }
    return std::nullopt;
}

std::optional<QString> PlacedEntryName(const QString& entryName, const TArchiveForms& forms,
                                       const QString& roamingFolder, const QString& programFolder,
                                       const QString& localFolder) {
    return TEntryPlacement(forms, roamingFolder, programFolder, localFolder).Place(entryName);
}

} // namespace ArchiveForms
