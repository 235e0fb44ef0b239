// Whole-file writes and reads, and folder listings, for the engine's tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

// Writes bytes as the whole file, making its folder first; false when that fails.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `folder`, hidden ones too, by its path relative to `folder`, sorted.
inline QStringList FileNamesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Every name below `folder`, folders too, as `find -print0` gives it: the bytes the file system
// holds, UTF-8 or not. Sorted.
inline QList<QByteArray> NameBytesBelow(const QString& folder) {
    QProcess find;
    find.setWorkingDirectory(folder);
    find.start("find", {".", "-mindepth", "1", "-print0"});
    if (!find.waitForFinished(30000) || find.exitCode() != 0)
        return {{"<find failed>"}};
    QList<QByteArray> names = find.readAllStandardOutput().split('\0');
    names.removeAll(QByteArray());
    std::sort(names.begin(), names.end());
    return names;
}
