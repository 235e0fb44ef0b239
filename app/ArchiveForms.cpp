#include "ArchiveForms.h"

namespace ArchiveForms {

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

QString ArchiveFormOf(const QString& folder, const QString& version) {
    const QString relative = WithoutRoot(folder);
    const qsizetype slash = relative.lastIndexOf('/');
    if (slash < 0)
        return '/' + version;
    const QString lastComponent = relative.mid(slash + 1);
    const bool keepDot = lastComponent.startsWith('.') && !version.isEmpty();
    const QString dot = keepDot ? QStringLiteral(".") : QString();
    return relative.left(slash) + '/' + dot + version;
}

TArchiveForms FormsFor(const QString& roamingFolder, const QString& programFolder,
                       const QString& localFolder, const QString& version) {
    return {ArchiveFormOf(roamingFolder, version), ArchiveFormOf(programFolder, version),
            ArchiveFormOf(localFolder, version)};
}

QString RewriteEntryName(const QString& entryName, const TArchiveForms& forms,
                         const QString& roamingFolder, const QString& programFolder) {
    QString name = entryName;
    if (name.contains(forms.Roaming, Qt::CaseSensitive))
        return name.replace(forms.Roaming, WithoutRoot(roamingFolder), Qt::CaseSensitive);
    return name.replace(forms.Program, WithoutRoot(programFolder), Qt::CaseSensitive);
}

} // namespace ArchiveForms
