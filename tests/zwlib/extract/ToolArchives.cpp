/*
 * Makes a fixed sample tree of files, writes it to disk and reads it back, and runs external
 * archivers on it through runTool to get reference archives. makeToolArchive maps each kind from
 * toolArchiveKinds to one command line. That command runs in the source folder, so the entry names
 * are relative to it.
 */
#include "ToolArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <random>

FileTree sampleTree() {
    // A fixed seed gives the same random, incompressible content on every run.
    std::mt19937 rng(42);
    std::string noise(150000, '\0');
    for (auto& c : noise)
        c = char(rng());
    std::string text;
    // The 4000 numbered lines make text that compresses well; Inbox.mbs takes its first 9000
    // bytes.
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i) + " of a compressible text file\n";
    return {
        {"a.txt", "hello\n"},
        {"empty.dat", ""},
        {"sub/b.bin", noise},
        {"sub/deep/c.txt", text},
        {"Mail/Inbox.mbs", text.substr(0, 9000)},
        {"gr\xC3\xBC\xC3\x9F"
         "e/na\xC3\xAFve.txt",
         "unicode name\n"},
    };
}

bool writeTree(const QString& root, const FileTree& tree) {
    for (const auto& [name, content] : tree) {
        const QString path = root + "/" + QString::fromStdString(name);
        // Parent folders come first, since names like sub/deep/c.txt need them.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(content.data(), qint64(content.size())) != qint64(content.size()))
            return false;
    }
    return true;
}

FileTree readTree(const QString& root) {
    FileTree tree;
    // Only files are listed, so an empty folder leaves no trace in the map; the keys are relative
    // to root and use '/' separators.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray data = f.readAll();
        tree[QDir(root).relativeFilePath(path).toStdString()] = data.toStdString();
    }
    return tree;
}

std::set<QString> entriesBelow(const QString& root) {
    std::set<QString> entries;
    // Unlike readTree, folders and links count too, so a folder left behind shows.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(QDir(root).relativeFilePath(it.next()));
    return entries;
}

int runTool(const QString& program, const QStringList& args, const QString& workDir,
            QString* output) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    // Merging the channels puts stderr into the output, where a tool's error message lands.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    // Nothing is fed in: closing the channel at once lets the child see end of input instead of
    // waiting for it.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crash gives -1, the same as a failed start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList toolArchiveKinds() {
    return {"zip", "zip-descriptors", "zip-streamed", "zip-zip64", "7z", "bsdtar", "python-zip64"};
}

QString makeToolArchive(const QString& kind, const QString& sourceDir, const QString& outDir,
                        QString& error) {
    const QString out = outDir + "/" + kind + ".zip";
    // Removed first, because zip adds to an existing archive instead of starting afresh.
    QFile::remove(out);
    int rc = -1;
    // Each kind archives '.' in sourceDir. The streamed kind passes the output path to sh as $0,
    // so the path needs no quoting inside the script. The Python kind's slice [2:] drops the "./"
    // that os.walk('.') puts in front of each path.
    if (kind == "zip")
        rc = runTool("zip", {"-r", "-q", out, "."}, sourceDir, &error);
    else if (kind == "zip-descriptors")
        rc = runTool("zip", {"-r", "-q", "-fd", out, "."}, sourceDir, &error);
    else if (kind == "zip-zip64")
        rc = runTool("zip", {"-r", "-q", "-fz", out, "."}, sourceDir, &error);
    else if (kind == "zip-streamed")
        // Written to a pipe, zip cannot seek back and uses data descriptors throughout.
        rc = runTool("sh", {"-c", "zip -r -q - . | cat > \"$0\"", out}, sourceDir, &error);
    else if (kind == "7z")
        rc = runTool("7z", {"a", "-tzip", "-bd", out, "."}, sourceDir, &error);
    else if (kind == "bsdtar")
        rc = runTool("bsdtar", {"--format", "zip", "-cf", out, "."}, sourceDir, &error);
    else if (kind == "python-zip64")
        rc = runTool(
            "python3",
            {"-c",
             "import os, sys, zipfile\n"
             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    for d, _, files in os.walk('.'):\n"
             "        for f in sorted(files):\n"
             "            p = os.path.join(d, f)[2:]\n"
             "            info = zipfile.ZipInfo.from_file(p, p)\n"
             "            info.compress_type = zipfile.ZIP_DEFLATED\n"
             "            with open(p, 'rb') as src, z.open(info, 'w', force_zip64=True) as dst:\n"
             "                dst.write(src.read())\n",
             out},
            sourceDir, &error);
    // The archive file must also exist, not only the exit code be zero.
    return rc == 0 && QFile::exists(out) ? out : QString();
}
