#include "ProfileSelection.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ProfileSelection {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The path of `path` below `folder`; empty when it does not lie below it.
QString relativeTo(const QString& path, const QString& folder) {
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

class TWalk {
public:
    TWalk(const QString& local, const QString& roaming) : m_local(local), m_roaming(roaming) {}

    bool findsFileBelow(const QString& root) const {
        QStringList folders{root};
        while (!folders.isEmpty()) {
            const QDir folder(folders.takeLast());
            const QFileInfoList entries = folder.entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                QDir::Unsorted);
            for (const QFileInfo& entry : entries) {
                const QString path = entry.absoluteFilePath();
                if (entry.isDir()) {
                    if ((!entry.isSymLink() || isLocalKind(path)) && !isCache(path))
                        folders << path;
                } else if (entry.isFile() && selected(path)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // The folders the masks name, "mail" and "widgets" of the local folder: the backup finds
    // them where they lead, links included, as it finds the profile folder itself. Below them,
    // as everywhere, a link to a folder is not followed.
    bool isLocalKind(const QString& path) const {
        const QString belowLocal = relativeTo(path, m_local);
        return !belowLocal.contains('/') && IsLocalTree(belowLocal);
    }

    bool isCache(const QString& path) const {
        const QString folder = relativeTo(path, m_local).section('/', 0, 0);
        return sameName(folder, "cache") || sameName(folder, "opcache");
    }

    bool selected(const QString& path) const {
        if (isCache(path))
            return false;
        const QString belowLocal = relativeTo(path, m_local);
        if (belowLocal.contains('/') && IsLocalTree(belowLocal.section('/', 0, 0)))
            return true;
        if (relativeTo(path, m_roaming).isEmpty())
            return false;
        const QString suffix = QFileInfo(path).suffix();
        return sameName(suffix, "ini") || sameName(suffix, "adr") || sameName(suffix, "dat");
    }

    QString m_local;
    QString m_roaming;
};

} // namespace

bool IsLocalTree(QStringView name) {
    return name.compare(u"mail", Qt::CaseInsensitive) == 0 ||
           name.compare(u"widgets", Qt::CaseInsensitive) == 0;
}

bool HoldsFileToBackUp(const QString& localFolder, const QString& roamingFolder) {
    const QString local = QDir(localFolder).absolutePath();
    const QString roaming = QDir(roamingFolder).absolutePath();
    const TWalk walk(local, roaming);
    return walk.findsFileBelow(roaming) || (local != roaming && walk.findsFileBelow(local));
}

} // namespace ProfileSelection
