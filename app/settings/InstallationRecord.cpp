#include "InstallationRecord.h"

#include "TableCursor.h"

#include <QDir>

namespace InstallationRecord {

namespace {

// A Linux path from the root, tested as text: QDir would also take a resource path such as
// ":/x" for a full one.
bool isFullPath(const QString& folder) {
    return folder.startsWith('/');
}

} // namespace

QString CleanFolder(const QString& folder) {
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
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

std::optional<QString> TypedFolder(const QString& typed) {
    QString folder = typed;
    if (folder == "~" || folder.startsWith("~/"))
        folder.replace(0, 1, QDir::homePath());
    if (!folder.isEmpty() && !isFullPath(folder))
        return std::nullopt;
    return CleanFolder(folder);
}

QString NotFullPathText(const QString& role, const QString& folder) {
    return QString("The %1 folder \"%2\" is not a full path: set it on the Setup page as a folder "
                   "that begins with \"/\", or with \"~\" for the home folder.")
        .arg(role, QDir::toNativeSeparators(folder));
}

QStringList FoldersNotFullPaths(const TInstallationFolders& folders) {
    const auto notFull = [](const QString& folder) {
        return !folder.isEmpty() && !isFullPath(folder);
    };
    QStringList faults;
    if (folders.local == folders.roaming) {
        if (notFull(folders.local))
            faults << NotFullPathText("profile", folders.local);
    } else {
        if (notFull(folders.local))
            faults << NotFullPathText("local", folders.local);
        if (notFull(folders.roaming))
            faults << NotFullPathText("roaming", folders.roaming);
    }
    if (notFull(folders.program))
        faults << NotFullPathText("program", folders.program);
    return faults;
}

} // namespace InstallationRecord
