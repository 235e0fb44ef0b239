#include "StoredFolders.h"

#include <QList>
#include <QSet>
#include <algorithm>

namespace StoredFolders {

namespace {

enum class Kind { Local, Roaming, Program };

struct TFolder {
    QString path;
    Kind kind;
};

bool isBelow(const QString& name, const QString& folder) {
    return name.startsWith(folder + '/');
}

// The folder above the innermost "mail", "widgets" or "plugins" folder on the entry's path. A
// tree of such a name inside another tree ("widgets/clock/plugins") gives a folder below the
// outer tree's, which is dropped later.
// `folderEnd` is where the folder part of the name ends: the whole of a folder entry's name, up
// to the last "/" of a file's.
std::optional<TFolder> markedFolder(const QString& name, qsizetype folderEnd) {
    for (qsizetype end = folderEnd; end > 0;) {
        const qsizetype slash = name.lastIndexOf('/', end - 1);
        const QStringView part = QStringView(name).sliced(slash + 1, end - slash - 1);
        const auto is = [&part](QStringView marker) {
            return part.compare(marker, Qt::CaseInsensitive) == 0;
        };
        const auto above = [&name, slash] { return slash < 0 ? QString() : name.left(slash); };
        if (is(u"mail") || is(u"widgets"))
            return TFolder{above(), Kind::Local};
        if (is(u"plugins"))
            return TFolder{above(), Kind::Program};
        end = slash;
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
            return isBelow(folder.path, other.path);
        };
        if (std::none_of(folders.begin(), folders.end(), inside))
            kept << folder;
    }
    return kept;
}

QString parentOf(const QString& name) {
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QString() : name.left(slash);
}

// A tree's folder is where the backup started from only if the masks took files from the
// folder itself as well; a tree found only through a parent folder that bears a tree's name
// ("/home/mail/.opera") has none. Of each kind, the trees with such files are kept, or all of
// that kind when none has any (a program folder may hold nothing but its plug-ins).
QList<TFolder> withFilesOfTheirOwn(const QList<TFolder>& trees, const QStringList& files) {
    QSet<QString> holders;
    for (const QString& file : files)
        holders.insert(parentOf(file));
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

// A folder the rewrite can put in place of the chosen installation's folder with no doubt
// about where the entries below it land.
bool isRewritable(const QString& folder) {
    return !folder.isEmpty() && !folder.startsWith('/') && !folder.split('/').contains("..");
}

} // namespace

bool Holds(const QStringList& entryNames, const QString& folder) {
    const QString prefix = folder + '/';
    return std::any_of(entryNames.begin(), entryNames.end(),
                       [&prefix](const QString& entry) { return entry.startsWith(prefix); });
}

std::optional<TArchiveForms> Find(const QStringList& entryNames) {
    QList<TFolder> trees;
    QStringList files;
    for (const QString& entry : entryNames) {
        const bool isFolder = entry.endsWith('/');
        const QString name = isFolder ? entry.chopped(1) : entry;
        if (name.isEmpty())
            continue;
        const qsizetype folderEnd = isFolder ? name.size() : qMax(name.lastIndexOf('/'), 0);
        if (const auto tree = markedFolder(name, folderEnd))
            addOnce(trees, *tree);
        if (!isFolder && isBackedUpFile(name))
            files << name;
    }
    QList<TFolder> folders = outermost(withFilesOfTheirOwn(trees, files));

    // Files outside the trees: a folder holding ".dat" files is a profile's roaming folder,
    // the program folder's masks take only ".ini" and ".adr" files.
    QList<TFolder> fileFolders;
    for (const QString& file : files) {
        const auto holdsFile = [&file](const TFolder& tree) { return isBelow(file, tree.path); };
        if (std::none_of(folders.begin(), folders.end(), holdsFile))
            addOnce(fileFolders, TFolder{parentOf(file), Kind::Program});
    }
    for (TFolder folder : outermost(fileFolders)) {
        const auto holdsData = [&folder](const QString& file) {
            return isDataFile(file) && isBelow(file, folder.path);
        };
        if (std::any_of(files.begin(), files.end(), holdsData))
            folder.kind = Kind::Roaming;
        folders << folder;
    }

    QString local, roaming, program;
    for (const TFolder& folder : folders) {
        QString& found = folder.kind == Kind::Local     ? local
                         : folder.kind == Kind::Roaming ? roaming
                                                        : program;
        const auto nested = [&folder](const TFolder& other) {
            return isBelow(folder.path, other.path) || isBelow(other.path, folder.path);
        };
        const bool another = !found.isEmpty() && found != folder.path;
        if (another || !isRewritable(folder.path) ||
            std::any_of(folders.begin(), folders.end(), nested))
            return std::nullopt;
        found = folder.path;
    }
    if (local.isEmpty() && roaming.isEmpty())
        return std::nullopt;
    return TArchiveForms{roaming.isEmpty() ? local : roaming, program,
                         local.isEmpty() ? roaming : local};
}

} // namespace StoredFolders
