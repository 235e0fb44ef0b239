#include "StoredFolders.h"

#include "FolderPath.h"
#include "ProfileSelection.h"

#include <algorithm>

namespace StoredFolders {

namespace {

using FolderPath::IsBelow;
using FolderPath::ParentOf;

// Files only a profile holds at its top.
const QStringList ProfileMarks = {"operaprefs.ini", "opera6.ini", "wand.dat"};
// Files a profile holds at its top that the program's own folders may hold as well (its
// defaults): they tell a profile only where no folder bears a mark above.
const QStringList ProfileFiles = {"bookmarks.adr",
                                  "contacts.adr",
                                  "notes.adr",
                                  "search.ini",
                                  "speeddial.ini",
                                  "override.ini",
                                  "override_downloaded.ini",
                                  "urlfilter.ini"};
// The files Opera keeps at the top of its mail and widgets folders.
const QStringList MailMarks = {"mailbase.dat", "omailbase.dat", "accounts.ini"};
const QStringList WidgetsMarks = {"widgets.dat"};

bool isNamed(QStringView part, QStringView name) {
    return part.compare(name, Qt::CaseInsensitive) == 0;
}

bool isOneOf(QStringView fileName, const QStringList& names) {
    return std::any_of(names.begin(), names.end(),
                       [fileName](const QString& name) { return isNamed(fileName, name); });
}

// The folder is `other` or lies below it.
bool within(const QString& folder, const QString& other) {
    return folder == other || IsBelow(folder, other);
}

bool holdsAFile(const QStringList& files, const QString& folder) {
    return std::any_of(files.begin(), files.end(),
                       [&folder](const QString& file) { return IsBelow(file, folder); });
}

void addOnce(QStringList& folders, const QString& folder) {
    if (!folders.contains(folder))
        folders << folder;
}

// The folders that hold, at their own top, a file of one of these names.
QStringList foldersHolding(const QStringList& files, const QStringList& names) {
    QStringList folders;
    for (const QString& file : files) {
        if (isOneOf(QStringView(file).mid(file.lastIndexOf('/') + 1), names))
            addOnce(folders, ParentOf(file));
    }
    return folders;
}

// Calls `found` with the folder above each folder of the name's path that `isMark` accepts,
// and the folder's position among the name's components.
template <typename Mark, typename Found>
void forEachFolderAbove(const QString& name, Mark isMark, Found found) {
    const QStringList parts = name.split('/');
    for (qsizetype part = 0; part + 1 < parts.size(); ++part) {
        if (isMark(parts, part))
            found(parts.mid(0, part).join('/'), parts, part);
    }
}

struct TProgram {
    QString folder;
    QString plugIns;
};

// The one program folder the archive's marks name, if they name exactly one: a folder a record
// names, the Windows program's (above "program/plugins" in an entry a Windows host made), the
// portable installation's (above "plugins", holding the profile). None inside the profile: a
// profile may keep plug-ins of its own.
std::optional<TProgram> programFolder(const QStringList& files, const QSet<QString>& madeOnWindows,
                                      const QStringList& namedPrograms,
                                      const std::optional<QString>& profile) {
    QList<TProgram> found;
    const auto add = [&found, &profile](const QString& folder, const QString& plugIns) {
        if (profile && within(folder, *profile))
            return;
        for (TProgram& program : found) {
            if (program.folder != folder)
                continue;
            if (plugIns != QStringLiteral("plugins"))
                program.plugIns = plugIns;
            return;
        }
        found << TProgram{folder, plugIns};
    };
    for (const QString& folder : namedPrograms) {
        if (holdsAFile(files, folder))
            add(folder, QStringLiteral("plugins"));
    }
    for (const QString& file : files) {
        const auto plugIns = [](const QStringList& parts, qsizetype part) {
            return isNamed(parts[part], u"plugins");
        };
        if (madeOnWindows.contains(file)) {
            forEachFolderAbove(
                file,
                [&plugIns](const QStringList& parts, qsizetype part) {
                    return part + 2 < parts.size() && isNamed(parts[part], u"program") &&
                           plugIns(parts, part + 1);
                },
                [&add](const QString& folder, const QStringList& parts, qsizetype part) {
                    add(folder, parts.mid(part, 2).join('/'));
                });
        }
        if (profile) {
            forEachFolderAbove(file, plugIns, [&add, &profile](const QString& folder, auto&&...) {
                if (IsBelow(*profile, folder))
                    add(folder, QStringLiteral("plugins"));
            });
        }
    }
    if (found.size() != 1)
        return std::nullopt;
    return found.first();
}

// The folders whose "mail" or "widgets" folder holds, at its top, the file Opera keeps there:
// folders that keep a mail store or widgets of Opera's, not merely folders of that name.
QSet<QString> foldersBearingLocalMarks(const QStringList& files) {
    QSet<QString> folders;
    for (const QString& file : files) {
        const QStringList parts = file.split('/');
        if (parts.size() < 2)
            continue;
        const QString& tree = parts[parts.size() - 2];
        const QString& leaf = parts.last();
        if ((isNamed(tree, u"mail") && isOneOf(leaf, MailMarks)) ||
            (isNamed(tree, u"widgets") && isOneOf(leaf, WidgetsMarks)))
            folders.insert(ParentOf(ParentOf(file)));
    }
    return folders;
}

// True when the folder is the Windows program's local folder of the profile: the profile's path
// with its "Roaming" folder "Local" ("AppData/Roaming/Opera/Opera" and "AppData/Local/Opera/
// Opera"), or its "Application Data" folder "Local Settings/Application Data", as older Windows
// keeps them.
bool isWindowsLocalOf(const QString& folder, const QString& profile) {
    const QStringList roaming = profile.split('/');
    const QStringList local = folder.split('/');
    for (qsizetype part = 0; part < roaming.size(); ++part) {
        if (local.mid(0, part) != roaming.mid(0, part))
            return false;
        const QStringList rest = roaming.mid(part + 1);
        if (isNamed(roaming[part], u"Roaming") && local.size() == roaming.size() &&
            isNamed(local[part], u"Local") && local.mid(part + 1) == rest)
            return true;
        if (isNamed(roaming[part], u"Application Data") && local.size() == roaming.size() + 1 &&
            isNamed(local[part], u"Local Settings") &&
            isNamed(local[part + 1], u"Application Data") && local.mid(part + 2) == rest)
            return true;
    }
    return false;
}

// The local folder of the profile: the profile itself where it holds "mail" or "widgets",
// else the one folder apart from it that holds them and is a local folder: one a record names,
// or one that bears the profile's name and either is the Windows program's local folder of the
// profile or keeps Opera's mail store or widgets. A folder is no local folder for its name alone
// ("src/opera/mail" beside "~/.opera" in a zip of a home folder is a source tree).
QString localFolder(const QStringList& files, const QString& profile,
                    const std::optional<TProgram>& program, const QStringList& namedLocals) {
    const auto localTree = [](const QStringList& parts, qsizetype part) {
        return ProfileSelection::IsLocalTree(parts[part]);
    };
    const QSet<QString> marked = foldersBearingLocalMarks(files);
    QStringList apart;
    for (const QString& file : files) {
        bool inProfile = false;
        forEachFolderAbove(file, localTree, [&](const QString& folder, auto&&...) {
            if (folder == profile) {
                inProfile = true;
                return;
            }
            const bool elsewhere = !within(folder, profile) && !IsBelow(profile, folder) &&
                                   (!program || (!within(folder, program->folder) &&
                                                 !IsBelow(program->folder, folder)));
            const bool profilesName =
                !profile.isEmpty() && ArchiveForms::InstallationNameOf(folder) ==
                                          ArchiveForms::InstallationNameOf(profile);
            const bool local =
                namedLocals.contains(folder) ||
                (profilesName && (isWindowsLocalOf(folder, profile) || marked.contains(folder)));
            if (elsewhere && local)
                addOnce(apart, folder);
        });
        if (inProfile)
            return profile;
    }
    return apart.size() == 1 ? apart.first() : profile;
}

// The one folder that holds this tree's mark at its top, when exactly one does.
std::optional<QString> oneTree(const QStringList& files, const QStringList& marks) {
    const QStringList trees = foldersHolding(files, marks);
    return trees.size() == 1 ? std::optional<QString>(trees.first()) : std::nullopt;
}

} // namespace

TReading Find(const QStringList& fileNames, const QSet<QString>& madeOnWindows,
              const TNamedFolders& named) {
    QStringList files;
    for (const QString& name : fileNames) {
        // A name with a root, or one that climbs, is never restored: it tells nothing of where
        // the archive keeps the installation.
        if (!name.isEmpty() && !name.startsWith('/') && !FolderPath::Climbs(name))
            files << name;
    }
    QStringList profiles = foldersHolding(files, ProfileMarks);
    if (profiles.isEmpty())
        profiles = foldersHolding(files, ProfileFiles);
    if (profiles.isEmpty()) {
        for (const QString& folder : named.Profiles) {
            if (holdsAFile(files, folder))
                addOnce(profiles, folder);
        }
    }
    if (profiles.size() > 1)
        return {std::nullopt, profiles};

    TArchiveLayout layout;
    if (profiles.size() == 1) {
        const QString& profile = profiles.first();
        layout.Roaming = profile;
        const std::optional<TProgram> program =
            programFolder(files, madeOnWindows, named.Programs, profile);
        if (program) {
            layout.Program = program->folder;
            layout.PlugIns = program->plugIns;
        }
        layout.Local = localFolder(files, profile, program, named.Locals);
        return {layout, profiles};
    }
    // No profile: a mail or widgets folder zipped by itself.
    layout.MailTree = oneTree(files, MailMarks);
    layout.WidgetsTree = oneTree(files, WidgetsMarks);
    if (layout.MailTree && layout.WidgetsTree &&
        (within(*layout.MailTree, *layout.WidgetsTree) ||
         within(*layout.WidgetsTree, *layout.MailTree)))
        return {};
    if (!layout.MailTree && !layout.WidgetsTree)
        return {};
    if (const std::optional<TProgram> program =
            programFolder(files, madeOnWindows, named.Programs, std::nullopt)) {
        layout.Program = program->folder;
        layout.PlugIns = program->plugIns;
    }
    return {layout, {}};
}

bool AgreesWith(const TArchiveLayout& layout, const QStringList& fileNames) {
    const std::optional<QString>& profile = layout.Roaming;
    const QStringList profiles = foldersHolding(fileNames, ProfileMarks);
    if (!profiles.isEmpty() && (!profile || !profiles.contains(*profile)))
        return false;
    const QList<std::optional<QString>> folders{layout.Roaming, layout.Local, layout.Program};
    for (const QString& file : fileNames) {
        const QStringView leaf = QStringView(file).mid(file.lastIndexOf('/') + 1);
        const bool profileMark = isOneOf(leaf, ProfileMarks);
        const bool localMark = isOneOf(leaf, MailMarks) || isOneOf(leaf, WidgetsMarks);
        if (!profileMark && !localMark)
            continue;
        QString holder;
        bool held = false;
        for (const std::optional<QString>& folder : folders) {
            if (folder && IsBelow(file, *folder) && (!held || folder->size() > holder.size())) {
                holder = *folder;
                held = true;
            }
        }
        // A file below none of the folders is not restored; it tells nothing of them.
        if (!held)
            continue;
        const bool inProfile = profile && holder == *profile;
        const bool inLocal = layout.Local && holder == *layout.Local;
        if ((profileMark && !inProfile) || (localMark && !inProfile && !inLocal))
            return false;
    }
    return true;
}

} // namespace StoredFolders
