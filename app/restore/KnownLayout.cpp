#include "KnownLayout.h"

#include "BackupDescription.h"
#include "FolderPath.h"
#include "StoredFolders.h"

#include <algorithm>

namespace KnownLayout {

namespace {

bool holdsFilesBelow(const QStringList& fileNames, const QString& folder) {
    return std::any_of(fileNames.begin(), fileNames.end(), [&folder](const QString& name) {
        return FolderPath::IsBelow(name, folder);
    });
}

// The folder as the archive stores it, when the archive holds files below it.
std::optional<QString> storedFolder(const QString& folder, const QStringList& fileNames) {
    const QString stored = ArchiveForms::LibraryEntryName(ArchiveForms::WithoutRoot(folder));
    if (stored.isEmpty() || !holdsFilesBelow(fileNames, stored))
        return std::nullopt;
    return stored;
}

// True when every file lies below one of the layout's folders: the layout then tells of the
// whole archive. An archive that a backup of another installation of the same name, the same
// day, added to holds files of two profiles, and no one layout says which to restore. A name
// with a root, or one that climbs out, is below no folder and is never restored; it says nothing
// of the folders.
bool holdsEveryFile(const TArchiveLayout& layout, const QStringList& fileNames) {
    const QList<std::optional<QString>> folders{layout.Roaming, layout.Local, layout.Program};
    const auto held = [&folders](const QString& name) {
        if (name.startsWith('/') || FolderPath::Climbs(name))
            return true;
        return std::any_of(folders.begin(), folders.end(), [&name](const auto& folder) {
            return folder && FolderPath::IsBelow(name, *folder);
        });
    };
    return std::all_of(fileNames.begin(), fileNames.end(), held);
}

// True when the folders could be an installation's as typed on the Setup page: a profile or
// local folder is never the root, the home folder or a folder above it, a program folder never
// the root or a folder above the home.
bool passesTheRulesOfATypedFolder(const TArchiveLayout& layout) {
    const auto full = [](const std::optional<QString>& folder) {
        return folder ? '/' + *folder : QString();
    };
    return InstallationRecord::UnusableFolders(
               {full(layout.Local), full(layout.Roaming), full(layout.Program)})
        .isEmpty();
}

} // namespace

std::optional<TArchiveLayout> FromDescription(const QString& comment,
                                              const QStringList& fileNames) {
    const std::optional<TArchiveLayout> layout = BackupDescription::Parse(comment);
    if (!layout)
        return std::nullopt;
    for (const std::optional<QString>& folder : {layout->Roaming, layout->Local, layout->Program}) {
        if (folder && !holdsFilesBelow(fileNames, *folder))
            return std::nullopt;
    }
    if (!holdsEveryFile(*layout, fileNames))
        return std::nullopt;
    // A note an older backup, another tool or a crafted archive wrote may name folders that its
    // files contradict; trusted, it would write another program's files into the profile, or the
    // profile's into the program folder.
    if (!passesTheRulesOfATypedFolder(*layout) || !StoredFolders::AgreesWith(*layout, fileNames))
        return std::nullopt;
    return layout;
}

std::optional<TArchiveLayout> FromRecord(const TInstallationFolders& record,
                                         const QStringList& fileNames) {
    TArchiveLayout layout;
    layout.Roaming = storedFolder(record.roaming, fileNames);
    layout.Local = storedFolder(record.local, fileNames);
    layout.Program = storedFolder(record.program, fileNames);
    if (!layout.Roaming && !layout.Local)
        return std::nullopt;
    // A file below none of them was taken from a folder the record no longer names: the record
    // has changed since, and does not tell what this backup took.
    if (!holdsEveryFile(layout, fileNames))
        return std::nullopt;
    return layout;
}

std::optional<TArchiveLayout> Find(const QString& comment,
                                   const std::optional<TInstallationFolders>& namedRecord,
                                   const QStringList& fileNames) {
    // A note the archive's files do not bear out leaves it an archive made elsewhere.
    if (BackupDescription::Parse(comment))
        return FromDescription(comment, fileNames);
    if (namedRecord)
        return FromRecord(*namedRecord, fileNames);
    return std::nullopt;
}

} // namespace KnownLayout
