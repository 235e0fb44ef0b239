#include "BackupDescription.h"

#include "FolderPath.h"

#include <array>

namespace BackupDescription {

namespace {

const QString Marker = QStringLiteral("Kestrune backup description");
const QString RoamingKey = QStringLiteral("roaming");
const QString LocalKey = QStringLiteral("local");
const QString ProgramKey = QStringLiteral("program");

// The folder as the archive stores it; empty for no folder, and for the root, which an archive
// cannot name as a folder of its own.
QString storedFormOf(const QString& folder) {
    return folder.isEmpty() ? QString()
                            : ArchiveForms::LibraryEntryName(ArchiveForms::WithoutRoot(folder));
}

// A folder as a description may name it: relative, in the one form the library reads, and never
// climbing out of the archive.
bool isStoredFolder(const QString& folder) {
    return !folder.isEmpty() && !folder.startsWith('/') &&
           ArchiveForms::LibraryEntryName(folder) == folder && !FolderPath::Climbs(folder) &&
           !folder.contains('\r');
}

} // namespace

QString Of(const QString& roamingFolder, const QString& localFolder, const QString& programFolder,
           const QStringList& libraryNames) {
    const std::array<std::pair<QString, QString>, 3> folders{{
        {RoamingKey, storedFormOf(roamingFolder)},
        {LocalKey, storedFormOf(localFolder)},
        {ProgramKey, storedFormOf(programFolder)},
    }};
    // A line break in a folder's name would end its line early; such a backup has no
    // description, and its restore reads the archive as one made elsewhere.
    for (const auto& [key, stored] : folders) {
        if (stored.contains('\n') || stored.contains('\r'))
            return {};
    }
    QStringList taken;
    for (const QString& name : libraryNames) {
        QString holder;
        for (const auto& [key, stored] : folders) {
            if (!stored.isEmpty() && FolderPath::IsBelow(name, stored) &&
                stored.size() > holder.size())
                holder = stored;
        }
        if (!holder.isEmpty() && !taken.contains(holder))
            taken << holder;
    }
    QStringList lines{Marker};
    for (const auto& [key, stored] : folders) {
        if (taken.contains(stored))
            lines << key + '=' + stored;
    }
    return lines.size() > 1 ? lines.join('\n') : QString();
}

std::optional<TArchiveLayout> Parse(const QString& comment) {
    QStringList lines = comment.split('\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (lines.first() != Marker)
        return std::nullopt;
    TArchiveLayout layout;
    for (const QString& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QString key = line.left(equals);
        const QString folder = line.mid(equals + 1);
        std::optional<QString>* slot = key == RoamingKey   ? &layout.Roaming
                                       : key == LocalKey   ? &layout.Local
                                       : key == ProgramKey ? &layout.Program
                                                           : nullptr;
        if (!slot || *slot || !isStoredFolder(folder))
            return std::nullopt;
        *slot = folder;
    }
    if (!layout.Roaming && !layout.Local && !layout.Program)
        return std::nullopt;
    return layout;
}

} // namespace BackupDescription
