// What the spanning tests judge a set by: the system's own tools, and random file contents.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// A tool's exit code (-1 when it did not run to its end) and what it printed.
struct TToolRun {
    int Code = -1;
    QString Output;
};

inline TToolRun RunTool(const QString& folder, const QString& program,
                        const QStringList& arguments) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput())};
}

// The names below Folder as find lists them, links and hidden files too, sorted.
inline QStringList FindBelow(const QString& folder) {
    QStringList names = RunTool(folder, "find", {".", "-mindepth", "1", "-printf", "%P\n"})
                            .Output.split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// What stat says of a file's mode, for example "600".
inline QString ModeOf(const QString& path) {
    return RunTool(QFileInfo(path).path(), "stat", {"-c", "%a", path}).Output.trimmed();
}

inline QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}
