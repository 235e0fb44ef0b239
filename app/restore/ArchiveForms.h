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

// Where an archive keeps an installation's folders: relative, "/" between folders, empty for
// the archive's top (a profile zipped from inside its folder); nothing for a folder the archive
// does not hold. The local folder is the profile folder where the archive keeps one only.
struct TArchiveLayout {
    std::optional<QString> Roaming;
    std::optional<QString> Local;
    std::optional<QString> Program;
    // The plug-in tree inside the program folder, as stored: "program/plugins" in an archive of
    // the Windows program.
    QString PlugIns = QStringLiteral("plugins");
    // A mail or widgets folder the archive holds by itself, outside any local folder it holds
    // (zipped from inside it): its entries go to the local folder's tree of that name.
    std::optional<QString> MailTree;
    std::optional<QString> WidgetsTree;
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

// Where the stored entries of one restore land: every entry below one of the archive's stored
// folders goes below the chosen installation's folder of that kind, the stored folder's
// components replaced as a whole and the rest of the name kept as stored. The profile's "mail" and
// "widgets" trees go to the chosen local folder where the archive keeps them in its one profile
// folder, and a mail or widgets folder held by itself to that tree of the local folder; the
// Windows program's "program/plugins" tree goes to the program folder's "plugins".
class TEntryPlacement {
public:
    TEntryPlacement() = default;
    TEntryPlacement(const TArchiveLayout& layout, const QString& roamingFolder,
                    const QString& programFolder, const QString& localFolder);

    // The destination of a stored entry, relative to the volume's root: the name that was
    // checked, as the library reads it, with the final "/" of a folder entry kept, so that what
    // is written is what was approved. Nothing for an entry below none of the stored folders
    // (compared folder by folder, letter case included), for one that climbs out with "..", and
    // for one whose chosen folder the installation does not have: a restore never writes it.
    std::optional<QString> Place(const QString& entryName) const;
    // The same for a name read as the library reads it already (LibraryEntryName), as a
    // restore reads every entry's name once; `isFolder` for a folder entry.
    std::optional<QString> PlaceLibraryName(const QString& name, bool isFolder = false) const;

private:
    enum class Kind { Roaming, Local, Program, MailTree, WidgetsTree };
    struct TFolder {
        QString stored; // as the library reads it, empty for the archive's top
        Kind kind;
    };
    // The chosen folder, without its root, as the library reads it; empty when there is none.
    QString targetOf(Kind kind) const;

    TArchiveLayout m_layout;
    QList<TFolder> m_folders;
    QString m_roaming;
    QString m_program;
    QString m_local;
};

// TEntryPlacement::Place for one entry.
std::optional<QString> PlacedEntryName(const QString& entryName, const TArchiveLayout& layout,
                                       const QString& roamingFolder, const QString& programFolder,
                                       const QString& localFolder);

} // namespace ArchiveForms
