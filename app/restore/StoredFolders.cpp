#include "StoredFolders.h"

#include "FolderPath.h"
#include "ProfileSelection.h"

#include <QList>
#include <QSet>
#include <algorithm>

namespace StoredFolders {

namespace {

using FolderPath::IsBelow;
using FolderPath::ParentOf;

enum class Kind { Local, Roaming, Program };

struct TFolder {
    QString path;
    Kind kind;
    // For a program folder: its plug-in tree, as stored.
    QString plugIns = QStringLiteral("plugins");
};

bool isNamed(QStringView part, QStringView name) {
    return part.compare(name, Qt::CaseInsensitive) == 0;
}

// The folder above the innermost "mail", "widgets" or "plugins" folder on the entry's path. A
// tree of such a name inside another tree ("widgets/clock/plugins") gives a folder below the
// outer tree's, which is dropped later. The Windows program keeps its plug-ins in
// "program/plugins"; its folder is the one above "program".
std::optional<TFolder> markedFolder(const QString& name) {
    const QStringList parts = name.split('/');
    for (qsizetype part = parts.size() - 2; part >= 0; --part) {
        const auto above = [&parts](qsizetype end) { return parts.mid(0, end).join('/'); };
        if (ProfileSelection::IsLocalTree(parts[part]))
            return TFolder{above(part), Kind::Local};
        if (isNamed(parts[part], u"plugins")) {
            if (part > 0 && isNamed(parts[part - 1], u"program"))
                return TFolder{above(part - 1), Kind::Program, parts.mid(part - 1, 2).join('/')};
            return TFolder{above(part), Kind::Program};
        }
    }
    return std::nullopt;
}

bool isDataFile(const QString& name) {
    return name.endsWith(".dat", Qt::CaseInsensitive);
}

bool isBackedUpFile(const QString& name) {
    return name.endsWith(".ini", Qt::CaseInsensitive) ||
           name.endsWith(".adr", Qt::CaseInsensitive) || isDataFile(name);
}

// The files that the restore items of the profile bring back: only a profile holds them.
bool isProfileFile(QStringView fileName) {
    static const QStringList names{"bookmarks.adr",           "contacts.adr", "notes.adr",
                                   "operaprefs.ini",          "search.ini",   "override.ini",
                                   "override_downloaded.ini", "urlfilter.ini"};
    return std::any_of(names.begin(), names.end(),
                       [fileName](const QString& name) { return isNamed(fileName, name); });
}

// Adds the folder unless the list holds it already: an archive has thousands of entries, but
// only a few folders of interest.
void addOnce(QList<TFolder>& folders, const TFolder& folder) {
    const auto same = [&folder](const TFolder& other) {
        return other.path == folder.path && other.kind == folder.kind;
    };
    if (std::none_of(folders.begin(), folders.end(), same))
        folders << folder;
}

// The folders that lie below no other folder of the list.
QList<TFolder> outermost(const QList<TFolder>& folders) {
    QList<TFolder> kept;
    for (const TFolder& folder : folders) {
        const auto inside = [&folder](const TFolder& other) {
            return other.path != folder.path && IsBelow(folder.path, other.path);
        };
        if (std::none_of(folders.begin(), folders.end(), inside))
            kept << folder;
    }
    return kept;
}

// A tree's folder is where the backup started from only if the masks took files from the
// folder itself as well; a tree found only through a parent folder that bears a tree's name
// ("/home/mail/.opera") has none. Of each kind, the trees with such files are kept, or all of
// that kind when none has any (a program folder may hold nothing but its plug-ins).
QList<TFolder> withFilesOfTheirOwn(const QList<TFolder>& trees, const QSet<QString>& holders) {
    QList<TFolder> kept;
    for (const Kind kind : {Kind::Local, Kind::Program}) {
        QList<TFolder> ofKind, withFiles;
        for (const TFolder& tree : trees) {
            if (tree.kind != kind)
                continue;
            ofKind << tree;
            if (holders.contains(tree.path))
                withFiles << tree;
        }
        kept << (withFiles.isEmpty() ? ofKind : withFiles);
    }
    return kept;
}

// Whether the folder holds what only a profile holds: ".dat" files (the program's masks take
// none outside its plug-in tree), or a file that a restore item of the profile brings back.
bool holdsProfileFiles(const QString& folder, const QStringList& files, const QString& plugIns) {
    return std::any_of(files.begin(), files.end(), [&](const QString& file) {
        if (!IsBelow(file, folder))
            return false;
        const QString rest = FolderPath::RestBelow(file, folder);
        return (isDataFile(rest) && (plugIns.isEmpty() || !IsBelow(rest, plugIns))) ||
               (!rest.contains('/') && isProfileFile(rest));
    });
}

// The kind of a folder that holds backed-up files outside every tree: the profile's when it
// holds what only a profile holds, or when the chosen installation's profile is stored there;
// else the program's, whose masks take ".ini" and ".adr" files.
Kind kindOfFileFolder(const QString& folder, const QStringList& files, const TArchiveForms& named) {
    if (!named.Roaming.isEmpty() && folder == named.Roaming)
        return Kind::Roaming;
    if (!named.Program.isEmpty() && folder == named.Program)
        return Kind::Program;
    return holdsProfileFiles(folder, files, QString()) ? Kind::Roaming : Kind::Program;
}

} // namespace

std::optional<TArchiveLayout> Find(const QStringList& fileNames, const TArchiveForms& named) {
    QList<TFolder> trees;
    QStringList files;
    QSet<QString> holders;
    for (const QString& name : fileNames) {
        // A name with a root, or one that climbs, is never restored: it tells nothing of where
        // the archive keeps the installation.
        if (name.isEmpty() || name.startsWith('/') || FolderPath::Climbs(name))
            continue;
        if (const auto tree = markedFolder(name))
            addOnce(trees, *tree);
        if (isBackedUpFile(name)) {
            files << name;
            holders.insert(ParentOf(name));
        }
    }
    QList<TFolder> folders = outermost(withFilesOfTheirOwn(trees, holders));
    // A profile that keeps a "plugins" folder of its own is a profile all the same: the tree is
    // dropped where the folder holds the local kinds, and taken for the profile where it holds
    // the profile's files.
    folders.removeIf([&folders](const TFolder& folder) {
        return folder.kind == Kind::Program &&
               std::any_of(folders.begin(), folders.end(), [&folder](const TFolder& other) {
                   return other.kind == Kind::Local && other.path == folder.path;
               });
    });
    for (TFolder& folder : folders) {
        if (folder.kind == Kind::Program && holdsProfileFiles(folder.path, files, folder.plugIns))
            folder.kind = Kind::Roaming;
    }

    QList<TFolder> fileFolders;
    QStringList outsideTrees;
    for (const QString& file : files) {
        const auto holdsFile = [&file](const TFolder& tree) { return IsBelow(file, tree.path); };
        if (std::none_of(folders.begin(), folders.end(), holdsFile)) {
            addOnce(fileFolders, TFolder{ParentOf(file), Kind::Program});
            outsideTrees << file;
        }
    }
    for (TFolder folder : outermost(fileFolders)) {
        folder.kind = kindOfFileFolder(folder.path, outsideTrees, named);
        folders << folder;
    }

    std::optional<QString> local, roaming, program;
    QString plugIns = QStringLiteral("plugins");
    for (const TFolder& folder : folders) {
        std::optional<QString>& found = folder.kind == Kind::Local     ? local
                                        : folder.kind == Kind::Roaming ? roaming
                                                                       : program;
        const auto nested = [&folder](const TFolder& other) {
            return other.path != folder.path &&
                   (IsBelow(folder.path, other.path) || IsBelow(other.path, folder.path));
        };
        const bool another = found && *found != folder.path;
        if (another || std::any_of(folders.begin(), folders.end(), nested))
            return std::nullopt;
        found = folder.path;
        if (folder.kind == Kind::Program)
            plugIns = folder.plugIns;
    }
    if (!local && !roaming)
        return std::nullopt;
    return TArchiveLayout{roaming ? roaming : local, local ? local : roaming, program, plugIns};
}

} // namespace StoredFolders
