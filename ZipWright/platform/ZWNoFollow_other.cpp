// Systems without symbolic links in users' folders: a new file that refuses any existing name is
// all that is needed, and the file's rights follow its folder.
#include "ZWNoFollow.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

bool ZWEntryExists(const QString& Name) {
    const QFileInfo info(Name);
    return info.exists() || info.isSymLink();
}

bool ZWCreatePrivateFile(QFile& File, const QString& Name) {
    File.setFileName(Name);
    return File.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool ZWRenameNoReplace(const QString& From, const QString& To) {
    return !ZWEntryExists(To) && QFile::rename(From, To);
}

bool ZWReplaceEntry(const QString& From, const QString& To) {
    std::error_code failure;
    std::filesystem::rename(From.toStdWString(), To.toStdWString(), failure);
    return !failure;
}

QByteArray ZWFileIdentity(const QFile&) {
    return {};
}

QByteArray ZWEntryIdentity(const QString&) {
    return {};
}
