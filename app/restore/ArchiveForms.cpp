/*
 * Derives installation and archive names from folders, and maps each entry of a backup archive
 * onto a destination path. The free functions turn a folder into its stored form: root removed,
 * read as the library reads it. TEntryPlacement normalizes the layout's stored folders and the
 * chosen folders once, in its constructor. PlaceLibraryName then finds the longest stored folder
 * that holds an entry and swaps that prefix for the chosen folder of the same kind. Place and
 * PlacedEntryName only normalize a raw entry name first.
 */
#include "ArchiveForms.h"

#include "FolderPath.h"
#include "NameComponents.h"
#include "ProfileSelection.h"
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
    // "opera (12)" leaves "12)" after the prefix and "12" after the chop; a non-number fails
    // toInt, and "opera (1)" is rejected by the bound below.
    const int number = candidate.mid(prefix.size()).chopped(1).toInt(&isNumber);
    return isNumber && number >= 2;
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
    // A current name that is free and is either the plain name or a numbered form of it is kept:
    // name "opera", current "opera (3)", taken {"opera"} gives "opera (3)".
    if (!taken.contains(current) && (current == name || isNumberedFormOf(current, name)))
        return current;
    if (!taken.contains(name))
        return name;
    // The first free number from 2: taken {"opera", "opera (2)"} gives "opera (3)".
    int number = 2;
    while (taken.contains(numbered(number)))
        ++number;
    return numbered(number);
}

QString ArchiveVersionOf(const QString& archiveName) {
    // The last "_" is used, so underscores inside the name survive: "my_opera_x.zip" gives
    // "my_opera".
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
    // "/opt" has no "/" left after its root, so with version "opera" it gives "/opera".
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

TEntryPlacement::TEntryPlacement(const TArchiveLayout& layout, const QString& roamingFolder,
                                 const QString& programFolder, const QString& localFolder)
    : m_layout(layout), m_roaming(LibraryEntryName(WithoutRoot(roamingFolder))),
      m_program(LibraryEntryName(WithoutRoot(programFolder))),
      m_local(LibraryEntryName(WithoutRoot(localFolder))) {
    // Order matters: when two stored folders are equal, the earlier one wins the tie in
    // PlaceLibraryName, so Roaming outranks Local and the mail and widgets trees are switched to
    // Local there.
    const std::pair<const std::optional<QString>&, Kind> folders[] = {
        {layout.Roaming, Kind::Roaming},
        {layout.Local, Kind::Local},
        {layout.Program, Kind::Program},
        {layout.MailTree, Kind::MailTree},
        {layout.WidgetsTree, Kind::WidgetsTree}};
    for (const auto& [stored, kind] : folders) {
        if (stored)
            m_folders << TFolder{LibraryEntryName(*stored), kind};
    }
    // Normalized like the entry names, so the IsBelow test in PlaceLibraryName compares like
    // forms.
    m_layout.PlugIns = LibraryEntryName(layout.PlugIns);
}

QString TEntryPlacement::targetOf(Kind kind) const {
    switch (kind) {
    case Kind::Roaming:
        return m_roaming;
    case Kind::Local:
        return m_local;
    case Kind::Program:
        return m_program;
    case Kind::MailTree:
        // With no local folder the result stays empty, so the entry is refused rather than placed
        // at the volume's top.
        return m_local.isEmpty() ? m_local : FolderPath::Joined(m_local, "mail");
    case Kind::WidgetsTree:
        return m_local.isEmpty() ? m_local : FolderPath::Joined(m_local, "widgets");
    }
    return QString();
}

std::optional<QString> TEntryPlacement::Place(const QString& entryName) const {
    return PlaceLibraryName(LibraryEntryName(entryName), entryName.endsWith('/'));
}

std::optional<QString> TEntryPlacement::PlaceLibraryName(const QString& name, bool isFolder) const {
    // The innermost stored folder that holds the entry: a profile at the archive's top holds
    // every entry, its own trees included.
    const TFolder* holder = nullptr;
    for (const TFolder& folder : m_folders) {
        // A folder entry naming the stored folder itself is held too, except for the top, which an
        // empty name cannot be.
        const bool holds = FolderPath::IsBelow(name, folder.stored) ||
                           (isFolder && !name.isEmpty() && name == folder.stored);
        if (holds && (!holder || folder.stored.size() > holder->stored.size()))
            holder = &folder;
    }
    if (!holder)
        return std::nullopt;
    // Empty for the stored folder's own entry, so it lands on the target folder itself.
    QString rest = name == holder->stored ? QString() : FolderPath::RestBelow(name, holder->stored);
    if (FolderPath::Climbs(rest))
        return std::nullopt;
    Kind kind = holder->kind;
    const QString firstFolder = rest.section('/', 0, 0);
    // Roaming and local stored as one folder: "home/anna/.opera/mail/x" has rest "mail/x" and goes
    // below the chosen local folder.
    if (kind == Kind::Roaming && m_layout.Local == m_layout.Roaming &&
        ProfileSelection::IsLocalTree(firstFolder))
        kind = Kind::Local;
    // With PlugIns "program/plugins", a rest of "program/plugins/a.dll" becomes "plugins/a.dll".
    if (kind == Kind::Program && FolderPath::IsBelow(rest, m_layout.PlugIns))
        rest = FolderPath::Joined("plugins", FolderPath::RestBelow(rest, m_layout.PlugIns));
    const QString target = targetOf(kind);
    if (target.isEmpty())
        return std::nullopt;
    const QString landed = FolderPath::Joined(target, rest);
    // The trailing "/" removed by LibraryEntryName is restored for folder entries.
    return isFolder ? landed + '/' : landed;
}

std::optional<QString> PlacedEntryName(const QString& entryName, const TArchiveLayout& layout,
                                       const QString& roamingFolder, const QString& programFolder,
                                       const QString& localFolder) {
    return TEntryPlacement(layout, roamingFolder, programFolder, localFolder).Place(entryName);
}

} // namespace ArchiveForms
