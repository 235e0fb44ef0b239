// A source tree in a private temporary folder, the library, and helpers to run add commands
// against it. HOME and the XDG folders point into the temporary folder.
#pragma once

#include "ArchiveFacts.h"
#include "ToolArchives.h"
#include "ZWLibHarness.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <set>

// Writes a file, making its folders.
bool writeFile(const QString& path, const QByteArray& content);

class AddFixture {
public:
    AddFixture();

    bool ready() const { return lib.loaded() && tmp.isValid(); }
    QString src() const { return root + "/src"; }
    QString out() const { return root + "/out"; }
    QString archive(const QString& name = "backup.zip") const { return out() + "/" + name; }
    // The stored name of a file below src() when folder names are kept.
    std::string stored(const std::string& relative) const;
    zwtest::ZipRequest request(const QString& archivePath) const;
    // A request for everything below src(), recursively.
    zwtest::ZipRequest treeRequest(const QString& archivePath) const;
    // Stored names of an archive, as Python's zipfile lists them.
    std::set<std::string> names(const QString& archivePath) const;
    QStringList outFolderListing() const;
    void setModified(const QString& path, qint64 secondsSinceEpoch) const;

    QTemporaryDir tmp;
    QString root;
    zwtest::Library lib;
};
