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

// What a clean full path is when it holds the home folder: "the root folder", "your home
// folder" or "a folder above your home folder"; empty for any other folder. Compared folder by
// folder, under both names of each path, so that "/home/anna2" is not taken for a folder above
// "/home/anna", and a home reached through a link is still known.
QString homeHoldingKind(const QString& folder) {
    const QStringList homes = namesOf(CleanFolder(QDir::homePath()));
    for (const QString& name : namesOf(folder)) {
        const QStringList outer = componentsOf(name);
        if (outer.isEmpty())
            return "the root folder";
        for (const QString& home : homes) {
            const QStringList inner = componentsOf(home);
            if (inner.mid(0, outer.size()) != outer)
                continue;
            return inner.size() == outer.size() ? "your home folder"
                                                : "a folder above your home folder";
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
    return QString("The %1 folder \"%2\" is %3, which holds far more than one browser's profile: "
                   "set it on the Setup page to the profile folder itself, such as \"~/.opera\".")
        .arg(roleName(role), QDir::toNativeSeparators(folder), kind);
}

// Why a folder of a record cannot be used, or empty when it can or is not set.
QString unusableReason(TFolderRole role, const QString& folder) {
    if (folder.isEmpty())
        return {};
    if (!isFullPath(folder))
        return NotFullPathText(role, folder);
    if (!holdsProfile(role))
        return {};
    const QString kind = homeHoldingKind(CleanFolder(folder));
    return kind.isEmpty() ? QString() : holdsHomeText(role, folder, kind);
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
    if (holdsProfile(role)) {
        if (const QString kind = homeHoldingKind(cleaned); !kind.isEmpty())
            return {std::nullopt, holdsHomeText(role, typed, kind)};
    }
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
