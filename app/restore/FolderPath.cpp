/*
 * Compares and splits relative archive paths by whole components, with the empty folder standing
 * for the archive's top.
 */
#include "FolderPath.h"

#include <QStringList>

namespace FolderPath {

bool IsBelow(const QString& name, const QString& folder) {
    if (name.startsWith('/'))
        return false;
    if (folder.isEmpty())
        return !name.isEmpty();
    // Requires at least one character after the separator: "opera/" is not below "opera".
    return name.size() > folder.size() + 1 && name.startsWith(folder) &&
           name.at(folder.size()) == '/';
}

QString RestBelow(const QString& name, const QString& folder) {
    return folder.isEmpty() ? name : name.mid(folder.size() + 1);
}

QString ParentOf(const QString& name) {
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QString() : name.left(slash);
}

QString Joined(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    return name.isEmpty() ? folder : folder + '/' + name;
}

bool Climbs(const QString& name) {
    // Whole components only: "a..b/c" does not climb.
    return name.split('/').contains(QStringLiteral(".."));
}

} // namespace FolderPath
