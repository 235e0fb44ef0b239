#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How an installation is named after its folders, where a restore finds an installation's files
// inside a backup archive, and where each stored entry lands. An installation's name is the last
// component of its folder without one leading dot ("/home/anna/.opera" is "opera"), and a backup
// of an installation named N is called "N_<date>.zip". An archive stores paths without their
// root; so an installation's folder, seen from an archive of version V, is the folder without its
// root with the name part of its last component replaced by V, the component's dot kept
// ("/home/anna/.opera-next" seen from "opera" is "home/anna/.opera").
struct TArchiveForms {
    QString Roaming;
    QString Program;
    QString Local;
};

namespace ArchiveForms {

// The name of the installation whose folder this is: the part after the last "/" (all of it when
// there is none, empty when the folder ends with "/"), without one leading ".".
QString InstallationNameOf(const QString& folder);

// The name an installation gets when `name` is what the rule above gives it and `taken` holds
// the names of the other installations. A name no other installation holds is kept as it is,
// for the archives already named after it; one that repeats gets the first free number
// ("opera (2)"). An installation that holds such a numbered form of `name` already (`current`)
// keeps it while it is free, so naming it again changes nothing. An empty name stays empty.
QString DistinctInstallationName(const QString& name, const QString& current,
                                 const QStringList& taken);

// The archive name up to, not including, its last "_"; empty when it holds none.
QString ArchiveVersionOf(const QString& archiveName);

// The folder without its root: leading "/" characters removed, so the result is relative.
QString WithoutRoot(const QString& folder);

// An entry name, as the engine lists it, the way the compression library reads it: "/" as the
// separator ("\\" is a character of the name), no empty or "." components, no trailing "/".
QString LibraryEntryName(const QString& entryName);

// The archive form of one folder for the version. A folder with no "/" after its root (or an
// empty one) gives "/" followed by the version; an empty version leaves the parent and a "/".
// A version that still carries a leading dot (an archive named after a dot-folder) gets no
// second one.
QString ArchiveFormOf(const QString& folder, const QString& version);

TArchiveForms FormsFor(const QString& roamingFolder, const QString& programFolder,
                       const QString& localFolder, const QString& version);

// The destination of a stored entry: under the archive's roaming form it moves to the chosen
// roaming folder, else under the archive's program form to the chosen program folder; any
// other name stays as it is. Given a local folder, a name under the archive's local form (and not
// under its roaming form) moves there too, and so does a name in the mail or widgets tree of an
// archive that keeps its profile in one folder, where the local folder is not the roaming one.
// The result is relative like the stored name.
QString RewriteEntryName(const QString& entryName, const TArchiveForms& forms,
                         const QString& roamingFolder, const QString& programFolder,
                         const QString& localFolder = QString());

// Where the stored entries of one restore land: the archive's forms and the chosen
// installation's folders, each read once as the compression library reads names, for the
// thousands of entries of a mail store.
class TEntryPlacement {
public:
    TEntryPlacement() = default;
    TEntryPlacement(const TArchiveForms& forms, const QString& roamingFolder,
                    const QString& programFolder, const QString& localFolder);

    // The destination of a stored entry, when the entry lies below one of the archive's forms
    // exactly as written (letter case included) and RewriteEntryName puts it below the folder
    // that form stands for: the chosen roaming, program or local folder. The name is the one
    // that was checked, as the library reads it, with the final "/" of a folder entry kept, so
    // what is written is what was approved. Nothing for any other entry, and for an entry of the
    // local form when no local folder is given: a restore never writes it, wherever the archive
    // stores it, and never where another installation keeps its local folder.
    std::optional<QString> Place(const QString& entryName) const;
    // The same for a name read as the library reads it already (LibraryEntryName), as a
    // restore reads every entry's name once.
    std::optional<QString> PlaceLibraryName(const QString& name) const;

private:
    struct TFolder {
        QString form;   // as the library reads it
        QString target; // the chosen folder without its root, as the library reads it
    };

    TArchiveForms m_forms;
    QString m_roamingFolder;
    QString m_programFolder;
    QString m_localFolder;
    QList<TFolder> m_folders;
};

// TEntryPlacement::Place for one entry.
std::optional<QString> PlacedEntryName(const QString& entryName, const TArchiveForms& forms,
                                       const QString& roamingFolder, const QString& programFolder,
                                       const QString& localFolder);

} // namespace ArchiveForms
