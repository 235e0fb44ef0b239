#pragma once

#include "ArchiveForms.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a backup made by this program tells of itself in its archive's comment: which of the
// archive's folders hold the profile (roaming), the local kinds and the program, as stored
// (relative, "/" between folders). A restore of the program's own backup then takes the folders
// from what the backup knew instead of guessing them from the files. Plain text, one line each,
// after a first line that marks the comment as such a description:
//
//     Kestrune backup description
//     roaming=home/anna/.opera
//     local=home/anna/.opera
//     program=usr/lib/opera
namespace BackupDescription {

// The description of a backup of these folders (absolute, as the installation names them) into
// an archive that holds `libraryNames` (its entries, read as the library reads them). A folder is
// named only when the backup took files from it: when it is, of the folders named, the innermost
// one holding an archive entry, so a program folder around a portable profile counts only for its
// own files.
QString Of(const QString& roamingFolder, const QString& localFolder, const QString& programFolder,
           const QStringList& libraryNames);

// The folders a comment names, when it is a description as above and every folder it names is
// relative, without "." or ".." components or empty ones. Nothing for any other comment: a
// comment that only looks like one is not trusted at all.
std::optional<TArchiveLayout> Parse(const QString& comment);

} // namespace BackupDescription
