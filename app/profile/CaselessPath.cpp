/*
 * Resolves a "/"-separated path below a folder one component at a time, folding only the ASCII
 * letters A to Z when comparing names. Find passes each found path to the next lookup and returns
 * empty at the first component that matches nothing.
 */
#include "CaselessPath.h"

#include <QDir>

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

QString FindEntry(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    // Reached only when the exact name is absent; sorting by name makes the first of several case
    // variants win.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (EqualIgnoringAsciiCase(entry, name))
            return dir.filePath(entry);
    }
    return {};
}

} // namespace

QString CaselessPath::Find(const QString& folder, const QString& relativePath) {
    QString path = folder;
    for (const QString& component : relativePath.split('/', Qt::SkipEmptyParts)) {
        path = FindEntry(path, component);
        if (path.isEmpty())
            return {};
    }
    return path;
}
