/*
 * Sets up each add test's scratch world inside one QTemporaryDir: a home folder with its XDG data
 * and config folders, a src folder for the files to add, and an out folder for the archive. The
 * helpers build requests against those paths, list an archive's stored names through
 * readArchiveFacts, list the out folder to spot left-over files, and set file modification times.
 */
#include "AddFixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// tmp is declared before root, so it is constructed first and root can take its path.
AddFixture::AddFixture() : root(tmp.path()) {
    // These variables change for the whole process, so anything the library puts below the home
    // folder, such as the trash the move test looks for, lands in the temporary folder.
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8());
    QDir().mkpath(root + "/home/.local/share");
    QDir().mkpath(src());
    QDir().mkpath(out());
}

std::string AddFixture::stored(const std::string& relative) const {
    // Drops the leading slash of the absolute src path: with src "/tmp/x/src" and relative "a.txt"
    // the result is "tmp/x/src/a.txt".
    return src().mid(1).toStdString() + "/" + relative;
}

zwtest::ZipRequest AddFixture::request(const QString& archivePath) const {
    zwtest::ZipRequest r;
    r.archive = archivePath.toStdString();
    return r;
}

zwtest::ZipRequest AddFixture::treeRequest(const QString& archivePath) const {
    zwtest::ZipRequest r = request(archivePath);
    r.specs = {src().toStdString() + "/*.*"};
    r.recurse = true;
    return r;
}

std::set<std::string> AddFixture::names(const QString& archivePath) const {
    std::set<std::string> out;
    for (const auto& [name, facts] : readArchiveFacts(archivePath).entries)
        out.insert(name);
    return out;
}

QStringList AddFixture::outFolderListing() const {
    return QDir(out()).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void AddFixture::setModified(const QString& path, qint64 secondsSinceEpoch) const {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch),
                  QFileDevice::FileModificationTime);
}
