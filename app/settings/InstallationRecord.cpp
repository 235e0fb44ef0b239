#include "InstallationRecord.h"

#include "TableCursor.h"

#include <QDir>
#include <QFileInfo>

namespace InstallationRecord {

namespace {

// A Linux path from the root, tested as text: QDir would also take a resource path such as
// ":/x" for a full one.
bool isFullPath(const QString& folder) {
    return folder.startsWith('/');
}

// A clean full path whose ".." leads out of the root: "/.." or "/../x".
bool climbsAboveRoot(const QString& cleaned) {
    return cleaned == "/.." || cleaned.startsWith("/../");
}

QString roleName(TFolderRole role) {
    switch (role) {
    case TFolderRole::Local:
        return "local";
    case TFolderRole::Roaming:
        return "roaming";
    case TFolderRole::Profile:
        return "profile";
    case TFolderRole::Program:
        return "program";
    case TFolderRole::Backup:
        return "backup";
    }
    return {};
}

bool holdsProfile(TFolderRole role) {
    return role == TFolderRole::Local || role == TFolderRole::Roaming ||
           role == TFolderRole::Profile;
}

QStringList componentsOf(const QString& folder) {
    return folder.split('/', Qt::SkipEmptyParts);
}

// The names a clean full path goes by: as written, and with its links resolved when it exists.
QStringList namesOf(const QString& folder) {
    QStringList names{folder};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != folder)
        names << canonical;
    return names;
}

const QString RootFolderKind = QStringLiteral("the root folder");
const QString HomeFolderKind = QStringLiteral("your home folder");
const QString AboveHomeKind = QStringLiteral("a folder above your home folder");

// What a clean full path is when it holds the home folder: one of the three kinds above; empty
// for any other folder. Compared folder by folder, under both names of each path, so that
// "/home/anna2" is not taken for a folder above "/home/anna", and a home reached through a link
// is still known.
QString homeHoldingKind(const QString& folder) {
    const QStringList homes = namesOf(CleanFolder(QDir::homePath()));
    for (const QString& name : namesOf(folder)) {
        const QStringList outer = componentsOf(name);
        if (outer.isEmpty())
            return RootFolderKind;
        for (const QString& home : homes) {
            const QStringList inner = componentsOf(home);
            if (inner.mid(0, outer.size()) != outer)
                continue;
            return inner.size() == outer.size() ? HomeFolderKind : AboveHomeKind;
        }
    }
    return {};
}

QString climbsAboveRootText(TFolderRole role, const QString& folder) {
    return QString("The %1 folder \"%2\" climbs above the root folder with \"..\": set it on the "
                   "Setup page as a folder below \"/\".")
        .arg(roleName(role), QDir::toNativeSeparators(folder));
}

QString holdsHomeText(TFolderRole role, const QString& folder, const QString& kind) {
    if (role == TFolderRole::Program)
        return QString("The program folder \"%1\" is %2, which holds far more than one browser's "
                       "program: set it on the Setup page to the program folder itself, such as "
                       "\"/usr/lib/opera\".")
            .arg(QDir::toNativeSeparators(folder), kind);
    return QString("The %1 folder \"%2\" is %3, which holds far more than one browser's profile: "
                   "set it on the Setup page to the profile folder itself, such as \"~/.opera\".")
        .arg(roleName(role), QDir::toNativeSeparators(folder), kind);
}

// Why a clean full path cannot serve in the role for what it holds: a folder that holds a
// profile is never the root, the home folder or a folder above it; a program folder is never the
// root or a folder above the home, whose backup would walk the whole disk, or every user's home,
// for ".ini" and ".adr" files. Empty when it can serve.
QString holdsHomeReason(TFolderRole role, const QString& folder, const QString& typed) {
    const bool program = role == TFolderRole::Program;
    if (!holdsProfile(role) && !program)
        return {};
    const QString kind = homeHoldingKind(folder);
    if (kind.isEmpty() || (program && kind == HomeFolderKind))
        return {};
    return holdsHomeText(role, typed, kind);
}

// Why a folder of a record cannot be used, or empty when it can or is not set.
QString unusableReason(TFolderRole role, const QString& folder) {
    if (folder.isEmpty())
        return {};
    if (!isFullPath(folder))
        return NotFullPathText(role, folder);
    return holdsHomeReason(role, CleanFolder(folder), folder);
}

} // namespace

QString CleanFolder(const QString& folder) {
    if (folder.isEmpty())
        return folder;
    QString cleaned = QDir::cleanPath(folder);
    while (climbsAboveRoot(cleaned))
        cleaned.remove(0, 3);
    return cleaned.isEmpty() ? QString("/") : cleaned;
}

namespace {

TInstallationFolders foldersFrom(const QString& localField, const QString& roamingField,
                                 const QString& programField) {
    const QString roaming = CleanFolder(roamingField);
    const QString local = CleanFolder(localField);
    return {local.isEmpty() ? roaming : local, roaming.isEmpty() ? local : roaming,
            CleanFolder(programField)};
}

} // namespace

TInstallationFolders FoldersOf(const TTableCursor& installations) {
    return foldersFrom(installations.asString("OperaLocalFolder"),
                       installations.asString("OperaRoamingFolder"),
                       installations.asString("OperaProgramFolder"));
}

std::optional<TInstallationFolders> FoldersNamed(const TTableCursor& installations,
                                                 const QString& version) {
    if (version.isEmpty())
        return std::nullopt;
    const qsizetype record = installations.columnValues("Opera_Version").indexOf(version);
    if (record < 0)
        return std::nullopt;
    return foldersFrom(installations.columnValues("OperaLocalFolder").value(record),
                       installations.columnValues("OperaRoamingFolder").value(record),
                       installations.columnValues("OperaProgramFolder").value(record));
}

TTypedFolder TypedFolder(TFolderRole role, const QString& typed) {
    QString folder = typed;
    if (folder == "~" || folder.startsWith("~/"))
        folder.replace(0, 1, QDir::homePath());
    if (folder.isEmpty())
        return {folder, {}};
    if (!isFullPath(folder))
        return {std::nullopt, NotFullPathText(role, typed)};
    // The system reads a ".." above the root as the root itself, so "~/../../.." would quietly
    // become "/": the user meant some other folder, and is told so.
    const QString cleaned = QDir::cleanPath(folder);
    if (climbsAboveRoot(cleaned))
        return {std::nullopt, climbsAboveRootText(role, typed)};
    if (const QString reason = holdsHomeReason(role, cleaned, typed); !reason.isEmpty())
        return {std::nullopt, reason};
    return {cleaned, {}};
}

QString NotFullPathText(TFolderRole role, const QString& folder) {
    return QString("The %1 folder \"%2\" is not a full path: set it on the Setup page as a folder "
                   "that begins with \"/\", or with \"~\" for the home folder.")
        .arg(roleName(role), QDir::toNativeSeparators(folder));
}

QStringList UnusableFolders(const TInstallationFolders& folders) {
    QStringList faults;
    const auto check = [&faults](TFolderRole role, const QString& folder) {
        if (const QString reason = unusableReason(role, folder); !reason.isEmpty())
            faults << reason;
    };
    if (folders.local == folders.roaming) {
        check(TFolderRole::Profile, folders.local);
    } else {
        check(TFolderRole::Local, folders.local);
        check(TFolderRole::Roaming, folders.roaming);
    }
    check(TFolderRole::Program, folders.program);
    return faults;
}

} // namespace InstallationRecord
