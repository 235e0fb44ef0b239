#pragma once

#include "ArchiveForms.h"
#include "InstallationRecord.h"

#include <QString>
#include <QStringList>
#include <optional>

// Where an archive keeps an installation's profile, local and program folders, taken from what
// is known of the archive rather than read from its files. A backup made by this program says so
// in its comment; one made before it did is named after the installation it was made of, whose
// record still names the folders; only an archive made elsewhere is read from the marks its
// folders bear (StoredFolders). The entry names are the archive's files as the library reads them
// (ArchiveForms::LibraryEntryName).
namespace KnownLayout {

// The folders the archive's own description names, when it is one, the archive holds files below
// every folder it names and no file elsewhere, the folders pass the rules of a folder typed on
// the Setup page, and the marks of the files below them agree with what it names them
// (StoredFolders::AgreesWith); nothing otherwise, and then nothing of it is trusted.
std::optional<TArchiveLayout> FromDescription(const QString& comment, const QStringList& fileNames);

// The folders of the installation the archive was made of, when its profile folder, without its
// root, is a stored folder of the archive and its folders hold every file of the archive: the
// record then names what the backup took. A folder of the record that the archive does not hold
// (a program folder the backup found gone) is left out.
std::optional<TArchiveLayout> FromRecord(const TInstallationFolders& record,
                                         const QStringList& fileNames);

// The archive's description where its comment is one, else the record the archive is named
// after (when there is one); nothing for an archive made elsewhere, and for one whose
// description its files do not bear out.
std::optional<TArchiveLayout> Find(const QString& comment,
                                   const std::optional<TInstallationFolders>& namedRecord,
                                   const QStringList& fileNames);

} // namespace KnownLayout
