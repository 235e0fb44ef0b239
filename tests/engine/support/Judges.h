// The outside tools that judge what the engine writes: unzip, zip, 7z, diff and Python.
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace judges {

constexpr int ToolTimeoutMs = 60000;

inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct ToolRun {
    bool ok = false; // ran and exited with 0
    QByteArray out;  // standard output
    QByteArray all;  // standard output and error
};

// Runs in `folder` when one is given.
inline ToolRun run(const QString& program, const QStringList& arguments,
                   const QString& folder = QString()) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ToolRun result;
    result.ok = process.waitForFinished(ToolTimeoutMs) &&
                process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = process.readAllStandardOutput();
    result.all = result.out + process.readAllStandardError();
    return result;
}

// The system's interpreter, which has the Debian Python packages (pefile) and starts quickly.
inline QString pythonProgram() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                             : QStringLiteral("python3");
}

inline ToolRun python(const char* script, const QStringList& arguments) {
    return run(pythonProgram(), QStringList{"-c", QString::fromUtf8(script)} + arguments);
}

// unzip's test of every entry: passes, and says nothing about extra bytes or other trouble.
inline bool unzipTestsClean(const QString& path, QByteArray* report = nullptr) {
    const ToolRun unzip = run("unzip", {"-t", path});
    if (report)
        *report = unzip.all;
    return unzip.ok && !unzip.all.contains("warning") && !unzip.all.contains("extra bytes");
}

} // namespace judges
